#pragma once
// The resize strip on a side panel's inner edge: a drag reports its steps and its end to
// the panel.

#include <QWidget>

#include <functional>

namespace motion {
class Tween;
}

namespace side_panel_detail {

// The 6 px resize strip along the panel's inner edge.
class ResizeHandle : public QWidget {
  Q_OBJECT
 public:
  ResizeHandle(std::function<void(double)> onDelta, std::function<void()> onEnd, Qt::Alignment alignment,
               QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }
  void setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void(double)> onDelta_;
  std::function<void()> onEnd_;
  Qt::Alignment alignment_;
  bool hovered_ = false;
  bool dragging_ = false;
  double lastX_ = 0;
  motion::Tween* shade_;
};

}  // namespace side_panel_detail
