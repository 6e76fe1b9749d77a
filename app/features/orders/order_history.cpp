/*
 * Shows a centre's orders in a tabbed, searchable table. Three tabs are paged from the order
 * service by load(); the other three are picked from the orders the workspace already holds.
 * rows() hides that difference from sync(), which sets the widgets from the fields, so handlers
 * change the fields first and then call load() or sync(). loadGeneration_ numbers the requests:
 * raising it makes a reply still on its way stale, which keeps rows of an earlier tab, filter or
 * centre out of the table.
 */
#include "features/orders/order_history.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_distance.h"
#include "domain/order_sheet.h"
#include "kit/courier_release_badge.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/floating_place.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/status_pill.h"
#include "kit/table_footer.h"
#include "kit/text_helpers.h"
#include "kit/kept_rows.h"
#include "kit/data_table.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace {

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// Neither delivered nor cancelled, read in place (no copy of the record).
bool isActive(const json::object& order) {
  // A missing status, or one that is not a string, counts as active, so such an order still
  // appears under the running tabs.
  const json::value* status = order.if_contains("status");
  return !(status && status->is_string() && (status->get_string() == "DELIVERED" || status->get_string() == "CANCELLED"));
}

// The percent-encoded form is plain ASCII, so reading it as Latin-1 loses nothing: "a b&c" becomes
// "a%20b%26c" and cannot break the query apart.
QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

const QStringList kDateValues = {QStringLiteral("all"),  QStringLiteral("today"),     QStringLiteral("yesterday"),
                                 QStringLiteral("last7"), QStringLiteral("last30"),   QStringLiteral("thisMonth"),
                                 QStringLiteral("lastMonth"), QStringLiteral("custom")};
// Indexed by the position in dateBox_, so it must keep the order in which the constructor adds the
// date labels. The custom entry must stay at index 7, the one sync() relabels.
const HistoryDate kDates[] = {HistoryDate::all,    HistoryDate::today,     HistoryDate::yesterday, HistoryDate::last7,
                              HistoryDate::last30, HistoryDate::thisMonth, HistoryDate::lastMonth, HistoryDate::custom};

// Draws one or two elided lines into a cell. With no second line the first is centred in the whole
// box; otherwise they meet at the middle. In a box 52 high, the first fills 4 to 26 and sits on
// its bottom edge, and the second starts at 27. An invalid secondColor means the muted ink.
void paintLines(QPainter& g, const QRect& box, const QString& first, const QString& second, bool firstBold, QColor secondColor = QColor()) {
  const QFont top = theme::font(firstBold ? theme::TextStyle::bodyStrong : theme::TextStyle::body);
  const QFont bottom = theme::font(theme::TextStyle::small);
  g.save();
  g.setPen(theme::color(theme::ink));
  g.setFont(top);
  const int half = box.height() / 2;
  // QRect takes a width and height here, so the 4 px taken off the top must also come off the
  // height for the line to end at the middle.
  const QRect a(box.left(), box.top() + (second.isEmpty() ? 0 : 4), box.width(), second.isEmpty() ? box.height() : half - 4);
  g.drawText(a, Qt::AlignLeft | (second.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom),
             QFontMetrics(top).elidedText(first, Qt::ElideRight, box.width()));
  if (!second.isEmpty()) {
    g.setFont(bottom);
    g.setPen(secondColor.isValid() ? secondColor : theme::color(theme::mutedInk));
    g.drawText(QRect(box.left(), box.top() + half + 1, box.width(), half - 4), Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(bottom).elidedText(second, Qt::ElideRight, box.width()));
  }
  g.restore();
}

}  // namespace

// Builds the widgets once and leaves their state to sync(). The timers and loadedCenterId_ are set
// before the workspace signal is connected, because workspaceChanged() compares against that
// centre and may start a load.
OrderHistoryView::OrderHistoryView(Workspace& workspace, Opener onOpen, QString selectedId, std::function<void()> onBack,
                                   QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOpen_(std::move(onOpen)), selectedId_(std::move(selectedId)), onBack_(std::move(onBack)) {
  setObjectName(QStringLiteral("order-history"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  auto* titleRow = new QHBoxLayout;
  auto* back = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Geri"), std::nullopt, [this] {
    if (onBack_) onBack_();
  });
  back->setObjectName(QStringLiteral("order-history-back"));
  titleRow->addWidget(back);
  auto* title = components::makeLabel(QStringLiteral("Geçmiş Siparişler"), theme::TextStyle::pageTitle, this);
  titleRow->addWidget(title, 1);
  layout->addLayout(titleRow);

  auto* tabsRow = new QHBoxLayout;
  // The tabs start without items; sync() supplies them together with the current counts.
  tabs_ = new components::FilterTabs({}, statusTab_, [this](const QVariant& v) { selectFilter(v.toString()); });
  tabs_->setObjectName(QStringLiteral("history-tabs"));
  // the tabs' frame ends with its last tab; the search field stands at the row's end
  tabsRow->addWidget(tabs_);
  tabsRow->addStretch(1);
  search_ = new components::SearchField(QStringLiteral("Sipariş, restoran, adres ara"), [this](const QString& t) { onSearch(t); });
  search_->setObjectName(QStringLiteral("history-search"));
  search_->setFixedWidth(260);
  tabsRow->addWidget(search_);
  layout->addLayout(tabsRow);

  filterRow_ = new QWidget(this);
  auto* filters = new QHBoxLayout(filterRow_);
  filters->setContentsMargins(0, 0, 0, 0);
  filters->setSpacing(8);
  auto combo = [&](const char* key) {
    auto* box = new QComboBox(filterRow_);
    box->setObjectName(QString::fromLatin1(key));
    box->setFixedHeight(34);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filters->addWidget(box);
    return box;
  };
  restaurantBox_ = combo("history-restaurant");
  courierBox_ = combo("history-courier");
  paymentBox_ = combo("history-payment");
  dateBox_ = combo("history-date");
  paymentBox_->addItem(QStringLiteral("Tüm Ödemeler"), QString());
  paymentBox_->addItem(QStringLiteral("Nakit"), QStringLiteral("CASH"));
  paymentBox_->addItem(QStringLiteral("K.Kartı"), QStringLiteral("POS"));
  paymentBox_->addItem(QStringLiteral("O.Ödeme"), QStringLiteral("NONE"));
  for (const QString& label : {QStringLiteral("Tüm Tarihler"), QStringLiteral("Bugün"), QStringLiteral("Dün"), QStringLiteral("Son 7 Gün"),
                               QStringLiteral("Son 30 Gün"), QStringLiteral("Bu Ay"), QStringLiteral("Geçen Ay"), QStringLiteral("Tarih Seç")})
    dateBox_->addItem(label);
  // Entry 0 is the "all" choice in each box that uses this, so it maps to no filter, as does an
  // entry with empty data. The handlers below copy this lambda because they outlive the
  // constructor.
  auto chosen = [](QComboBox* box, int index) -> std::optional<QString> {
    const QString value = box->itemData(index).toString();
    return index <= 0 || value.isEmpty() ? std::nullopt : std::optional<QString>(value);
  };
  // activated fires for a user's choice and not for setCurrentIndex, so sync() can move the boxes
  // without starting a new request. The inner lambda may hold references, since setFilters() calls
  // it before returning.
  connect(restaurantBox_, qOverload<int>(&QComboBox::activated), this,
          [this, chosen](int i) { setFilters([&](Filters& f) { f.restaurant = chosen(restaurantBox_, i); }); });
  connect(courierBox_, qOverload<int>(&QComboBox::activated), this,
          [this, chosen](int i) { setFilters([&](Filters& f) { f.courier = chosen(courierBox_, i); }); });
  connect(paymentBox_, qOverload<int>(&QComboBox::activated), this,
          [this, chosen](int i) { setFilters([&](Filters& f) { f.payment = chosen(paymentBox_, i); }); });
  connect(dateBox_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    // Choosing the custom entry changes no filter yet. sync() puts the box back on the filter
    // still in force while the picker is open, and the range arrives later through setFilters().
    // As activated also fires for the entry already selected, a custom range can be picked again.
    if (kDates[i] == HistoryDate::custom) {
      pickDays();
      sync();
      return;
    }
    // A preset drops the stored range, so the custom entry gets its plain label back and the
    // picker no longer opens on the old days.
    setFilters([&](Filters& f) {
      f.date = kDates[i];
      f.customRange.reset();
    });
  });
  clear_ = components::makeButton(QStringLiteral("Filtreleri Temizle"), QStringLiteral("text"), filterRow_);
  clear_->setObjectName(QStringLiteral("history-filters-clear"));
  connect(clear_, &QPushButton::clicked, this, [this] { setFilters([](Filters& f) { f = Filters{}; }); });
  filters->addWidget(clear_);
  filters->addStretch(1);
  layout->addWidget(filterRow_);
  for (QWidget* part : {static_cast<QWidget*>(back), static_cast<QWidget*>(title), static_cast<QWidget*>(tabs_),
                        static_cast<QWidget*>(search_), filterRow_})
    floating_place::markHeading(part);

  // Two error lines share load() as their retry: this one stands above rows that are still shown,
  // while centredError_ replaces the table when there are none. sync() picks between them.
  topError_ = new components::ErrorLine(QString(), [this] { load(); }, false, this);
  topError_->setObjectName(QStringLiteral("history-error"));
  layout->addWidget(topError_);

  auto* panelBody = new QWidget;
  auto* panelLayout = new QVBoxLayout(panelBody);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  body_ = new QStackedWidget(panelBody);
  loadingView_ = new velmora_loader::VelmoraLoadingView(48, body_);
  centredError_ = new components::ErrorLine(QString(), [this] { load(); }, true, body_);
  centredError_->setObjectName(QStringLiteral("history-load-error"));
  table_ = new DataTableLite({}, [](const json::value& row) { return QStringLiteral("history-row-") + text(row, "id"); }, 52, body_);
  table_->setObjectName(QStringLiteral("history-table"));
  table_->setOnOpen([this](const json::value& row) {
    if (onOpen_ && row.is_object()) onOpen_(row.get_object());
  });
  // selectedId_ is read each time the table asks, so a new selection needs no new rows, just the
  // repaint in setSelectedId().
  table_->setIsSelected([this](const json::value& row) { return data::sameId(text(row, "id"), selectedId_); });
  empty_ = new components::EmptyState(QStringLiteral("Bu Görünümde Sipariş Yok"), QString(), QStringLiteral("parcel"), nullptr, body_);
  empty_->setObjectName(QStringLiteral("history-empty"));
  for (QWidget* w : {loadingView_, static_cast<QWidget*>(centredError_), static_cast<QWidget*>(table_), empty_}) body_->addWidget(w);
  panelLayout->addWidget(body_, 1);
  previous_ = components::makeButton(QStringLiteral("Önceki sayfa"), QStringLiteral("text"));
  previous_->setObjectName(QStringLiteral("history-previous"));
  connect(previous_, &QPushButton::clicked, this, [this] { turnPage(-1); });
  page_ = components::makeLabel(QStringLiteral("1"), theme::TextStyle::bodyStrong);
  page_->setObjectName(QStringLiteral("history-page"));
  next_ = components::makeButton(QStringLiteral("Sonraki sayfa"), QStringLiteral("text"));
  next_->setObjectName(QStringLiteral("history-next"));
  connect(next_, &QPushButton::clicked, this, [this] { turnPage(1); });
  footer_ = new components::TableFooter(QString(), {previous_, page_, next_}, panelBody);
  footer_->setObjectName(QStringLiteral("history-footer"));
  panelLayout->addWidget(footer_);
  layout->addWidget(new components::Panel(panelBody), 1);

  // Refreshes the service tabs in the background. The timer keeps running on the local tabs, where
  // its tick does nothing, because their rows come from the workspace and follow its changed
  // signal.
  poll_ = new Timer(workspace_.clock(), this);
  poll_->setInterval(kPollMs);
  connect(poll_, &Timer::timeout, this, [this] {
    if (serviceTab(statusTab_)) load(true);
  });
  // Waits for a pause in typing: onSearch() restarts it on each change, so a quickly typed word
  // causes one request instead of one per letter.
  pause_ = new Timer(workspace_.clock(), this);
  pause_->setSingleShot(true);
  pause_->setInterval(kSearchPauseMs);
  connect(pause_, &Timer::timeout, this, [this] { load(); });

  loadedCenterId_ = workspace_.centerId();
  connect(&workspace_, &Workspace::changed, this, &OrderHistoryView::workspaceChanged);
  poll_->start();
  // Set before the first sync(), so that the view opens on the loader and not on the empty state
  // while the first request is still queued.
  loading_ = true;
  // Forced, because the table has no columns yet and the width band might already equal the stored
  // one.
  syncColumns(true);
  syncFilterOptions();
  sync();
  QPointer<OrderHistoryView> self(this);
  // Queued so the first request starts from the event loop, after construction has finished. The
  // view may be gone by then, hence the QPointer.
  QMetaObject::invokeMethod(this, [self] {
    if (self && !self->disposed_) self->load();
  }, Qt::QueuedConnection);
}

OrderHistoryView::~OrderHistoryView() {
  // Both marks tell a late reply to leave the half-destroyed view alone: load()'s callback checks
  // disposed_ and the generation before it touches a widget.
  disposed_ = true;
  ++loadGeneration_;
  poll_->stop();
  pause_->stop();
}

void OrderHistoryView::setSelectedId(const QString& id) {
  if (selectedId_ == id) return;
  selectedId_ = id;
  table_->viewport()->update();
}

// The tabs whose rows come from the service. For the others load() returns at once, and the filter
// row and page buttons are hidden.
bool OrderHistoryView::serviceTab(const QString& tab) {
  return tab == QLatin1String("ALL") || tab == QLatin1String("DELIVERED") || tab == QLatin1String("CANCELLED");
}

// Builds the request from its arguments alone. The DELIVERED tab of centre c1 at offset 0 gives
// "/orders?centerId=c1&scope=HISTORY&limit=…&offset=0&status=DELIVERED"; the ALL tab sends
// scope=ALL and no status. Unset filters and an empty search add no parameter.
QString OrderHistoryView::requestPath(const QString& centerId, const QString& tab, int offset, const QString& search,
                                      const Filters& filters, const QDateTime& now) {
  QStringList query;
  auto add = [&](const char* key, const QString& value) { query << QString::fromLatin1(key) + QLatin1Char('=') + encoded(value); };
  if (!centerId.isEmpty()) add("centerId", centerId);
  add("scope", tab == QLatin1String("ALL") ? QStringLiteral("ALL") : QStringLiteral("HISTORY"));
  add("limit", QString::number(kPageSize));
  add("offset", QString::number(offset));
  if (tab != QLatin1String("ALL")) add("status", tab);
  // Trimmed before it is cut, so leading spaces do not use up the length limit.
  const QString q = search.trimmed().left(kSearchLimit);
  if (!q.isEmpty()) add("q", q);
  if (filters.restaurant) add("restaurantId", *filters.restaurant);
  if (filters.courier) add("courierId", *filters.courier);
  if (filters.payment) add("collectionMethod", *filters.payment);
  // Presets are worked out from now at each request, so "today" moves on with the clock when a
  // poll runs after midnight. The stored days are passed as nothing unless a custom range is set.
  const HistoryDateRange range = history_filters::historyDateRange(
      filters.date, now, filters.customRange ? std::optional<QDate>(filters.customRange->start) : std::nullopt,
      filters.customRange ? std::optional<QDate>(filters.customRange->end) : std::nullopt);
  if (range.from) add("completedFrom", *range.from);
  if (range.to) add("completedTo", *range.to);
  return QStringLiteral("/orders?") + query.join(QLatin1Char('&'));
}

// A single day is written once, "5 Mar"; a longer range as "3 Mar – 5 Mar". The year is not shown.
QString OrderHistoryView::rangeText(const forms::DateRange& range) {
  const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  const QString start = turkish.toString(range.start, QStringLiteral("d MMM"));
  if (range.start == range.end) return start;
  return start + QStringLiteral(" – ") + turkish.toString(range.end, QStringLiteral("d MMM"));
}

// Requests the current page of a service tab. Fields are read at the call, so callers must set
// tab, offset, search and filters first. Old rows stay in place until the reply arrives.
// background, used by the poll, only changes how a failure is shown.
void OrderHistoryView::load(bool background) {
  if (!serviceTab(statusTab_) || disposed_) return;
  // Each request gets a new number, so when two overlap, the reply to the later one counts even if
  // the earlier one arrives last.
  const int generation = ++loadGeneration_;
  const QString centerId = workspace_.centerId();
  // Remembers which centre the rows belong to, so workspaceChanged() can tell a change of centre
  // from a change of data.
  loadedCenterId_ = centerId;
  loading_ = true;
  loadError_.reset();
  // Shows the loader if there are no rows, clears an old error and disables the page buttons
  // before the request goes out.
  sync();
  const QString path = requestPath(centerId, statusTab_, pageOffset_, searchText_, filters_, workspace_.clock().now());
  QPointer<OrderHistoryView> self(this);
  workspace_.api().request(path).then(this, [self, generation, centerId, background](const Task<json::value>& t) {
    // self must be tested first, as the other two checks read the view. A stale reply leaves
    // loading_ alone, since that flag now belongs to a newer request or tab.
    if (!self || self->disposed_ || generation != self->loadGeneration_) return;
    if (t.isFailed()) {
      self->loading_ = false;
      // A failed background refresh stays silent while rows are on screen; the next tick tries
      // again. With no rows, or after a user's action, the message is shown.
      if (!(background && !self->pageRows_.empty())) self->loadError_ = api::friendlyError(t.error());
      self->sync();
      return;
    }
    // The workspace may have moved to another centre before its changed signal reached this view;
    // these rows would then belong to the wrong centre.
    if (self->workspace_.centerId() != centerId) return;
    const json::value& reply = t.get();
    self->pageRows_.clear();
    for (const json::value& row : data::rows(data::member(reply, "items"))) self->pageRows_.push_back(row.get_object());
    self->pageTotal_ = data::integer(data::member(reply, "total"));
    self->loading_ = false;
    self->sync();
  });
}

// Empties the page so that rows of the old tab, filter or centre are not shown under the new one.
// Callers also raise loadGeneration_, otherwise a running request could fill the page again.
void OrderHistoryView::resetPage() {
  pageOffset_ = 0;
  pageRows_.clear();
  pageTotal_ = 0;
  loadError_.reset();
}

void OrderHistoryView::selectFilter(const QString& tab) {
  // A search still waiting for its pause needs no request of its own: the load below already sends
  // searchText_.
  pause_->stop();
  // load() raises the number itself, but it does not run for a local tab, and a reply to the old
  // tab must be dropped there too.
  ++loadGeneration_;
  statusTab_ = tab;
  resetPage();
  // Set before sync(), so an emptied service tab shows the loader instead of briefly saying there
  // are no orders.
  loading_ = serviceTab(tab);
  sync();
  if (loading_) load();
}

// Local tabs are filtered at once by the sync() at the end; service tabs wait for the pause. The
// offset returns to 0 because the new result may have fewer pages, while the old rows stay visible
// until the reply.
void OrderHistoryView::onSearch(const QString& text) {
  searchText_ = text;
  pause_->stop();
  pageOffset_ = 0;
  if (serviceTab(statusTab_)) pause_->start();
  sync();
}

// The single way the filters change. The caller's function edits filters_ in place, then the list
// restarts at page one, since an offset into the old result means nothing in the new one.
void OrderHistoryView::setFilters(const std::function<void(Filters&)>& change) {
  ++loadGeneration_;
  change(filters_);
  resetPage();
  loading_ = serviceTab(statusTab_);
  sync();
  load();
}

// Rows are kept, so the old page stays readable until the new one arrives. The lower end is held
// at 0 here; the upper end depends on sync() disabling the next button on the last page.
void OrderHistoryView::turnPage(int direction) {
  pageOffset_ = std::max(0, pageOffset_ + direction * kPageSize);
  load();
}

// Today is the day in Istanbul and not the machine's local day, so the last day on offer does not
// depend on the computer's time zone. The first is 1 January three years back: in 2025, 1 January
// 2022.
void OrderHistoryView::pickDays() {
  const QDate today = history_filters::istanbulDayOf(workspace_.clock().now());
  forms::DateRangeOptions options;
  options.helpText = QStringLiteral("Gün ya da tarih aralığı seçin");
  options.first = QDate(today.year() - 3, 1, 1);
  options.last = today;
  options.initial = filters_.customRange;
  QPointer<OrderHistoryView> self(this);
  forms::pickers().pickDateRange(this, options).then(this, [self](const Task<std::optional<forms::DateRange>>& t) {
    // A closed view, a failed picker and a cancelled one all end here with the filters untouched.
    // The failure test must come before get() is used.
    if (!self || t.isFailed() || !t.get()) {
      if (self) self->sync();
      return;
    }
    const forms::DateRange range = *t.get();
    self->setFilters([&](Filters& f) {
      f.customRange = range;
      f.date = HistoryDate::custom;
    });
  });
}

// On a new centre, the old page and any running request are dropped and a service tab loads again.
// Otherwise the options, counts and local rows are refreshed from the workspace without a request.
void OrderHistoryView::workspaceChanged() {
  if (workspace_.centerId() != loadedCenterId_) {
    loadedCenterId_ = workspace_.centerId();
    ++loadGeneration_;
    resetPage();
    syncFilterOptions();
    if (serviceTab(statusTab_)) {
      // load() calls sync() itself, so the one at the end is not needed on this path.
      load();
      return;
    }
  }
  syncFilterOptions();
  sync();
}

// The workspace's current name wins over the one stored in the order; a general word stands in
// when neither is found.
QString OrderHistoryView::restaurantOf(const json::object& order) const {
  const QString id = text(order, "restaurantId");
  for (const json::object& r : workspace_.restaurants())
    if (data::sameId(text(r, "id"), id)) return text(r, "name");
  const QString name = text(order, "restaurantName");
  return name.isEmpty() ? QStringLiteral("Restoran") : name;
}

// Picks the rows of a local tab out of the workspace's orders. The search joins code, label,
// restaurant, address and courier into one string, and both sides go through searchKey(). The
// typed text must appear in it as one unbroken piece, so two words from distant fields do not
// match.
std::vector<json::object> OrderHistoryView::localOrders() const {
  const QString key = data::searchKey(searchText_).trimmed();
  std::vector<json::object> out;
  for (const json::object& order : workspace_.orders()) {
    const bool active = isActive(order);
    const json::value& courier = data::member(order, "activeCourierId");
    if (statusTab_ == QLatin1String("ACTIVE") && !active) continue;
    if (statusTab_ == QLatin1String("WAITING") && !(active && courier.is_null())) continue;
    if (statusTab_ == QLatin1String("SCHEDULED") && text(order, "status") != QLatin1String("SCHEDULED")) continue;
    if (!key.isEmpty()) {
      const QString haystack = QStringList{order_sheet::orderShortCode(order), data::orderLabel(order), restaurantOf(order),
                                           data::address(order, "dropoff"), workspace_.courierName(data::textOf(courier))}
                                   .join(QLatin1Char(' '));
      if (!data::searchKey(haystack).contains(key)) continue;
    }
    out.push_back(order);
  }
  return out;
}

// The rows for the current tab. On a service tab the page is filtered once more, so the table can
// hold fewer rows than the page that was received.
std::vector<json::object> OrderHistoryView::rows() const {
  if (!serviceTab(statusTab_)) return localOrders();
  std::vector<json::object> out;
  for (const json::object& order : pageRows_)
    if (order_sheet::shownInCenterHistory(order)) out.push_back(order);
  return out;
}

// Time from creation to delivery, else to cancellation, else to now, so a running order keeps
// ageing. Created 12:00 and delivered 12:35 passes 2,100,000 ms on to be formatted. An unreadable
// creation time gives a dash.
QString OrderHistoryView::age(const json::object& order) const {
  const QDateTime created = QDateTime::fromString(text(order, "createdAt"), Qt::ISODateWithMs);
  if (!created.isValid()) return QStringLiteral("—");
  QDateTime end = QDateTime::fromString(text(order, "deliveredAt"), Qt::ISODateWithMs);
  if (!end.isValid()) end = QDateTime::fromString(text(order, "cancelledAt"), Qt::ISODateWithMs);
  if (!end.isValid()) end = workspace_.clock().now();
  return components::shortDuration(created.msecsTo(end));
}

void OrderHistoryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  search_->setFixedWidth(width() >= kWideAddress ? 260 : 200);
  syncColumns();
}

// Chooses columns by width band: 0 has order, date and status; 1 adds address and courier; 2 adds
// duration and amount. The band is remembered so that dragging the window edge rebuilds the
// columns only when a limit is crossed.
void OrderHistoryView::syncColumns(bool force) {
  const int w = width();
  const int band = w >= kWideTimes ? 2 : w >= kWideAddress ? 1 : 0;
  if (!force && band == columnsWidth_) return;
  columnsWidth_ = band;
  std::vector<TableColumn> columns;
  TableColumn order;
  order.label = QStringLiteral("Sipariş");
  order.flex = 3;
  order.paint = [this](QPainter& g, const QRect& box, const json::value& row, bool) {
    const QString code = order_sheet::orderShortCode(row);
    const QString distance = row.is_object() ? order_distance::orderDistanceLabel(row.get_object()) : QString();
    paintLines(g, box, distance.isEmpty() ? code : code + QStringLiteral("  ·  ") + distance, restaurantOf(row.get_object()), true);
  };
  columns.push_back(order);
  TableColumn date;
  date.label = QStringLiteral("Tarih");
  date.width = 150;
  date.text = [](const json::value& row) { return data::dateLabel(data::member(row, "createdAt")); };
  columns.push_back(date);
  if (band >= 1) {
    TableColumn address;
    address.label = QStringLiteral("Teslimat Adresi");
    address.flex = 4;
    address.paint = [](QPainter& g, const QRect& box, const json::value& row, bool) {
      g.save();
      g.setFont(theme::font(theme::TextStyle::small));
      g.setPen(theme::color(theme::ink));
      g.drawText(box.adjusted(0, 4, 0, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, data::address(row, "dropoff"));
      g.restore();
    };
    columns.push_back(address);
  }
  TableColumn status;
  status.label = QStringLiteral("Durum");
  status.flex = 2;
  status.paint = [](QPainter& g, const QRect& box, const json::value& row, bool) {
    const bool self = order_sheet::centerSelfDelivered(row);
    const QString code = text(row, "status");
    QStringList badges;
    if (const auto issue = data::marketplaceOutboundIssue(row)) badges << issue->title;
    if (const auto release = CourierReleaseBadge::text(row)) badges << *release;
    // With badges the pill moves to the upper half and the badge text takes the lower one. In a
    // box 52 high, the pill spans 4 to 28 and the text starts there.
    const QRect pill = badges.isEmpty() ? box : QRect(box.left(), box.top() + 4, box.width(), box.height() / 2 - 2);
    // A self-delivered order shows its own mark in the danger tone in place of its status.
    components::StatusPill::paint(g, pill, self ? QStringLiteral("KG") : data::label(code), self ? Tone::danger : components::statusTone(code));
    if (!badges.isEmpty()) {
      g.save();
      g.setFont(theme::font(theme::TextStyle::small));
      g.setPen(theme::toneStrong(Tone::warning));
      g.drawText(QRect(box.left(), box.top() + box.height() / 2 + 2, box.width(), box.height() / 2 - 4), Qt::AlignLeft | Qt::AlignTop,
                 badges.join(QStringLiteral(" · ")));
      g.restore();
    }
  };
  columns.push_back(status);
  if (band >= 1) {
    TableColumn courier;
    courier.label = QStringLiteral("Kurye");
    courier.flex = 2;
    courier.paint = [this](QPainter& g, const QRect& box, const json::value& row, bool) {
      const json::value& id = data::member(row, "activeCourierId");
      g.save();
      g.setFont(theme::font(theme::TextStyle::body));
      g.setPen(id.is_null() ? theme::color(theme::faintInk) : theme::color(theme::ink));
      g.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, workspace_.courierName(data::textOf(id)));
      g.restore();
    };
    columns.push_back(courier);
  }
  if (band >= 2) {
    TableColumn duration;
    duration.label = QStringLiteral("Süre");
    duration.width = 76;
    duration.text = [this](const json::value& row) { return row.is_object() ? age(row.get_object()) : QStringLiteral("—"); };
    columns.push_back(duration);
    TableColumn amount;
    amount.label = QStringLiteral("Tutar");
    amount.width = 96;
    amount.numeric = true;
    amount.text = [](const json::value& row) { return data::money(data::member(row, "orderAmountKurus")); };
    columns.push_back(amount);
  }
  table_->setColumns(std::move(columns));
}

// Refills the restaurant and courier boxes from the workspace and selects the stored filter again,
// since a new list can shift the positions. Simulated couriers are not offered.
void OrderHistoryView::syncFilterOptions() {
  auto fill = [](QComboBox* box, const QString& all, std::vector<std::pair<QString, QString>> options, const std::optional<QString>& value) {
    std::stable_sort(options.begin(), options.end(),
                     [](const auto& a, const auto& b) { return data::searchKey(a.second) < data::searchKey(b.second); });
    // Added after the sort so that it stays at index 0, which the handlers and the "chosen"
    // styling read as no filter.
    options.insert(options.begin(), {QString(), all});
    kept_rows::followOptions(box, options);
    const QSignalBlocker block(box);
    const int index = value ? box->findData(*value) : 0;
    box->setCurrentIndex(std::max(0, index));
  };
  std::vector<std::pair<QString, QString>> restaurants;
  for (const json::object& r : workspace_.restaurants()) restaurants.emplace_back(text(r, "id"), text(r, "name"));
  fill(restaurantBox_, QStringLiteral("Tüm Restoranlar"), std::move(restaurants), filters_.restaurant);
  std::vector<std::pair<QString, QString>> couriers;
  for (const json::object& c : workspace_.couriers()) {
    const json::value& simulated = data::member(c, "simulated");
    if (simulated.is_bool() && simulated.get_bool()) continue;
    couriers.emplace_back(text(c, "id"), text(c, "fullName"));
  }
  fill(courierBox_, QStringLiteral("Tüm Kuryeler"), std::move(couriers), filters_.courier);
}

// Brings the widgets in line with the fields and the workspace; it starts no request, so it can be
// called after any change. The tab counts overlap: a SCHEDULED order without a courier adds to all
// three. They also ignore the search text, while the footer of a local tab counts the rows left
// after it.
void OrderHistoryView::sync() {
  const bool service = serviceTab(statusTab_);
  const auto& orders = workspace_.orders();
  qint64 active = 0;
  qint64 waiting = 0;
  qint64 scheduled = 0;
  for (const json::object& o : orders) {
    if (isActive(o)) {
      ++active;
      if (data::member(o, "activeCourierId").is_null()) ++waiting;
    }
    if (text(o, "status") == QLatin1String("SCHEDULED")) ++scheduled;
  }
  auto item = [](const QString& value, const QString& label, std::optional<qint64> count) {
    return components::FilterTabItem{count, QStringLiteral("history-filter-") + value, label, value};
  };
  tabs_->setItems({item(QStringLiteral("ALL"), data::label(QStringLiteral("ALL")), std::nullopt),
                   item(QStringLiteral("DELIVERED"), data::label(QStringLiteral("DELIVERED")), std::nullopt),
                   item(QStringLiteral("CANCELLED"), data::label(QStringLiteral("CANCELLED")), std::nullopt),
                   item(QStringLiteral("ACTIVE"), QStringLiteral("Devam Eden"), active),
                   item(QStringLiteral("WAITING"), QStringLiteral("Atama Bekleyen"), waiting),
                   item(QStringLiteral("SCHEDULED"), data::label(QStringLiteral("SCHEDULED")), scheduled)});
  tabs_->setValue(statusTab_);

  filterRow_->setVisible(service);
  {
    const QSignalBlocker block(paymentBox_);
    paymentBox_->setCurrentIndex(filters_.payment ? std::max(0, paymentBox_->findData(*filters_.payment)) : 0);
  }
  {
    const QSignalBlocker block(dateBox_);
    // The custom entry shows the picked days while a range is set.
    dateBox_->setItemText(7, filters_.customRange ? rangeText(*filters_.customRange) : QStringLiteral("Tarih Seç"));
    dateBox_->setCurrentIndex(int(std::find(std::begin(kDates), std::end(kDates), filters_.date) - std::begin(kDates)));
  }
  for (QComboBox* box : {restaurantBox_, courierBox_, paymentBox_, dateBox_}) {
    // Read after the boxes were set above, so the highlight follows the filter now in force.
    const bool set = box->currentIndex() > 0;
    theme::setRole(box, "compact-select");
    theme::setStyleProperty(box, "chosen", set);
  }
  clear_->setVisible(filters_.any());

  const auto shown = rows();
  topError_->setMessage(loadError_.value_or(QString()));
  // Just for errors next to visible rows; with an empty table the centred line below carries the
  // message.
  topError_->setVisible(service && loadError_ && !shown.empty());
  // The order of these tests matters: loading comes before an error, and both apply only without
  // rows, so a refresh or page turn leaves the table standing instead of flashing the loader.
  if (shown.empty() && service && loading_) {
    body_->setCurrentWidget(loadingView_);
  } else if (shown.empty() && service && loadError_) {
    centredError_->setMessage(*loadError_);
    body_->setCurrentWidget(centredError_);
  } else if (!shown.empty()) {
    body_->setCurrentWidget(table_);
  } else {
    body_->setCurrentWidget(empty_);
  }
  table_->setRows(std::vector<json::value>(shown.begin(), shown.end()));
  // Service tabs show the total over all pages as the service reported it, not the number of rows
  // on this page.
  footer_->setText(QString::number(service ? pageTotal_ : qint64(shown.size())) + QStringLiteral(" sipariş"));
  for (QWidget* w : {static_cast<QWidget*>(previous_), static_cast<QWidget*>(page_), static_cast<QWidget*>(next_)}) w->setVisible(service);
  // Both buttons are off during any load, polls included, so quick clicks cannot move the offset
  // past a page that has not arrived.
  previous_->setEnabled(!loading_ && pageOffset_ >= 1);
  // With a page size of 50, say, offset 50 and total 120 give 100 < 120: page 2, with a next page.
  // At offset 100 the button is off.
  next_->setEnabled(!loading_ && pageOffset_ + kPageSize < pageTotal_);
  page_->setText(QString::number(pageOffset_ / kPageSize + 1));
}
