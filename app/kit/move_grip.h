#pragma once
// The grip on a side panel's top edge: a drag moves the panel, a double click moves it to
// the other edge.

#include <QPoint>
#include <QWidget>

#include <functional>

namespace motion {
class Tween;
}

namespace side_panel_detail {

// The 72 x 14 move grip centred on the panel's top edge.
class MoveGrip : public QWidget {
  Q_OBJECT
 public:
  MoveGrip(std::function<void(QPoint)> onMove, std::function<void(QPoint)> onMoveEnd, std::function<void()> onSwapSide,
           QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }
  bool dragging() const { return dragging_; }
  // A drag the system cancelled (focus lost, Esc): clears dragging and calls the cancel
  // callback when one is set.
  void cancelDrag();
  void setOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  std::function<void(QPoint)> onMove_;
  std::function<void(QPoint)> onMoveEnd_;
  std::function<void()> onSwapSide_;
  std::function<void()> onCancel_;
  bool hovered_ = false;
  bool dragging_ = false;
  QPoint lastPosition_;
  motion::Tween* shade_;
};

}  // namespace side_panel_detail
