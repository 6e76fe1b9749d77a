#pragma once
// The zone view of the couriers directory: the active operation zones, the main service
// area first, each with its couriers, their load state and packages against capacity.

#include "kit/theme.h"

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class QVBoxLayout;

namespace accounts {
struct LoadState {
  QString label;
  Tone tone;
};
LoadState courierLoadState(const boost::json::object& courier, int load, int capacity);

// One zone with its couriers as the list shows them.
struct ZoneGroup {
  const boost::json::object* zone = nullptr;
  bool main = false;
  std::vector<const boost::json::object*> couriers;
};
struct ZoneListing {
  std::vector<ZoneGroup> groups;
  int assigned = 0;  // distinct ids named by any subzone
};
ZoneListing zoneListing(const std::vector<boost::json::object>& zones,
                        const std::vector<const boost::json::object*>& couriers);
}  // namespace accounts

class QLabel;
class QScrollArea;
class QStackedWidget;
namespace components {
class CountBadge;
class EmptyState;
class ErrorLine;
class StatusPill;
class TableFooter;
}  // namespace components

// The zone view updates in place: headers are kept by zone id, rows by zone and courier
// id; a new set of inputs inserts, moves and removes only what changed.
class ZoneCourierList : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::vector<boost::json::object> zones;
    std::vector<const boost::json::object*> couriers;
    int total = 0;
    QHash<QString, int> loads;
    int capacity = 3;
    bool zonesLoading = false;
    std::optional<QString> zonesError;
    std::optional<QString> selectedId;
    std::function<void()> onRetry;
    std::function<void(const boost::json::object&)> onSelect;
    Clock* clock = nullptr;  // steps the rows' selection fade; none: no fade
  };
  explicit ZoneCourierList(QWidget* parent = nullptr);
  ~ZoneCourierList() override;
  void setInputs(Inputs inputs);
  static bool isMain(const boost::json::object& zone);
  static std::vector<boost::json::object> ordered(std::vector<boost::json::object> zones);
  QString footerText() const { return footer_; }
  // The line of the list with this key ("zone-header-…", "zone-…-courier-…"), or null.
  QWidget* line(const QString& key) const { return lines_.value(key); }
  // Keys of the list's lines in display order.
  QStringList lineKeys() const;

 private:
  void showPlaceholder(const Inputs& in);
  void showList(const Inputs& in);

  QStackedWidget* stack_;
  QWidget* placeholder_ = nullptr;
  int placeholderKind_ = 0;  // 1 loading, 2 no zones, 3 failed
  QWidget* listPage_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  components::TableFooter* footerView_ = nullptr;
  QHash<QString, QWidget*> lines_;
  std::function<void(const boost::json::object&)> onSelect_;
  QString footer_;
};
