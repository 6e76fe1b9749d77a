/*
 * Shows the settings of all couriers of a centre as one scrolling page, and opens a single
 * courier's settings in a dialog. The page keeps its state in fields (the list, search, filter
 * values, what is open), and sync() derives every visible part from them. User actions change a
 * field and call sync(); load() fetches the list, hands it to takeList() and then calls sync(). A
 * closed courier dialog and an applied bulk change both end in a new load(). Columns and filters
 * are rebuilt only when the finance right or the zones change.
 */
#include "features/couriers/all_couriers_settings_page.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/couriers/courier_work_settings.h"
#include "kit/app_icon_button.h"
#include "kit/data_table.h"
#include "kit/floating_place.h"
#include "kit/forms/settings_list_active_filters.h"
#include "kit/forms/settings_list_filter_button.h"
#include "kit/forms/settings_list_filter_panel.h"
#include "kit/forms/settings_list_filter_views.h"
#include "kit/modal.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/side_panel.h"
#include "kit/tap_frame.h"
#include "kit/theme.h"
#include "kit/style_role.h"
#include "kit/chevron.h"
#include "kit/error_line.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace all_couriers_settings;

namespace {

QString text(const json::value& row, std::string_view key) { return data::textOf(data::member(row, key)); }

// Passes on key, label and options but not the match function: the panel only offers choices, and
// the matching stays with the page.
QList<FilterChipSpec> chipSpecs(const QList<CourierFilter>& filters) {
  QList<FilterChipSpec> out;
  for (const auto& f : filters) out.append({f.key, f.label, f.options});
  return out;
}

}  // namespace

// Prefers the full record the Workspace already holds, since a table row is shaped differently and
// names its id `courierId` instead of `id`.
json::object all_couriers_settings::courierRecordFor(const Workspace& workspace, const json::object& row) {
  const QString id = data::textOf(data::member(row, "courierId"));
  // a row without an id names no courier of the Workspace
  for (const auto& courier : workspace.couriers())
    if (data::sameId(data::member(courier, "id"), id)) return courier;
  // The fallback translates the row into the shape of a courier record with id, centre and name.
  // Any other member is absent, so code that receives it must cope with that.
  json::object minimal;
  minimal["id"] = id.toStdString();
  minimal["centerId"] = workspace.centerId().toStdString();
  minimal["fullName"] = data::member(row, "fullName");
  return minimal;
}

// The returned task carries no value: the dialog's result code is dropped, so a caller learns that
// the dialog has ended but not how.
Task<void> all_couriers_settings::showCourierSettings(QWidget* context, Workspace& workspace, const json::object& row) {
  const json::object courier = courierRecordFor(workspace, row);
  const QString id = text(courier, "id");
  // The parent is the top-level window, not `context` itself; with a null context the dialog has
  // no parent.
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("courier-settings-dialog"));
  // The height is 780 px at most, 64 px less than the window or screen when that is smaller, and
  // at least 320. A window 700 px high gives 636; one of 300 px would give 236 and is raised to
  // 320.
  int height = 780;
  if (context && context->window())
    height = std::min(780, context->window()->height() - 64);
  else if (const QScreen* screen = QApplication::primaryScreen())
    height = std::min(780, screen->availableGeometry().height() - 64);
  dialog->resize(560, std::max(320, height));
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* close = new components::AppIconButton(
      QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"), [dialog] { dialog->reject(); }, QColor(),
      32, dialog);
  col->addWidget(new PanelHeader(text(courier, "fullName"), QStringLiteral("KURYE AYARLARI"), nullptr, QString(),
                                 {close}, dialog));
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(16, 12, 16, 16);
  auto* work = new CourierWorkSettings(workspace, courier, body);
  work->setObjectName(QStringLiteral("courier-settings-") + id);
  bodyCol->addWidget(work);
  // The stretch takes up spare height, so short settings stay at the top of the scroll area.
  bodyCol->addStretch(1);
  scroll->setWidget(body);
  col->addWidget(scroll, 1);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

AllCouriersSettings::AllCouriersSettings(Workspace& workspace, Ask ask, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ask_(std::move(ask)) {
  // Must come before the filter panel and the table are created below, because both are built for
  // this right.
  builtFinance_ = finance();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("settings-all-couriers"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page itself does not scroll sideways; a table that is too wide does so inside its own box.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  column_ = new QVBoxLayout(content);
  // Where every page of the settings starts, its scroll bar 12 px to the right of it.
  column_->setContentsMargins(0, 0, 12, 0);
  column_->setSpacing(12);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  column_->addWidget(new components::PageHeading(QStringLiteral("Tüm Kuryeler")));

  // a first read that failed: its sentence and "Tekrar dene", in place of the page
  errorLine_ = new components::ErrorLine(
      QString(), [this] { load(); }, false, content);
  errorLine_->setObjectName(QStringLiteral("all-couriers-error"));
  errorLine_->hide();
  column_->addWidget(errorLine_);

  // the white card with the tappable "Hepsine Uygula" row
  auto* card = new components::TapFrame([this] { toggleBulk(); }, content);
  bulkCard_ = card;
  card->setObjectName(QStringLiteral("all-couriers-bulk-toggle"));
  theme::setRole(card, "card");
  auto* cardRow = new QHBoxLayout(card);
  cardRow->setContentsMargins(16, 14, 16, 14);
  cardRow->addWidget(components::makeLabel(QStringLiteral("Hepsine Uygula"), theme::TextStyle::bodyStrong, card), 1);
  bulkArrow_ = new components::Chevron(card);
  cardRow->addWidget(bulkArrow_);
  column_->addWidget(card);

  bulkSlot_ = new QWidget(content);
  auto* slotCol = new QVBoxLayout(bulkSlot_);
  slotCol->setContentsMargins(0, 0, 0, 0);
  // Stays hidden and empty until sync() puts a bulk panel into it.
  bulkSlot_->hide();
  column_->addWidget(bulkSlot_);

  searchBox_ = new QWidget(content);
  auto* searchRow = new QHBoxLayout(searchBox_);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchField_ = new components::SearchField(
      QStringLiteral("Kurye ara"), [this](const QString& q) { setSearch(q); }, false, content);
  searchField_->setObjectName(QStringLiteral("all-couriers-search"));
  searchRow->addWidget(searchField_, 1);
  filterButton_ = new SettingsListFilterButton(
      QStringLiteral("all-couriers"), 0, false, [this] { toggleFilters(); }, content);
  filterButton_->setObjectName(QStringLiteral("all-couriers-filter"));
  searchRow->addWidget(filterButton_);
  column_->addWidget(searchBox_);
  floating_place::markHeading(searchField_);
  floating_place::markHeading(filterButton_);

  // No zones are known yet, so the panel and the table start without them. The sync() at the end
  // of the constructor replaces these first filters and columns, as `filters_` is still empty
  // then.
  filterPanel_ = new SettingsListFilterPanel(
      QStringLiteral("all-couriers"), chipSpecs(courierSettingsFiltersFor({}, builtFinance_)), values_,
      [this](const QString& k, const QString& v) { setFilter(k, v); }, content);
  filterPanel_->hide();
  column_->addWidget(filterPanel_);
  active_ = new SettingsListActiveFilters(
      QStringLiteral("all-couriers"), {}, QString(),
      [this](const QString& k) { setFilter(k, settings_list_filters::kAll); }, [this] { clearFilters(); }, content);
  active_->hide();
  column_->addWidget(active_);

  tableBox_ = new QFrame(content);
  tableBox_->setObjectName(QStringLiteral("all-couriers-table-box"));
  theme::setRole(tableBox_, "card");
  auto* boxCol = new QVBoxLayout(tableBox_);
  boxCol->setContentsMargins(1, 1, 1, 1);
  // Each row gets a name built from its courier id, which identifies it whatever its position
  // after filtering.
  table_ = new DataTableLite(
      courierSettingsColumnsFor({}, builtFinance_),
      [](const json::value& r) { return QStringLiteral("all-couriers-row-") + text(r, "courierId"); }, 40, tableBox_);
  table_->setObjectName(QStringLiteral("all-couriers-table"));
  // The box is made as tall as all shown rows, so the table has nothing to scroll vertically.
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // a narrow page scrolls the table sideways; its height follows (see syncTableHeight)
  table_->installEventFilter(this);
  table_->setFrameShape(QFrame::NoFrame);
  table_->setOnOpen([this](const json::value& r) { open(data::obj(r)); });
  boxCol->addWidget(table_);
  tableBox_->hide();
  column_->addWidget(tableBox_);

  empty_ = components::makeLabel(QStringLiteral("Sonuç yok."), theme::TextStyle::body, content,
                                 theme::color(theme::mutedInk));
  empty_->setObjectName(QStringLiteral("all-couriers-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  column_->addWidget(empty_);
  column_->addStretch(1);

  // sync() touches nearly every widget made above, so it may run only once they exist. It lays out
  // the state before any list was read; load() then asks for the list.
  sync();
  load();
}

// Asks for the current right each time. `builtFinance_` is the right the columns and filters were
// last built for, and syncFilters() compares the two.
bool AllCouriersSettings::finance() const { return workspace_.api().canWriteFinance(); }

// An empty zone list is enough for counting: zones change what a cell says, not how many columns
// there are.
int AllCouriersSettings::columnCount() const {
  return static_cast<int>(courierSettingsColumnsFor({}, builtFinance_).size());
}
int AllCouriersSettings::filterCount() const {
  return static_cast<int>(courierSettingsFiltersFor({}, builtFinance_).size());
}

void AllCouriersSettings::load() {
  // Numbers each read so that only the latest may deliver. If read 1 answers after read 2 was
  // started, its 1 no longer equals `loadSeq_` 2 and the reply is dropped.
  const int seq = ++loadSeq_;
  const QString centre = workspace_.centerId();
  // The reply can arrive after the page is gone; the guarded pointer is then null and the handler
  // leaves before touching any field.
  QPointer<AllCouriersSettings> self(this);
  api::expectRecord(workspace_.api().request(courierSettingsListPath(centre)))
      .then(this, [self, seq, centre](const Task<json::value>& t) {
        if (!self) return;
        // a later read or another centre has taken over
        if (seq != self->loadSeq_ || centre != self->workspace_.centerId()) return;
        if (!t.isOk()) {
          // a later failure keeps the list the page has; a first one is shown with "Tekrar dene"
          // (an empty page could not be told from a centre without couriers)
          if (!self->list_) {
            self->loadError_ = api::friendlyError(t.error());
            self->sync();
          }
          return;
        }
        // The old error stays up while a retry is running and is cleared only by a successful
        // read. The list has to be taken before sync(), which reads it, and listChanged follows
        // last so that listeners find the page up to date.
        self->loadError_.clear();
        self->takeList(api::recordOf(t.get()));
        self->sync();
        emit self->listChanged();
      });
}

// A reply with the new list is shown at once. The read that follows runs in either case, and its
// new number also makes an older read still under way stale, so that one cannot bring back the
// values from before the change.
void AllCouriersSettings::applied(std::optional<json::object> reply) {
  if (reply) {
    takeList(std::move(*reply));
    sync();
    emit listChanged();
  }
  load();
  workspace_.refresh();
}

void AllCouriersSettings::open(const json::object& row) {
  QPointer<AllCouriersSettings> self(this);
  // Reads the list again however the dialog was closed, because the result is not known here and
  // settings may have changed while it was open.
  showCourierSettings(this, workspace_, row).then(nullptr, [self](const Task<void>&) {
    if (self) self->load();
  });
}

void AllCouriersSettings::setSearch(const QString& text) {
  search_ = text;
  // The field calls setSearch while the user types, and other code can call it too. Writing the
  // text back only when it differs keeps the two from setting each other off again and leaves the
  // cursor alone during typing.
  if (searchField_->text() != text) searchField_->setText(text);
  sync();
}

void AllCouriersSettings::setFilter(const QString& key, const QString& value) {
  // Removing a chip comes through here as well, with kAll as the value.
  values_ = settings_list_filters::withFilterValue(values_, key, value);
  sync();
}

void AllCouriersSettings::clearFilters() {
  values_.clear();
  sync();
}

void AllCouriersSettings::toggleFilters() {
  filtersOpen_ = !filtersOpen_;
  sync();
}

void AllCouriersSettings::toggleBulk() {
  // Opening before the list has been read only sets the flag; sync() creates the panel once the
  // first list has arrived.
  bulkOpen_ = !bulkOpen_;
  if (!bulkOpen_ && bulk_) {
    // closing the card ends the panel; opening it again starts a new one
    delete bulk_;
    // sync() decides by this pointer whether to create a panel, so it must not keep the address of
    // the deleted one.
    bulk_ = nullptr;
  }
  sync();
}

void AllCouriersSettings::syncFilters() {
  const bool fin = finance();
  const json::array zones = list_ ? data::rows(data::member(*list_, "zones")) : json::array{};
  QStringList zoneKeys;
  // The name is part of the key, so a renamed zone triggers a rebuild just like an added, removed
  // or moved one; the cells and filter options show these names.
  for (const auto& z : zones) zoneKeys << text(z, "id") + QLatin1Char('\n') + text(z, "name");
  // sync() runs on each typed letter, and this keeps the columns and filter chips from being
  // rebuilt every time. The test for empty filters lets the first call through, when right and
  // zones still equal their starting values.
  if (fin == builtFinance_ && zoneKeys == builtZones_ && !filters_.isEmpty()) return;
  builtFinance_ = fin;
  builtZones_ = zoneKeys;
  // Filters, columns and panel are renewed together from the same zones and right, so that what
  // can be chosen matches what is shown and tested.
  filters_ = courierSettingsFiltersFor(zones, fin);
  table_->setColumns(courierSettingsColumnsFor(zones, fin));
  filterPanel_->setFilters(chipSpecs(filters_), values_);
}

// The one place where the list changes: `list_`, its version and `all_` must move together, since
// the indexes used by sync() point into `all_` and the bulk panel is refreshed by version. Drawing
// is left to the caller.
void AllCouriersSettings::takeList(json::object list) {
  list_ = std::move(list);
  ++listVersion_;
  all_ = listCouriers(*list_);
}

void AllCouriersSettings::sync() {
  // Has to run first, because the matching and the active chips below use `filters_`.
  syncFilters();
  const bool read = list_.has_value();
  // An error counts only while no list has been read; after that the page stays visible whatever
  // happens to later reads.
  const bool failed = !read && !loadError_.isEmpty();
  errorLine_->setMessage(loadError_);
  errorLine_->setVisible(failed);
  bulkCard_->setVisible(!failed);
  searchBox_->setVisible(!failed);
  const std::vector<int> shown = shownCourierIndexes(all_, filters_, search_, values_);
  shownCount_ = static_cast<int>(shown.size());
  const auto active = settings_list_filters::activeSettingsListFilters(filters_, values_);
  const bool narrowed = !search_.trimmed().isEmpty() || !active.isEmpty();

  // the bulk panel: while the card is open and the list has been read
  bulkArrow_->setOpen(bulkOpen_);
  if (bulkOpen_ && read) {
    // A new panel gets the current list as it is created; an existing one gets it only when the
    // version has moved on. Searching or filtering therefore does not hand the open panel its list
    // again.
    if (!bulk_) {
      QPointer<AllCouriersSettings> self(this);
      bulk_ = new BulkCourierSettings(
          workspace_, *list_,
          [self](std::optional<json::object> r) {
            if (self) self->applied(std::move(r));
          },
          ask_, bulkSlot_);
      bulkSlot_->layout()->addWidget(bulk_);
    } else if (bulkList_ != listVersion_) {
      bulk_->setList(*list_);
    }
    bulkList_ = listVersion_;
  }
  bulkSlot_->setVisible(bulkOpen_ && bulk_);

  filterButton_->set(static_cast<int>(active.size()), filtersOpen_);
  filterPanel_->setVisible(filtersOpen_);
  // A closed panel is not kept current. That is enough, because opening it goes through sync()
  // too, which sets the values then.
  if (filtersOpen_) filterPanel_->setValues(values_);
  active_->setVisible(read);
  active_->set(active, courierCountLabel(shownCount_, static_cast<int>(all_.size())));

  std::vector<json::value> rows;
  rows.reserve(shown.size());
  for (int i : shown) rows.emplace_back(all_[i]);
  // The rows go in before the height is worked out, since the height depends on `shownCount_` and
  // on whether the table now scrolls sideways.
  table_->setRows(std::move(rows));
  syncTableHeight();
  tableBox_->setVisible(shownCount_ > 0);
  // "Sonuç yok." appears only when a search or filter hid the couriers; before the first read, or
  // in a centre without couriers, it would be misleading.
  empty_->setVisible(read && shownCount_ == 0 && narrowed);
}

void AllCouriersSettings::syncTableHeight() {
  // the box holds the header and every row, so the page scrolls and not the table (a
  // table wider than the page adds its sideways scroll bar)
  int height = DataTableLite::headerHeight + shownCount_ * table_->rowExtent() + 2;
  // The height so far is the header, the shown rows and 2 px for the box's margins of 1 px above
  // and below. The sideways scroll bar needs room of its own, or it would cover part of the last
  // row.
  if (table_->scrollsSideways()) height += table_->horizontalScrollBar()->sizeHint().height();
  // Setting the height can resize the table, which leads back here through eventFilter(). Doing
  // nothing when the height already fits ends that circle.
  if (tableBox_->height() != height || tableBox_->minimumHeight() != height) tableBox_->setFixedHeight(height);
}

bool AllCouriersSettings::eventFilter(QObject* watched, QEvent* event) {
  // A change of width can make the sideways scroll bar appear or vanish, so the height is worked
  // out again. The event is then passed on and not consumed, so the table still handles its own
  // resize.
  if (watched == table_ && event->type() == QEvent::Resize) syncTableHeight();
  return QWidget::eventFilter(watched, event);
}
