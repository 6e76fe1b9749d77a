#pragma once
// The narrow rail that stands in for both work lists while they are collapsed.

#include <QWidget>

#include <functional>

class QLabel;
namespace components {
class CountBadge;
}  // namespace components

namespace live {

class CollapsedListRail : public QWidget {
  Q_OBJECT
 public:
  CollapsedListRail(std::function<void()> onTap, QWidget* parent = nullptr);
  void set(int waiting, int assignedAndOnTheWay);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> onTap_;
  components::CountBadge* waiting_ = nullptr;
  QLabel* moving_ = nullptr;
};

}  // namespace live
