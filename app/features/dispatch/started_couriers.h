#pragma once
// The started couriers of the map's "K" button: the couriers on the map, the busiest on
// top, searched by name, phone digits or member number; choosing one hands it to the
// live page's dispatch panel.

#include "core/async.h"
#include "core/record_list.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MapLetterButton;
class QLabel;
class QLineEdit;
class QListWidget;
class Workspace;

namespace started_couriers {

// Courier id -> the number of the given orders it carries.
QHash<QString, std::int64_t> courierActiveLoads(const std::vector<boost::json::object>& orders);
// The same over the orders that are still active (neither delivered nor cancelled),
// read in place.
QHash<QString, std::int64_t> activeCourierLoads(const RecordList& orders);
QHash<QString, std::int64_t> activeCourierLoads(const std::vector<boost::json::object>& orders);
bool bagFull(const boost::json::object& courier);
// The couriers to list, in order (pointers into `couriers`).
std::vector<const boost::json::object*> startedCouriers(const std::vector<boost::json::object>& couriers,
                                                        const QHash<QString, std::int64_t>& loads, const QString& query);
QString startedCourierStatus(std::int64_t load, bool bagFull);

}  // namespace started_couriers

class StartedCouriersDialog : public QDialog {
  Q_OBJECT
 public:
  StartedCouriersDialog(Workspace& workspace, std::optional<QString> selectedCourierId, QWidget* parent = nullptr);
  const std::optional<boost::json::object>& chosen() const { return chosen_; }
  // The listed couriers' ids, top to bottom.
  QStringList shownIds() const;
  void setQuery(const QString& text);
  // As a click on a row.
  void choose(const QString& courierId);
  QListWidget* list() const { return list_; }

 private:
  void sync();
  Workspace& workspace_;
  std::optional<QString> selected_;
  std::optional<boost::json::object> chosen_;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* empty_;
};

class StartedCouriersButton : public QWidget {
  Q_OBJECT
 public:
  StartedCouriersButton(Workspace& workspace, std::optional<QString> selectedCourierId,
                        std::function<void(const boost::json::object&)> onSelect, QWidget* parent = nullptr);
  // Asks for the chosen courier each time the dialog opens (an empty id is none).
  void setSelectedCourierSource(std::function<QString()> source) { selectedSource_ = std::move(source); }
  // Shows the dialog and passes a chosen courier on.
  Task<void> open();
  MapLetterButton* button() const { return button_; }

 private:
  Workspace& workspace_;
  std::optional<QString> selected_;
  std::function<QString()> selectedSource_;
  std::function<void(const boost::json::object&)> onSelect_;
  MapLetterButton* button_;
};
