/*
 * Runs the restaurant sales report screen: filters on top, and below them either the report or a
 * message about a refused date range. A filter choice goes through change(), which edits the
 * filters, drops the further pages, redraws the controls and gives the resource view new keys. The
 * reply comes back through present(), is merged with further pages and handed to the body, whose
 * taps return as filter changes, page loads or exports. The body holds pointers into records kept
 * here, so merge() has to run after those records change and before the body draws again.
 */
#include "features/accounts/sales_view.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/accounts/sales_body.h"
#include "features/accounts/sales_report.h"
#include "domain/history_filters.h"
#include "kit/app_icon_button.h"
#include "kit/busy_label.h"
#include "kit/filter_tabs.h"
#include "kit/notice_host.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/kept_rows.h"
#include "kit/forms/flow_layout.h"
#include "kit/forms/pickers.h"
#include "core/async.h"
#include "domain/statement_period.h"
#include "kit/forms/statement_parts.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/theme.h"
#include "kit/resource_view.h"
#include "kit/style_role.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;
using theme::TextStyle;

namespace {

const QString kCustom = QStringLiteral("CUSTOM");
// Caps the button width and also sets the room left for the label, so sizeHint() and setLabel()
// agree on where text is cut.
constexpr int kMenuButtonMaxWidth = 240;

QString txt(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

}  // namespace

// ---- SalesChoiceMenu ----------------------------------------------------------------------------

SalesChoiceMenu::SalesChoiceMenu(const QString& key, const QString& icon, Behaviour behaviour,
                                 std::function<void(const QStringList&)> onChanged, QWidget* parent)
    : QPushButton(parent),
      key_(key),
      icon_(icon),
      multiple_(behaviour.multiple),
      searchable_(behaviour.searchable),
      onChanged_(std::move(onChanged)) {
  setObjectName(key);
  setProperty("variant", QStringLiteral("outlined"));
  setCursor(Qt::PointingHandCursor);
  setMaximumWidth(kMenuButtonMaxWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(6);
  auto* mark = new QLabel(this);
  mark->setPixmap(theme::iconPixmap(icon, theme::color(theme::ink), 16));
  row->addWidget(mark);
  text_ = components::makeLabel(QString(), TextStyle::button, this);
  // The ignored width keeps the label's text from forcing a minimum on the row; the button's own
  // sizeHint() decides the width instead.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text_->setObjectName(key + QStringLiteral("-label"));
  row->addWidget(text_, 1);
  auto* more = new QLabel(this);
  more->setPixmap(theme::iconPixmap(QStringLiteral("expand_more"), theme::color(theme::mutedInk), 16));
  row->addWidget(more);
  setMinimumHeight(34);
  connect(this, &QPushButton::clicked, this, [this] { isOpen() ? close() : open(); });
}

// The panel is a top-level popup without a parent, so Qt's object tree does not delete it with the
// button.
SalesChoiceMenu::~SalesChoiceMenu() { delete panel_; }

// Everything but the text takes 72 pixels: a 100 pixel label asks for 172, while a 200 pixel one
// would need 272 and is held at 240. It measures the full label, not the shortened text shown.
QSize SalesChoiceMenu::sizeHint() const {
  const int text = QFontMetrics(text_->font()).horizontalAdvance(label_);
  return {std::min(kMenuButtonMaxWidth, 12 + 16 + 6 + text + 6 + 16 + 12 + 4), 34};
}

void SalesChoiceMenu::setLabel(const QString& label) {
  label_ = label;
  // The same 72 pixels are taken off the maximum, which leaves 168 for the text; longer labels end
  // in an ellipsis and stay readable in full in the tooltip.
  const int room = kMenuButtonMaxWidth - (12 + 16 + 6 + 6 + 16 + 12 + 4);
  text_->setText(QFontMetrics(text_->font()).elidedText(label, Qt::ElideRight, room));
  setToolTip(components::plainToolTip(label));
  updateGeometry();
}

// Unchanged options return early, because the sales view passes them again on each sync. Before
// the first opening they are just stored, and buildPanel() fills the panel from them.
void SalesChoiceMenu::setOptions(const Options& options) {
  if (options == options_) return;
  options_ = options;
  if (panel_) fill();
}

// Sets the marks without calling onChanged_, so the owner can push its state back here without
// starting another change.
void SalesChoiceMenu::setSelected(const QStringList& selected) {
  selected_ = selected;
  if (panel_) sync();
}

// Runs on first use, from open() or setSearch(), and the panel is then kept and hidden between
// openings. The entries sit in a scroll area of limited height, so a long restaurant list cannot
// outgrow the screen.
void SalesChoiceMenu::buildPanel() {
  panel_ = new QFrame(nullptr, Qt::Popup);
  panel_->setObjectName(key_ + QStringLiteral("-menu"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  theme::setRole(panel_, "menu-panel");
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  if (searchable_) {
    searchBox_ = new components::SearchField(QStringLiteral("Restoran ara"), [this](const QString& t) {
      search_ = t;
      fill();
    });
    searchBox_->setObjectName(key_ + QStringLiteral("-search"));
    searchBox_->setFixedWidth(260);
    column->addWidget(searchBox_);
  }
  entries_ = new QWidget;
  entryLayout_ = new QVBoxLayout(entries_);
  entryLayout_->setContentsMargins(0, 0, 0, 0);
  entryLayout_->setSpacing(0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(entries_);
  scroll->setMaximumHeight(360);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(scroll);
  // Closing in any way forgets the search.
  panel_->installEventFilter(this);
  // Clears the pointer if the panel is destroyed by other means, so a later open() builds a new
  // one instead of using a dead widget.
  connect(panel_, &QObject::destroyed, this, [this] { panel_ = nullptr; });
  fill();
}

// Needle and label both pass through searchKey(), so they are compared in the same form. An empty
// needle keeps the full list, in option order.
QStringList SalesChoiceMenu::shownValues() const {
  QStringList out;
  const QString needle = data::searchKey(search_);
  for (const auto& [value, label] : options_) {
    if (needle.isEmpty() || data::searchKey(label).contains(needle)) out << value;
  }
  return out;
}

// The entries are kept by value while the search narrows them or the options are read
// again (a renamed option only changes its text): the entry under the pointer, or with
// the focus, stays.
void SalesChoiceMenu::fill() {
  std::vector<std::pair<QString, QString>> entries;
  // The entry for no restriction is added outside the search filter, so it stays in view whatever
  // is typed.
  if (multiple_) entries.emplace_back(QStringLiteral("all"), QStringLiteral("Tümü"));
  const QStringList shown = shownValues();
  for (const auto& [value, label] : options_)
    if (shown.contains(value)) entries.emplace_back(QStringLiteral("choice-") + value, label);
  // Added while the layout is still empty, so repeated fills do not pile up stretches.
  if (entryLayout_->count() == 0) entryLayout_->addStretch(1);
  kept_rows::keep(
      entryLayout_, entryRows_, entries, [](const auto& e) { return e.first; },
      [this](const auto& e) -> QAbstractButton* {
        QAbstractButton* entry = nullptr;
        if (e.first == QLatin1String("all")) {
          entry = new QCheckBox(e.second);
          entry->setObjectName(QStringLiteral("choice-all"));
          connect(entry, &QAbstractButton::clicked, this, [this] { choose(QString()); });
          return entry;
        }
        if (multiple_) {
          entry = new QCheckBox(e.second);
        } else {
          auto* radio = new QRadioButton(e.second);
          // Qt refuses to uncheck the checked button of an auto-exclusive group, which would stop
          // sync() from clearing marks. The single choice is kept by the selected values instead.
          radio->setAutoExclusive(false);
          radio->setMaximumWidth(260);
          entry = radio;
        }
        entry->setObjectName(e.first);
        entry->setMinimumHeight(30);
        // Skips the seven characters of "choice-". For the option with an empty value nothing is
        // left, and choose() then receives an empty string.
        const QString v = e.first.mid(7);
        connect(entry, &QAbstractButton::clicked, this, [this, v] { choose(v); });
        return entry;
      },
      [](QAbstractButton* entry, const auto& e) { entry->setText(e.second); });
  sync();
}

// Marks follow selected_ and not the last click. An empty selection checks the entry for
// everything in a multiple menu; a single menu needs the empty string in the list to mark its
// empty option.
void SalesChoiceMenu::sync() {
  if (!entries_) return;
  for (auto* entry : entries_->findChildren<QAbstractButton*>()) {
    const QString name = entry->objectName();
    if (name == QLatin1String("choice-all")) {
      entry->setChecked(selected_.isEmpty());
    } else {
      entry->setChecked(selected_.contains(name.mid(7)));
    }
  }
}

// Works out the next selection but leaves selected_ alone; the owner accepts it by calling
// setSelected(). With A and B selected, a click on A reports just B, and an empty value in a
// multiple menu reports an empty list.
void SalesChoiceMenu::choose(const QString& value) {
  QStringList next;
  if (!multiple_) {
    next = {value};
    close();
  } else if (!value.isEmpty()) {
    next = selected_;
    if (next.contains(value)) next.removeAll(value);
    else next << value;
  }
  // The click has already toggled the checkbox, so this puts the marks back to the accepted
  // selection before the owner is told.
  if (multiple_) sync();
  if (onChanged_) onChanged_(next);
}

// Builds the panel if needed but does not show it. Setting search_ directly applies the filter
// even in a menu that has no search box.
void SalesChoiceMenu::setSearch(const QString& text) {
  if (!panel_) buildPanel();
  if (searchBox_) searchBox_->setText(text);
  search_ = text;
  fill();
}

void SalesChoiceMenu::open() {
  if (!panel_) buildPanel();
  // The popup is sized before it is placed, 4 pixels below the button in screen coordinates, since
  // a top-level window does not move with the view.
  panel_->adjustSize();
  panel_->move(mapToGlobal(QPoint(0, height() + 4)));
  panel_->show();
  if (searchBox_) searchBox_->setFocus();
}

void SalesChoiceMenu::close() {
  if (!panel_) return;
  panel_->hide();
  // Hiding a visible panel already reaches forgetSearch() through the event filter; this second
  // call then finds nothing to clear and returns without refilling.
  forgetSearch();
}

void SalesChoiceMenu::forgetSearch() {
  if (search_.isEmpty() && (!searchBox_ || searchBox_->text().isEmpty())) return;
  search_.clear();
  if (searchBox_) searchBox_->clear();
  fill();
}

bool SalesChoiceMenu::eventFilter(QObject* watched, QEvent* event) {
  // A click outside closes the popup without close(): forget the search either way.
  if (watched == panel_ && event->type() == QEvent::Hide) forgetSearch();
  return QPushButton::eventFilter(watched, event);
}

bool SalesChoiceMenu::isOpen() const { return panel_ && panel_->isVisible(); }

// ---- SalesView ----------------------------------------------------------------------------------

SalesView::SalesView(Workspace& workspace, std::function<components::FilterTabs*()> tabs,
                     std::function<void(const json::object&)> onOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOrder_(std::move(onOrder)) {
  setObjectName(QStringLiteral("sales-view"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* refreshButton = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                                      [this] { refresh(); });
  refreshButton->setObjectName(QStringLiteral("sales-refresh"));
  excel_ = new QPushButton;
  excel_->setObjectName(QStringLiteral("sales-excel"));
  excel_->setProperty("variant", QStringLiteral("filled"));
  excel_->setCursor(Qt::PointingHandCursor);
  auto* excelRow = new QHBoxLayout(excel_);
  excelRow->setContentsMargins(14, 0, 14, 0);
  excelRow->setSpacing(6);
  auto* excelIcon = new QLabel(excel_);
  excelIcon->setPixmap(theme::iconPixmap(QStringLiteral("table"), theme::color(theme::white), 18));
  excelRow->addWidget(excelIcon);
  excelLabel_ = new components::BusyLabel(QStringLiteral("Excel indir"), false, QColor(theme::white), 18, excel_);
  theme::applyTextStyle(excelLabel_->label(), TextStyle::button, theme::color(theme::white));
  excelRow->addWidget(excelLabel_);
  // QPushButton does not count a layout placed inside it when sizing itself, so the width is added
  // up here: label, 18 for the icon, 6 for the gap and 28 for the two side margins.
  excel_->setMinimumWidth(excelLabel_->sizeHint().width() + 18 + 6 + 28);
  excel_->setMinimumHeight(36);
  connect(excel_, &QPushButton::clicked, this, &SalesView::excel);
  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  actionRow->addWidget(refreshButton);
  actionRow->addWidget(excel_);
  column->addWidget(new components::PageHeading(
      QStringLiteral("Hesap Özeti"),
      QStringLiteral("Restoranların sattığı. Gün 04:00'te başlar; sipariş alındığı güne yazılır. Pazaryeri komisyonları "
                     "burada yok."),
      {actions}, nullptr, tabs ? tabs() : nullptr));

  // ---- filters ----
  auto* filters = new QWidget;
  auto* flow = new FlowLayout(filters, 12, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  QList<components::FilterTabItem> periods;
  // The custom period has to be the last entry of this table, because sync() writes the picked
  // dates into the last tab.
  for (const auto& [code, label] : StatementPeriod::table()) {
    periods << components::FilterTabItem{std::nullopt, QStringLiteral("sales-period-") + code, label, code};
  }
  periodTabs_ = new components::FilterTabs(periods, filters_.period, [this](const QVariant& v) { choosePeriod(v.toString()); });
  periodTabs_->setObjectName(QStringLiteral("sales-periods"));
  flow->addWidget(periodTabs_);
  restaurantMenu_ = new SalesChoiceMenu(QStringLiteral("sales-restaurant"), QStringLiteral("shop"),
                                        {.searchable = true}, [this](const QStringList& v) {
                                          // value(0) yields an empty string for an empty list, so
                                          // both that and the option for the whole centre become
                                          // no restaurant filter.
                                          const QString id = v.value(0);
                                          chooseRestaurant(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
                                        });
  flow->addWidget(restaurantMenu_);
  platformMenu_ = new SalesChoiceMenu(QStringLiteral("sales-platform"), QStringLiteral("business"), {.multiple = true},
                                      [this](const QStringList& v) { chooseSources(v); });
  flow->addWidget(platformMenu_);
  paymentMenu_ = new SalesChoiceMenu(QStringLiteral("sales-payment"), QStringLiteral("wallet"), {.multiple = true},
                                     [this](const QStringList& v) { choosePayments(v); });
  flow->addWidget(paymentMenu_);
  column->addWidget(filters);
  column->addSpacing(12);

  // ---- the report, or the range error in its place ----
  auto* area = new QWidget;
  stack_ = new QStackedLayout(area);
  rangeError_ = components::makeLabel(QString(), TextStyle::body, nullptr, theme::color(theme::danger));
  rangeError_->setObjectName(QStringLiteral("sales-range-error"));
  rangeError_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stack_->addWidget(rangeError_);
  SalesActions acts;
  acts.onMore = [this] { loadMore(); };
  acts.onExcel = [this] { excel(); };
  acts.onRestaurant = [this](const QString& id) { chooseRestaurant(id); };
  // A tapped platform replaces the whole platform selection, unlike the menu, which adds or
  // removes one.
  acts.onSource = [this](const QString& source) { chooseSources({source}); };
  // Narrows the report to the tapped day by making it both ends of a custom range. Text that is
  // not a valid yyyy-MM-dd date is ignored.
  acts.onDay = [this](const QString& day) {
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return;
    change([date](sales::SalesFilters& f) {
      f.period = kCustom;
      f.range = forms::DateRange{date, date};
    });
  };
  acts.onOrder = [this](const json::object& order) { if (onOrder_) onOrder_(order); };
  body_ = new SalesBody(acts);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("sales-content"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body_);
  Api& api = workspace_.api();
  resource_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::record,
      [this, &api] { return api.request(QStringLiteral("/statements/sales?") + query()); }, scroll,
      [this](const json::value& reply, const std::function<void()>&) { present(reply); }, reloadKey(), query());
  stack_->addWidget(resource_);
  stack_->setCurrentWidget(resource_);
  column->addWidget(area, 1);

  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
  sync();
}

SalesView::~SalesView() = default;

// The counter makes a refresh of unchanged filters look new: the same query goes from "q|1" to
// "q|2". The cache key is the query alone and stays the same.
QString SalesView::reloadKey() const { return query() + QLatin1Char('|') + QString::number(reloadCount_); }

QString SalesView::periodTabLabel() const {
  if (filters_.period == kCustom && filters_.range) {
    return filters_.range->start.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ") +
           filters_.range->end.toString(QStringLiteral("dd.MM.yyyy"));
  }
  return QStringLiteral("Tarih seç");
}

// Falls back to a neutral text when the chosen id is not among the workspace's restaurants or its
// name is empty.
QString SalesView::restaurantLabel() const {
  if (!filters_.restaurantId) return QStringLiteral("Restoran: Tümü");
  for (const auto& r : workspace_.restaurants()) {
    if (data::sameId(txt(r, "id"), *filters_.restaurantId)) {
      const QString name = txt(r, "name");
      if (!name.isEmpty()) return QStringLiteral("Restoran: ") + name;
      break;
    }
  }
  return QStringLiteral("Restoran: Seçili restoran");
}

// Brings the controls in line with filters_ and the workspace, and sends no request itself. It
// runs after filter changes, workspace changes, export state changes and a cancelled date pick.
void SalesView::sync() {
  QList<components::FilterTabItem> periods = periodTabs_->items();
  if (!periods.isEmpty() && periods.last().label != periodTabLabel()) {
    periods.last().label = periodTabLabel();
    periodTabs_->setItems(periods);
  }
  periodTabs_->setValue(filters_.period);

  // The empty value stands for the whole centre and goes in before the sorted names, so it stays
  // on top.
  SalesChoiceMenu::Options restaurants{{QString(), QStringLiteral("Tüm restoranlar")}};
  std::vector<std::pair<QString, QPair<QString, QString>>> sorted;
  for (const auto& r : workspace_.restaurants()) {
    sorted.push_back({data::searchKey(txt(r, "name")), {txt(r, "id"), txt(r, "name")}});
  }
  // Names are ordered by their search key, and restaurants with equal keys keep the workspace's
  // order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : sorted) restaurants << entry.second;
  restaurantMenu_->setOptions(restaurants);
  restaurantMenu_->setSelected({filters_.restaurantId.value_or(QString())});
  restaurantMenu_->setLabel(restaurantLabel());

  SalesChoiceMenu::Options platforms;
  for (const auto& code : sales::salesSourceOptions(availableSources_, filters_.sources)) {
    platforms << qMakePair(code, sales::salesSourceLabel(code));
  }
  platformMenu_->setOptions(platforms);
  platformMenu_->setSelected(filters_.sources);
  platformMenu_->setLabel(sales::salesChipLabel(QStringLiteral("Platform"), filters_.sources, &sales::salesSourceLabel));

  SalesChoiceMenu::Options payments;
  for (const auto& code : sales::salesPaymentKinds()) payments << qMakePair(code, sales::salesPaymentLabel(code));
  paymentMenu_->setOptions(payments);
  paymentMenu_->setSelected(filters_.payments);
  paymentMenu_->setLabel(sales::salesChipLabel(QStringLiteral("Ödeme"), filters_.payments, &sales::salesPaymentLabel));

  // A refused range shows its message in place of the report and disables the export; the resource
  // view stays alive behind it.
  const auto error = sales::salesRangeError(filters_.period, filters_.range);
  excel_->setEnabled(!exporting_ && !error);
  excelLabel_->setBusy(exporting_);
  if (error) {
    rangeError_->setText(*error);
    stack_->setCurrentWidget(rangeError_);
  } else {
    stack_->setCurrentWidget(resource_);
  }
}

// Single path for filter edits. Further pages belong to the old query, so they are dropped first,
// and the rows are merged again at once because the body still points into them. The first page
// stays on screen until the next reply is presented.
void SalesView::change(const std::function<void(sales::SalesFilters&)>& step) {
  step(filters_);
  extraRows_.clear();
  extraQuery_.clear();
  merge();
  if (hasReply_) body_->setRows(rows_, loadingMore_);
  sync();
  if (sales::salesRangeError(filters_.period, filters_.range)) return;  // no request while refused
  resource_->setCacheKey(query());
  resource_->setReloadKey(reloadKey());
}

void SalesView::choosePeriod(const QString& code) {
  if (code == kCustom) {
    pickCustom();
    return;
  }
  change([code](sales::SalesFilters& f) { f.period = code; });
}

void SalesView::pickCustom() {
  QPointer<SalesView> self(this);
  const auto options =
      StatementPeriodChips::pickerOptions(history_filters::istanbulDayOf(workspace_.clock().now()), filters_.range);
  // The picker answers later, so the view is held through a QPointer and checked before use. The
  // filters stay untouched until a range has been picked.
  forms::pickers().pickDateRange(this, options).then(this, [self](const Task<std::optional<forms::DateRange>>& t) {
    if (!self || !t.isOk()) return;
    const auto picked = t.get();
    if (!picked) {
      self->sync();  // the tab stays on the period in force
      return;
    }
    const forms::DateRange range = *picked;
    self->change([range](sales::SalesFilters& f) {
      f.range = range;
      f.period = kCustom;
    });
  });
}

void SalesView::chooseRestaurant(const std::optional<QString>& id) {
  change([id](sales::SalesFilters& f) { f.restaurantId = id; });
}

void SalesView::chooseSources(const QStringList& sources) {
  change([sources](sales::SalesFilters& f) { f.sources = sources; });
}

void SalesView::choosePayments(const QStringList& payments) {
  change([payments](sales::SalesFilters& f) { f.payments = payments; });
}

void SalesView::refresh() {
  // Raised even when the range is refused, so the next accepted change carries the new number.
  ++reloadCount_;
  if (sales::salesRangeError(filters_.period, filters_.range)) return;
  resource_->setReloadKey(reloadKey());
}

// Keeps its own copy of the reply, because rows_ and the body point into it. Replacing it makes
// the old pointers stale, so merge() and setReply() must follow before control returns to the
// event loop.
void SalesView::present(const json::value& reply) {
  reply_ = reply;
  hasReply_ = true;
  const json::value& available = data::member(reply_, "availableSources");
  if (available.is_array()) {
    QStringList codes;
    for (const auto& v : available.as_array()) codes << data::textOf(v);
    // Compared as joined text, so a reply with the same platform codes schedules no further sync.
    if (!availableSources_ || availableSources_->join(QLatin1Char(',')) != codes.join(QLatin1Char(','))) {
      QPointer<SalesView> self(this);
      // Runs on a later turn of the event loop, so the menus are not rebuilt while the reply is
      // still being presented.
      QTimer::singleShot(0, this, [self, codes] {
        if (!self) return;
        self->availableSources_ = codes;
        self->sync();
      });
    }
  }
  merge();
  body_->setReply(reply_, rows_, loadingMore_);
}

void SalesView::merge() {
  if (!hasReply_) return;
  rows_ = mergeSalesRows(data::member(data::member(reply_, "orders"), "items"),
                         extraQuery_ == query() ? &extraRows_ : nullptr);
}

void SalesView::loadMore() {
  // One page at a time: a second tap would ask for the same offset again, as rows_ has not grown
  // yet.
  if (loadingMore_) return;
  const QString base = query();
  loadingMore_ = true;
  if (hasReply_) body_->setRows(rows_, true);
  QPointer<SalesView> self(this);
  workspace_.api()
      .request(QStringLiteral("/statements/sales?") + queryAt(qint64(rows_.size())))
      .then(this, [self, base](const Task<json::value>& t) {
        if (!self) return;
        try {
          const json::value page = t.get();
          // If the filters changed while the page was on its way, its rows are dropped, so they
          // cannot mix with another query's report.
          if (self->query() == base) {
            // The first further page for a query starts a fresh list; later ones are appended to
            // it.
            if (self->extraQuery_ != base) {
              self->extraRows_.clear();
              self->extraQuery_ = base;
            }
            for (const auto& row : data::rows(data::member(data::member(page, "orders"), "items"))) {
              self->extraRows_.push_back(row);
            }
          }
        } catch (...) {
          components::notice(self, api::friendlyError(std::current_exception()), true);
        }
        // Reached after success, failure and a dropped page alike, so the button is usable again.
        // Appending may have moved the stored rows, so the pointers are rebuilt before the body
        // gets them.
        self->loadingMore_ = false;
        self->merge();
        if (self->hasReply_) self->body_->setRows(self->rows_, false);
      });
}

void SalesView::excel() {
  // The body's report button calls this too and does not pass through the disabled state of
  // excel_, so both conditions are checked here again.
  if (exporting_ || sales::salesRangeError(filters_.period, filters_.range)) return;
  exporting_ = true;
  sync();
  QPointer<SalesView> self(this);
  statement_parts::openStatementExcel(this, workspace_.api(), sales::salesExportBody(filters_))
      .then(this, [self](const Task<void>&) {
        if (!self) return;
        // The outcome is not read: a failed export ends the busy state just as a finished one
        // does.
        self->exporting_ = false;
        self->sync();
      });
}
