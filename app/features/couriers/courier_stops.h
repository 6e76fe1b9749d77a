#pragma once
// The courier stops editor: a modal dialog in which staff put a courier's open pick-ups
// and drop-offs into the order the courier is to visit them. Without new orders it
// stores the order as the courier's route plan; with new orders (about to be given to
// the courier) it lists them last, lets staff place them and assigns them with that
// stop order. Both commands run through the dialog's own OrderPanel.

#include "core/async.h"
#include "domain/route_stops.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class OrderPanel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;
namespace components {
class AppIconButton;
class InlineBanner;
}

namespace courier_stops {

// Opens the courier stops dialog; true when the stops were saved or the new orders
// assigned.
Task<bool> openCourierStops(QWidget* context, Workspace& workspace, const boost::json::object& courier,
                            std::optional<std::vector<boost::json::object>> newOrders = std::nullopt);

// The expected revision of a plan save, as stored: the courier's own plan revision when
// present and not null, else the projection's, else 0. It goes back as read: the save
// refuses one that is no whole number (readableRevision tells which).
boost::json::value expectedRevision(const boost::json::object& courier,
                                    const std::optional<boost::json::object>& projection);
// Whether a revision can go back as read (a whole number; null counts as 0).
bool readableRevision(const boost::json::value& revision);

// A title bar: the title in one line and a close button, disabled without a close action.
class PanelTitle : public QWidget {
  Q_OBJECT
 public:
  PanelTitle(const QString& title, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setCloseAction(std::function<void()> onClose);
  components::AppIconButton* closeButton() const { return close_; }

 private:
  QLabel* title_;
  components::AppIconButton* close_;
  std::function<void()> onClose_;
};

class CourierStopsDialog : public QDialog {
  Q_OBJECT
 public:
  CourierStopsDialog(Workspace& workspace, boost::json::object courier, std::vector<boost::json::object> newOrders,
                     QWidget* parent = nullptr);
  ~CourierStopsDialog() override;

  bool loaded() const { return current_.has_value(); }
  const std::optional<RouteStops>& stops() const { return current_; }
  const boost::json::value& revision() const { return revision_; }
  bool busy() const;
  bool unchanged() const;
  // Replaces the current stops when `next` is a valid order (drags and arrows).
  bool apply(const RouteStops& next);
  // Drags the row at `from` to `to`; false when refused.
  bool drop(int from, int to);
  void save();
  void cancel();
  OrderPanel& panel() const { return *panel_; }

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void load();
  // Reads the courier and the stops again (after a save refused for an unreadable revision).
  void reload();
  void sync();
  struct StopRow {
    QWidget* widget = nullptr;
    QWidget* handle = nullptr;
    QLabel* number = nullptr;
    QLabel* title = nullptr;
    QLabel* newMark = nullptr;
    QLabel* subtitle = nullptr;
    components::AppIconButton* up = nullptr;
    components::AppIconButton* down = nullptr;
  };
  int positionOf(const QString& stopText) const;
  StopRow makeRow(const RouteStop& stop);
  void updateRow(StopRow& row, int position, const RouteStop& stop,
                 const QHash<QString, const boost::json::object*>& byId, const QSet<QString>& newIds);

  Workspace& workspace_;
  boost::json::object courier_;
  std::vector<boost::json::object> newOrders_;
  OrderPanel* panel_;
  std::optional<RouteStops> current_;
  std::optional<RouteStops> initial_;
  boost::json::value revision_ = 0;
  bool done_ = false;
  QHash<QString, StopRow> stopRows_;

  PanelTitle* title_;
  QWidget* loader_;
  QWidget* empty_;
  QWidget* list_;
  QVBoxLayout* rows_;
  components::InlineBanner* banner_;
  QLabel* count_;
  QPushButton* cancel_;
  QPushButton* main_;
};

}  // namespace courier_stops
