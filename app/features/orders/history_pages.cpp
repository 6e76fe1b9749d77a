/*
 * Builds the request for one page of finished orders, reads its reply and lets only the newest of
 * overlapping loads reach the view. HistoryPager::load() turns a Query into a path with
 * pagePath(), and the answer passes through readPage() to the landed callback. Search changes go
 * through searchChanged(), which delays the view's reload. The requests_ counter ties an answer to
 * its load.
 */
#include "features/orders/history_pages.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"

#include <QUrl>

namespace json = boost::json;

namespace history_pages {

void Query::setDates(HistoryDate date, const QDateTime& now, std::optional<QDate> customFirst,
                     std::optional<QDate> customLast) {
  // Both bounds are overwritten, so nothing of an earlier date filter stays in the query.
  const HistoryDateRange bounds = history_filters::historyDateRange(date, now, customFirst, customLast);
  completedFrom = bounds.from;
  completedTo = bounds.to;
}

QString searchTerm(const QString& text) { return text.trimmed().left(120); }

QString pagePath(const Query& query) {
  QList<std::pair<QString, QString>> items;
  if (!query.centerId.isEmpty()) items.append({QStringLiteral("centerId"), query.centerId});
  items.append({QStringLiteral("scope"), QStringLiteral("HISTORY")});
  // The size depends on the offset alone: offset 0 asks for 5; if 5 came, offset 5 asks for 30,
  // and after a full page the next offset is 35.
  items.append({QStringLiteral("limit"), query.offset == 0 ? QStringLiteral("5") : QStringLiteral("30")});
  items.append({QStringLiteral("offset"), QString::number(query.offset)});
  const QString q = searchTerm(query.search);
  if (!q.isEmpty()) items.append({QStringLiteral("q"), q});
  if (!query.restaurantId.isEmpty()) items.append({QStringLiteral("restaurantId"), query.restaurantId});
  if (!query.courierId.isEmpty()) items.append({QStringLiteral("courierId"), query.courierId});
  if (!query.collectionMethod.isEmpty()) items.append({QStringLiteral("collectionMethod"), query.collectionMethod});
  if (query.completedFrom) items.append({QStringLiteral("completedFrom"), *query.completedFrom});
  if (query.completedTo) items.append({QStringLiteral("completedTo"), *query.completedTo});
  QStringList parts;
  for (const auto& [key, value] : items) {
    // Form encoding: every reserved character escaped ("+" as %2B), spaces as "+".
    QString v = QString::fromLatin1(QUrl::toPercentEncoding(value));
    v.replace(QStringLiteral("%20"), QStringLiteral("+"));
    parts << key + QLatin1Char('=') + v;
  }
  return QStringLiteral("/orders?") + parts.join(QLatin1Char('&'));
}

Page readPage(const json::value& reply) {
  Page page;
  const json::array rows = data::rows(data::member(reply, "items"));
  for (const json::value& v : rows)
    if (v.is_object()) page.records.push_back(v.as_object());
  page.received = static_cast<int>(rows.size());
  const json::value& total = data::member(reply, "total");
  if (total.is_number()) page.total = data::integer(total);
  return page;
}

}  // namespace history_pages

HistoryPager::HistoryPager(Workspace& workspace, QObject* view, std::function<void()> afterSearchPause)
    : workspace_(workspace), view_(view), searchTimer_(new Timer(workspace.clock(), view)) {
  searchTimer_->setSingleShot(true);
  searchTimer_->setInterval(kSearchPauseMs);
  QObject::connect(searchTimer_, &Timer::timeout, view, std::move(afterSearchPause));
}

HistoryPager::~HistoryPager() {
  ++requests_;
  searchTimer_->stop();
}

void HistoryPager::searchChanged() {
  // Restarts the full pause: changes at 0 and 200 ms give one reload, at 500 ms.
  searchTimer_->stop();
  searchTimer_->start();
}

void HistoryPager::load(const history_pages::Query& query, Landed landed) {
  // Each load takes the next number. If load 2 starts before load 1 answers, the first answer
  // compares 1 with 2 and returns without touching loading_ or error_.
  const int ticket = ++requests_;
  loading_ = true;
  error_.reset();
  QPointer<QObject> view = view_;
  workspace_.api().get(history_pages::pagePath(query)).then(view_.data(), [this, view, ticket, landed](const Task<json::value>& t) {
    // The pager lives as long as its view: while the view is there, so is the pager.
    if (!view || ticket != requests_) return;
    std::optional<history_pages::Page> page;
    try {
      page = history_pages::readPage(t.get());
    } catch (...) {
      error_ = api::friendlyError(std::current_exception());
    }
    // Settled before the callback, which can then read loading() and error() or start another
    // load. The page is a local, so the pointer handed over holds only during the call.
    loading_ = false;
    landed(page ? &*page : nullptr);
  });
}
