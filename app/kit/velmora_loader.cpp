/*
 * Turns outline text into painter paths and paints the three-part mark from them, at rest or at a
 * moment of its loop. A loader subscribes to the shared ticker while shown and reads the ticker's
 * value at each paint. That value goes to paintMark, which gets every part's displacement from
 * loaderPose, itself built on the phase-shifted loaderWave. The parsed parts are shared by all
 * loaders.
 */
#include "kit/velmora_loader.h"
#include "kit/theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "kit/loader_ticker.h"

namespace velmora_loader {

QPainterPath parseMarkPath(const QString& text) {
  // Needs no separators around command letters: "M16 10H48" gives M, 16, 10, H, 48.
  static const QRegularExpression tokenRe(QStringLiteral("[MHVCZ]|-?\\d*\\.?\\d+"));
  std::vector<QString> tokens;
  for (auto it = tokenRe.globalMatch(text); it.hasNext();) tokens.push_back(it.next().captured(0));

  QPainterPath path;
  QChar command;
  double x = 0;
  double y = 0;
  size_t i = 0;
  auto number = [&]() -> double {
    if (i >= tokens.size()) throw std::invalid_argument("mark path: missing number after " + QString(command).toStdString());
    const QString& t = tokens[i];
    if (t.size() == 1 && QStringLiteral("MHVCZ").contains(t[0]))
      throw std::invalid_argument("mark path: missing number after " + QString(command).toStdString());
    ++i;
    return t.toDouble();
  };
  // A command stays in force until the next letter, so "H10 20" draws two lines. Each pass takes
  // at least one token or throws, which ends the loop.
  while (i < tokens.size()) {
    const QString& t = tokens[i];
    if (t.size() == 1 && QStringLiteral("MHVCZ").contains(t[0])) {
      command = t[0];
      ++i;
      if (command == QLatin1Char('Z')) path.closeSubpath();
      continue;
    }
    switch (command.unicode()) {
      case 'M':
        x = number();
        y = number();
        path.moveTo(x, y);
        break;
      case 'H':
        x = number();
        path.lineTo(x, y);
        break;
      case 'V':
        y = number();
        path.lineTo(x, y);
        break;
      case 'C': {
        // Separate declarators are evaluated left to right, so the numbers are read in text order.
        // Calls to number() written as arguments of cubicTo would have no fixed order.
        const double x1 = number(), y1 = number(), x2 = number(), y2 = number();
        x = number();
        y = number();
        path.cubicTo(x1, y1, x2, y2, x, y);
        break;
      }
      default:
        // A number before any command (or after Z, which reads none).
        throw std::invalid_argument("mark path: unexpected number for command '" +
                                    (command.isNull() ? std::string() : QString(command).toStdString()) + "'");
    }
  }
  return path;
}

double loaderWave(double t, double offset) {
  // fmod keeps the sign of its first argument: t = 0 with offset 1/3 gives -0.333, which the next
  // line lifts to 0.667, inside the resting stretch.
  double p = std::fmod(t - offset, 1.0);
  if (p < 0) p += 1.0;
  // Adding 1 to a tiny negative can round to exactly 1.0; this keeps p below 1.
  if (p >= 1.0) p = 0;
  if (p >= 0.62) return 0;
  // One smooth swell: 0 at p = 0, 0.5 at 0.155, 1 at 0.31 and back to 0 at 0.62, so it meets the
  // rest without a jump.
  return (1 - std::cos(2 * std::numbers::pi * p / 0.62)) / 2;
}

// The parts take turns, a third of a loop apart. At t = 0.31 the outer part is at its peak, moved
// by (-2.6, -2.6) and turned -7 degrees, while the other two rest. An unknown name gets the
// resting pose.
MarkPose loaderPose(const QString& part, double t) {
  if (part == QLatin1String("outer")) {
    const double w = loaderWave(t, 0);
    return {-2.6 * w, -2.6 * w, -7 * w, 1};
  }
  if (part == QLatin1String("middle")) {
    const double w = loaderWave(t, 1.0 / 3);
    return {2.6 * w, 2.6 * w, -7 * w, 1};
  }
  if (part == QLatin1String("inner")) {
    const double w = loaderWave(t, 2.0 / 3);
    return {0, 0, 9 * w, 1 - 0.16 * w};
  }
  return {};
}

const std::vector<MarkPart>& markPaths() {
  static const std::vector<MarkPart> parts = {
      {QStringLiteral("outer"), parseMarkPath(QStringLiteral("M16 10H48V18H18V35H10V16C10 12.686 12.686 10 16 10Z")),
       theme::color(theme::loaderViolet), 0.0},
      {QStringLiteral("middle"), parseMarkPath(QStringLiteral("M46 19H54V47C54 50.314 51.314 53 48 53H25V45H46V19Z")),
       theme::color(theme::loaderMint), 1.0 / 3},
      {QStringLiteral("inner"),
       parseMarkPath(
           QStringLiteral("M26 21H37C40.314 21 43 23.686 43 27V36H35V29H28V44H20V27C20 23.686 22.686 21 26 21Z")),
       theme::color(theme::loaderCoral), 2.0 / 3},
  };
  return parts;
}

void paintMark(QPainter& painter, const QRectF& rect, std::optional<double> loopValue, const QColor& color) {
  const double s = std::min(rect.width(), rect.height());
  if (s <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.translate(rect.topLeft());
  // The outlines lie on a 64 by 64 grid: for s = 48 the factor is 0.75, and the tilt's pivot (32,
  // 32) falls 24 from each edge.
  painter.scale(s / 64.0, s / 64.0);
  painter.translate(32, 32);
  painter.rotate(-5);
  painter.translate(-32, -32);
  for (const MarkPart& part : markPaths()) {
    painter.save();
    if (loopValue) {
      const MarkPose pose = loaderPose(part.name, *loopValue);
      const QPointF c = part.path.boundingRect().center();
      // The painter applies the last call to the points first: the part's centre goes to the
      // origin, is scaled and turned there, then moves back with the displacement added. In
      // another order the part would swing about a corner of the grid.
      painter.translate(pose.dx + c.x(), pose.dy + c.y());
      painter.rotate(pose.rotation);
      painter.scale(pose.scale, pose.scale);
      painter.translate(-c.x(), -c.y());
    }
    painter.setBrush(color.isValid() ? color : part.color);
    painter.drawPath(part.path);
    painter.restore();
  }
  painter.restore();
}

// ---- Views ---------------------------------------------------------------------------

VelmoraLoader::VelmoraLoader(int size, const QString& label, QColor color, QWidget* parent)
    : QWidget(parent), size_(size), color_(color) {
  setFixedSize(size, size);
  setAccessibleName(label);
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

VelmoraLoader::~VelmoraLoader() { LoaderTicker::shared().unsubscribe(this); }

void VelmoraLoader::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void VelmoraLoader::paintEvent(QPaintEvent*) {
  ++paints_;
  QPainter p(this);
  auto& ticker = LoaderTicker::shared();
  std::optional<double> loop;
  // Under reduced motion the value stays empty and paintMark draws the parts at rest.
  if (!ticker.reducedMotion()) loop = ticker.value();
  const double s = std::min(width(), height());
  paintMark(p, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), loop, color_);
}

void VelmoraLoader::showEvent(QShowEvent*) { LoaderTicker::shared().subscribe(this); }

void VelmoraLoader::hideEvent(QHideEvent*) { LoaderTicker::shared().unsubscribe(this); }

VelmoraLoadingView::VelmoraLoadingView(int size, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  loader_ = new VelmoraLoader(size, QStringLiteral("Yükleniyor"), QColor(), this);
  layout->addWidget(loader_, 0, Qt::AlignCenter);
}

}  // namespace velmora_loader
