#pragma once
// The past-orders page "Geçmiş Siparişler": the centre's orders page by page from the
// service (status tabs, a paused search, restaurant, courier, payment and date filters,
// a 30 s poll), and three tabs over the live orders of the Workspace that ask nothing.
// Opening a row hands the order to the shell.

#include "domain/history_filters.h"
#include "kit/forms/pickers.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class DataTableLite;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class Timer;
class Workspace;
namespace components {
class ErrorLine;
class FilterTabs;
class SearchField;
class TableFooter;
}

class OrderHistoryView : public QWidget {
  Q_OBJECT
 public:
  using Opener = std::function<void(const boost::json::object&)>;
  static constexpr qint64 kPollMs = 30'000;
  static constexpr qint64 kSearchPauseMs = 300;
  static constexpr int kPageSize = 50;
  static constexpr int kSearchLimit = 120;
  static constexpr int kWideAddress = 760;
  static constexpr int kWideTimes = 980;

  struct Filters {
    std::optional<QString> restaurant;
    std::optional<QString> courier;
    std::optional<QString> payment;
    HistoryDate date = HistoryDate::all;
    std::optional<forms::DateRange> customRange;
    bool any() const { return restaurant || courier || payment || date != HistoryDate::all; }
  };

  OrderHistoryView(Workspace& workspace, Opener onOpen, QString selectedId, std::function<void()> onBack,
                   QWidget* parent = nullptr);
  ~OrderHistoryView() override;

  void setSelectedId(const QString& id);
  const QString& selectedId() const { return selectedId_; }

  // The request path of a service page ("/orders?" and the query in its fixed order).
  static QString requestPath(const QString& centerId, const QString& tab, int offset, const QString& search,
                             const Filters& filters, const QDateTime& now);
  static bool serviceTab(const QString& tab);
  // "5 Oca", or "5 Oca – 9 Oca".
  static QString rangeText(const forms::DateRange& range);

  void selectFilter(const QString& tab);
  void onSearch(const QString& text);
  void setFilters(const std::function<void(Filters&)>& change);
  void turnPage(int direction);
  void load(bool background = false);
  void pickDays();

  const Filters& filters() const { return filters_; }
  qint64 pageTotal() const { return pageTotal_; }
  bool loading() const { return loading_; }
  const std::optional<QString>& loadError() const { return loadError_; }
  // The rows on screen, in order.
  std::vector<boost::json::object> rows() const;
  DataTableLite* table() const { return table_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void workspaceChanged();
  void resetPage();
  std::vector<boost::json::object> localOrders() const;
  QString restaurantOf(const boost::json::object& order) const;
  QString age(const boost::json::object& order) const;
  void syncColumns(bool force = false);
  void syncFilterOptions();
  void sync();

  Workspace& workspace_;
  Opener onOpen_;
  QString selectedId_;
  std::function<void()> onBack_;

  QString statusTab_ = QStringLiteral("ALL");
  QString searchText_;
  Filters filters_;
  std::vector<boost::json::object> pageRows_;
  int pageOffset_ = 0;
  qint64 pageTotal_ = 0;
  int loadGeneration_ = 0;
  bool loading_ = true;
  std::optional<QString> loadError_;
  QString loadedCenterId_;
  bool disposed_ = false;
  int columnsWidth_ = -1;

  Timer* poll_;
  Timer* pause_;

  components::FilterTabs* tabs_;
  components::SearchField* search_;
  QWidget* filterRow_;
  QComboBox* restaurantBox_;
  QComboBox* courierBox_;
  QComboBox* paymentBox_;
  QComboBox* dateBox_;
  QPushButton* clear_;
  components::ErrorLine* topError_;
  QStackedWidget* body_;
  QWidget* loadingView_;
  components::ErrorLine* centredError_;
  DataTableLite* table_;
  QWidget* empty_;
  components::TableFooter* footer_;
  QPushButton* previous_;
  QLabel* page_;
  QPushButton* next_;
};
