#pragma once
// One of the live page's work lists: the order sheet of one order panel.

#include "domain/sheet_rows.h"
#include "features/orders/order_panel.h"

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class LiveView;
class OrderActionBar;
class OrderListView;
class SheetTabsBar;
class WaitingSortSwitch;
namespace components {
class AppIconButton;
class SearchField;
}  // namespace components

class WorkList : public QWidget {
  Q_OBJECT
 public:
  WorkList(LiveView& page, int index, QWidget* parent = nullptr);
  void sync();
  int index() const { return index_; }
  QString prefix() const { return index_ == 0 ? QStringLiteral("work") : QStringLiteral("work2"); }
  OrderListView* list() const { return list_; }
  components::SearchField* search() const { return search_; }
  OrderActionBar* actionBar() const { return bar_; }
  SheetTabsBar* tabs() const { return tabs_; }

 private:
  void queryTyped(const QString& text);
  // The rows for the list, filtered by the page's query.
  void setRows(OrderPanel& panel, const QString& query, const QString& key);

  // What the list's parts were last made from: a sync that reads the same again (a
  // notification of something the list does not show) leaves them as they are. Every
  // part's key holds all it shows.
  struct Head {
    std::optional<SheetTab> tab;
    TabCounts counts;
    bool poolEnabled = false, poolView = false;
    int poolCount = 0;
    WaitingSort sort = WaitingSort::dropoff;
    bool large = false;
    friend bool operator==(const Head&, const Head&) = default;
  };
  std::optional<Head> head_;
  struct Rows {
    // the records the rows point into and the names they show
    quint64 records = 0, history = 0;
    OrderPanel::RowsKey rows;
    QString key, query;
    std::optional<QString> scrollKey;
    bool hasMore = false;
    // what each row shows of the panel besides its order
    QStringList selected;
    bool busy = false;
    QHash<QString, QString> arrivals;
    QHash<QString, bool> poolOverrides;
    bool poolEnabled = false;
    friend bool operator==(const Rows&, const Rows&) = default;
  };
  std::optional<Rows> rows_;
  // The courier the action bar assigns to without asking, as last given.
  std::optional<boost::json::object> preselected_;

  LiveView& page_;
  int index_;
  QString typed_;        // the field's text not yet followed
  bool typing_ = false;  // the list follows typed_ at the next turn
  SheetTabsBar* tabs_ = nullptr;
  components::SearchField* search_ = nullptr;
  WaitingSortSwitch* sort_ = nullptr;
  components::AppIconButton* size_ = nullptr;
  OrderListView* list_ = nullptr;
  OrderActionBar* bar_ = nullptr;
};
