#pragma once
// The operations report page "Operasyon Özeti": one period's figures as tiles, the
// period tabs with a custom range of at most 92 days, and the export of what is shown.

#include "features/reports/report_export.h"
#include "features/reports/report_rules.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QWidget>

#include <optional>
#include <vector>

class Preferences;
class QGridLayout;
class QLabel;
class QToolButton;
class ResourceView;
class Workspace;
namespace components {
class FilterTabs;
}

// One figure of the report.
class DeliveredTileCard : public QFrame {
  Q_OBJECT
 public:
  explicit DeliveredTileCard(QWidget* parent = nullptr);
  void setTile(const reports::DeliveredReportTile& tile);
  QString valueText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* value_;
  QLabel* caption_;
};

// The tiles, 4 a row from 796 px of width, else 2.
class DeliveredReportGrid : public QWidget {
  Q_OBJECT
 public:
  explicit DeliveredReportGrid(QWidget* parent = nullptr);
  void setTiles(const std::vector<reports::DeliveredReportTile>& tiles);
  int columns() const { return columns_; }
  int rows() const;
  const QList<DeliveredTileCard*>& cards() const { return cards_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange(int columns);
  QGridLayout* grid_;
  QList<DeliveredTileCard*> cards_;
  int columns_ = 0;
};

// The split export button: "Excel'e aktar" and a menu with "CSV olarak kaydet".
class ExportButton : public QWidget {
  Q_OBJECT
 public:
  ExportButton(std::function<void()> onExcel, std::function<void()> onCsv, QWidget* parent = nullptr);
  QToolButton* more() const { return more_; }

 private:
  QToolButton* more_;
};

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
