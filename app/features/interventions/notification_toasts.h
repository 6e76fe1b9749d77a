#pragma once
// The stack of toasts for new interventions at the top right of the main window, placed
// clear of the side panels and the controls and kept by intervention id.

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
