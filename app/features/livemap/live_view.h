#pragma once
// The live page "Harita": two order work lists, the operations map with the courier strip
// under it, and a side panel with one order or manual dispatch. The page moves selections
// between the two order panels and the dispatch session and opens orders through the
// shell; it computes no dispatch decision.

#include "features/livemap/live_rules.h"
#include "features/livemap/live_search.h"
#include "features/map/map_marker_filter.h"
#include "features/orders/order_panel.h"
#include "kit/side_panel.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CourierStrip;
class DispatchController;
class DispatchPanel;
class MapMarkerFilterButton;
class MapRefreshButton;
class MessageDesk;
class Navigator;
class OperationsMap;
class OrderDetail;
class Preferences;
class Timer;
class WorkList;
class Workspace;
namespace live {
class CollapsedListRail;
class HiddenListBar;
}  // namespace live

class FrameGate;

class LiveView : public QWidget {
  Q_OBJECT
 public:
  using Record = boost::json::object;
  using Opener = std::function<void(const Record&)>;
  LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel& liveOrders, OrderPanel& liveOrdersSecond,
           Preferences& preferences, MessageDesk& desk, std::optional<Record> selectedOrder, Navigator& navigator,
           std::function<void()> onCloseOrder, QWidget* parent = nullptr);
  ~LiveView() override;

  // The shell's selected order (none: closed).
  void setSelectedOrder(std::optional<Record> order);
  // The room kept free under the lists and the map (the strip moves up by it) for the
  // window's notice; the side panel keeps its whole height.
  void setBottomRoom(int room);
  const std::optional<Record>& selectedOrder() const { return selectedOrder_; }
  // The latest copy of the selected order from the workspace (the shell's copy otherwise).
  std::optional<Record> shownOrder() const;

  // ---- routing ----
  void selectCourier(const Record& courier);
  void selectRestaurant(const Record& restaurant);
  void openOrder(const Record& order);
  void toggleMapOrder(const Record& order);
  void quickAssign(const Record& order);
  std::function<void()> restaurantNameSelection(const Record& order);
  std::function<void()> courierNameSelection(const Record& order);

  // ---- lists, strip and panel ----
  void setSize(int list, live::ListSize size);
  void toggleList();
  void showLists();
  void useList(int list);
  void setQuery(int list, const QString& query);
  void toggleBottom();
  void dockPanel(PanelSide side);
  PanelSide sideAt(const QPoint& globalPosition) const;

  // ---- state (tests) ----
  OperationsMap* map() const { return map_; }
  const MapMarkerFilter& markerFilter() const { return filter_; }
  DispatchPanel* dispatchPanel() const;
  OrderDetail* orderDetail() const;
  SidePanel* sidePanel() const { return sidePanel_; }
  QWidget* dropPreview() const { return dropPreview_; }
  WorkList* workList(int i) const { return lists_[size_t(i)]; }
  CourierStrip* strip() const { return strip_; }
  MapRefreshButton* refreshButton() const { return refresh_; }
  double panelWidth() const { return panelWidth_; }
  PanelSide panelSide() const { return panelSide_; }
  std::optional<PanelSide> dropSide() const { return dropSide_; }
  bool listOpen() const { return listOpen_; }
  bool bottomOpen() const { return bottomOpen_; }
  const std::array<live::ListSize, 2>& listSizes() const { return sizes_; }
  const QString& listQuery(int i) const { return queries_[size_t(i)]; }
  int activeList() const { return activeList_; }
  QSet<QString> tabOrderIds() const;
  // The orders selected in the lists and in dispatch, in the order they were selected.
  QStringList mapSelectedIds() const;
  double displayedPanelWidth() const;
  double listsWidth() const;
  OrderPanel& panel(int i) const { return *panels_[size_t(i)]; }
  Workspace& workspace() const { return workspace_; }
  DispatchController& dispatch() const { return dispatch_; }
  // The strip's rows and the lists' rows follow these.
  QString restaurantOf(const Record& order) const;
  std::optional<QString> courierOf(const Record& order) const;
  // The order's row stays in a list searched for the query (any row for a blank one),
  // read afresh from the order and the names it shows.
  bool matchesQuery(const Record& order, const QString& query) const;
  // The same for a row of list `list`, read from that list's search texts (made once per
  // order and names); `foldedQuery` is searchKey of the trimmed query.
  bool listMatches(int list, const Record& order, const QString& foldedQuery) const;
  const live::OrderSearchIndex& searchIndex(int list) const { return *search_[size_t(list)]; }

  // Recomputes the page from the workspace, the dispatch session and the panels.
  void sync();
  // A change of the records on a busy centre (more orders and couriers than a slice) is
  // followed over turns of the event loop, each within a frame: the facts of the orders it
  // changed read a slice a turn, the panels' sheets, the search texts of the lists
  // searched made a slice a turn, then the lists and the rest of the page, then the
  // strip's keys and loads, then the strip. Whatever else the page follows meanwhile joins it; sync() ends it at once.
  // A letter typed into a list whose rows' search texts are not all made has them made a
  // slice a turn before the list follows it.
  static constexpr int kFollowSlice = 2000;  // orders' facts, strip keys and loads a turn
  static constexpr int kTextSlice = 500;     // search texts a turn
  void setSlices(int orders, int texts) {
    followSlice_ = orders;
    textSlice_ = texts;
  }
  bool following() const { return follow_ != Follow::none; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void applyFilter(const MapMarkerFilter& filter);
  // What the page's notifications run: sync(), or the next stage of a follow over turns.
  void followChange();
  void followStep();
  // One stage of the follow (a slice of it); whether another is to come.
  bool followStage();
  void scheduleStep();
  void syncPage(bool withStrip);
  // Makes search texts of the rows of the lists searched with a query that can miss (of
  // `list` alone when given), at most textSlice_ a call; true once they are all made.
  bool readSearchAhead(std::optional<int> list = std::nullopt);
  void syncSidePanel();
  void syncMap();
  void layoutPage();
  // The orders chosen on the page: the lists' and the dispatch selections and the order of
  // the side panel. Each newly chosen one takes away a list's message about another order.
  QSet<QString> chosenIds() const;
  void followChoices();

  MessageDesk& desk_;
  Workspace& workspace_;
  DispatchController& dispatch_;
  std::array<OrderPanel*, 2> panels_;
  Preferences& preferences_;
  std::optional<Record> selectedOrder_;
  QSet<QString> chosen_;
  // Runs sync() at each change the page follows; behind another page, once it shows again.
  FrameGate* changes_ = nullptr;
  Navigator& navigator_;
  std::function<void()> onCloseOrder_;

  double panelWidth_ = live::kDefaultPanelWidth;
  int bottomRoom_ = 0;
  PanelSide panelSide_ = PanelSide::right;
  std::optional<PanelSide> dropSide_;
  bool listOpen_ = true;
  bool bottomOpen_ = true;
  std::array<live::ListSize, 2> sizes_{live::ListSize::normal, live::ListSize::normal};
  std::array<QString, 2> queries_;
  int activeList_ = 0;
  MapMarkerFilter filter_;
  bool syncing_ = false;
  enum class Follow { none, facts, sheets, texts, page, strip, last };
  Follow follow_ = Follow::none;
  quint64 followRecords_ = 0;  // the records revision the follow reads
  quint64 syncedRecords_ = 0;  // the records revision the lists and the map last read
  bool stepPending_ = false;
  int followSlice_ = kFollowSlice;
  int textSlice_ = kTextSlice;
  std::array<bool, 2> queryWaits_{};  // the list follows its query once its texts are made
  // The rows (at a records revision) each list has every search text of.
  struct TextsMade {
    quint64 records = 0;
    OrderPanel::RowsKey rows;
    friend bool operator==(const TextsMade&, const TextsMade&) = default;
  };
  std::array<std::optional<TextsMade>, 2> textsMade_;
  bool mapWaits_ = false;  // the map follows a query after the list is drawn
  // What the map was last given: a sync that would give it the same again (a selection
  // change in a list elsewhere, a panel notification) leaves it alone; the map follows
  // the workspace itself. The 30 s repaint gives it the time again.
  struct MapInputs {
    std::optional<Record> focusedOrder;
    QStringList selected;  // in the order they were selected
    quint64 listed = 0;    // the serial of listedIds()
    std::optional<QString> courierId, restaurantId;
    QHash<QString, int> ranks;
    MapMarkerFilter filter;
    friend bool operator==(const MapInputs&, const MapInputs&) = default;
  };
  std::optional<MapInputs> mapGiven_;
  // The ids of the emphasised list's rows that match its query (tabOrderIds), made again
  // only when that list, its query, its rows or (for a query that can miss) the names it
  // searches change; the serial moves whenever the ids do.
  struct Listed {
    bool made = false;
    std::optional<int> list;
    QString query;
    std::optional<OrderPanel::RowsKey> rows;
    // The records revision of the names searched: they stay while no change set since
    // then touched a courier or a restaurant.
    quint64 names = 0;
    QSet<QString> ids;
    std::vector<QString> inOrder;  // the same ids in the rows' order
    quint64 serial = 0;
  };
  mutable Listed listed_;
  std::array<std::unique_ptr<live::OrderSearchIndex>, 2> search_;
  const QSet<QString>& listedIds() const;

  QWidget* listsColumn_ = nullptr;
  std::array<WorkList*, 2> lists_{};
  std::array<live::HiddenListBar*, 2> hiddenBars_{};
  QWidget* listsDivider_ = nullptr;
  live::CollapsedListRail* rail_ = nullptr;
  QWidget* mapArea_ = nullptr;
  OperationsMap* map_ = nullptr;
  CourierStrip* strip_ = nullptr;
  QWidget* mapButtons_ = nullptr;
  QWidget* overlayControls_ = nullptr;
  MapMarkerFilterButton* filterButton_ = nullptr;
  MapRefreshButton* refresh_ = nullptr;
  QWidget* dropPreview_ = nullptr;
  SidePanel* sidePanel_ = nullptr;
  QWidget* sideHost_ = nullptr;
  QPointer<DispatchPanel> dispatchPanel_;
  QPointer<OrderDetail> orderDetail_;
  Timer* repaintTimer_ = nullptr;
};
