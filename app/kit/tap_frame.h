#pragma once
// A frame that runs an action when clicked with the left button: a clickable list row, a
// header that opens or closes what is under it.

#include <QFrame>
#include <QMouseEvent>

#include <functional>
#include <utility>

namespace components {

class TapFrame : public QFrame {
 public:
  explicit TapFrame(std::function<void()> onTap, QWidget* parent = nullptr) : QFrame(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace components
