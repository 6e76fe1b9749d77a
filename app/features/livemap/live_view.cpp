#include "features/livemap/live_view.h"

#include "core/clock.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/workspace.h"
#include "core/record_changes.h"
#include "features/dispatch/automatic_toggle.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/dispatch_panel.h"
#include "domain/dispatch_rules.h"
#include "features/dispatch/started_couriers.h"
#include "features/livemap/courier_strip.h"
#include "features/livemap/map_refresh_button.h"
#include "features/livemap/collapsed_list_rail.h"
#include "features/livemap/hidden_list_bar.h"
#include "features/livemap/work_list.h"
#include "kit/frame_gate.h"
#include "features/map/map_marker_filter_button.h"
#include "features/map/operations_map.h"
#include "features/messages/message_desk.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_panel.h"
#include "domain/route_stops.h"
#include "kit/floating_place.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
QString idOf(const boost::json::object& r) { return data::textOf(data::member(r, "id")); }

// The map following a list's query, posted below the windows' repaints: the list is drawn
// before the map builds its markers again for the new listed orders.
const QEvent::Type kMapAfterPaint = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kAfterPaintPriority = Qt::LowEventPriority - 100;

}  // namespace

LiveView::LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel& liveOrders,
                   OrderPanel& liveOrdersSecond, Preferences& preferences, MessageDesk& desk,
                   std::optional<Record> selectedOrder, Navigator& navigator, std::function<void()> onCloseOrder,
                   QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      workspace_(workspace),
      dispatch_(dispatch),
      panels_{&liveOrders, &liveOrdersSecond},
      preferences_(preferences),
      selectedOrder_(std::move(selectedOrder)),
      navigator_(navigator),
      onCloseOrder_(std::move(onCloseOrder)),
      filter_(MapMarkerFilter::read(preferences)) {
  setObjectName(QStringLiteral("live-page"));
  // the stored layout
  panelWidth_ = live::readPanelWidth(preferences_);
  panelSide_ = preferences_.value(QStringLiteral("live.panelSide")).toString() == QLatin1String("left")
                   ? PanelSide::left
                   : PanelSide::right;
  listOpen_ = preferences_.value(QStringLiteral("live.listOpen"), true).toBool();
  bottomOpen_ = preferences_.value(QStringLiteral("live.bottomOpen"), true).toBool();
  for (int i = 0; i < 2; ++i)
    sizes_[size_t(i)] = live::listSizeFrom(preferences_.value(QStringLiteral("live.list") + QString::number(i)).toString());

  for (int i = 0; i < 2; ++i) {
    search_[size_t(i)] =
        std::make_unique<live::OrderSearchIndex>(workspace_, *panels_[size_t(i)], [this](const Record& order) {
          return live::OrderNames{restaurantOf(order), courierOf(order)};
        });
  }

  // the work lists and the rail
  listsColumn_ = new QWidget(this);
  listsColumn_->setObjectName(QStringLiteral("live-lists"));
  // The notice and the toasts stand over the map beside the lists, as beside a side panel.
  floating_place::markSide(listsColumn_, PanelSide::left);
  listsColumn_->setAttribute(Qt::WA_StyledBackground);
  theme::setRole(listsColumn_, "side-list");
  for (int i = 0; i < 2; ++i) {
    lists_[size_t(i)] = new WorkList(*this, i, listsColumn_);
    hiddenBars_[size_t(i)] = new live::HiddenListBar(*this, i, listsColumn_);
  }
  listsDivider_ = new QWidget(listsColumn_);
  theme::setRole(listsDivider_, "rule");
  rail_ = new live::CollapsedListRail([this] { showLists(); }, this);

  // the map area: the map with its buttons over it and the strip under it
  mapArea_ = new QWidget(this);
  auto* mapColumn = new QVBoxLayout(mapArea_);
  mapColumn->setContentsMargins(0, 0, 0, 0);
  mapColumn->setSpacing(0);
  overlayControls_ = new QWidget();
  overlayControls_->setObjectName(QStringLiteral("live-map-controls"));
  auto* overlayRow = new QHBoxLayout(overlayControls_);
  overlayRow->setContentsMargins(0, 0, 8, 0);
  overlayRow->setSpacing(8);
  // the courier pool ("H") and automatic dispatch ("O") buttons of the dispatch controls
  overlayRow->addWidget(new PoolModeButton(workspace_, overlayControls_));
  overlayRow->addWidget(new AutomaticDispatchToggle(workspace_, overlayControls_));
  OperationsMapParams params;
  params.externalFocus = true;
  params.rememberCamera = true;
  params.overlayControls = overlayControls_;
  params.showSubzones = filter_.subzones();
  params.markerFilter = filter_;
  map_ = new OperationsMap(workspace_, std::move(params), workspace_.clock(), mapArea_);
  map_->setObjectName(QStringLiteral("live-map"));
  mapColumn->addWidget(map_, 1);
  strip_ = new CourierStrip(*this, mapArea_);
  mapColumn->addWidget(strip_);

  mapButtons_ = new QWidget(mapArea_);
  mapButtons_->setObjectName(QStringLiteral("live-map-buttons"));
  auto* buttonsRow = new QHBoxLayout(mapButtons_);
  buttonsRow->setContentsMargins(0, 0, 0, 0);
  buttonsRow->setSpacing(8);
  filterButton_ = new MapMarkerFilterButton(
      filter_, [this](MapMarkerGroup g, bool on) { applyFilter(filter_.withGroup(g, on)); },
      [this](MapMarkerGroup g, bool on) { applyFilter(filter_.withName(g, on)); },
      [this](bool on) { applyFilter(filter_.withSubzones(on)); }, mapButtons_);
  buttonsRow->addWidget(filterButton_);
  {
    // the started couriers ("K"); it follows the courier chosen for manual dispatch
    QPointer<LiveView> self(this);
    auto* started = new StartedCouriersButton(
        workspace_, std::nullopt,
        [self](const Record& courier) {
          if (self) self->selectCourier(courier);
        },
        mapButtons_);
    started->setSelectedCourierSource([self] { return self ? self->dispatch_.courierId() : QString(); });
    buttonsRow->addWidget(started);
  }
  refresh_ = new MapRefreshButton(workspace_, mapButtons_);
  buttonsRow->addWidget(refresh_);

  dropPreview_ = new QWidget(mapArea_);
  dropPreview_->setObjectName(QStringLiteral("live-panel-drop"));
  dropPreview_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dropPreview_->setAttribute(Qt::WA_StyledBackground);
  theme::setRole(dropPreview_, "drop-preview");
  dropPreview_->hide();

  // the side panel
  sideHost_ = new QWidget();
  sideHost_->setObjectName(QStringLiteral("live-side-host"));
  auto* sideColumn = new QVBoxLayout(sideHost_);
  sideColumn->setContentsMargins(0, 0, 0, 0);
  SidePanel::Callbacks callbacks;
  callbacks.onResize = [this](double width) {
    panelWidth_ = std::clamp(width, 300.0, 520.0);
    layoutPage();
  };
  callbacks.onResizeEnd = [this] { preferences_.setValue(QStringLiteral("live.panelWidth"), panelWidth_); };
  callbacks.onClose = [this] {
    if (shownOrder()) {
      if (onCloseOrder_) onCloseOrder_();
    } else {
      dispatch_.close();
    }
  };
  callbacks.onMove = [this](QPoint at) {
    const PanelSide side = sideAt(at);
    if (dropSide_ != side) {
      dropSide_ = side;
      layoutPage();
    }
  };
  callbacks.onMoveEnd = [this](QPoint at) { dockPanel(sideAt(at)); };
  callbacks.onSwapSide = [this] { dockPanel(panelSide_ == PanelSide::left ? PanelSide::right : PanelSide::left); };
  // a drag the system cancelled leaves no drop preview behind
  callbacks.onMoveCancel = [this] {
    dropSide_.reset();
    layoutPage();
  };
  sidePanel_ = new SidePanel(sideHost_, panelWidth_, 300, 520, panelSide_, false, callbacks, this);
  sidePanel_->setObjectName(QStringLiteral("live-detail-panel"));
  sidePanel_->hide();

  // what the page follows
  // behind another page the page is made again once it shows
  changes_ = whenShown(workspace_.clock(), this, [this] { followChange(); });
  connect(&workspace_, &Workspace::changed, changes_, &FrameGate::request);
  connect(&dispatch_, &DispatchController::changed, changes_, &FrameGate::request);
  chosen_ = chosenIds();
  connect(&dispatch_, &DispatchController::changed, this, &LiveView::followChoices);
  for (OrderPanel* panel : panels_) {
    connect(panel, &OrderPanel::changed, changes_, &FrameGate::request);
    connect(panel, &OrderPanel::changed, this, &LiveView::followChoices);
    panel->setActive(true);
  }
  connect(&workspace_.locations(), &ChangeNotifier::changed, this, [this] {
    if (dispatchPanel_) dispatchPanel_->update();
  });
  repaintTimer_ = new Timer(workspace_.clock(), this);
  repaintTimer_->setInterval(30000);
  connect(repaintTimer_, &Timer::timeout, this, [this] {
    if (!isVisible()) return;
    mapGiven_.reset();  // the markers' ages and alerts move with the time
    sync();
  });
  repaintTimer_->start();
  qApp->installEventFilter(this);
  sync();
}

LiveView::~LiveView() {
  qApp->removeEventFilter(this);
  // the models outlive the page: nothing of theirs reaches it while it goes
  disconnect(&dispatch_, nullptr, this, nullptr);
  for (OrderPanel* panel : panels_)
    if (panel) disconnect(panel, nullptr, this, nullptr);
  for (OrderPanel* panel : panels_) {
    if (panel && !panel->isDisposed()) panel->setActive(false);
  }
}

DispatchPanel* LiveView::dispatchPanel() const { return dispatchPanel_.data(); }
OrderDetail* LiveView::orderDetail() const { return orderDetail_.data(); }

// ---- derived state -------------------------------------------------------------------

std::optional<LiveView::Record> LiveView::shownOrder() const {
  if (!selectedOrder_) return std::nullopt;
  if (const Record* o = workspace_.order(idOf(*selectedOrder_))) return *o;
  return selectedOrder_;
}

QString LiveView::restaurantOf(const Record& order) const {
  // an order without a restaurant id names none, not one listed with an empty id
  const QString id = data::textOf(data::member(order, "restaurantId"));
  if (const Record* r = id.isEmpty() ? nullptr : workspace_.restaurant(id)) {
    const QString name = data::textOf(data::member(*r, "name"));
    if (!name.isEmpty()) return name;
  }
  const auto& own = data::member(order, "restaurantName");
  return own.is_null() ? QStringLiteral("Restoran") : data::textOf(own);
}

std::optional<QString> LiveView::courierOf(const Record& order) const {
  const QString id = data::textOf(data::member(order, "activeCourierId"));
  if (id.isEmpty()) return std::nullopt;
  if (const Record* c = workspace_.courier(id)) {
    const QString name = data::textOf(data::member(*c, "fullName"));
    if (!name.isEmpty()) return name;
  }
  return std::nullopt;
}

QSet<QString> LiveView::tabOrderIds() const { return listedIds(); }

const QSet<QString>& LiveView::listedIds() const {
  const auto idx = live::emphasisedList(listOpen_, sizes_, activeList_);
  const QDateTime now = workspace_.clock().now();
  const QString query = idx ? queries_[size_t(*idx)] : QString();
  const QString folded = data::searchKey(query.trimmed());
  const bool searched = !folded.isEmpty();
  std::optional<OrderPanel::RowsKey> key;
  if (idx) key = panels_[size_t(*idx)]->visibleRowsKey(now);
  // The same rows under the same query (and the same names for one that can miss) list
  // the same ids.
  Listed& l = listed_;
  const quint64 records = workspace_.recordsRevision();
  const auto& couriers = workspace_.courierChanges();
  const auto& restaurants = workspace_.restaurantChanges();
  if (searched && l.names != records && record_changes::leadsFrom(couriers, l.names, records) && couriers.none() &&
      record_changes::leadsFrom(restaurants, l.names, records) && restaurants.none())
    l.names = records;
  if (l.made && l.list == idx && l.query == query && l.rows == key && (!searched || l.names == records)) return l.ids;
  // The rows' ids come with their rows; the set is made again only when they are other
  // ids than before, or the same in another order.
  std::vector<QString> inOrder;
  if (idx) {
    const std::vector<SheetRow> rows = panels_[size_t(*idx)]->visibleRows(now);
    inOrder.reserve(rows.size());
    for (const SheetRow& row : rows) {
      if (listMatches(*idx, *row.order, folded)) inOrder.push_back(row.id());
    }
  }
  if (!l.made || inOrder != l.inOrder) {
    QSet<QString> ids;
    ids.reserve(qsizetype(inOrder.size()));
    for (const QString& id : inOrder) ids.insert(id);
    if (!l.made || ids != l.ids) {
      l.ids = std::move(ids);
      ++l.serial;
    }
    l.inOrder = std::move(inOrder);
  }
  l.made = true;
  l.list = idx;
  l.query = query;
  l.rows = std::move(key);
  if (searched) l.names = records;
  return l.ids;
}

bool LiveView::matchesQuery(const Record& order, const QString& query) const {
  // the names are looked up only for a query that can miss
  if (data::searchKey(query.trimmed()).isEmpty()) return true;
  return live::matches(order, query, restaurantOf(order), courierOf(order));
}

bool LiveView::listMatches(int list, const Record& order, const QString& foldedQuery) const {
  return search_[size_t(list)]->matches(order, foldedQuery);
}

QSet<QString> LiveView::chosenIds() const {
  const QStringList selected = mapSelectedIds();
  QSet<QString> ids(selected.begin(), selected.end());
  if (selectedOrder_) ids.insert(idOf(*selectedOrder_));
  return ids;
}

void LiveView::followChoices() {
  QSet<QString> now = chosenIds();
  QStringList fresh;
  for (const QString& id : std::as_const(now))
    if (!chosen_.contains(id)) fresh << id;
  chosen_ = std::move(now);
  // (a panel that drops its message notifies, which comes back here with nothing new)
  for (const QString& id : std::as_const(fresh))
    for (OrderPanel* p : panels_) p->orderChosen(id);
}

QStringList LiveView::mapSelectedIds() const {
  QStringList ids;
  QSet<QString> seen;
  auto add = [&](const QStringList& selected) {
    for (const QString& id : selected) {
      if (!seen.contains(id)) {
        seen.insert(id);
        ids.push_back(id);
      }
    }
  };
  for (OrderPanel* p : panels_) add(p->selectedIds());
  add(dispatch_.selectedIds());
  return ids;
}

double LiveView::listsWidth() const { return live::listsColumnWidth(width(), listOpen_, sizes_); }

double LiveView::displayedPanelWidth() const { return live::panelDisplayWidth(width(), listsWidth(), panelWidth_); }

// ---- routing -------------------------------------------------------------------------

void LiveView::selectCourier(const Record& courier) {
  if (dispatch_.busy()) return;
  QPointer<LiveView> self(this);
  if (onCloseOrder_) onCloseOrder_();
  if (!self) return;
  std::vector<Record> collected;
  for (OrderPanel* p : panels_) {
    for (const auto* o : p->selectedOrders()) {
      if (dispatch::dispatchOrderEligible(*o, workspace_.centerId())) collected.push_back(*o);
    }
  }
  dispatch_.selectCourier(courier);
  if (dispatch_.focus() != DispatchFocus::courier || !dispatch_.restaurantId().isEmpty() ||
      dispatch_.courierId() != idOf(courier) || collected.empty())
    return;
  for (const auto& o : collected) {
    if (!dispatch_.selectedIds().contains(idOf(o))) dispatch_.toggle(o);
  }
  for (OrderPanel* p : panels_) {
    if (!p->selectedIds().isEmpty() || !p->message().isEmpty()) p->clearSelection();
  }
}

void LiveView::selectRestaurant(const Record& restaurant) {
  if (dispatch_.busy()) return;
  QPointer<LiveView> self(this);
  if (onCloseOrder_) onCloseOrder_();
  if (!self) return;
  dispatch_.selectRestaurant(restaurant);
}

void LiveView::openOrder(const Record& order) {
  if (dispatch_.busy()) return;
  dispatch_.close();
  navigator_.openOrder(order);
}

void LiveView::toggleMapOrder(const Record& order) {
  if (dispatch_.busy()) return;
  const QString id = idOf(order);
  QPointer<LiveView> self(this);
  if (selectedOrder_ && onCloseOrder_) onCloseOrder_();
  if (!self) return;
  if (dispatch_.hasFocus()) {
    bool candidate = dispatch_.selectedIds().contains(id);
    if (!candidate) {
      for (const auto* c : dispatch_.candidates()) {
        if (data::sameId(idOf(*c), id)) {
          candidate = true;
          break;
        }
      }
    }
    if (candidate) {
      dispatch_.toggle(order);
      return;
    }
  }
  for (OrderPanel* p : panels_) {
    if (p->selectedIds().contains(id)) {
      p->toggle(order);
      return;
    }
  }
  panels_[size_t(live::mapSelectionList(listOpen_, sizes_, activeList_))]->toggle(order);
}

void LiveView::quickAssign(const Record& order) {
  if (dispatch_.busy()) return;
  std::optional<Record> restaurant;
  const QString restaurantId = data::textOf(data::member(order, "restaurantId"));
  if (const Record* r = restaurantId.isEmpty() ? nullptr : workspace_.restaurant(restaurantId))
    restaurant.emplace(*r, boost::json::storage_ptr());
  QPointer<LiveView> self(this);
  if (onCloseOrder_) onCloseOrder_();
  if (!self) return;
  if (!restaurant) {
    navigator_.openOrder(order);
    return;
  }
  dispatch_.close();
  dispatch_.selectRestaurant(*restaurant);
  if (!dispatch_.selectedIds().contains(idOf(order))) dispatch_.toggle(order);
}

std::function<void()> LiveView::restaurantNameSelection(const Record& order) {
  const QString id = data::textOf(data::member(order, "restaurantId"));
  if (id.isEmpty() || !workspace_.restaurant(id)) return {};
  QPointer<LiveView> self(this);
  // The record is read when the name is pressed: every row of the lists asks for this at
  // every sync, and a refresh may have replaced the records by then.
  return [self, id] {
    if (!self) return;
    // selecting may replace the records: the restaurant is kept on the stack
    if (const Record* r = self->workspace_.restaurant(id)) self->selectRestaurant(Record(*r, boost::json::storage_ptr()));
  };
}

std::function<void()> LiveView::courierNameSelection(const Record& order) {
  const auto id = order_sheet::sheetRowMapCourierId(order);
  if (!id || !workspace_.courier(*id)) return {};
  QPointer<LiveView> self(this);
  return [self, id = *id] {
    if (!self) return;
    if (const Record* c = self->workspace_.courier(id)) self->selectCourier(Record(*c, boost::json::storage_ptr()));
  };
}

// ---- lists, strip and panel ----------------------------------------------------------

void LiveView::setSize(int list, live::ListSize size) {
  sizes_[size_t(list)] = size;
  sync();
  preferences_.setValue(QStringLiteral("live.list") + QString::number(list), live::listSizeName(size));
}

void LiveView::toggleList() {
  listOpen_ = !listOpen_;
  if (listOpen_ && sizes_[0] == live::ListSize::hidden && sizes_[1] == live::ListSize::hidden) {
    for (int i = 0; i < 2; ++i) {
      sizes_[size_t(i)] = live::ListSize::normal;
      preferences_.setValue(QStringLiteral("live.list") + QString::number(i), QStringLiteral("normal"));
    }
  }
  sync();
  preferences_.setValue(QStringLiteral("live.listOpen"), listOpen_);
}

void LiveView::showLists() {
  if (!listOpen_) {
    toggleList();
    return;
  }
  for (int i = 0; i < 2; ++i) {
    if (sizes_[size_t(i)] == live::ListSize::hidden) setSize(i, live::ListSize::normal);
  }
}

void LiveView::useList(int list) {
  if (activeList_ == list) return;
  activeList_ = list;
  sync();
}

void LiveView::setQuery(int list, const QString& query) {
  queries_[size_t(list)] = query;
  // a follow that has not drawn the lists of the present records yet draws them with the
  // query (and the map after them): its stages up to the lists run now, so that the key is
  // not held up by its turns and what runs between them (the map's, the stream's); the
  // strip and the whole page follow on their turns as before
  if (following() && (follow_ == Follow::facts || follow_ == Follow::sheets || follow_ == Follow::texts ||
                      follow_ == Follow::page || workspace_.recordsRevision() != syncedRecords_)) {
    for (;;) {
      if (workspace_.recordsRevision() != followRecords_) {
        follow_ = Follow::facts;
        followRecords_ = workspace_.recordsRevision();
      }
      if (follow_ != Follow::facts && follow_ != Follow::sheets && follow_ != Follow::texts && follow_ != Follow::page)
        break;
      followStage();
    }
    if (following()) scheduleStep();
    return;
  }
  // a query that can miss reads every row's search text: those not made yet are made first,
  // a slice a turn, and the list follows the query once they are
  if (!readSearchAhead(list)) {
    if (!queryWaits_[size_t(list)]) {
      queryWaits_[size_t(list)] = true;
      QMetaObject::invokeMethod(
          this,
          [this, list] {
            queryWaits_[size_t(list)] = false;
            setQuery(list, queries_[size_t(list)]);
          },
          Qt::QueuedConnection);
    }
    return;
  }
  // a keystroke filters its own list and, when that list is the emphasised one, the map
  lists_[size_t(list)]->sync();
  if (live::emphasisedList(listOpen_, sizes_, activeList_) != list || mapWaits_) return;
  mapWaits_ = true;
  QCoreApplication::postEvent(this, new QEvent(kMapAfterPaint), kAfterPaintPriority);
}

void LiveView::customEvent(QEvent* event) {
  if (event->type() != kMapAfterPaint) return QWidget::customEvent(event);
  mapWaits_ = false;
  syncMap();
}

void LiveView::toggleBottom() {
  bottomOpen_ = !bottomOpen_;
  sync();
  preferences_.setValue(QStringLiteral("live.bottomOpen"), bottomOpen_);
}

void LiveView::dockPanel(PanelSide side) {
  panelSide_ = side;
  dropSide_.reset();
  sidePanel_->setSide(side);
  layoutPage();
  preferences_.setValue(QStringLiteral("live.panelSide"),
                        side == PanelSide::left ? QStringLiteral("left") : QStringLiteral("right"));
}

PanelSide LiveView::sideAt(const QPoint& globalPosition) const {
  if (width() <= 0) return panelSide_;
  return mapFromGlobal(globalPosition).x() >= width() / 2.0 ? PanelSide::right : PanelSide::left;
}

void LiveView::applyFilter(const MapMarkerFilter& filter) {
  filter_ = filter;
  filterButton_->setFilter(filter_);
  syncMap();
  filter_.save(preferences_);
}

// ---- building ------------------------------------------------------------------------

void LiveView::syncMap() {
  const QSet<QString>& listed = listedIds();
  MapInputs inputs{shownOrder(), mapSelectedIds(), listed_.serial,
                   dispatch_.courierId().isEmpty() ? std::nullopt : std::optional<QString>(dispatch_.courierId()),
                   dispatch_.restaurantId().isEmpty() ? std::nullopt : std::optional<QString>(dispatch_.restaurantId()),
                   dispatch_.mapRanks(), filter_};
  if (mapGiven_ == inputs) return;
  mapGiven_ = inputs;
  OperationsMapParams params = map_->params();
  params.focusedOrder = std::move(inputs.focusedOrder);
  QPointer<LiveView> self(this);
  params.onOrderTap = [self](const Record& o) {
    if (self) self->toggleMapOrder(o);
  };
  params.onOrderOpen = [self](const Record& o) {
    if (self) self->openOrder(o);
  };
  params.onCourierTap = [self](const Record& c) {
    if (self) self->selectCourier(c);
  };
  params.onRestaurantTap = [self](const Record& r) {
    if (self) self->selectRestaurant(r);
  };
  params.selectionOrder = std::move(inputs.selected);
  params.selectedOrderIds = QSet<QString>(params.selectionOrder.begin(), params.selectionOrder.end());
  params.listedOrderIds = listed;
  params.externalFocus = true;
  params.courierId = std::move(inputs.courierId);
  params.restaurantId = std::move(inputs.restaurantId);
  params.courierRanks = std::move(inputs.ranks);
  params.markerFilter = filter_;
  params.showSubzones = filter_.subzones();
  params.rememberCamera = true;
  map_->setParams(std::move(params));
}

void LiveView::syncSidePanel() {
  const auto order = shownOrder();
  const bool shown = order || dispatch_.hasFocus();
  if (order) {
    if (dispatchPanel_) {
      dispatchPanel_->hide();
      dispatchPanel_->deleteLater();
      dispatchPanel_ = nullptr;
    }
    if (orderDetail_ && orderDetail_->orderId() != idOf(*order)) {
      orderDetail_->hide();
      orderDetail_->deleteLater();
      orderDetail_ = nullptr;
    }
    if (!orderDetail_) {
      std::function<void(const Record&)> quick;
      if (dispatch::dispatchOrderEligible(*order, workspace_.centerId())) {
        QPointer<LiveView> self(this);
        quick = [self](const Record& o) {
          if (self) self->quickAssign(o);
        };
      }
      orderDetail_ = new OrderDetail(workspace_, *order, onCloseOrder_, quick, sideHost_);
      orderDetail_->setObjectName(QStringLiteral("live-order-") + idOf(*order));
      sideHost_->layout()->addWidget(orderDetail_);
    } else {
      orderDetail_->setOrder(*order);
    }
  } else {
    if (orderDetail_) {
      orderDetail_->hide();
      orderDetail_->deleteLater();
      orderDetail_ = nullptr;
    }
    if (dispatch_.hasFocus() && !dispatchPanel_) {
      QPointer<LiveView> self(this);
      dispatchPanel_ = new DispatchPanel(
          dispatch_,
          [self](const Record& o) {
            if (self) self->openOrder(o);
          },
          desk_.drafts(), navigator_,
          [self](const Record& o) { return self ? self->restaurantNameSelection(o) : std::function<void()>(); },
          sideHost_);
      sideHost_->layout()->addWidget(dispatchPanel_);
    } else if (!dispatch_.hasFocus() && dispatchPanel_) {
      dispatchPanel_->hide();
      dispatchPanel_->deleteLater();
      dispatchPanel_ = nullptr;
    }
  }
  sidePanel_->setVisible(shown);
}

void LiveView::followChange() {
  if (follow_ != Follow::none) return;  // its last stages read this change too
  const quint64 records = workspace_.recordsRevision();
  const size_t busy = workspace_.orders().size() + workspace_.couriers().size();
  if (records == syncedRecords_ || busy <= size_t(std::max(followSlice_, 0))) {
    sync();
    return;
  }
  // no stage runs in the turn of the change: the map and the other views follow it there
  follow_ = Follow::facts;
  followRecords_ = records;
  scheduleStep();
}

void LiveView::scheduleStep() {
  if (stepPending_) return;
  stepPending_ = true;
  // on a turn of its own (an event posted now is handled at the next one)
  QMetaObject::invokeMethod(
      this,
      [this] {
        stepPending_ = false;
        followStep();
      },
      Qt::QueuedConnection);
}

void LiveView::followStep() {
  if (followStage()) scheduleStep();
}

bool LiveView::followStage() {
  if (follow_ == Follow::none) return false;
  if (workspace_.recordsRevision() != followRecords_) {
    // the records were replaced again: what was read ahead of them is read again
    follow_ = Follow::facts;
    followRecords_ = workspace_.recordsRevision();
  }
  switch (follow_) {
    case Follow::facts:
      if (panels_[0]->readSheetAhead(followSlice_) == 0) follow_ = Follow::sheets;
      break;
    case Follow::sheets:
      // the panels' sheets on a turn of their own, before the lists read their rows
      for (const OrderPanel* panel : panels_) panel->readSheet();
      follow_ = Follow::texts;
      break;
    case Follow::texts:
      if (readSearchAhead()) follow_ = Follow::page;
      break;
    case Follow::page:
      syncPage(false);
      follow_ = Follow::strip;
      break;
    case Follow::strip:
      if (strip_->readAhead(followSlice_)) follow_ = Follow::last;
      break;
    case Follow::last:
    case Follow::none:
      // the whole page, with what joined the follow (the lists and the map find what they
      // keep, the strip what it read ahead)
      sync();
      return false;
  }
  return true;
}

bool LiveView::readSearchAhead(std::optional<int> list) {
  const QDateTime now = workspace_.clock().now();
  qsizetype budget = textSlice_;
  for (int i = 0; i < 2; ++i) {
    if ((list && *list != i) || data::searchKey(queries_[size_t(i)].trimmed()).isEmpty()) continue;
    const TextsMade rows{workspace_.recordsRevision(), panels_[size_t(i)]->visibleRowsKey(now)};
    if (textsMade_[size_t(i)] == rows) continue;  // (each key after the first)
    if (!search_[size_t(i)]->readAhead(panels_[size_t(i)]->visibleRows(now), budget)) return false;
    textsMade_[size_t(i)] = rows;
  }
  return true;
}

void LiveView::sync() {
  follow_ = Follow::none;
  syncPage(true);
}

void LiveView::syncPage(bool withStrip) {
  if (syncing_) return;
  syncing_ = true;
  syncedRecords_ = workspace_.recordsRevision();
  for (int i = 0; i < 2; ++i) {
    lists_[size_t(i)]->sync();
    hiddenBars_[size_t(i)]->sync();
  }
  const TabCounts counts = panels_[0]->tabCounts();
  rail_->set(counts[SheetTab::waiting], counts[SheetTab::assigned] + counts[SheetTab::onTheWay]);
  if (withStrip) strip_->sync();
  syncSidePanel();
  syncMap();
  layoutPage();
  syncing_ = false;
}

void LiveView::setBottomRoom(int room) {
  if (room == bottomRoom_) return;
  bottomRoom_ = room;
  layoutPage();
}

void LiveView::layoutPage() {
  const int w = width();
  const int full = height();
  // The lists and the map end above the room kept for the notice; the side panel does not.
  const int h = std::max(0, full - bottomRoom_);
  const bool lists = live::listsShown(listOpen_, sizes_);
  const int listsW = int(listsWidth());
  int x = 0;
  rail_->setVisible(!lists);
  listsColumn_->setVisible(lists);
  if (lists) {
    listsColumn_->setGeometry(0, 0, listsW, h);
    const bool sideBySide = sizes_[0] == live::ListSize::large && sizes_[1] == live::ListSize::large;
    const int barH = 40;
    for (int i = 0; i < 2; ++i) {
      lists_[size_t(i)]->setVisible(sizes_[size_t(i)] != live::ListSize::hidden);
      hiddenBars_[size_t(i)]->setVisible(sizes_[size_t(i)] == live::ListSize::hidden);
    }
    if (sideBySide) {
      const int half = listsW / 2;
      lists_[0]->setGeometry(0, 0, half, h);
      listsDivider_->setGeometry(half, 0, 1, h);
      lists_[1]->setGeometry(half + 1, 0, listsW - half - 2, h);
    } else if (sizes_[0] == live::ListSize::hidden || sizes_[1] == live::ListSize::hidden) {
      const int hidden = sizes_[0] == live::ListSize::hidden ? 0 : 1;
      const int shownList = 1 - hidden;
      const int top = hidden == 0 ? barH + 1 : 0;
      hiddenBars_[size_t(hidden)]->setGeometry(0, hidden == 0 ? 0 : h - barH, listsW - 1, barH);
      lists_[size_t(shownList)]->setGeometry(0, top, listsW - 1, h - barH - 1);
      listsDivider_->setGeometry(0, hidden == 0 ? barH : h - barH - 1, listsW - 1, 1);
    } else {
      double share = 0.5;
      if (sizes_[0] == live::ListSize::large) share = 0.75;
      if (sizes_[1] == live::ListSize::large) share = 0.25;
      const int first = int(h * share);
      lists_[0]->setGeometry(0, 0, listsW - 1, first);
      listsDivider_->setGeometry(0, first, listsW - 1, 1);
      lists_[1]->setGeometry(0, first + 1, listsW - 1, h - first - 1);
    }
    listsDivider_->show();
    x = listsW;
  } else {
    rail_->setGeometry(0, 0, 40, h);
    x = 40;
  }
  const bool panelShown = sidePanel_->isVisibleTo(this);
  const int panelW = panelShown ? int(displayedPanelWidth()) : 0;
  if (panelShown) sidePanel_->setWidth(panelW);
  int mapX = x;
  int mapW = std::max(0, w - x - panelW);
  if (panelShown && panelSide_ == PanelSide::left) {
    sidePanel_->setGeometry(x, 0, panelW, full);
    mapX = x + panelW;
  } else if (panelShown) {
    sidePanel_->setGeometry(w - panelW, 0, panelW, full);
  }
  mapArea_->setGeometry(mapX, 0, mapW, h);
  mapButtons_->adjustSize();
  // Right of the map's own row in its top left corner ("H", "O"); under that row where the
  // map is too narrow for both side by side, so neither stands over the other.
  const QSize overlay = overlayControls_->sizeHint();
  QPoint buttonsAt(mapW - 60 - mapButtons_->width(), 12);
  if (buttonsAt.x() < 12 + overlay.width()) buttonsAt = QPoint(std::max(12, buttonsAt.x()), 12 + overlay.height() + 8);
  mapButtons_->move(buttonsAt);
  mapButtons_->raise();
  const bool preview = dropSide_ && *dropSide_ != panelSide_ && panelShown;
  dropPreview_->setVisible(preview);
  if (preview) {
    const int mh = map_->height();
    dropPreview_->setGeometry(*dropSide_ == PanelSide::left ? 0 : mapW - panelW, 0, panelW, mh);
    dropPreview_->raise();
  }
}

void LiveView::setSelectedOrder(std::optional<Record> order) {
  // The shell hands its selection down at each of its own syncs: the same one changes
  // nothing, and behind another page a new one is followed once the page shows.
  if (order == selectedOrder_) return;
  selectedOrder_ = std::move(order);
  followChoices();
  changes_->request();
}

void LiveView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutPage();
}

bool LiveView::eventFilter(QObject* watched, QEvent* event) {
  // A press or a wheel anywhere inside a list makes it the active one.
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    for (int i = 0; i < 2; ++i) {
      if (lists_[size_t(i)] && (w == lists_[size_t(i)] || lists_[size_t(i)]->isAncestorOf(w))) {
        useList(i);
        break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
