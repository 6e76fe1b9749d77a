#pragma once
// The column of toasts for new interventions at the top right of the main window, placed
// clear of the side panels, the controls and the message notice, and kept by intervention id.

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class InterventionAlerts;
class NotificationToast;
class QVBoxLayout;

// The toasts, newest on top. The shell shows it only while the panel is closed and the
// set-up gate is not shown; it sizes itself to its cards.
class NotificationToasts : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardWidth = 360;
  NotificationToasts(InterventionAlerts& alerts, std::function<void(const boost::json::object&)> onOpen,
                     QWidget* parent = nullptr);
  QList<NotificationToast*> cards() const { return order_; }
  // Stands 60 below the top of the parent with the cards, whole, 16 from the right edge of
  // the part of it beside the open side panels; where that part is narrower than a card, 16
  // from the parent's right edge, below the headers of the side panels there. Further down
  // past the controls of the page's heading band, and past other controls where there is
  // room clear of them, never over the message notice. Shown, it follows the parent's
  // widgets, the notice too, as they move.
  void place();

 signals:
  void resized();

 private:
  void sync();
  InterventionAlerts& alerts_;
  std::function<void(const boost::json::object&)> onOpen_;
  QVBoxLayout* column_;
  QHash<QString, NotificationToast*> cards_;
  QList<NotificationToast*> order_;
};
