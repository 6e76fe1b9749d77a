#pragma once
// The drop-down panel of open interventions under the bell: a header with the feed and
// close buttons, then the loader, the failure, the empty state or the tiles kept by id.

#include <boost/json.hpp>

#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class InterventionAlerts;
class InterventionTile;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
namespace components {
class ErrorLine;
}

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
