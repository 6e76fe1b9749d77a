#pragma once
// The chevron at the right edge of a part that opens and closes (a collapsible card, a
// section of a card): the theme's chevron, pointing down while the part is closed and up
// while it is open.

#include <QColor>
#include <QWidget>

namespace components {

class Chevron : public QWidget {
 public:
  explicit Chevron(QWidget* parent = nullptr, int size = 18);
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  void setColor(const QColor& color);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool open_ = false;
  int size_;
  QColor color_;
};

}  // namespace components
