#pragma once
// A finished-order history read page by page from the service, as the courier's and the
// restaurant's details show it: the page query (5 orders first, then 30 a page), the
// reading of one page, and the loads of which only the latest lands, with the search
// waiting for a 300 ms pause.

#include "domain/history_filters.h"

#include <boost/json.hpp>

#include <QDate>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QObject;
class Timer;
class Workspace;

namespace history_pages {

// The query of one page of a finished-order history.
struct Query {
  QString centerId;  // sent first when not empty
  int offset = 0;
  QString search;
  QString restaurantId;
  QString courierId;
  QString collectionMethod;
  std::optional<QString> completedFrom;
  std::optional<QString> completedTo;

  // The completedFrom / completedTo bounds of a date filter on `now`'s Istanbul day
  // (custom: the chosen days).
  void setDates(HistoryDate date, const QDateTime& now, std::optional<QDate> customFirst = {},
                std::optional<QDate> customLast = {});
};
// The search text as sent: trimmed and cut to 120 characters.
QString searchTerm(const QString& text);
// "/orders?" and the form-encoded query ("+" for a space, "%2B" for a "+"): scope
// HISTORY, 5 orders on the first page and 30 on every further one.
QString pagePath(const Query& query);

// One page of a history reply: its order records, how many records it held (records
// that are not objects included: the next page starts after them too) and the service's
// total when it gave one.
struct Page {
  std::vector<boost::json::object> records;
  int received = 0;
  std::optional<qint64> total;
};
Page readPage(const boost::json::value& reply);

}  // namespace history_pages

// The loads of one history view. Only the latest load lands: an answer to an earlier one,
// or any answer after the view is gone, is dropped. A changed search restarts a 300 ms
// pause, after which `afterSearchPause` runs (the view's reload).
class HistoryPager {
 public:
  static constexpr qint64 kSearchPauseMs = 300;
  // Gets the page when it came, nullptr when the load failed (error() then says why).
  using Landed = std::function<void(const history_pages::Page* page)>;

  HistoryPager(Workspace& workspace, QObject* view, std::function<void()> afterSearchPause);
  ~HistoryPager();
  HistoryPager(const HistoryPager&) = delete;
  HistoryPager& operator=(const HistoryPager&) = delete;

  // Begins the load of the query's page: loading() until it lands, error() cleared.
  void load(const history_pages::Query& query, Landed landed);
  void searchChanged();

  bool loading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }

 private:
  Workspace& workspace_;
  QPointer<QObject> view_;
  Timer* searchTimer_;
  int requests_ = 0;
  bool loading_ = false;
  std::optional<QString> error_;
};
