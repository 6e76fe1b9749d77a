/*
 * Lets the user edit the marker colour and opacity of the two courier states and saves them to the
 * centre. draft_ holds the edited values and target_ the state whose colour the picker changes;
 * the handlers replace draft_ and then call sync(), which brings the widgets in line, while the
 * painted views read the members when they repaint. hsv_ is kept beside the draft because an RGB
 * colour cannot always tell its hue. save() locks the dialog through saving_, sends the four
 * members, stores the answer in the workspace, refreshes it and closes.
 */
#include "features/map/map_appearance_dialog.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/map/map_tokens.h"
#include "kit/app_icon_button.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QColor kBrand = theme::color(theme::brand);
const QColor kLine = theme::color(theme::mapLine);
const QColor kInk = theme::color(theme::ink);

QString stateKey(CourierState s) { return courierStateName(s); }
// The slot of a state in tiles_, sliders_ and sliderValues_: 0 for assignable, 1 for full.
int indexOf(CourierState s) { return s == CourierState::assignable ? 0 : 1; }

// A painted view with pointer handlers.
class Canvas : public QWidget {
 public:
  std::function<void(QPainter&, const QSizeF&)> paint;
  std::function<void(const QPointF&)> press;  // press and every drag movement
  std::function<void()> tap;
  explicit Canvas(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (paint) paint(p, QSizeF(size()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && press) press(e->position());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // While the button is held Qt goes on sending moves after the pointer has left the widget, so
    // the position may be negative or past the edge; the handlers clamp it.
    if ((e->buttons() & Qt::LeftButton) && press) press(e->position());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && tap && rect().contains(e->position().toPoint())) tap();
  }
};

QFont tokenFont(double px, int weight = 400) {
  QFont f(QString::fromLatin1(theme::fontFamily));
  // Pixel sizes are whole numbers and must be above zero. Halves round up here: 11.5 becomes 12.
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

}  // namespace

namespace map_appearance {

// Gives the hue in degrees from 0 up to but not including 360, with saturation and value from 0 to
// 1. A grey has no hue and reports 0; black also reports a saturation of 0, which avoids dividing
// by a zero maximum.
Hsv hsvOf(const QColor& color) {
  const QColor c = color.toRgb();
  const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsv out;
  out.v = mx;
  out.s = mx <= 0 ? 0 : (mx - mn) / mx;
  const double d = mx - mn;
  if (d <= 0) {
    out.h = 0;
  } else if (mx == r) {
    // When blue exceeds green this comes out negative and is moved up a full turn below: (255, 0,
    // 128) gives about -30 and ends as 330.
    out.h = 60 * std::fmod((g - b) / d, 6.0);
  } else if (mx == g) {
    out.h = 60 * ((b - r) / d + 2);
  } else {
    out.h = 60 * ((r - g) / d + 4);
  }
  if (out.h < 0) out.h += 360;
  if (out.h >= 360) out.h = 0;
  return out;
}

// The way back from hsvOf(). The hue picks one of six 60 degree sectors, c is the strongest
// channel before m is added and x the one that rises or falls within the sector. Hue 210 at full
// saturation and value gives h = 3.5 and x = 0.5, so sector 3 yields (0, 128, 255). A hue of 360
// wraps to 0, a negative one is taken as 0.
QColor colorOf(const Hsv& hsv) {
  const double h = std::fmod(std::max(0.0, hsv.h), 360.0) / 60.0;
  const double s = std::clamp(hsv.s, 0.0, 1.0), v = std::clamp(hsv.v, 0.0, 1.0);
  const double c = v * s;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (int(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const double m = v - c;
  auto channel = [m](double k) { return int(std::clamp(std::lround((k + m) * 255), 0L, 255L)); };
  return QColor(channel(r), channel(g), channel(b));
}

Hsv pickHue(const Hsv& current, double hue) {
  Hsv out = current;
  // Stops short of 360, which colorOf() would wrap to 0: a drag to the right end then keeps the
  // handle there instead of sending it to the left.
  out.h = std::clamp(hue, 0.0, 359.9);
  // On a near grey or near black colour a new hue would hardly show, so these are raised to full:
  // white with hue 240 becomes pure blue.
  if (out.s < 0.05) out.s = 1;
  if (out.v < 0.05) out.v = 1;
  return out;
}

}  // namespace map_appearance

MapAppearanceDialog::MapAppearanceDialog(Workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("map-appearance-dialog"));
  setWindowTitle(QStringLiteral("Kurye İşaret Renkleri"));
  setModal(true);
  // The member as stored: what cannot be read is shown as nothing and never sent as a default.
  initial_ = MapAppearanceDraft::fromSettings(data::member(workspace_.center(), "mapAppearanceSettings"));
  draft_ = initial_;
  if (QWidget* w = parent ? parent->window() : nullptr) {
    // Leaves a margin inside the parent window: one 700 wide gives a dialog 636 wide. Where
    // subtracting the margin leaves nothing, the full size is used.
    resize(std::min(780, w->width() - 64 > 0 ? w->width() - 64 : 780),
           std::min(584, w->height() - 48 > 0 ? w->height() - 48 : 584));
  } else {
    resize(780, 584);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  // header
  auto* header = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  titles->addWidget(
      components::makeLabel(QStringLiteral("Kurye İşaret Renkleri"), theme::TextStyle::sectionTitle, this));
  titles->addWidget(components::makeLabel(
      QStringLiteral(
          "Boşta ve dolu kuryelerin haritadaki rengi ve görünürlüğü. Merkezin bütün harita ekranlarında kullanılır."),
      theme::TextStyle::small, this, QColor::fromRgba(theme::mutedInk)));
  header->addLayout(titles, 1);
  auto* close = new components::AppIconButton(
      QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"), [this] { reject(); }, QColor(), 32,
      this);
  close->setObjectName(QStringLiteral("map-appearance-close"));
  close_ = close;
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("map-appearance-body"));
  theme::setRole(body, "white");
  scroll->viewport()->setObjectName(QStringLiteral("map-appearance-viewport"));
  theme::setRole(scroll->viewport(), "white");
  auto* panes = new QBoxLayout(QBoxLayout::LeftToRight, body);
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(24);
  panes_ = panes;
  scroll->setWidget(body);
  bodyViewport_ = scroll->viewport();
  // The viewport is watched rather than the dialog, because its width is what the panes really
  // get, without margins and scroll bar.
  bodyViewport_->installEventFilter(this);
  column->addWidget(scroll, 1);

  // ---- left pane ----
  auto* left = new QWidget(body);
  // Twice the 158 of a preview sample below, so the two samples cover the preview exactly.
  left->setFixedWidth(316);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(8);
  leftColumn->addWidget(new components::Overline(QStringLiteral("Canlı önizleme"), QMargins(), left));
  auto* preview = new Canvas(left);
  preview->setObjectName(QStringLiteral("map-appearance-preview"));
  preview->setFixedHeight(150);
  // Reads draft_ and target_ at each repaint, so sync() needs only to call update() after a
  // change. The other painters here work the same way.
  preview->paint = [this](QPainter& p, const QSizeF& s) {
    const double w = s.width(), h = s.height();
    QPainterPath ground;
    ground.addRoundedRect(QRectF(0, 0, w, h), 10, 10);
    p.fillPath(ground, theme::color(theme::markOffWhite));
    p.save();
    p.setClipPath(ground);
    auto street = [&](QPointF a, QPointF b, double width) {
      // The streets begin and end 10 outside the ground, so their round caps fall beyond the clip
      // and the lines seem to run on.
      p.setPen(QPen(kLine, width, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(a, b);
    };
    street({-10, 0.72 * h}, {w + 10, 0.58 * h}, 6);
    street({0.36 * w, -10}, {0.44 * w, h + 10}, 4);
    street({0.82 * w, -10}, {0.7 * w, h + 10}, 3);
    p.restore();
    const MapMetrics metrics{MapDetail::street};
    for (CourierState state : {CourierState::assignable, CourierState::full}) {
      const int i = indexOf(state);
      const double cx = w * (i == 0 ? 0.27 : 0.73);
      // The full sample carries exactly the capacity, the smallest count that
      // CourierAppearance::from() treats as full.
      const long long packages = state == CourierState::full ? capacity() : 0;
      // A look that could not be read is not drawn as if it were the default.
      const bool known = draft_.colorRead(state) && draft_.opacityRead(state);
      CourierMapToken token;
      token.metrics = metrics;
      token.appearance = CourierAppearance{draft_.color(state), draft_.opacity(state)};
      token.packageCount = packages;
      CourierMapName name;
      name.fullName = state == CourierState::assignable ? QStringLiteral("Emre Yıldız") : QStringLiteral("Selin Koç");
      name.packageCount = packages;
      name.capacity = capacity();
      name.metrics = metrics;
      name.opacity = draft_.opacity(state);
      // the tip of the pin stands at y = 104; both drawn at twice their map size
      const QPointF tip(cx, 104);
      if (known) {
        // The rectangle places the tip 84 down in an image 96 high, and the name's image ends at
        // the tip. Both are centred on it: 44 is half of 88, 154 half of 308.
        p.drawImage(QRectF(tip.x() - 44, tip.y() - 84, 88, 96), token.render(2));
        p.drawImage(QRectF(tip.x() - 154, tip.y() - 240, 308, 240), name.render(2));
      }
      const QString label = courierStateLabel(state);
      p.setFont(tokenFont(11, 700));
      const QRectF chip(cx - 24, h - 26, 48, 20);
      QPainterPath chipPath;
      chipPath.addRoundedRect(chip, 10, 10);
      const bool on = state == target_;
      p.fillPath(chipPath, on ? QColor::fromRgba(theme::brandSoft) : QColor(Qt::white));
      p.setPen(on ? kBrand : QColor::fromRgba(theme::mutedInk));
      p.drawText(chip, Qt::AlignCenter, label);
    }
  };
  // one tappable sample per state over the painted preview
  for (CourierState state : {CourierState::assignable, CourierState::full}) {
    // These have no paint callback: the picture below shows through, and they only take the taps
    // and the accessible name for their half.
    auto* sample = new Canvas(preview);
    sample->setObjectName(QStringLiteral("map-preview-") + stateKey(state));
    sample->setCursor(Qt::PointingHandCursor);
    sample->setAccessibleName(courierStateLabel(state));
    sample->tap = [this, state] { selectTarget(state); };
    sample->setGeometry(indexOf(state) == 0 ? 0 : 158, 0, 158, 150);
  }
  preview_ = preview;
  leftColumn->addWidget(preview);
  leftColumn->addSpacing(8);
  leftColumn->addWidget(new components::Overline(QStringLiteral("Düzenlenecek durum"), QMargins(), left));
  for (CourierState state : {CourierState::assignable, CourierState::full}) {
    auto* tile = new Canvas(left);
    tile->setObjectName(QStringLiteral("map-target-") + stateKey(state));
    tile->setFixedHeight(52);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setAccessibleName(courierStateLabel(state));
    tile->paint = [this, state](QPainter& p, const QSizeF& s) {
      const bool on = target_ == state;
      QPainterPath box;
      box.addRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 8, 8);
      p.fillPath(box, on ? QColor::fromRgba(theme::brandSoft) : QColor(Qt::white));
      p.setPen(QPen(on ? kBrand : kLine, 1));
      p.drawPath(box);
      const bool colorRead = draft_.colorRead(state);
      // An unread colour gets a dashed empty ring, and a dash in place of its code, so that the
      // default standing in the draft is not taken for the stored one.
      if (colorRead) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(draft_.color(state));
      } else {
        p.setPen(QPen(kLine, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
      }
      p.drawEllipse(QPointF(24, s.height() / 2), 11, 11);
      p.setPen(kInk);
      p.setFont(tokenFont(13, 700));
      p.drawText(QRectF(44, 8, 160, 18), Qt::AlignLeft | Qt::AlignVCenter, courierStateLabel(state));
      p.setFont(tokenFont(11.5));
      p.setPen(QColor::fromRgba(theme::mutedInk));
      const QString c = QString::number(capacity());
      p.drawText(QRectF(44, 26, 180, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 state == CourierState::assignable ? QStringLiteral("Paket atanabilir")
                                                   : QStringLiteral("Kapasite dolu (") + c + u'/' + c + u')');
      p.setFont(tokenFont(12, 600));
      p.setPen(kInk);
      // The code ends 34 before the right edge on the chosen tile and 14 before it on the other;
      // the difference makes room for the tick, which is centred 24 from the edge.
      p.drawText(QRectF(s.width() - 110, 0, on ? 76 : 96, s.height()), Qt::AlignRight | Qt::AlignVCenter,
                 colorRead ? map_appearance::colorHex(draft_.color(state)) : QStringLiteral("—"));
      if (on) {
        p.setPen(QPen(kBrand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double x = s.width() - 24, y = s.height() / 2;
        p.drawPolyline(QPolygonF({QPointF(x - 5, y), QPointF(x - 1.5, y + 3.5), QPointF(x + 5, y - 4)}));
      }
    };
    tile->tap = [this, state] { selectTarget(state); };
    tiles_[indexOf(state)] = tile;
    leftColumn->addWidget(tile);
  }
  leftColumn->addSpacing(8);
  leftColumn->addWidget(new components::Overline(QStringLiteral("Görünürlük"), QMargins(), left));
  for (CourierState state : {CourierState::assignable, CourierState::full}) {
    auto* row = new QHBoxLayout();
    auto* label = components::makeLabel(courierStateLabel(state), theme::TextStyle::body, left);
    label->setFixedWidth(44);
    row->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, left);
    slider->setObjectName(QStringLiteral("map-opacity-") + stateKey(state));
    // The slider's value is an index into kOpacityStops, not an opacity: 0 stands for 0.35 and 3
    // for 1.0.
    slider->setRange(0, 3);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    connect(slider, &QSlider::valueChanged, this, [this, state](int v) {
      // sync() moves the handles too, and that must not count as input: it would write to the
      // draft and turn an unread opacity into a set one.
      if (!syncing_) setOpacity(state, map_appearance::kOpacityStops[size_t(std::clamp(v, 0, 3))]);
    });
    // An opacity that could not be read is set by any move of its slider, also one that
    // ends where the handle stood.
    const auto touched = [this, state, slider] {
      // Works on sliderPosition() because actionTriggered is sent before the slider's value takes
      // over the new position. Once the opacity is set it counts as read, and later moves go
      // through valueChanged alone.
      if (syncing_ || draft_.opacityRead(state)) return;
      setOpacity(state, map_appearance::kOpacityStops[size_t(std::clamp(slider->sliderPosition(), 0, 3))]);
    };
    connect(slider, &QSlider::actionTriggered, this, touched);
    // Covers a handle that is dragged and let go where it began, for which no valueChanged
    // arrives.
    connect(slider, &QSlider::sliderReleased, this, touched);
    sliders_[indexOf(state)] = slider;
    row->addWidget(slider, 1);
    auto* value = components::makeLabel(QString(), theme::TextStyle::bodyStrong, left);
    value->setFixedWidth(44);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setObjectName(QStringLiteral("map-opacity-value-") + stateKey(state));
    sliderValues_[indexOf(state)] = value;
    row->addWidget(value);
    leftColumn->addLayout(row);
  }
  unread_ = components::makeLabel(QString(), theme::TextStyle::small, left, theme::toneStrong(Tone::warning));
  unread_->setObjectName(QStringLiteral("map-appearance-unread"));
  unread_->setWordWrap(true);
  leftColumn->addWidget(unread_);
  leftColumn->addStretch(1);
  panes->addWidget(left);

  // ---- picker pane ----
  auto* right = new QWidget(body);
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(10);
  auto* titleRow = new QHBoxLayout();
  pickerTitle_ = new components::Overline(QString(), QMargins(), right);
  titleRow->addWidget(pickerTitle_);
  titleRow->addStretch(1);
  rgb_ = components::makeLabel(QString(), theme::TextStyle::small, right, QColor::fromRgba(theme::mutedInk));
  rgb_->setObjectName(QStringLiteral("map-color-rgb"));
  titleRow->addWidget(rgb_);
  rightColumn->addLayout(titleRow);
  auto* sv = new Canvas(right);
  sv->setObjectName(QStringLiteral("map-color-sv"));
  sv->setFixedHeight(190);
  sv->setCursor(Qt::CrossCursor);
  // Saturation grows to the right and value towards the top. Three layers make the field: the pure
  // hue, white fading out to the right, and dark ink fading in downwards. The marker stands where
  // the current colour lies: s = 0.25 and v = 0.5 in a field 400 by 190 put it at (100, 95).
  sv->paint = [this](QPainter& p, const QSizeF& s) {
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, s.width(), s.height()), 8, 8);
    p.save();
    p.setClipPath(box);
    p.fillRect(QRectF(QPointF(), s), map_appearance::colorOf({hsv_.h, 1, 1}));
    QLinearGradient white(0, 0, s.width(), 0);
    white.setColorAt(0, theme::color(theme::white));
    white.setColorAt(1, theme::withAlpha(theme::white, 0));
    p.fillRect(QRectF(QPointF(), s), white);
    QLinearGradient dark(0, 0, 0, s.height());
    dark.setColorAt(0, theme::withAlpha(theme::listInk, 0));
    dark.setColorAt(1, theme::color(theme::listInk));
    p.fillRect(QRectF(QPointF(), s), dark);
    p.restore();
    const QPointF at(hsv_.s * s.width(), (1 - hsv_.v) * s.height());
    p.setBrush(Qt::NoBrush);
    // The wider shadow ring under the white one keeps the marker visible on light and on dark
    // colours.
    p.setPen(QPen(theme::color(theme::shadow), 4));
    p.drawEllipse(at, 8, 8);
    p.setPen(QPen(Qt::white, 2.5));
    p.drawEllipse(at, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(map_appearance::colorOf(hsv_));
    p.drawEllipse(at, 6, 6);
  };
  // The reverse of the marker's position above. Clamping keeps a drag beyond the edge at the
  // nearest colour, and the minimum of 1 avoids dividing by a zero size.
  sv->press = [this, sv](const QPointF& at) {
    Hsv next = hsv_;
    next.s = std::clamp(at.x() / std::max(1, sv->width()), 0.0, 1.0);
    next.v = 1 - std::clamp(at.y() / std::max(1, sv->height()), 0.0, 1.0);
    setHsv(next);
  };
  svPanel_ = sv;
  rightColumn->addWidget(sv);
  auto* hue = new Canvas(right);
  hue->setObjectName(QStringLiteral("map-color-hue"));
  hue->setFixedHeight(18);
  hue->setCursor(Qt::PointingHandCursor);
  hue->paint = [this](QPainter& p, const QSizeF& s) {
    const double r = s.height() / 2;
    QRectF bar(0, 2, s.width(), s.height() - 4);
    QLinearGradient g(0, 0, s.width(), 0);
    for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, map_appearance::colorOf({std::min(359.99, i * 60.0), 1, 1}));
    // Replaces the stop the loop put at the end with hue 0, so the bar ends in the same red it
    // starts with.
    g.setColorAt(1, map_appearance::colorOf({0, 1, 1}));
    QPainterPath path;
    path.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.fillPath(path, g);
    // Holds the handle fully inside the bar: at hue 0 in a bar 18 high its centre is at 9, not at
    // 0.
    const double x = std::clamp(hsv_.h / 360 * s.width(), r, s.width() - r);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(theme::shadow));
    p.drawEllipse(QPointF(x, r), r + 1, r + 1);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, r), r, r);
    p.setBrush(map_appearance::colorOf({hsv_.h, 1, 1}));
    p.drawEllipse(QPointF(x, r), r - 3, r - 3);
  };
  hue->press = [this, hue](const QPointF& at) {
    // Goes through pickHue() rather than setting h directly, so that dragging the bar has a
    // visible effect on a grey as well.
    setHsv(map_appearance::pickHue(hsv_, at.x() / std::max(1, hue->width()) * 360));
  };
  hueBar_ = hue;
  rightColumn->addWidget(hue);
  auto* swatchRow = new QHBoxLayout();
  swatchRow->setSpacing(6);
  for (int i = 0; i < 12; ++i) {
    auto* swatch = new Canvas(right);
    swatch->setObjectName(QStringLiteral("map-preset-") + QString::number(i));
    swatch->setFixedSize(24, 24);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setToolTip(map_appearance::colorHex(map_appearance::kPresetColors[size_t(i)]));
    swatch->paint = [this, i](QPainter& p, const QSizeF& s) {
      // Colours are compared by their hex text, so the ring depends on the eight-bit channels and
      // not on how QColor stores them.
      const bool on = map_appearance::colorHex(draft_.color(target_)) ==
                      map_appearance::colorHex(map_appearance::kPresetColors[size_t(i)]);
      p.setPen(on ? QPen(kInk, 2) : Qt::NoPen);
      p.setBrush(map_appearance::kPresetColors[size_t(i)]);
      p.drawEllipse(QRectF(2, 2, s.width() - 4, s.height() - 4));
    };
    // Uses the default arguments of setColor(): the picker's hue is worked out from the preset and
    // the code field is rewritten.
    swatch->tap = [this, i] { setColor(map_appearance::kPresetColors[size_t(i)]); };
    swatches_[i] = swatch;
    swatchRow->addWidget(swatch);
  }
  swatchRow->addStretch(1);
  rightColumn->addLayout(swatchRow);
  auto* hexRow = new QHBoxLayout();
  auto* sample = new Canvas(right);
  sample->setFixedSize(32, 32);
  sample->paint = [this](QPainter& p, const QSizeF& s) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 6, 6);
    p.fillPath(path, draft_.color(target_));
    p.setPen(kLine);
    p.drawPath(path);
  };
  sample_ = sample;
  hexRow->addWidget(sample);
  auto* hexColumn = new QVBoxLayout();
  hexColumn->setSpacing(2);
  hex_ = new QLineEdit(right);
  hex_->setObjectName(QStringLiteral("map-color-hex"));
  hex_->setPlaceholderText(map_appearance::colorHex(map_appearance::kPresetColors.front()));
  hex_->setMaxLength(7);
  // Seven characters are a hash and six digits. The pattern accepts unfinished texts too, so Enter
  // on "12" still sends returnPressed and hexSubmitted() can show the error; parseHex() decides
  // what is a colour.
  hex_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#0-9a-fA-F]{0,7}")), hex_));
  hex_->setFixedWidth(120);
  // textEdited reports typing but not setText(), so the field can be filled from the draft without
  // coming back here as an edit.
  connect(hex_, &QLineEdit::textEdited, this, [this](const QString& t) { hexEdited(t); });
  connect(hex_, &QLineEdit::returnPressed, this, [this] { hexSubmitted(); });
  hexColumn->addWidget(hex_);
  hexError_ = components::makeLabel(QStringLiteral("Geçersiz renk kodu"), theme::TextStyle::small, right,
                                    QColor::fromRgba(theme::danger));
  hexError_->setObjectName(QStringLiteral("map-color-hex-error"));
  hexColumn->addWidget(hexError_);
  hexRow->addLayout(hexColumn);
  hexRow->addWidget(components::makeLabel(
      QStringLiteral("Renk kodu (ör. %1)").arg(map_appearance::colorHex(map_appearance::kPresetColors.front())),
      theme::TextStyle::small, right, QColor::fromRgba(theme::mutedInk)));
  hexRow->addStretch(1);
  rightColumn->addLayout(hexRow);
  rightColumn->addStretch(1);
  panes->addWidget(right, 1);

  banner_ = new components::InlineBanner(QString(), Tone::danger, this);
  banner_->hide();
  column->addWidget(banner_);

  // footer
  auto* footer = new QHBoxLayout();
  reset_ = components::makeButton(QStringLiteral("Varsayılana dön"), QStringLiteral("text"), this);
  reset_->setObjectName(QStringLiteral("map-appearance-reset"));
  reset_->setIcon(theme::icon(QStringLiteral("refresh"), QColor::fromRgba(theme::mutedInk), 16));
  connect(reset_, &QPushButton::clicked, this, [this] { reset(); });
  footer->addWidget(reset_);
  // the free room stays between the reset and the rest, whether or not the note shows
  footer->addStretch(1);
  unsaved_ = components::makeLabel(QStringLiteral("Kaydedilmemiş değişiklik"), theme::TextStyle::small, this,
                                   QColor::fromRgba(theme::warning));
  unsaved_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  footer->addWidget(unsaved_);
  cancel_ = components::makeCancelButton(this);
  cancel_->setObjectName(QStringLiteral("map-appearance-cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  footer->addWidget(cancel_);
  save_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  save_->setObjectName(QStringLiteral("map-appearance-save"));
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, Qt::white, 18, save_);
  auto* saveLayout = new QHBoxLayout(save_);
  saveLayout->setContentsMargins(16, 0, 16, 0);
  saveLayout->addWidget(saveLabel_);
  // The label covers the button, so clicks must pass through it to reach save_.
  saveLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  save_->setMinimumWidth(96);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  footer->addWidget(save_);
  column->addLayout(footer);

  // Has to come last: it ends in sync(), which uses the widgets created above without testing for
  // null.
  syncPicker();
}

bool MapAppearanceDialog::stacked() const { return panes_->direction() == QBoxLayout::TopToBottom; }

// Puts the panes below each other when the viewport is narrower than 640. At the full 780 the
// margins leave up to 732, so they stand side by side; a dialog 636 wide leaves at most 588 and
// stacks them. The layout is touched only when the arrangement changes, and the event is passed on
// to QDialog in either case.
bool MapAppearanceDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bodyViewport_ && event->type() == QEvent::Resize) {
    const bool narrow = bodyViewport_->width() < 640;
    if (narrow != stacked()) {
      panes_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
      panes_->setSpacing(narrow ? 20 : 24);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The same capacity the markers, the strip and dispatch use, so a sample drawn full is
// full on the map too.
long long MapAppearanceDialog::capacity() const {
  return data::automaticCourierCapacity(boost::json::value(workspace_.center()));
}

QSlider* MapAppearanceDialog::opacitySlider(CourierState state) const { return sliders_[indexOf(state)]; }

// Derives the picker's hue and the code field afresh from the draft, for changes made outside the
// picker such as another target or a reset. It would be wrong during picking or typing, where it
// would lose the hue or overwrite the text; setColor() handles those.
void MapAppearanceDialog::syncPicker() {
  const QColor c = draft_.color(target_);
  hsv_ = map_appearance::hsvOf(c);
  // A colour that could not be read opens the code field empty.
  hex_->setText(draft_.colorRead(target_) ? map_appearance::colorHex(c) : QString());
  hexInvalid_ = false;
  sync();
}

void MapAppearanceDialog::selectTarget(CourierState state) {
  target_ = state;
  syncPicker();
}

// The path of the colour edits. `from` hands over the picker's own values: dragging a blue to
// saturation 0 gives white, and hsvOf() of white says hue 0, so without it the hue handle would
// jump to red. updateHex is false while the user types, which leaves the text and cursor alone.
void MapAppearanceDialog::setColor(const QColor& color, std::optional<Hsv> from, bool updateHex) {
  draft_ = draft_.copyWith(target_, color);
  hsv_ = from ? *from : map_appearance::hsvOf(color);
  if (updateHex) {
    hex_->setText(map_appearance::colorHex(color));
    hexInvalid_ = false;
  }
  error_.reset();
  sync();
}

void MapAppearanceDialog::setHsv(const Hsv& hsv) { setColor(map_appearance::colorOf(hsv), hsv); }

// Takes its state as an argument and does not look at target_, since both sliders are on show
// whichever colour is being edited.
void MapAppearanceDialog::setOpacity(CourierState state, double opacity) {
  draft_ = draft_.copyWith(state, std::nullopt, opacity);
  sync();
}

void MapAppearanceDialog::reset() {
  if (saving_) return;
  // A default draft has no unread members, so this also lifts the refusal in save(). Nothing is
  // sent until the user saves.
  draft_ = MapAppearanceDraft();
  syncPicker();
}

void MapAppearanceDialog::hexEdited(const QString& text) {
  // A text that is not yet a colour is ignored without an error. Typing "0af" already applies
  // #00AAFF; "0af1" changes nothing, and the sixth digit applies the next colour.
  if (auto c = map_appearance::parseHex(text)) setColor(*c, std::nullopt, false);
}

void MapAppearanceDialog::hexSubmitted() {
  if (auto c = map_appearance::parseHex(hex_->text())) {
    // Rewrites the field in its full form, so a submitted "0af" then reads "#00AAFF".
    setColor(*c);
  } else {
    hexInvalid_ = true;
    sync();
  }
}

// Brings the widgets in line with the draft and the flags, and is called after each change of
// them. It must not alter draft_ itself, which is what syncing_ guards while the sliders are
// moved.
void MapAppearanceDialog::sync() {
  syncing_ = true;
  for (CourierState state : {CourierState::assignable, CourierState::full}) {
    const int i = indexOf(state);
    const double o = draft_.opacity(state);
    int stop = 0;
    for (int k = 0; k < 4; ++k) {
      // Finds the stop that equals the draft's opacity, with a small tolerance because these are
      // doubles. The draft holds stops by the time it gets here: stored values are snapped, and
      // the sliders and defaults supply stops, so 0.7 gives position 2.
      if (std::fabs(map_appearance::kOpacityStops[size_t(k)] - o) < 1e-9) stop = k;
    }
    sliders_[i]->setValue(stop);
    const QString shown = draft_.opacityRead(state) ? map_appearance::opacityLabel(o) : QStringLiteral("—");
    sliderValues_[i]->setText(shown);
    sliders_[i]->setAccessibleDescription(shown);
    tiles_[i]->update();
  }
  const QColor c = draft_.color(target_);
  pickerTitle_->setText(courierStateLabel(target_) + QStringLiteral(" rengi"));
  rgb_->setText(draft_.colorRead(target_) ? QStringLiteral("RGB %1, %2, %3").arg(c.red()).arg(c.green()).arg(c.blue())
                                          : QStringLiteral("RGB —"));
  const QStringList notes = draft_.unreadNotes();
  unread_->setText(notes.join(QLatin1Char('\n')));
  unread_->setVisible(!notes.isEmpty());
  hexError_->setVisible(hexInvalid_);
  banner_->setVisible(error_.has_value());
  if (error_) banner_->setText(*error_);
  reset_->setEnabled(!saving_ && !isDefault());
  // The note and the save button follow the same changed() test, so the button is not offered when
  // there is nothing to store.
  unsaved_->setVisible(changed());
  cancel_->setEnabled(!saving_);
  close_->setEnabled(!saving_);
  save_->setEnabled(!saving_ && changed());
  saveLabel_->setBusy(saving_);
  for (QWidget* w : {preview_, svPanel_, hueBar_, sample_}) w->update();
  for (QWidget* w : swatches_) w->update();
  syncing_ = false;
}

void MapAppearanceDialog::reject() {
  // The close button, the cancel button, Escape and closing the window end up here, so this one
  // test keeps the dialog open until the save has been answered.
  if (saving_) return;
  QDialog::reject();
}

void MapAppearanceDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && saving_) return;
  // The line edit passes Enter on after returnPressed; QDialog would then press its default button
  // in addition to the code being submitted.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && hex_->hasFocus()) return;  // the field's own submit
  QDialog::keyPressEvent(e);
}

void MapAppearanceDialog::save() {
  if (saving_ || !changed()) return;
  // Every save writes all four members: one that could not be read is refused until the
  // user sets it, never sent as a default.
  if (const auto note = draft_.unreadNote()) {
    // Shows the first unread member's note; the next save names the next one once this is set.
    error_ = note;
    sync();
    return;
  }
  saving_ = true;
  error_.reset();
  sync();
  // sent keeps just the four settings, while body also gets the stamp. The reply handler goes
  // through sent, so the stamp must stay out of it.
  const boost::json::object sent = draft_.toJson();
  boost::json::object body = sent;
  // The centre is noted now, so the reply is written to the one the request was made for.
  const QString centre = workspace_.centerId();
  QPointer<MapAppearanceDialog> self(this);
  Workspace* workspace = &workspace_;
  // Unlocks the dialog with the draft as it was, so the user can try again without repeating the
  // edits.
  auto fail = [self](const std::exception_ptr& e) {
    if (!self) return;
    self->error_ = api::friendlyError(e);
    self->saving_ = false;
    self->sync();
  };
  try {
    // The centre's stamp goes back as read; one that is not a text refuses the save and
    // the centre is read again.
    const boost::json::value stamp = api::stampAsRead(data::member(workspace_.center(), "updatedAt"), api::Stamp::text);
    // A null stamp is left out, and the request then carries no expected version.
    if (!stamp.is_null()) body["expectedUpdatedAt"] = stamp;
  } catch (...) {
    fail(std::current_exception());
    // Reads the centre again, so that the next try can use a fresh stamp.
    workspace_.refresh(true);
    return;
  }
  workspace_.api()
      .mutate(api::path("centers", centre, "map-appearance-settings"), body, QStringLiteral("PATCH"))
      .then(this, [self, workspace, sent, centre, fail](const Task<boost::json::value>& t) {
        if (!self) return;
        if (t.isFailed()) {
          fail(t.error());
          return;
        }
        // The reply is taken as the stored settings only when it is a record; otherwise the
        // centre is read again below.
        if (const auto reply = api::changedRecord(t.get())) {
          // Starts from what was sent and lets the reply override it member by member; a member
          // the reply leaves out or gives as null keeps the sent value.
          boost::json::object settings = sent;
          for (const auto& [key, value] : sent) {
            const auto& given = data::member(*reply, key);
            if (!given.is_null()) settings[key] = given;
          }
          boost::json::object members{{"mapAppearanceSettings", settings}};
          const auto& stamp = data::member(*reply, "updatedAt");
          // Keeping the new stamp matters for the next save, which sends the one in the workspace
          // as the expected version.
          if (!stamp.is_null()) members["updatedAt"] = stamp;
          workspace->writeCenterMembers(centre, members);
        }
        auto finish = [self] {
          if (!self) return;
          // Unlocks before accept(), so the widgets are in their idle state when the dialog
          // closes.
          self->saving_ = false;
          self->sync();
          self->accept();
        };
        // A failed refresh after the save is no failure of the save: the centre record
        // already holds what was stored.
        workspace->refresh().then(self, [self, workspace, finish](const Task<void>&) {
          if (!self) return;
          const auto stored =
              MapAppearanceDraft::fromSettings(data::member(workspace->center(), "mapAppearanceSettings"));
          // Equality here means the same JSON from toJson(). If the centre already holds the draft
          // the dialog closes; otherwise one more refresh runs. Its result is not compared, so a
          // centre that keeps differing cannot hold the dialog open in a loop.
          if (stored == self->draft_) {
            finish();
            return;
          }
          workspace->refresh().then(self, [finish](const Task<void>&) { finish(); });
        });
      });
}

namespace map_appearance {

Task<bool> showMapAppearanceDialog(QWidget* context, Workspace& workspace) {
  auto* dialog = new MapAppearanceDialog(workspace, context ? context->window() : nullptr);
  // True only for an accepted dialog, which here means a completed save; cancelling, closing and a
  // failed task give false.
  return components::openModal(dialog).next(
      nullptr, [](const Task<int>& t) { return t.isOk() && t.get() == QDialog::Accepted; });
}

void editCourierColours(QWidget* context, Workspace& workspace) {
  QPointer<QWidget> ctx(context);
  // Refreshes first, so that the dialog copies current settings and the current stamp. The
  // workspace is captured by reference and must outlive the refresh; the widget may go away
  // meanwhile and is tested through ctx.
  workspace.refresh().then(context, [ctx, &workspace](const Task<void>&) {
    if (!ctx) return;
    // With the refresh failed the dialog is not opened, since the user would be editing settings
    // that may be out of date.
    if (workspace.error()) {
      components::notice(ctx, *workspace.error(), true);
      return;
    }
    showMapAppearanceDialog(ctx, workspace).then(ctx, [ctx](const Task<bool>& t) {
      if (ctx && t.isOk() && t.get()) components::notice(ctx, QStringLiteral("Kurye işaret renkleri kaydedildi."));
    });
  });
}

}  // namespace map_appearance
