#pragma once

#include <QWidget>

#include <functional>

// The field-like trigger of the top bar that opens the palette.
class PaletteTrigger : public QWidget {
  Q_OBJECT
 public:
  explicit PaletteTrigger(std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  std::function<void()> onTap_;
  bool hovered_ = false;
};
