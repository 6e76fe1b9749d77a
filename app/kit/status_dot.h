/*
 * A widget of fixed size that shows one changeable colour as a filled round dot.
 */
#pragma once

#include <QWidget>

namespace components {

class StatusDot : public QWidget {
  Q_OBJECT
 public:
  StatusDot(QColor color, int size, QWidget* parent = nullptr);
  void setColor(QColor color);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

}  // namespace components
