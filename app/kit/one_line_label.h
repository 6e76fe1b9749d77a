#pragma once

#include <QLabel>
#include <QWidget>

#include "kit/theme.h"

namespace components {

// A plain-text label that prefers its text on one line. Without word wrap it keeps its
// whole text (text()) but draws it cut with an ellipsis when its place is narrower, and
// so never asks for more width than an ellipsis. With word wrap it asks for its one-line
// width and goes onto further lines only when its place is narrower than that.
class OneLineLabel : public QLabel {
 public:
  OneLineLabel(const QString& text, theme::TextStyle style, QWidget* parent = nullptr, QColor color = QColor());
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace components
