#pragma once
// The notifications bell of the top bar and the notifications panel it opens.

#include <QFrame>
#include <QToolButton>

#include <functional>

class InterventionAlerts;
namespace components {
class CountBadge;
}

class NotificationsButton : public QToolButton {
  Q_OBJECT
 public:
  NotificationsButton(InterventionAlerts& alerts, bool open, bool compact, std::function<void()> onTap,
                      QWidget* parent = nullptr);
  void setOpen(bool open);
  void setCompact(bool compact);
  bool isOpen() const { return open_; }
  bool isCompact() const { return compact_; }

 private:
  void sync();
  InterventionAlerts& alerts_;
  bool open_;
  bool compact_;
  std::function<void()> onTap_;
  components::CountBadge* badge_;
};

class NotificationsPanel : public QFrame {
  Q_OBJECT
 public:
  NotificationsPanel(InterventionAlerts& alerts, std::function<void()> onClose, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  InterventionAlerts& alerts_;
  std::function<void()> onClose_;
};
