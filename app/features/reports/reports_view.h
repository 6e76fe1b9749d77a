#pragma once
// The operations report page "Operasyon Özeti": one period's figures as tiles, the
// period tabs with a custom range of at most 92 days, and the export of what is shown.

#include "features/reports/report_export.h"
#include "features/reports/report_rules.h"

#include <boost/json.hpp>

#include <QWidget>

#include <optional>
#include <vector>

class DeliveredReportGrid;
class Preferences;
class QGridLayout;
class QLabel;
class QToolButton;
class ResourceView;
class Workspace;
namespace components {
class FilterTabs;
}

class ReportsView : public QWidget {
  Q_OBJECT
 public:
  // The preferences keep the folder of the last export (none: each export starts in the
  // documents folder).
  explicit ReportsView(Workspace& workspace, QWidget* parent = nullptr, Preferences* preferences = nullptr);

  QString query() const { return reports::reportQuery(period_, customRange_); }
  QString period() const { return period_; }
  const std::optional<reports::DateRange>& customRange() const { return customRange_; }
  const boost::json::object& lastReport() const { return lastReport_; }
  QString periodLabel(const QString& key) const { return reports::periodLabel(key, customRange_); }
  void selectPeriod(const QString& key);
  Task<std::optional<QString>> exportReport(report_export::ExportFormat format);
  std::vector<xlsx::XlsxSheet> sheets() const;
  void refresh();

  DeliveredReportGrid* grid() const { return grid_; }
  QLabel* footer() const { return footer_; }
  ResourceView* body() const { return body_; }

 private:
  void present(const boost::json::value& data);
  void sync();
  QVariant reloadKey() const;
  QString cacheKey() const;

  Workspace& workspace_;
  Preferences* preferences_;
  QString period_ = QStringLiteral("TODAY");
  std::optional<reports::DateRange> customRange_;
  int reloadCount_ = 0;
  boost::json::object lastReport_;
  components::FilterTabs* tabs_ = nullptr;
  ResourceView* body_ = nullptr;
  DeliveredReportGrid* grid_ = nullptr;
  QLabel* footer_ = nullptr;
};
