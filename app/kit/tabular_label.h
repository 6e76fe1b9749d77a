#pragma once

#include <QLabel>
#include <QWidget>

#include "kit/theme.h"

namespace components {

// A one-line plain-text label that sets its figures of equal width (tabular figures): each
// digit takes the width of the widest one, so figures stand in columns and a changing value
// does not shift. The font's own digits are proportional.
class TabularLabel : public QLabel {
 public:
  TabularLabel(const QString& text, theme::TextStyle style, QWidget* parent = nullptr, QColor color = QColor());
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The width of `text` with tabular figures in `metrics`.
  static int tabularWidth(const QFontMetrics& metrics, const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace components
