#pragma once
// A one-line label whose figures all take the width of the widest one, so that a count
// changing from 11 to 18 keeps its width and its neighbours stay put. Other characters keep
// their own widths. The fonts of the program have no tabular figures of their own. A text
// wider than the label keeps its beginning (a figure its sign and leading digits) and is cut
// at the right with "…", never clipped at its start.

#include <QLabel>

namespace components {

class FigureLabel : public QLabel {
  Q_OBJECT
 public:
  explicit FigureLabel(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The width the text takes with equal-width figures.
  double textWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double figureWidth() const;
};

}  // namespace components
