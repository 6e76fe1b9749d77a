#pragma once

#include <QFrame>
#include <QWidget>

namespace components {

// A white box with a line border and radius 12 that clips its child.
class Panel : public QFrame {
  Q_OBJECT
 public:
  explicit Panel(QWidget* child, int padding = 0, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
};

// Paints the white card with a line border of the given radius over the whole widget.
void paintCard(QWidget* w, double radius);

}  // namespace components
