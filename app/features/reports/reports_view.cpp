/*
 * Shows one period's operations report as tiles with a footer, and exports the same figures. The
 * state is period_, customRange_ and reloadCount_; after changing it, a method calls sync(), which
 * passes it to the tabs and, as two keys, to the ResourceView. That view loads through the
 * callback built in the constructor and hands the result to present(), which keeps it in
 * lastReport_ and fills the tiles and footer. Exporting works from lastReport_ and sends no
 * request for the report itself.
 */
#include "features/reports/reports_view.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/reports/delivered_report_grid.h"
#include "features/reports/export_button.h"
#include "features/reports/report_export.h"
#include "features/reports/report_rules.h"
#include "kit/app_icon_button.h"
#include "kit/filter_tabs.h"
#include "kit/notice_host.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/resource_view.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace json = boost::json;

using components::FilterTabItem;

// The workspace is held by reference and has to outlive the page.
ReportsView::ReportsView(Workspace& workspace, QWidget* parent, Preferences* preferences)
    : QWidget(parent), workspace_(workspace), preferences_(preferences) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the shell gives every page its margins
  layout->setSpacing(0);
  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Raporu yenile"), std::nullopt,
                                                [this] { this->refresh(); });
  auto* exportButton = new ExportButton([this] { exportReport(report_export::ExportFormat::excel); },
                                        [this] { exportReport(report_export::ExportFormat::csv); });
  layout->addWidget(new components::PageHeading(QStringLiteral("Operasyon Özeti"),
                                                 QStringLiteral("Seçilen dönemde teslim edilen paketler."),
                                                 {refresh, exportButton}));
  // Each tab carries its period key as its value, which is what selectPeriod() gets back on a
  // click and what sync() compares to find the custom tab.
  QList<FilterTabItem> items;
  for (const auto& [key, label] : reports::periods()) {
    items << FilterTabItem{std::nullopt, QStringLiteral("report-period-") + key, label, key};
  }
  tabs_ = new components::FilterTabs(items, period_, [this](const QVariant& value) { selectPeriod(value.toString()); });

  auto* tabsRow = new QHBoxLayout();
  tabsRow->addWidget(tabs_);
  tabsRow->addStretch(1);
  layout->addSpacing(12);
  layout->addLayout(tabsRow);
  layout->addSpacing(12);

  auto* content = new QScrollArea();
  content->setFrameShape(QFrame::NoFrame);
  content->setWidgetResizable(true);
  content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget();
  inner->setMaximumWidth(1040);
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->setSpacing(12);
  grid_ = new DeliveredReportGrid(inner);
  innerLayout->addWidget(grid_);
  footer_ = components::makeLabel(QString(), theme::TextStyle::small, inner, theme::color(theme::mutedInk));
  innerLayout->addWidget(footer_);
  innerLayout->addStretch(1);
  auto* holder = new QWidget();
  auto* holderLayout = new QHBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // Full width up to 1040 px, the rest left empty on the right.
  holderLayout->addWidget(inner, 1);
  holderLayout->addStretch(0);
  content->setWidget(holder);

  // A load can be started after the page has been destroyed, so the callback holds a guarded
  // pointer and then answers with a null value instead of touching the page.
  QPointer<ReportsView> self(this);
  body_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::record,
      [self]() -> Task<json::value> {
        if (!self) return resolvedTask(json::value());
        // The query is built when the load runs, not when the callback is made, so it follows the
        // period chosen by then.
        return self->workspace_.api().request(self->workspace_.scope(QStringLiteral("/reports/operations?") + self->query()));
      },
      content, [this](const json::value& value, const std::function<void()>&) { present(value); }, reloadKey(),
      cacheKey(), this);
  layout->addWidget(body_, 1);
  // The keys contain the centre's id, so syncing on a workspace change makes them follow a switch
  // to another centre.
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
}

// The count makes the key differ after refresh() even when period and centre are the same:
// "period=TODAY|0|" becomes "period=TODAY|1|", each followed by the centre's id.
QVariant ReportsView::reloadKey() const {
  return query() + '|' + QString::number(reloadCount_) + '|' + workspace_.centerId();
}

// Leaves the reload count out, so a refresh keeps the cache key of the same period and centre.
QString ReportsView::cacheKey() const { return query() + '|' + workspace_.centerId(); }

// Also called when nothing was changed, after a cancelled or refused custom range, to put the tab
// selection back on period_.
void ReportsView::sync() {
  tabs_->setValue(period_);
  QList<FilterTabItem> items = tabs_->items();
  for (FilterTabItem& item : items) {
    // The custom tab shows the chosen dates while a range is set and its plain label otherwise.
    if (item.value.toString() == QLatin1String("CUSTOM")) item.label = periodLabel(QStringLiteral("CUSTOM"));
  }
  tabs_->setItems(items);
  // The cache key goes in first, so it already fits the new period when the reload key changes.
  body_->setCacheKey(cacheKey());
  body_->setReloadKey(reloadKey());
}

void ReportsView::refresh() {
  ++reloadCount_;
  sync();
}

void ReportsView::present(const json::value& value) {
  lastReport_ = data::obj(value);
  grid_->setTiles(reports::deliveredReportTiles(lastReport_));
  const json::value* generated = lastReport_.if_contains("generatedAt");
  // A missing "generatedAt" and an explicit null are treated alike: the footer is emptied and
  // hidden.
  if (generated && !generated->is_null()) {
    QString range = data::textOf(data::member(data::member(lastReport_, "range"), "label"));
    if (range.isEmpty()) range = periodLabel(period_);
    footer_->setText(range + QStringLiteral(" · ") + data::dateLabel(*generated) + QStringLiteral(" itibarıyla"));
    footer_->show();
  } else {
    footer_->clear();
    footer_->hide();
  }
}

// A fixed period takes effect at once. CUSTOM first opens the date picker and leaves period_ and
// customRange_ untouched until an acceptable range comes back.
void ReportsView::selectPeriod(const QString& key) {
  if (key != QLatin1String("CUSTOM")) {
    period_ = key;
    // Dropping the range gives the custom tab its plain label back and lets the next picker open
    // on its default days.
    customRange_.reset();
    sync();
    return;
  }
  // The last selectable day is today in Istanbul, not on this computer: at 22:30 UTC on 6 March it
  // is already 7 March there.
  const QDate today = workspace_.clock().now().toTimeZone(QTimeZone("Europe/Istanbul")).date();
  forms::DateRangeOptions options;
  options.helpText = QStringLiteral("Rapor Dönemi (En Fazla 92 Gün)");
  options.first = QDate(2020, 1, 1);
  options.last = today;
  // Reopens on the range in use, else on the last 14 days: with today 14 March, thirteen days back
  // is 1 March and both ends count.
  options.initial = customRange_ ? customRange_ : std::optional<forms::DateRange>(forms::DateRange{today.addDays(-13), today});
  QPointer<ReportsView> self(this);
  forms::pickers().pickDateRange(this, options).then(this, [self](const Task<std::optional<forms::DateRange>>& task) {
    // The page may be gone by the time the picker answers, so self is checked before any use. A
    // failed task only restores the tabs.
    if (!self || !task.isOk()) {
      if (self) self->sync();
      return;
    }
    const auto range = task.get();
    if (!range) {
      self->sync();
      return;
    }
    if (const auto error = reports::customRangeError(*range)) {
      components::notice(self, *error, true);
      self->sync();
      return;
    }
    // Range and period are set together before sync(), because CUSTOM without a range would query
    // today.
    self->customRange_ = range;
    self->period_ = QStringLiteral("CUSTOM");
    self->sync();
  });
}

// Builds one sheet from the same tile list the page shows. The columns are text because the tile
// values are already formatted, such as "%87" or "7,3 dk".
std::vector<xlsx::XlsxSheet> ReportsView::sheets() const {
  xlsx::XlsxSheet sheet;
  sheet.name = QStringLiteral("Özet");
  sheet.columns = {{QStringLiteral("Gösterge"), xlsx::XlsxKind::text, 24},
                   {QStringLiteral("Değer"), xlsx::XlsxKind::text, 14},
                   {QStringLiteral("Açıklama"), xlsx::XlsxKind::text, 28}};
  // The name in the report comes first, then the workspace's current centre, then a fixed text, so
  // the title is not left without a name.
  QString centre = data::textOf(data::member(lastReport_, "centerName"));
  if (centre.isEmpty()) centre = data::textOf(data::member(workspace_.center(), "name"));
  if (centre.isEmpty()) centre = QStringLiteral("Velmora");
  // The report's own range label is preferred, since it belongs to the loaded figures even if
  // another tab has been chosen meanwhile.
  QString range = data::textOf(data::member(data::member(lastReport_, "range"), "label"));
  if (range.isEmpty()) range = periodLabel(period_);
  sheet.titleLines << centre + QStringLiteral(" · Operasyon Özeti") << QStringLiteral("Dönem: ") + range;
  const json::value* generated = lastReport_.if_contains("generatedAt");
  if (generated && !generated->is_null()) {
    sheet.titleLines << QStringLiteral("Oluşturulma: ") + data::dateLabel(*generated) + QStringLiteral(" (Türkiye saati)");
  }
  for (const auto& tile : reports::deliveredReportTiles(lastReport_)) {
    // The order of the cells has to match sheet.columns above, as cells are matched to columns by
    // position.
    sheet.rows.push_back({json::value(tile.title.toStdString()), json::value(tile.value.toStdString()),
                          json::value(tile.caption.toStdString())});
  }
  return {sheet};
}

Task<std::optional<QString>> ReportsView::exportReport(report_export::ExportFormat format) {
  // lastReport_ stays empty until present() has received a report, so there is nothing to write
  // before that and the task completes with none.
  if (lastReport_.empty()) {
    components::notice(this, QStringLiteral("Rapor henüz yüklenmedi."), true);
    return resolvedTask<std::optional<QString>>(std::nullopt);
  }
  return report_export::saveExport(this, format, sheets(), preferences_);
}
