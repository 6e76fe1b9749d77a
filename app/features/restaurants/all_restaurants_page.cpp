/*
 * Builds the settings page that lists the restaurants in one scrolling column: search, filters, a
 * bulk section that opens on demand, and the table. The search, filter and bulk handlers change
 * query_, values_, filtersOpen_ or bulkOpen_ and call sync(), which rebuilds view_ from the
 * Workspace and writes it to the widgets; Workspace::changed leads there too. Columns and filters
 * depend on the finance right, and builtFinance_ remembers which set is built so that sync() can
 * replace it. The table is kept as high as its rows, so syncTableHeight() has to follow a change
 * of rows or width.
 */
#include "features/restaurants/all_restaurants_page.h"

#include "core/api.h"
#include "core/data.h"
#include "features/restaurants/restaurant_settings_panel.h"
#include "core/workspace.h"
#include "kit/page_heading.h"
#include "kit/search_field.h"
#include "kit/tap_frame.h"
#include "kit/data_table.h"
#include "kit/floating_place.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/settings_list_active_filters.h"
#include "kit/forms/settings_list_filter_button.h"
#include "kit/forms/settings_list_filter_panel.h"
#include "kit/forms/settings_list_filter_views.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

namespace json = boost::json;
using namespace all_restaurants;

const QColor kGreen = theme::color(theme::highlightInk);
const QColor kRed = theme::color(theme::tableError);
const QColor kMuted = theme::color(theme::tableMutedInk);

QString text(const json::value& row, std::string_view key) { return data::textOf(data::member(row, key)); }

// For cells whose colour depends on the row: cell gives text and colour together and is called at
// each paint, so it should stay cheap.
TableColumn coloured(const QString& label, int flex, std::function<std::pair<QString, QColor>(const json::value&)> cell) {
  TableColumn c;
  c.label = label;
  c.flex = flex;
  c.paint = [cell](QPainter& p, const QRect& box, const json::value& row, bool) {
    const auto [t, color] = cell(row);
    p.setPen(color);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(t, Qt::ElideRight, box.width()));
  };
  return c;
}

TableColumn plain(const QString& label, int flex, std::function<QString(const json::value&)> cell) {
  TableColumn c;
  c.label = label;
  c.flex = flex;
  c.text = std::move(cell);
  return c;
}

std::vector<TableColumn> columnsFor(bool finance) {
  std::vector<TableColumn> cols;
  TableColumn name;
  name.label = QStringLiteral("Restoran");
  name.flex = 4;
  name.paint = [](QPainter& p, const QRect& box, const json::value& row, bool) {
    // A record without a status is taken as ACTIVE and gets no status tag.
    const QString status = data::textOf(data::member(row, "status"), QStringLiteral("ACTIVE"));
    QStringList tags;
    if (status == QLatin1String("SUSPENDED")) tags << QStringLiteral("Pasif");
    if (status == QLatin1String("PENDING")) tags << QStringLiteral("Onay Bekliyor");
    const auto& sim = data::member(row, "simulated");
    if (sim.is_bool() && sim.get_bool()) tags << QStringLiteral("Test");
    QFont bold = p.font();
    bold.setBold(true);
    // Limits the bold font to the name; the tag line below is drawn with the font the table set.
    p.save();
    p.setFont(bold);
    p.setPen(theme::color(theme::bulkInk));
    // Without tags the name is centred in the whole cell. With tags, a cell 52 px high gives the
    // name 26 px starting 2 px below the top, and the tags 24 px starting at the middle.
    const QRect top = tags.isEmpty() ? box : QRect(box.left(), box.top() + 2, box.width(), box.height() / 2);
    p.drawText(top, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(text(row, "name"), Qt::ElideRight, box.width()));
    p.restore();
    if (!tags.isEmpty()) {
      // An ACTIVE row can only carry the Test tag and stays muted; with another status the whole
      // line is red, Test included.
      p.setPen(status == QLatin1String("ACTIVE") ? kMuted : kRed);
      p.drawText(QRect(box.left(), box.top() + box.height() / 2, box.width(), box.height() / 2 - 2), Qt::AlignVCenter | Qt::AlignLeft,
                 tags.join(QStringLiteral(" · ")));
    }
  };
  cols.push_back(name);
  if (finance) cols.push_back(plain(QStringLiteral("Hizmet Bedeli"), 2, [](const json::value& r) { return restaurantFeeLabel(data::obj(r)); }));
  auto onOff = [](bool on) { return std::make_pair(on ? QStringLiteral("Açık") : QStringLiteral("Kapalı"), on ? kGreen : kRed); };
  cols.push_back(coloured(QStringLiteral("Otomatik Gönderim"), 2, [onOff](const json::value& r) {
    // Only a stored false reads as off, so a missing value shows "Açık". The next column is the
    // reverse: only a stored true reads as on.
    const auto& e = data::member(r, "automaticOfferEnabled");
    return onOff(!(e.is_bool() && !e.get_bool()));
  }));
  cols.push_back(coloured(QStringLiteral("Restorana Dönsün"), 2, [onOff](const json::value& r) {
    const auto& e = data::member(r, "returnUndeliverableToRestaurant");
    return onOff(e.is_bool() && e.get_bool());
  }));
  if (finance)
    cols.push_back(plain(QStringLiteral("İade Bedeli"), 2, [](const json::value& r) {
      return data::moneyOf(all_settings::returnServiceExtraKurus(data::member(r, "returnPricing")));
    }));
  cols.push_back(plain(QStringLiteral("Hazırlığa Ekle"), 2,
                       [](const json::value& r) { return QString::number(data::integer(data::member(r, "centerPreparationExtraMinutes"))) + QStringLiteral(" dk"); }));
  cols.push_back(plain(QStringLiteral("Paket Birleştirme"), 2, [](const json::value& r) { return restaurantGroupExtraLabel(data::obj(r)); }));
  cols.push_back(coloured(QStringLiteral("Operasyon Notu"), 3, [](const json::value& r) {
    const QString note = text(r, "operationNote");
    return note.isEmpty() ? std::make_pair(QStringLiteral("—"), theme::color(theme::tableFaintInk))
                          : std::make_pair(note, theme::color(theme::bulkNoteInk));
  }));
  cols.push_back(coloured(QStringLiteral("Kuryeler"), 2, [](const json::value& r) {
    // _closedBy is not part of the restaurant record; sync() adds it to the row's copy. 3 gives a
    // red "3 Kapalı", 0 gives "Hepsi Açık".
    const auto n = data::integer(data::member(r, "_closedBy"));
    return n > 0 ? std::make_pair(QString::number(n) + QStringLiteral(" Kapalı"), kRed) : std::make_pair(QStringLiteral("Hepsi Açık"), kMuted);
  }));
  return cols;
}

QList<FilterChipSpec> chipSpecs(bool finance) {
  QList<FilterChipSpec> out;
  for (const auto& f : restaurantFiltersFor(finance)) out.append({f.key, f.label, f.options});
  return out;
}

}  // namespace

// makeBulk is only stored here; toggleBulk() calls it when the section is first opened, so a page
// that keeps it closed does not build it.
AllRestaurantsPage::AllRestaurantsPage(Workspace& workspace, std::function<QWidget*(Workspace&, QWidget*)> makeBulk, QWidget* parent)
    : QWidget(parent), workspace_(workspace), makeBulk_(std::move(makeBulk)) {
  setObjectName(QStringLiteral("settings-all-restaurants"));
  // Set before the filter panel and the table, since both are built for this right and sync()
  // compares against it.
  builtFinance_ = finance();
  // One scrolling column: the bulk settings take the height their fields need and the
  // table the height of all its rows, and the page scrolls, not its parts.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("all-restaurants-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* layout = column_ = new QVBoxLayout(content);
  // Where every page of the settings starts, its scroll bar 12 px to the right of it.
  layout->setContentsMargins(0, 0, 12, 0);
  layout->setSpacing(12);
  layout->addWidget(new components::PageHeading(QStringLiteral("Tüm Restoranlar")));

  auto* searchRow = new QHBoxLayout;
  auto* search = new components::SearchField(
      QStringLiteral("Restoran ara"), [this](const QString& q) { setQuery(q); }, false, content);
  search->setObjectName(QStringLiteral("all-restaurants-search"));
  searchRow->addWidget(search, 1);
  filterButton_ = new SettingsListFilterButton(
      QStringLiteral("all-restaurants"), 0, false, [this] { toggleFilters(); }, content);
  filterButton_->setObjectName(QStringLiteral("all-restaurants-filter"));
  searchRow->addWidget(filterButton_);
  layout->addLayout(searchRow);
  floating_place::markHeading(search);
  floating_place::markHeading(filterButton_);

  filterPanel_ = new SettingsListFilterPanel(
      QStringLiteral("all-restaurants"), chipSpecs(builtFinance_), values_,
      [this](const QString& k, const QString& v) { setFilter(k, v); }, content);
  filterPanel_->hide();
  layout->addWidget(filterPanel_);
  active_ = new SettingsListActiveFilters(
      QStringLiteral("all-restaurants"), {}, QString(),
      [this](const QString& k) { setFilter(k, settings_list_filters::kAll); },
      [this] {
        // Drops the filter choices only; the search text in query_ stays and goes on narrowing the
        // list.
        values_.clear();
        sync();
      },
      content);
  layout->addWidget(active_);

  auto* bar = new components::TapFrame([this] { toggleBulk(); }, content);
  bar->setObjectName(QStringLiteral("all-restaurants-bulk-toggle"));
  theme::setRole(bar, "card");
  bar->setMinimumHeight(52);
  auto* bh = new QHBoxLayout(bar);
  bh->setContentsMargins(14, 8, 14, 8);
  auto* icon = new QLabel(bar);
  icon->setPixmap(theme::iconPixmap(QStringLiteral("task_done"), theme::color(theme::brand), theme::iconSize));
  bh->addWidget(icon);
  auto* titles = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("Hepsine Uygula"), bar);
  QFont bf = title->font();
  bf.setBold(true);
  title->setFont(bf);
  titles->addWidget(title);
  bulkCount_ = new QLabel(bar);
  theme::setRole(bulkCount_, "table-muted");
  titles->addWidget(bulkCount_);
  bh->addLayout(titles, 1);
  bulkArrow_ = new QLabel(bar);
  bh->addWidget(bulkArrow_);
  layout->addWidget(bar);

  table_ = new DataTableLite(
      columnsFor(builtFinance_), [](const json::value& r) { return text(r, "id"); }, 52, content);
  table_->setObjectName(QStringLiteral("all-restaurants-table"));
  // syncTableHeight() makes the table as high as its content, so it needs no vertical bar of its
  // own.
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // a narrow page scrolls the table sideways; its height follows (see syncTableHeight)
  table_->installEventFilter(this);
  table_->setOnOpen([this](const json::value& r) { all_restaurants::showRestaurantSettings(this, workspace_, text(r, "id")); });
  layout->addWidget(table_);
  empty_ = new QLabel(content);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setObjectName(QStringLiteral("all-restaurants-empty"));
  layout->addWidget(empty_);
  layout->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  connect(&workspace_, &Workspace::changed, this, &AllRestaurantsPage::sync);
  sync();
}

// The right as it is now; builtFinance_ is the one the current columns and filters were made for,
// and sync() brings the two together.
bool AllRestaurantsPage::finance() const { return workspace_.api().canWriteFinance(); }

int AllRestaurantsPage::columnCount() const { return static_cast<int>(columnsFor(builtFinance_).size()); }
int AllRestaurantsPage::filterCount() const { return static_cast<int>(restaurantFiltersFor(builtFinance_).size()); }

void AllRestaurantsPage::setQuery(const QString& query) {
  query_ = query;
  sync();
}

void AllRestaurantsPage::setFilter(const QString& key, const QString& value) {
  values_ = settings_list_filters::withFilterValue(values_, key, value);
  sync();
}

void AllRestaurantsPage::toggleFilters() {
  filtersOpen_ = !filtersOpen_;
  sync();
}

// The section is built at the first opening and afterwards only hidden, so its widgets live on
// while it is closed. Without a factory, or when it returns null, the bar still turns its arrow; a
// null result is tried again at the next opening.
void AllRestaurantsPage::toggleBulk() {
  bulkOpen_ = !bulkOpen_;
  if (bulkOpen_ && !bulk_ && makeBulk_) {
    bulk_ = makeBulk_(workspace_, table_->parentWidget());
    // between the bar and the table, as high as its fields need: the page scrolls
    if (bulk_) column_->insertWidget(column_->indexOf(table_), bulk_);
  }
  sync();
}

// Starts from the Workspace each time and takes nothing from the previous view_, so a handler need
// only change its own field and call this.
void AllRestaurantsPage::sync() {
  const bool fin = finance();
  // Done before the rows are set, so that new rows are shown with the columns of the current
  // right.
  if (fin != builtFinance_) {
    builtFinance_ = fin;
    table_->setColumns(columnsFor(fin));
    filterPanel_->setFilters(chipSpecs(fin), values_);
  }
  const json::object defaults = data::obj(data::member(workspace_.center(), "restaurantDefaults"));
  view_ = buildAllRestaurantsView(workspace_.restaurants(), workspace_.couriers(), defaults, query_, values_, fin);
  std::vector<json::value> rows;
  rows.reserve(static_cast<std::size_t>(view_.shown.size()));
  for (qsizetype i = 0; i < view_.shown.size(); ++i) {
    // shown and closedBy run in parallel: entry i of one belongs to entry i of the other. The
    // record is copied before the extra key is added, so view_ keeps the plain one.
    json::object r = view_.shown[i];
    r["_closedBy"] = view_.closedBy[static_cast<std::size_t>(i)];
    rows.emplace_back(std::move(r));
  }
  table_->setRows(std::move(rows));
  syncTableHeight();
  const auto filters = restaurantFiltersFor(fin);
  // Taken from values_ alone: a search text narrows the table but does not raise the number on the
  // filter button.
  const auto active = settings_list_filters::activeSettingsListFilters(filters, values_);
  filterButton_->set(static_cast<int>(active.size()), filtersOpen_);
  filterPanel_->setVisible(filtersOpen_);
  // A closed panel may lag behind values_; opening it runs sync() too, which brings it up to date.
  if (filtersOpen_) filterPanel_->setValues(values_);
  active_->set(active, settings_list_filters::settingsListCountLabel(static_cast<int>(view_.shown.size()), static_cast<int>(view_.targets.size())) +
                           QStringLiteral(" restoran"));
  // Counts the targets and not the shown rows, because the search and the filters do not limit a
  // bulk change.
  bulkCount_->setText(QString::number(view_.targets.size()) + QStringLiteral(" restoran"));
  // The chevron points down while the body is closed, up while it is open.
  if (bulkArrow_->property("open") != QVariant(bulkOpen_)) {
    bulkArrow_->setProperty("open", bulkOpen_);
    bulkArrow_->setPixmap(theme::chevronPixmap(bulkOpen_, theme::color(theme::mutedInk)));
  }
  if (bulk_) bulk_->setVisible(bulkOpen_);
  table_->setVisible(!view_.shown.isEmpty());
  empty_->setVisible(view_.shown.isEmpty());
  // An empty table has two causes: a search or filter without hits, or no restaurants to list at
  // all.
  empty_->setText(view_.narrowed ? QStringLiteral("Sonuç yok.") : QStringLiteral("Restoran yok."));
}

// With 10 rows, a row extent of 52 and a frame width of 1, the height is the header plus 520 plus
// 2. It has to run after setRows(), which changes the row count.
void AllRestaurantsPage::syncTableHeight() {
  // the table holds its header and every row, so the page scrolls and not the table (a
  // table wider than the page adds its sideways scroll bar)
  int height = DataTableLite::headerHeight + static_cast<int>(table_->rows().size()) * table_->rowExtent() +
               2 * table_->frameWidth();
  // Without this addition the sideways bar would take its height from the last row.
  if (table_->scrollsSideways()) height += table_->horizontalScrollBar()->sizeHint().height();
  // The test ends a loop: setFixedHeight() resizes the table, the event filter calls back here,
  // and the unchanged height stops it.
  if (table_->minimumHeight() != height || table_->maximumHeight() != height) table_->setFixedHeight(height);
}

// A new width can make the table's sideways bar appear or vanish, which changes the height it
// needs. The event is only observed and still reaches the table.
bool AllRestaurantsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::Resize) syncTableHeight();
  return QWidget::eventFilter(watched, event);
}
