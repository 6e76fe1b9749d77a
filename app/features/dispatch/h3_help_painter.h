#pragma once
// The scene painter of the automatic-dispatch help: a list of shapes in a 100 by 64
// drawing space.

#include "features/dispatch/h3_dispatch_help.h"

#include <QPainterPath>
#include <QSizeF>
#include <QStringList>

class QPainter;

// Draws scenes. Sizes are drawing units; dashes are walked along each contour in drawing
// units (a pen's own dash pattern would count in pen widths).
class H3HelpPainter {
 public:
  static constexpr double kWidth = 100.0;
  static constexpr double kHeight = 64.0;
  explicit H3HelpPainter(const H3HelpScene* scene) : scene_(scene) {}
  void paint(QPainter& painter, const QSizeF& size) const;
  // The pieces of a path walked contour by contour: dashes of `dash` separated by gaps of
  // `gap`, the last piece cut at the contour's end.
  static QPainterPath dashed(const QPainterPath& path, double dash, double gap);
  // The shape kinds the painter draws.
  static const QStringList& kinds();

 private:
  const H3HelpScene* scene_;
};
