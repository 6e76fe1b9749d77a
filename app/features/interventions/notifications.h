#pragma once
// The notifications of dispatch interventions in the main window: the bell of the top
// bar with the unread count, the drop-down panel of open interventions, one row of that
// panel, and the stack of toasts for new interventions at the top right. They read the
// shell's InterventionAlerts and update in place when it changes; the shell owns the
// open flag and hands its own handlers in (opening an intervention, the feed, closing).

#include <boost/json.hpp>

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class InterventionAlerts;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
namespace components {
class CountBadge;
class ErrorLine;
}  // namespace components

namespace notifications {
// The priority colour of an intervention: danger for "CRITICAL", warning for "HIGH",
// brand for anything else.
QColor priorityColor(const boost::json::object& item);
// "block" for an order kept out of automatic assignment, else "error" for "CRITICAL"
// and "warning" for anything else.
QString iconName(const boost::json::object& item);
// The bell's tooltip for an unread count.
QString buttonTooltip(int unread);
}  // namespace notifications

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

// One intervention as a clickable row of the panel.
class InterventionTile : public QWidget {
  Q_OBJECT
 public:
  InterventionTile(const boost::json::object& item, bool unread, const QDateTime& now,
                   std::function<void(const boost::json::object&)> onTap, QWidget* parent = nullptr);
  void set(const boost::json::object& item, bool unread, const QDateTime& now);
  bool unread() const { return unread_; }
  QString titleText() const;
  QString detailsText() const;
  QString captionText() const;
  QString iconName() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  boost::json::object item_;
  bool unread_ = false;
  QString icon_;
  QLabel* iconLabel_;
  QLabel* title_;
  QLabel* details_;
  QLabel* caption_;
  std::function<void(const boost::json::object&)> onTap_;
};

class NotificationsPanel : public QFrame {
  Q_OBJECT
 public:
  NotificationsPanel(InterventionAlerts& alerts, std::function<void(const boost::json::object&)> onOpen,
                     std::function<void()> onShowAll, std::function<void()> onClose, QWidget* parent = nullptr);
  // The tiles in their order.
  QList<InterventionTile*> tiles() const;
  // The height that shows the header and the whole body without scrolling; the shell
  // caps it at its bound.
  int naturalHeight() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void sync();
  void stack(bool stacked);
  InterventionAlerts& alerts_;
  QWidget* header_;
  std::function<void(const boost::json::object&)> onOpen_;
  QStackedLayout* body_;
  components::ErrorLine* error_;
  QWidget* empty_;
  QWidget* loader_;
  QScrollArea* scroll_;
  QVBoxLayout* list_;
  QHash<QString, InterventionTile*> tiles_;
  QList<InterventionTile*> order_;
};

class NotificationToast;

// The toasts, newest on top. The shell shows it only while the panel is closed and the
// set-up gate is not shown; it sizes itself to its cards.
class NotificationToasts : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardWidth = 360;
  // The narrowest the cards get where the part beside the side panels is narrow.
  static constexpr int kLeastCardWidth = 220;
  // How much of each card under the first shows where they stand stacked.
  static constexpr int kStackPeek = 10;
  NotificationToasts(InterventionAlerts& alerts, std::function<void(const boost::json::object&)> onOpen,
                     QWidget* parent = nullptr);
  QList<NotificationToast*> cards() const { return order_; }
  // Stands 60 below the top of the parent and with the cards 16 from the right edge of the
  // part of it beside the open side panels, further down past the controls there; the cards
  // narrow to fit that part, and where the column finds no room clear of the controls they
  // stand stacked. Shown, it follows the parent's widgets as they move.
  void place();

 signals:
  void resized();

 private:
  void sync();
  void stack(bool stacked);
  InterventionAlerts& alerts_;
  std::function<void(const boost::json::object&)> onOpen_;
  QVBoxLayout* column_;
  QHash<QString, NotificationToast*> cards_;
  QList<NotificationToast*> order_;
  int cardWidth_ = kCardWidth;
};

class NotificationToast : public QFrame {
  Q_OBJECT
 public:
  NotificationToast(const boost::json::object& item, InterventionAlerts& alerts,
                    std::function<void(const boost::json::object&)> onOpen, QWidget* parent = nullptr);
  void set(const boost::json::object& item);
  const boost::json::object& item() const { return item_; }
  QString id() const;
  // Sets the card's width; its texts are cut to it again.
  void setCardWidth(int width);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void appear();
  boost::json::object item_;
  InterventionAlerts& alerts_;
  std::function<void(const boost::json::object&)> onOpen_;
  QWidget* open_;
  QLabel* iconLabel_;
  QLabel* title_;
  QLabel* details_;
  QLabel* caption_;
  int width_ = NotificationToasts::kCardWidth;
};
