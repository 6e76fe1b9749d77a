#include "features/zones/zone_help.h"

#include "core/contracts.h"
#include "core/data.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace operation_zone_help {

namespace {

QString textMember(const json::object& o, std::string_view key) {
  const auto& v = data::member(o, key);
  if (v.is_null()) return {};
  return data::textOf(v);
}

const json::object& guideOf(json::object& holder) {
  const auto& g = Contracts::member("guide");
  holder = g.is_object() ? g.get_object() : json::object();
  return holder;
}

PictureFactory& factory() {
  static PictureFactory f;
  return f;
}

// Our own drawing of a help scene, in the 100 x 64 picture units of the guide.
class ScenePicture : public QWidget {
 public:
  ScenePicture(HelpScene scene, QWidget* parent) : QWidget(parent), scene_(std::move(scene)) {
    setMinimumSize(150, 96);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return static_cast<int>(std::lround(w / 1.5625)); }
  QSize sizeHint() const override { return {250, 160}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, 10, 10);
    p.fillPath(clip, QColor(0xF7, 0xF8, 0xF6));
    p.setClipPath(clip);
    const double sx = frame.width() / 100.0, sy = frame.height() / 64.0;
    auto at = [&](const json::value& v) {
      if (!v.is_array() || v.get_array().size() < 2) return QPointF();
      return QPointF(frame.left() + data::number(v.get_array()[0]) * sx, frame.top() + data::number(v.get_array()[1]) * sy);
    };
    auto polygonOf = [&](const json::value& list) {
      QPolygonF poly;
      if (list.is_array()) {
        for (const auto& v : list.get_array()) poly << at(v);
      }
      return poly;
    };
    auto toneColor = [](const QString& tone) {
      if (tone == QLatin1String("sub")) return QColor(0x4C, 0x5F, 0xE0);
      if (tone == QLatin1String("alt")) return QColor(0xD9, 0x77, 0x06);
      return QColor(0x0B, 0x7A, 0x57);
    };
    for (const auto& s : scene_.shapes) {
      if (!s.is_object()) continue;
      const auto& o = s.get_object();
      const QString kind = textMember(o, "kind");
      const bool dashed = data::member(o, "dashed").is_bool() && data::member(o, "dashed").get_bool();
      if (kind == QLatin1String("area")) {
        const QColor c = toneColor(textMember(o, "tone"));
        QColor fill = c;
        fill.setAlphaF(dashed ? 0.05 : 0.14);
        QPen pen(c, 1.6);
        if (dashed) pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(fill);
        p.drawPolygon(polygonOf(data::member(o, "points")));
      } else if (kind == QLatin1String("stroke")) {
        QPen pen(QColor(0x00, 0x47, 0xB3), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPolygonF poly = polygonOf(data::member(o, "points"));
        const auto& closed = data::member(o, "closed");
        if (closed.is_bool() && closed.get_bool()) {
          p.drawPolygon(poly);
        } else {
          p.drawPolyline(poly);
        }
      } else if (kind == QLatin1String("cells")) {
        const QString state = textMember(o, "state");
        const double r = data::number(data::member(o, "radius"), 5.8) * sx;
        QColor c = toneColor(textMember(o, "tone"));
        if (state == QLatin1String("new")) c = QColor(0x4C, 0x5F, 0xE0);
        if (state == QLatin1String("gone")) c = QColor(0xB4, 0x2E, 0x2E);
        QColor fill = c;
        fill.setAlphaF(state == QLatin1String("gone") ? 0.08 : 0.2);
        QPen pen(c, 1.4);
        if (state == QLatin1String("gone")) pen.setDashPattern({3, 2});
        p.setPen(pen);
        p.setBrush(fill);
        const auto& centers = data::member(o, "centers");
        if (centers.is_array()) {
          for (const auto& cv : centers.get_array()) {
            const QPointF c0 = at(cv);
            QPolygonF hex;
            for (int k = 0; k < 6; ++k) {
              const double a = (60.0 * k + 30.0) * M_PI / 180.0;
              hex << c0 + QPointF(r * std::cos(a), r * std::sin(a));
            }
            p.drawPolygon(hex);
          }
        }
      } else if (kind == QLatin1String("reach")) {
        const double r = data::number(data::member(o, "radius")) * sx;
        p.setPen(QPen(QColor(0x4C, 0x5F, 0xE0, 140), 1.2, Qt::DashLine));
        p.setBrush(QColor(0x4C, 0x5F, 0xE0, 20));
        p.drawEllipse(at(data::member(o, "at")), r, r);
      } else if (kind == QLatin1String("label")) {
        p.setPen(theme::color(theme::ink));
        p.setFont(theme::font(theme::TextStyle::small, 700));
        const QPointF c0 = at(data::member(o, "at"));
        p.drawText(QRectF(c0.x() - 60, c0.y() - 10, 120, 20), Qt::AlignCenter, textMember(o, "text"));
      } else {
        const QPointF c0 = at(data::member(o, "at"));
        QColor c(0x13, 0x20, 0x1C);
        if (kind == QLatin1String("courier")) c = QColor(0xFF, 0x6A, 0x2C);
        if (kind == QLatin1String("restaurant")) c = QColor(0x0E, 0x85, 0x74);
        if (kind == QLatin1String("dropoff")) c = QColor(0x00, 0x57, 0xB8);
        if (kind == QLatin1String("corner")) c = QColor(0x00, 0x47, 0xB3);
        if (kind == QLatin1String("mark")) {
          const auto& ok = data::member(o, "ok");
          c = ok.is_bool() && ok.get_bool() ? QColor(0x12, 0x7A, 0x45) : QColor(0xB4, 0x2E, 0x2E);
        }
        const auto& muted = data::member(o, "muted");
        if (muted.is_bool() && muted.get_bool()) c.setAlphaF(0.45);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(c);
        const double r = kind == QLatin1String("corner") ? 6 : 7;
        if (kind == QLatin1String("restaurant")) {
          p.drawRoundedRect(QRectF(c0.x() - r, c0.y() - r, 2 * r, 2 * r), 3, 3);
        } else {
          p.drawEllipse(c0, r, r);
        }
        const QString label = kind == QLatin1String("mark")
                                  ? (data::member(o, "ok").is_bool() && data::member(o, "ok").get_bool()
                                         ? QStringLiteral("✓")
                                         : QStringLiteral("✕"))
                                  : textMember(o, kind == QLatin1String("courier") ? "count" : "text");
        if (!label.isEmpty()) {
          p.setPen(Qt::white);
          QFont f = theme::font(theme::TextStyle::small, 800);
          f.setPixelSize(9);
          p.setFont(f);
          p.drawText(QRectF(c0.x() - r, c0.y() - r, 2 * r, 2 * r), Qt::AlignCenter, label);
        }
      }
    }
    if (!scene_.value.isEmpty()) {
      QFont f = theme::font(theme::TextStyle::small, 800);
      p.setFont(f);
      p.setPen(QColor(0x4C, 0x5F, 0xE0));
      p.drawText(frame.adjusted(8, 6, -8, -6), Qt::AlignRight | Qt::AlignTop, scene_.value);
    }
    p.setClipping(false);
    p.setPen(QPen(theme::color(theme::line), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 10, 10);
  }

 private:
  HelpScene scene_;
};

}  // namespace

std::optional<OperationZoneHelp> helpEntryFrom(const json::value& entry) {
  const json::object o = data::obj(entry);
  OperationZoneHelp help;
  help.title = textMember(o, "title");
  for (const auto& row : data::rows(data::member(o, "parts"))) {
    const auto& part = row.get_object();
    OperationZoneHelpPart p;
    p.heading = textMember(part, "heading");
    p.value = textMember(part, "value");
    p.text = textMember(part, "text");
    json::array shapes;
    const auto& list = data::member(part, "shapes");
    if (list.is_array()) {
      for (const auto& s : list.get_array()) {
        if (s.is_object()) shapes.push_back(s);
      }
    }
    p.scene = HelpScene{p.value, std::move(shapes)};
    help.parts.push_back(std::move(p));
  }
  if (help.title.isEmpty() || help.parts.empty()) return std::nullopt;
  return help;
}

std::optional<OperationZoneHelp> operationZoneHelpFor(const QString& key) {
  json::object holder;
  const auto& guide = guideOf(holder);
  const auto& table = data::member(guide, "OPERATION_ZONE_HELP");
  if (!table.is_object()) return std::nullopt;
  const QByteArray k = key.toUtf8();
  const auto* entry = table.get_object().if_contains(std::string_view(k.constData(), static_cast<std::size_t>(k.size())));
  if (!entry) return std::nullopt;
  return helpEntryFrom(*entry);
}

std::optional<OperationZoneHelp> courierSpeedFactorHelp() {
  json::object holder;
  return helpEntryFrom(data::member(guideOf(holder), "COURIER_SPEED_FACTOR_HELP"));
}

void setPictureFactory(PictureFactory f) { factory() = std::move(f); }

QWidget* makePicture(const HelpScene& scene, QWidget* parent) {
  if (factory()) return factory()(scene, parent);
  return new ScenePicture(scene, parent);
}

Task<void> showOperationZoneHelp(QWidget* context, const QString& key) {
  const auto help = operationZoneHelpFor(key);
  if (!help) return resolvedTask();
  auto* dialog = new OperationZoneHelpDialog(*help, context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("zone-help-dialog-") + key);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace operation_zone_help

// ---- button -------------------------------------------------------------------------------

OperationZoneHelpButton::OperationZoneHelpButton(const QString& key, QWidget* parent) : QWidget(parent) {
  setKey(key);
}

void OperationZoneHelpButton::setKey(const QString& key) {
  key_ = key;
  setObjectName(QStringLiteral("zone-help-") + key);
  const auto help = operation_zone_help::operationZoneHelpFor(key);
  hasHelp_ = help.has_value();
  if (hasHelp_) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(help->title + QStringLiteral(": açıklama"));
    setToolTip(help->title);
  } else {
    setFixedSize(0, 0);
    setAccessibleName(QString());
    setToolTip(QString());
  }
  updateGeometry();
  update();
}

QSize OperationZoneHelpButton::sizeHint() const { return hasHelp_ ? QSize(20, 20) : QSize(0, 0); }

void OperationZoneHelpButton::paintEvent(QPaintEvent*) {
  if (!hasHelp_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::strongLine), 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
  QFont f = theme::font(theme::TextStyle::small, 800);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(theme::color(theme::mutedInk));
  p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
}

void OperationZoneHelpButton::mouseReleaseEvent(QMouseEvent* e) {
  if (!hasHelp_ || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  operation_zone_help::showOperationZoneHelp(this, key_);
}

// ---- dialog -------------------------------------------------------------------------------

OperationZoneHelpDialog::OperationZoneHelpDialog(const operation_zone_help::OperationZoneHelp& help, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(help.title);
  const int n = static_cast<int>(help.parts.size());
  columns_ = n == 4 ? 2 : n;
  contentWidth_ = columns_ <= 1 ? 320 : (columns_ == 2 ? 540 : 780);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 18);
  outer->setSpacing(14);
  auto* title = components::makeLabel(help.title, theme::TextStyle::pageTitle, this);
  title->setObjectName(QStringLiteral("zone-help-title"));
  outer->addWidget(title);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setFixedWidth(contentWidth_);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(16);
  const int columnWidth = (contentWidth_ - 12 * (columns_ - 1)) / std::max(1, columns_);
  for (int i = 0; i < n; ++i) {
    const auto& part = help.parts[static_cast<std::size_t>(i)];
    auto* box = new QWidget(content);
    box->setObjectName(QStringLiteral("zone-help-part-") + QString::number(i));
    box->setFixedWidth(columnWidth);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!part.heading.isEmpty()) {
      auto* row = new QHBoxLayout();
      row->setSpacing(8);
      auto* heading = new QLabel(box);
      heading->setTextFormat(Qt::PlainText);
      heading->setText(part.heading);
      heading->setFont(theme::font(theme::TextStyle::bodyStrong, 700));
      {
        QFont f = heading->font();
        f.setPixelSize(15);
        heading->setFont(f);
      }
      row->addWidget(heading, 1);
      if (!part.value.isEmpty()) {
        auto* chip = new QLabel(box);
        chip->setObjectName(QStringLiteral("zone-help-value"));
        chip->setTextFormat(Qt::PlainText);
        chip->setText(part.value);
        QFont f = theme::font(theme::TextStyle::small, 800);
        f.setPixelSize(12);
        chip->setFont(f);
        chip->setStyleSheet(
            QStringLiteral("color: #4C5FE0; background: rgba(76,95,224,26); border-radius: 8px; padding: 2px 8px;"));
        row->addWidget(chip, 0, Qt::AlignRight | Qt::AlignVCenter);
      }
      col->addLayout(row);
      col->addSpacing(6);
    }
    QWidget* picture = operation_zone_help::makePicture(part.scene, box);
    picture->setFixedSize(columnWidth, static_cast<int>(std::lround(columnWidth / 1.5625)));
    col->addWidget(picture);
    col->addSpacing(6);
    auto* text = new QLabel(box);
    text->setTextFormat(Qt::PlainText);
    text->setText(part.text);
    text->setWordWrap(true);
    QFont f = theme::font(theme::TextStyle::body, 500);
    f.setPixelSize(13);
    text->setFont(f);
    col->addWidget(text);
    col->addStretch(1);
    grid->addWidget(box, i / std::max(1, columns_), i % std::max(1, columns_), Qt::AlignTop);
  }
  scroll->setWidget(content);
  scroll->setMinimumWidth(contentWidth_ + 4);
  scroll->setMinimumHeight(std::min(520, content->sizeHint().height() + 4));
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("filled"), this);
  close->setObjectName(QStringLiteral("zone-help-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  outer->addLayout(buttons);
}
