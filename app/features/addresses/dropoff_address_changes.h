#pragma once
// The centre's log of drop-off address changes, newest first, read in cursor pages: who
// changed an order's delivery address, the old and the new address and, for users with
// the finance right, the change of the delivery fee and of the courier's earning.

#include "core/record_list.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Workspace;
namespace components {
class BusyLabel;
class EmptyState;
class ErrorLine;
}
namespace velmora_loader {
class VelmoraLoadingView;
}

namespace dropoff_address_changes {

// "Kurye", "Yönetici" or "Operasyon", then the trimmed name when there is one.
QString changeAuthor(const boost::json::object& entry);
// One amount when both are equal, else "old → new".
QString priceLine(const boost::json::value& previous, const boost::json::value& next);
// The live order of the entry, or a minimal record (id, displayCode, restaurantId).
boost::json::object orderRecordFor(const RecordList& liveOrders, const boost::json::object& entry);

}  // namespace dropoff_address_changes

class DropoffAddressChangesPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 50;
  DropoffAddressChangesPage(Workspace& workspace, std::function<void()> onBack,
                            std::function<void(const boost::json::object&)> onOrder, QWidget* parent = nullptr);

  void load();
  void loadMore();
  void open(const boost::json::object& entry);

  const std::vector<boost::json::object>& items() const { return items_; }
  const std::optional<QString>& nextCursor() const { return nextCursor_; }
  bool loaded() const { return loaded_; }
  bool loadingMore() const { return loadingMore_; }
  const QString& error() const { return error_; }
  const QString& moreError() const { return moreError_; }

 private:
  QString pathFor(const std::optional<QString>& cursor) const;
  QWidget* card(const boost::json::object& entry);
  void syncCards();
  void sync();

  Workspace& workspace_;
  std::function<void()> onBack_;
  std::function<void(const boost::json::object&)> onOrder_;
  std::vector<boost::json::object> items_;
  std::optional<QString> nextCursor_;
  bool loaded_ = false;
  bool loadingMore_ = false;
  QString error_;
  QString moreError_;
  int requestCount_ = 0;

  velmora_loader::VelmoraLoadingView* loader_;
  components::ErrorLine* errorLine_;
  components::EmptyState* empty_;
  QScrollArea* scroll_;
  QVBoxLayout* cards_;
  QHash<QString, kept_rows::MadeRow> cardsById_;
  components::ErrorLine* moreErrorLine_;
  QPushButton* more_;
  components::BusyLabel* moreLabel_;
};
