#pragma once
// Whether a dialog standing over a window shows, at `at`, the window's own pixel dimmed by
// the theme's scrim (the scrim alone where the dialog is see-through).

#include "kit/theme.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cmath>

namespace test_support {

inline bool dimsWindowAt(QDialog* dialog, QWidget* window, QPoint at) {
  const QColor got = dialog->grab().toImage().pixelColor(at);
  const QColor scrim = theme::color(theme::scrim);
  if (dialog->testAttribute(Qt::WA_TranslucentBackground)) {
    return std::abs(got.alpha() - scrim.alpha()) <= 2 && std::abs(got.red() - scrim.red()) <= 2;
  }
  const QColor under = window->grab().toImage().pixelColor(at);
  const double a = scrim.alphaF();
  auto over = [&](int s, int d) { return s * a + d * (1 - a); };
  return got.alpha() == 255 && std::abs(got.red() - over(scrim.red(), under.red())) <= 3 &&
         std::abs(got.green() - over(scrim.green(), under.green())) <= 3 &&
         std::abs(got.blue() - over(scrim.blue(), under.blue())) <= 3;
}

}  // namespace test_support
