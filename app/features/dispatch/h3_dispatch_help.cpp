#include "features/dispatch/h3_dispatch_help.h"

#include "core/contracts.h"
#include "core/data.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace json = boost::json;

namespace {

const json::value& guideEntry(std::string_view key) { return data::member(Contracts::member("guide"), key); }

QColor rgba(QRgb rgb, double alpha = 1.0) {
  QColor c = QColor::fromRgb(rgb);
  c.setAlphaF(float(alpha));
  return c;
}

QPointF pointOf(const json::value& v) {
  const json::array* a = v.if_array();
  if (!a) return {};
  auto coord = [&](std::size_t i) -> double {
    if (i >= a->size()) return 0.0;
    const json::value& x = (*a)[i];
    if (x.is_int64()) return double(x.get_int64());
    if (x.is_uint64()) return double(x.get_uint64());
    if (x.is_double()) return x.get_double();
    return 0.0;
  };
  return {coord(0), coord(1)};
}

std::vector<QPointF> pointsOf(const json::value& v) {
  std::vector<QPointF> out;
  if (const json::array* a = v.if_array())
    for (const json::value& p : *a) out.push_back(pointOf(p));
  return out;
}

double numberOf(const json::value& v) { return v.is_number() ? v.to_number<double>() : 0.0; }
bool isTrue(const json::value& v) { return v.is_bool() && v.get_bool(); }

QPainterPath polyline(const std::vector<QPointF>& points, bool closed) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  if (closed) path.closeSubpath();
  return path;
}

// A circle as a closed polygon, so that it can be walked for dashes.
QPainterPath circle(QPointF c, double r) {
  QPainterPath path;
  constexpr int steps = 72;
  for (int i = 0; i <= steps; ++i) {
    const double a = 2 * M_PI * i / steps;
    const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) path.moveTo(p); else path.lineTo(p);
  }
  return path;
}

QColor toneColor(const QString& tone) {
  if (tone == QLatin1String("sub")) return QColor(0x8E4EC6);
  if (tone == QLatin1String("alt")) return QColor(0x0091B8);
  return QColor(0x4C5FE0);
}
double toneOpacity(const QString& tone) {
  return tone == QLatin1String("sub") || tone == QLatin1String("alt") ? 0.2 : 0.16;
}

QPen pen(const QColor& color, double width) {
  QPen p(color, width);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

void stroke(QPainter& g, const QPainterPath& path, const QColor& color, double width) {
  g.strokePath(path, pen(color, width));
}

void disc(QPainter& g, QPointF c, double r, const QColor& fill, const QColor& outline, double width) {
  QPainterPath path;
  path.addEllipse(c, r, r);
  g.fillPath(path, fill);
  if (width > 0) stroke(g, path, outline, width);
}

// Text of a size in drawing units centred on a point.
void text(QPainter& g, QPointF at, const QString& t, double size, const QColor& color) {
  if (t.isEmpty()) return;
  QFont font(QString::fromLatin1(theme::fontFamily));
  font.setPixelSize(100);
  font.setWeight(QFont::ExtraBold);
  const QFontMetricsF metrics(font);
  g.save();
  g.translate(at);
  g.scale(size / 100.0, size / 100.0);
  g.setFont(font);
  g.setPen(color);
  const double w = metrics.horizontalAdvance(t);
  // Line height 1: the box is the size high, the text centred in it.
  const QRectF box(-w / 2, -50, w, 100);
  g.drawText(box, Qt::AlignCenter, t);
  g.restore();
}

void newRing(QPainter& g, QPointF at) {
  stroke(g, H3HelpPainter::dashed(circle(at, 8.6), 1.6, 1.3), QColor(0x14161A), 0.7);
}

QString countText(const json::value& v) {
  if (v.is_int64()) return QString::number(v.get_int64());
  if (v.is_uint64()) return QString::number(v.get_uint64());
  const double d = v.get_double();
  if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15) return QString::number(qint64(d));
  return QString::number(d);
}

void drawShape(QPainter& g, const json::object& s) {
  const QString kind = data::textOf(data::member(s, "kind"));
  const QPointF at = pointOf(data::member(s, "at"));
  const QColor blue(0x4C5FE0);
  if (kind == QLatin1String("band")) {
    stroke(g, polyline(pointsOf(data::member(s, "points")), false), rgba(0x4C5FE0, 0.18), numberOf(data::member(s, "width")));
  } else if (kind == QLatin1String("reach")) {
    disc(g, at, numberOf(data::member(s, "radius")), rgba(0x4C5FE0, 0.14), rgba(0x4C5FE0, 0.92), 0.6);
  } else if (kind == QLatin1String("edge")) {
    stroke(g, H3HelpPainter::dashed(polyline(pointsOf(data::member(s, "points")), false), 3, 2), rgba(0x4C5FE0, 0.92), 1.1);
  } else if (kind == QLatin1String("route")) {
    const QPainterPath line = polyline(pointsOf(data::member(s, "points")), false);
    const QColor color = rgba(0x0047B3, 250.0 / 255.0);
    if (isTrue(data::member(s, "dashed"))) {
      stroke(g, H3HelpPainter::dashed(line, 2.6, 1.8), color, 1.6);
    } else {
      stroke(g, line, rgba(0xFFFFFF, 0.94), 3.6);
      stroke(g, line, color, 2);
    }
  } else if (kind == QLatin1String("gap")) {
    const QPainterPath line = polyline({pointOf(data::member(s, "from")), pointOf(data::member(s, "to"))}, false);
    stroke(g, H3HelpPainter::dashed(line, 1.4, 1.4), QColor(0x9A9DA5), 0.7);
  } else if (kind == QLatin1String("arrow")) {
    const QPointF from = pointOf(data::member(s, "from"));
    const QPointF to = pointOf(data::member(s, "to"));
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = length > 0 ? d / length : QPointF();
    const QPointF tip = to - 7 * u;
    const QPointF base = tip - 3.6 * u;
    const QPointF side(-u.y() * 2.2, u.x() * 2.2);
    stroke(g, polyline({from + 7 * u, base}, false), blue, 1.4);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + side);
    head.lineTo(base - side);
    head.closeSubpath();
    g.fillPath(head, blue);
  } else if (kind == QLatin1String("courier")) {
    disc(g, at, 5, isTrue(data::member(s, "muted")) ? QColor(0x9A9DA5) : QColor(0xFF6A2C), Qt::white, 1.2);
    const json::value& count = data::member(s, "count");
    if (count.is_number()) text(g, at, countText(count), 5.8, Qt::white);
  } else if (kind == QLatin1String("restaurant")) {
    if (isTrue(data::member(s, "isNew"))) newRing(g, at);
    QPainterPath square;
    square.addRoundedRect(QRectF(at.x() - 4.5, at.y() - 4.5, 9, 9), 2.4, 2.4);
    g.fillPath(square, QColor(0x0E8574));
    stroke(g, square, Qt::white, 1.2);
  } else if (kind == QLatin1String("dropoff")) {
    if (isTrue(data::member(s, "isNew"))) newRing(g, at);
    disc(g, at, 3.4, QColor(0x0057B8), Qt::white, 1.2);
  } else if (kind == QLatin1String("label")) {
    const QString t = data::textOf(data::member(s, "text"));
    const double w = t.size() * 5.2 * 0.6 + 4.4;
    QPainterPath box;
    box.addRoundedRect(QRectF(at.x() - w / 2, at.y() - 3.8, w, 7.6), 3.8, 3.8);
    g.fillPath(box, Qt::white);
    stroke(g, box, QColor(0xE4E1D9), 0.5);
    text(g, at, t, 5.2, QColor(0x14161A));
  } else if (kind == QLatin1String("area")) {
    const QString tone = data::textOf(data::member(s, "tone"));
    const QColor color = toneColor(tone);
    const QPainterPath polygon = polyline(pointsOf(data::member(s, "points")), true);
    QColor fill = color;
    if (isTrue(data::member(s, "dashed"))) {
      fill.setAlphaF(0.08f);
      g.fillPath(polygon, fill);
      stroke(g, H3HelpPainter::dashed(polygon, 3, 2), color, 0.8);
    } else {
      fill.setAlphaF(float(toneOpacity(tone)));
      g.fillPath(polygon, fill);
      stroke(g, polygon, color, 0.9);
    }
  } else if (kind == QLatin1String("cells")) {
    const double r = numberOf(data::member(s, "radius"));
    const QString tone = data::textOf(data::member(s, "tone"));
    const QString state = data::textOf(data::member(s, "state"));
    QPainterPath cells;
    cells.setFillRule(Qt::WindingFill);
    for (const QPointF& c : pointsOf(data::member(s, "centers"))) {
      std::vector<QPointF> corners;
      for (double deg : {-30.0, 30.0, 90.0, 150.0, 210.0, 270.0}) {
        const double a = deg * M_PI / 180.0;
        corners.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
      }
      cells.addPath(polyline(corners, true));
    }
    QColor color = toneColor(tone);
    if (state == QLatin1String("new")) {
      color.setAlphaF(0.08f);
      g.fillPath(cells, color);
      stroke(g, H3HelpPainter::dashed(cells, 1.6, 1.3), QColor(0x14161A), 0.6);
    } else if (state == QLatin1String("gone")) {
      stroke(g, H3HelpPainter::dashed(cells, 1.6, 1.3), QColor(0x9A9DA5), 0.6);
    } else {
      QColor fill = color;
      fill.setAlphaF(float(toneOpacity(tone)));
      g.fillPath(cells, fill);
      stroke(g, cells, color, 0.45);
    }
  } else if (kind == QLatin1String("stroke")) {
    stroke(g, polyline(pointsOf(data::member(s, "points")), isTrue(data::member(s, "closed"))), blue, 1.6);
  } else if (kind == QLatin1String("corner")) {
    disc(g, at, 3.2, Qt::white, blue, 1);
    text(g, at, data::textOf(data::member(s, "text")), 4.2, blue);
  } else if (kind == QLatin1String("pin")) {
    const QColor red(0xE5484D);
    QPainterPath tail;
    tail.moveTo(at);
    tail.lineTo(at.x() - 3.2, at.y() - 6.2);
    tail.lineTo(at.x() + 3.2, at.y() - 6.2);
    tail.closeSubpath();
    g.fillPath(tail, red);
    const QPointF head(at.x(), at.y() - 7.6);
    disc(g, head, 4.2, red, Qt::white, 0.9);
    disc(g, head, 1.5, Qt::white, Qt::white, 0);
  } else if (kind == QLatin1String("mark")) {
    const bool ok = isTrue(data::member(s, "ok"));
    disc(g, at, 3.6, ok ? QColor(0x1EA672) : QColor(0xE5484D), Qt::white, 0.8);
    if (ok) {
      stroke(g, polyline({at + QPointF(-1.8, 0.072), at + QPointF(-0.432, 1.512), at + QPointF(1.872, -1.296)}, false), Qt::white, 1);
    } else {
      QPainterPath cross;
      cross.moveTo(at + QPointF(-1.44, -1.44));
      cross.lineTo(at + QPointF(1.44, 1.44));
      cross.moveTo(at + QPointF(1.44, -1.44));
      cross.lineTo(at + QPointF(-1.44, 1.44));
      stroke(g, cross, Qt::white, 1);
    }
  }
}

QDialogButtonBox* closeButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("text"));
  buttons->addButton(close, QDialogButtonBox::RejectRole);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

H3HelpScene H3HelpScene::from(const json::value& value) {
  H3HelpScene scene;
  scene.value = data::textOf(data::member(value, "value"));
  if (const json::array* shapes = data::member(value, "shapes").if_array())
    for (const json::value& s : *shapes)
      if (const json::object* o = s.if_object()) scene.shapes.push_back(*o);
  return scene;
}

namespace h3_dispatch_help {

std::optional<H3DispatchHelp> h3DispatchHelpFor(const QString& key) {
  const std::string k = key.toStdString();
  const json::value& texts = data::member(guideEntry("H3_DISPATCH_SETTING_HELP"), k);
  const json::value& pictures = data::member(guideEntry("H3_DISPATCH_HELP_PICTURES"), k);
  const QString more = data::textOf(data::member(texts, "more"));
  const json::object* pictureEntry = pictures.if_object();
  if (more.isEmpty() || !pictureEntry || pictureEntry->empty()) return std::nullopt;
  return H3DispatchHelp{more, data::textOf(data::member(texts, "less")), H3HelpScene::from(data::member(pictures, "more")),
                        H3HelpScene::from(data::member(pictures, "less"))};
}

std::pair<QString, QString> h3DispatchHelpHeadings() {
  const json::value& headings = guideEntry("H3_DISPATCH_HELP_HEADINGS");
  QString more = data::textOf(data::member(headings, "more"));
  QString less = data::textOf(data::member(headings, "less"));
  if (more.isEmpty()) more = QStringLiteral("Artınca");
  if (less.isEmpty()) less = QStringLiteral("Azalınca");
  return {more, less};
}

std::optional<H3WindowsHelp> h3DispatchWindowsHelp() {
  const json::value& entry = guideEntry("H3_DISPATCH_WINDOWS_HELP");
  H3WindowsHelp help;
  help.title = data::textOf(data::member(entry, "title"));
  if (help.title.isEmpty()) help.title = QStringLiteral("Saatler");
  if (const json::array* lines = data::member(entry, "lines").if_array()) {
    for (const json::value& line : *lines) {
      const QString t = data::textOf(line);
      if (!t.isEmpty()) help.lines << t;
    }
  }
  if (help.lines.isEmpty()) return std::nullopt;
  return help;
}

Task<void> showH3DispatchHelp(QWidget* context, const QString& key, const QString& title) {
  const auto help = h3DispatchHelpFor(key);
  if (!help) return resolvedTask();
  auto* dialog = new H3DispatchHelpDialog(key, title, *help, context ? context->window() : nullptr);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

Task<void> showH3DispatchWindowsHelp(QWidget* context) {
  const auto help = h3DispatchWindowsHelp();
  if (!help) return resolvedTask();
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("h3-help-windows"));
  dialog->setWindowTitle(help->title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(6);
  layout->addWidget(components::makeLabel(help->title, theme::TextStyle::sectionTitle));
  for (const QString& line : help->lines) {
    auto* label = components::makeLabel(line, theme::TextStyle::body);
    label->setWordWrap(true);
    label->setFixedWidth(420);
    layout->addWidget(label);
  }
  layout->addWidget(closeButtons(dialog));
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace h3_dispatch_help

// ---- painter ----------------------------------------------------------------------------

const QStringList& H3HelpPainter::kinds() {
  static const QStringList list = {QStringLiteral("band"),   QStringLiteral("reach"),      QStringLiteral("edge"),
                                   QStringLiteral("route"),  QStringLiteral("gap"),        QStringLiteral("arrow"),
                                   QStringLiteral("courier"), QStringLiteral("restaurant"), QStringLiteral("dropoff"),
                                   QStringLiteral("label"),  QStringLiteral("area"),       QStringLiteral("cells"),
                                   QStringLiteral("stroke"), QStringLiteral("corner"),     QStringLiteral("pin"),
                                   QStringLiteral("mark")};
  return list;
}

QPainterPath H3HelpPainter::dashed(const QPainterPath& path, double dash, double gap) {
  QPainterPath out;
  if (dash <= 0) return out;
  // Split the path into its contours (each starts at a moveTo).
  std::vector<std::vector<QPointF>> contours;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo() || contours.empty()) contours.emplace_back();
    contours.back().emplace_back(e.x, e.y);
  }
  for (const auto& points : contours) {
    if (points.empty()) continue;
    bool drawing = true;
    double left = dash;  // what is left of the current dash or gap
    out.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
      QPointF a = points[i - 1];
      const QPointF b = points[i];
      double segment = std::hypot(b.x() - a.x(), b.y() - a.y());
      if (segment <= 0) continue;
      const QPointF u = (b - a) / segment;
      while (segment > 1e-12) {
        const double step = std::min(left, segment);
        const QPointF next = a + u * step;
        if (drawing) out.lineTo(next);
        a = next;
        segment -= step;
        left -= step;
        if (left <= 1e-9) {
          if (drawing && gap > 0) {
            drawing = false;
            left = gap;
          } else {
            drawing = true;
            left = dash;
            out.moveTo(a);
          }
        }
      }
    }
  }
  return out;
}

void H3HelpPainter::paint(QPainter& g, const QSizeF& size) const {
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.scale(size.width() / kWidth, size.height() / kHeight);
  g.fillRect(QRectF(0, 0, kWidth, kHeight), QColor(0xFBFAF7));
  const QColor street(0xE4E1D9);
  stroke(g, polyline({{0, 15}, {100, 11}}, false), street, 3);
  stroke(g, polyline({{0, 47}, {100, 53}}, false), street, 3);
  stroke(g, polyline({{26, 0}, {22, 64}}, false), street, 3);
  stroke(g, polyline({{74, 0}, {78, 64}}, false), street, 3);
  if (scene_)
    for (const json::object& shape : scene_->shapes) drawShape(g, shape);
  g.restore();
}

// ---- views --------------------------------------------------------------------------------

H3HelpPicture::H3HelpPicture(H3HelpScene scene, QWidget* parent) : QWidget(parent), scene_(std::move(scene)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int H3HelpPicture::heightForWidth(int width) const { return int(std::round(width / 1.5625)); }

void H3HelpPicture::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  // Keep 100:64 inside the widget's box.
  QSizeF size(width(), width() / 1.5625);
  if (size.height() > height()) size = QSizeF(height() * 1.5625, height());
  const QRectF box(QPointF(0, 0), size);
  QPainterPath clip;
  clip.addRoundedRect(box, 12, 12);
  g.save();
  g.setClipPath(clip);
  H3HelpPainter(&scene_).paint(g, size);
  g.restore();
  g.setPen(QPen(QColor(0xE4E1D9), 1));
  g.drawPath(clip);
}

H3DispatchHelpButton::H3DispatchHelpButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
  setFixedSize(20, 20);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label + QStringLiteral(": açıklama"));
  setToolTip(label + QStringLiteral(": açıklama"));
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

void H3DispatchHelpButton::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(theme::color(theme::strongLine), 1));
  g.setBrush(underMouse() ? theme::color(theme::fieldFill) : QColor(Qt::white));
  g.drawEllipse(QRectF(0.5, 0.5, 19, 19));
  g.setPen(theme::color(theme::mutedInk));
  g.setFont(theme::font(theme::TextStyle::label, 800));
  g.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
}

H3DispatchHelpDialog::H3DispatchHelpDialog(const QString& key, const QString& title, const H3DispatchHelp& help,
                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("h3-help-") + key);
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(14);
  layout->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle));
  auto* halves = new QWidget(this);
  halves->setFixedWidth(540);
  auto* row = new QHBoxLayout(halves);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  const auto [moreHeading, lessHeading] = h3_dispatch_help::h3DispatchHelpHeadings();
  auto part = [&](const QString& icon, const QString& heading, const H3HelpScene& scene, const QString& body, const char* name) {
    auto* half = new QWidget(halves);
    half->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(half);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* arrow = new QLabel(half);
    arrow->setPixmap(theme::iconPixmap(icon, theme::color(theme::ink), 16));
    line->addWidget(arrow);
    line->addWidget(components::makeLabel(heading, theme::TextStyle::bodyStrong));
    line->addStretch(1);
    if (!scene.value.isEmpty()) {
      auto* pill = components::makeLabel(scene.value, theme::TextStyle::small);
      pill->setObjectName(QStringLiteral("h3-help-value"));
      theme::setRole(pill, "field-pill");
      line->addWidget(pill);
    }
    column->addLayout(line);
    column->addWidget(new H3HelpPicture(scene, half));
    auto* text = components::makeLabel(body, theme::TextStyle::body);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    row->addWidget(half, 1);
  };
  part(QStringLiteral("arrow_upward"), moreHeading, help.moreScene, help.more, "h3-help-more");
  part(QStringLiteral("arrow_downward"), lessHeading, help.lessScene, help.less, "h3-help-less");
  layout->addWidget(halves);
  layout->addWidget(closeButtons(this));
}
