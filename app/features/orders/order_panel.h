#pragma once
// The one controller behind every order list: the tab or pool view shown, the ordered
// selection (its first order anchors the waiting rows), the visible limit of a finished
// tab, the day's delivered and cancelled orders fetched page by page, the couriers'
// expected delivery times, and the order commands with their busy key and failure
// sentence. It reads the Workspace and never changes a record in place.
//
// The shell owns three long-lived panels made with the preferences store (two work
// lists of the live page, one for the orders page); they share the waiting sort. The
// order detail, the dispatch panel and the courier screens make short-lived panels
// without history and without preferences for their row commands. Observable:
// changed() after each change a view can see.
//
// The order lists and rows it returns point into the Workspace's orders and the history
// rows as they are when they are made: read them at once, or keep heldRecords() with them.

#include "core/async.h"
#include "core/record_list.h"
#include "domain/order_sheet.h"
#include "domain/route_stops.h"
#include "domain/sheet_rows.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Preferences;
class Timer;
class Workspace;
struct OrderLiveSheet;

// The kind of choice the courier picker returns with a courier.
enum class CourierAction { assign, reassign };

// The finished orders of one status of the operational day, paged from the service.
struct FinishedHistory {
  QString status;
  // Orders of the last completed load, unique by id, in reply order (a load replaces
  // the list; a copy of it keeps its records).
  RecordList rows;
  // The service's total for the day.
  qint64 total = 0;
  // How many rows a load tries to collect.
  int wanted = 10;
  bool loading = false;
  // Makes older loads stale.
  int sequence = 0;
};

// A courier who may take the orders, with the distance to the pick-up (none when
// unknown) and the number of active orders it holds.
struct CourierChoice {
  boost::json::object courier;
  std::optional<double> distance;
  int load = 0;
};

// Asks the operator (title, message, action label); true when the operator agrees.
using AskOperator = std::function<Task<bool>(const QString& title, const QString& message, const QString& action)>;

class OrderPanel : public QObject {
  Q_OBJECT
 public:
  using Order = boost::json::object;
  using Orders = std::vector<boost::json::object>;
  using OrderList = order_sheet::OrderList;
  using WaitingSort = ::WaitingSort;

  static constexpr int kVisibleLimit = 10;
  static constexpr int kPageSize = 10;
  static constexpr int kMaxPages = 100;
  static constexpr qint64 kHistoryPollMs = 30'000;
  static constexpr qint64 kArrivalsPollMs = 15'000;
  static constexpr qint64 kHistorySoonMs = 800;
  static inline const QString kSortKey = QStringLiteral("orders.waitingSort");

  explicit OrderPanel(Workspace& workspace, bool loadHistory = true, Preferences* preferences = nullptr,
                      QObject* parent = nullptr);
  ~OrderPanel() override;

  // ---- state ------------------------------------------------------------------------
  Workspace& workspace() const { return workspace_; }
  SheetTab tab() const { return tab_; }
  bool poolView() const { return poolView_; }
  WaitingSort sort() const { return sort_; }
  const QStringList& selectedIds() const { return selectedIds_; }
  int visibleLimit() const { return visibleLimit_; }
  const FinishedHistory& deliveredHistory() const { return delivered_; }
  const FinishedHistory& cancelledHistory() const { return cancelled_; }
  const QHash<QString, bool>& poolOverrides() const { return poolOverrides_; }
  // Expected delivery time per order id, as the service sent it.
  const QHash<QString, QString>& arrivals() const { return arrivals_; }
  // The key of the running command ("ASSIGN", "REASSIGN", "UNASSIGN", "CANCEL", "REOPEN",
  // "ROUTE"), or none.
  const std::optional<QString>& busy() const { return busy_; }
  // The last failure or refusal sentence of a command.
  const QString& message() const { return message_; }
  bool active() const { return active_; }
  bool isDisposed() const { return disposed_; }
  bool moreWanted() const { return moreWanted_; }

  // ---- reading (computed on each call, the sheet's orders and counts once per change) ---
  const OrderList& sheetOrders() const;
  // The order of the sheet with this id (none when the sheet has none).
  const Order* sheetOrder(const QString& id) const;
  // Moves whenever the sheet's orders are made again (its records are other ones).
  quint64 sheetGeneration() const;
  // Reads ahead the facts of at most `count` of the live orders that the next reading of
  // the sheet after a change of the records would read (those changed or new, or all of
  // them after a gap or a centre switch): a page spreads a busy centre's reading over
  // turns of the event loop. Answers how many are left (0: the sheet reads none afresh).
  qsizetype readSheetAhead(qsizetype count) const;
  // Makes the sheet of the present records and history now (what the next reading of the
  // rows, counts, pool or selection would make first), for a page that spreads a busy
  // centre's change over turns of the event loop.
  void readSheet() const { sheet(); }
  // What visibleRows() gives apart from the records its rows point at: while it compares
  // equal the rows are the same orders in the same places with the same content.
  struct RowsKey {
    quint64 rows = 0;
    QSet<QString> reopening;
    int limit = 0;
    friend bool operator==(const RowsKey&, const RowsKey&) = default;
  };
  RowsKey visibleRowsKey(const QDateTime& time) const;
  OrderList selectedOrders() const;
  OrderList poolOrders() const;
  std::optional<PoolState> poolStateFor(const Order& order) const;
  bool finishedTab() const;
  TabCounts tabCounts() const;
  std::vector<SheetRow> visibleRows(const QDateTime& time) const;
  bool hasMoreRows() const;
  // Keeps every record alive that the rows and lists it returns now point into (the
  // workspace's orders and the history's as they are now) for as long as it is kept,
  // through refreshes, history loads, centre switches and the panel's end.
  std::shared_ptr<const void> heldRecords() const;
  // Moves whenever a history load or a centre switch replaces the history's rows: with
  // the workspace's recordsRevision, what tells that the records the rows and lists
  // point into were replaced.
  quint64 historyRevision() const { return historyRevision_; }
  // The first selected id in pool view or on the waiting tab: a list scrolls to its top
  // whenever it changes.
  std::optional<QString> scrollKey() const;

  // ---- changing ---------------------------------------------------------------------
  // Shows an order picked elsewhere: its tab, only it selected.
  void reveal(const Order& order);
  void toggle(const Order& order);
  void select(const QStringList& ids);
  void clearSelection();
  void showTab(SheetTab tab);
  void togglePoolView();
  void setSort(WaitingSort sort);
  void loadMore();
  void setMessage(const QString& text);
  // The selection holds only orders whose rows are shown: at every change of the workspace
  // or the history, a selected order that left the rows is dropped (the action bar then
  // follows). By default the rows are the tab's (or the pool view's) visible rows; a host
  // that shows rows of its own (a courier's orders) names the orders they show instead.
  void setShownOrders(std::function<bool(const Order&)> shown);
  // A host that has shown the message as a notice drops it without a notification.
  void dropMessage() { message_.clear(); }
  // An order was chosen outside this panel (the other list, the map, a side panel): a
  // message about other orders goes, as it does when another is chosen in the panel.
  void orderChosen(const QString& orderId);
  void setActive(bool on);
  void dispose();

  Task<void> refreshHistory();
  Task<void> refreshArrivals();

  // ---- commands ---------------------------------------------------------------------
  Task<bool> assign(const Order& courier, const Orders& orders, AskOperator ask, bool overrideCollection = false,
                    bool reopenFirst = false, std::optional<RouteStops> routeStops = std::nullopt);
  Task<bool> reassign(const Order& courier, const Orders& orders, AskOperator ask);
  Task<bool> unassign(const Orders& orders);
  Task<bool> cancel(const Orders& orders);
  Task<bool> reopen(const Orders& orders);
  // Reopens one cancelled order from its row, hiding the row at once.
  Task<bool> reopenRow(const Order& order);
  // Publishes the order to the courier pool or withdraws it; runs beside the commands.
  Task<bool> setPool(const Order& order, bool enabled);
  // Stores the courier's route plan with `expectedRevision` as read (0 when null); a revision
  // that is no whole number is refused with api::unreadableReply() and nothing is sent.
  Task<bool> saveRoutePlan(const Order& courier, const RouteStops& stops, const boost::json::value& expectedRevision);
  // The couriers who may take the orders by hand, nearest first.
  std::vector<CourierChoice> courierChoices(const OrderList& orders) const;

 signals:
  void changed();

 private:
  void notify();
  void workspaceChanged();
  void reconcile();
  FinishedHistory& historyOf(SheetTab tab) { return tab == SheetTab::cancelled ? cancelled_ : delivered_; }
  const FinishedHistory& historyOf(SheetTab tab) const { return tab == SheetTab::cancelled ? cancelled_ : delivered_; }
  // The tab's rows as kept (valid until the next call).
  const std::vector<SheetRow>& tabRows(const QDateTime& time) const;
  Task<void> loadHistoryOf(FinishedHistory& history);
  void historyPage(std::shared_ptr<struct HistoryLoad> load);
  void historyEnded(const std::shared_ptr<struct HistoryLoad>& load);
  void removeFromSelection(const Orders& orders);
  void stopTimer(QPointer<Timer>& timer);

  // The command runner: refuses silently while a command runs, keeps the failure
  // sentence unless onError answers true, then refreshes everything.
  Task<bool> _run(const QString& key, std::function<Task<void>()> action,
                  std::function<bool(std::exception_ptr)> onError = {});
  void _afterChange();
  // One request per order, in order; the first failure ends the run.
  // Sends one request per order in turn, each given the order and its version as read; every
  // version is read first, so an unreadable one throws before anything is sent.
  Task<void> eachOrder(const Orders& orders,
                       std::function<Task<boost::json::value>(const Order&, const boost::json::value& version)> send);

  Workspace& workspace_;
  Preferences* preferences_;
  bool loadHistory_;
  SheetTab tab_ = SheetTab::waiting;
  bool poolView_ = false;
  WaitingSort sort_ = WaitingSort::dropoff;
  QStringList selectedIds_;
  std::function<bool(const Order&)> shownOrders_;
  int visibleLimit_ = kVisibleLimit;
  FinishedHistory delivered_;
  FinishedHistory cancelled_;
  QSet<QString> reopeningIds_;
  QHash<QString, bool> poolOverrides_;
  QSet<QString> poolPending_;
  QHash<QString, QString> arrivals_;
  std::optional<QString> busy_;
  QString message_;
  // The orders the message is about: those of the command, the pool switch's one.
  QStringList messageIds_;
  bool disposed_ = false;
  bool active_ = false;
  QPointer<Timer> historyTimer_;
  QPointer<Timer> arrivalsTimer_;
  QPointer<Timer> historySoonTimer_;
  int arrivalsSequence_ = 0;
  QString centerSeen_;
  std::optional<QDateTime> refreshSeen_;
  bool moreWanted_ = false;
  // The sheet's orders with their facts, tab counts and pool orders, made again only
  // when the workspace's lists, the finished history or the operational day change; the
  // live orders' facts are shared by every panel of the workspace. The tab's rows are
  // made again when the sheet or what picks them changes, or when the time passes an
  // order's turn to late.
  quint64 historyRevision_ = 0;
  struct SheetCache {
    quint64 records = 0, history = 0;
    qint64 dayStart = 0;
    bool valid = false;
    quint64 generation = 0;
    // moves when the sheet's facts read other than before (not for same-content copies)
    quint64 content = 0;
    std::shared_ptr<const OrderLiveSheet> live;
    // Facts of the history's copies that are newer than the live ones or not live.
    std::vector<order_sheet::OrderFacts> historyFacts;
    QHash<QString, int> historyAt;
    std::vector<const order_sheet::OrderFacts*> facts;
    OrderList orders;
    std::optional<TabCounts> counts;
    std::optional<std::vector<const order_sheet::OrderFacts*>> pool;
  };
  mutable SheetCache sheet_;
  const SheetCache& sheet() const;
  // Kept while the sheet's content stays: a new generation of the same content has the
  // same records (the workspace's new orders share those that read the same).
  struct RowsCache {
    quint64 content = 0, generation = 0, serial = 0;
    SheetTab tab = SheetTab::waiting;
    bool pool = false;
    QString anchor;
    WaitingSort sort = WaitingSort::dropoff;
    std::pair<qint64, qint64> valid{0, -1};
    std::vector<SheetRow> rows;
  };
  mutable std::optional<RowsCache> rows_;
  mutable quint64 rowsSerial_ = 0;
  const std::vector<const order_sheet::OrderFacts*>& poolFacts() const;
};

namespace order_panel {

// Active, of this centre, on line and not finishing the shift.
bool manualCandidate(const boost::json::object& courier, const boost::json::object& center);
// Asks "Kapalı Restoran" when the courier's dispatch settings block restaurants of the
// orders; true when the assignment may go on (also when the settings cannot be read).
Task<bool> confirmClosedRestaurants(Workspace& workspace, const boost::json::object& courier,
                                    const std::vector<boost::json::object>& orders, const AskOperator& ask,
                                    QObject* context);
// The collection methods of the orders ("CASH", "POS") that the courier refuses. The
// centre's defaults count only for a courier of that centre.
QStringList collectionRestrictionsFor(const boost::json::object& center, const boost::json::object& courier,
                                      const std::vector<boost::json::object>& orders);
QString collectionRestrictionMessage(const boost::json::object& courier, const QStringList& methods, int count);

}  // namespace order_panel
