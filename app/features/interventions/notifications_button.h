#pragma once
// The bell of the top bar: the unread count of interventions in a badge, wide with its
// label or compact, open while the notifications panel shows.

#include <QToolButton>

#include <functional>

class InterventionAlerts;
namespace components {
class CountBadge;
}

class NotificationsButton : public QToolButton {
  Q_OBJECT
 public:
  // Starts closed and wide; setOpen and setCompact follow the shell.
  NotificationsButton(InterventionAlerts& alerts, std::function<void()> onTap, QWidget* parent = nullptr);
  void setOpen(bool open);
  void setCompact(bool compact);
  bool isOpen() const { return open_; }
  components::CountBadge* badge() const { return badge_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void stack(bool stacked);
  InterventionAlerts& alerts_;
  bool open_ = false;
  bool compact_ = false;
  std::function<void()> onTap_;
  components::CountBadge* badge_;
};
