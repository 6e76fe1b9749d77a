#pragma once
// The live map's refresh button.

#include <QSize>
#include <QWidget>

class Workspace;

// The map's refresh button: a 32 px white tile with the refresh icon, or the loader while
// its own refresh runs; disabled while the workspace loads.
class MapRefreshButton : public QWidget {
  Q_OBJECT
 public:
  explicit MapRefreshButton(class Workspace& workspace, QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  void press();
  void sync();
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  class Workspace& workspace_;
  bool busy_ = false;
  QWidget* loader_ = nullptr;
};
