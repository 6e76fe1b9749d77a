#pragma once
// The live state of the selected centre for one signed-in window: the user, centres,
// restaurants, couriers, active orders, zones and counters, kept current by a shared
// refresh (every 30 s, after live events, after commands, on request) and by the live
// event stream. Record lists are snapshots that a refresh replaces; each record is held
// once, in memory of its own, and a refresh keeps the records that read the same. The
// orders are a shared list (RecordList): a copy of orders() keeps its records readable
// through any later refresh or centre switch.

#include "core/async.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/change_notifier.h"
#include "core/event_stream.h"
#include "core/statement_request_notifier.h"
#include "core/record_list.h"
#include "core/realtime_stream.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Api;
class CellAreas;

class Workspace : public QObject {
  Q_OBJECT
 public:
  using Object = boost::json::object;
  using Records = std::vector<boost::json::object>;
  using ClientFactory = std::function<std::shared_ptr<http::Client>()>;

  static constexpr qint64 kPollMs = 30'000;
  static constexpr qint64 kEventRefreshMs = 1'200;
  static constexpr qint64 kReconnectMs = 5'000;
  static constexpr qint64 kHeadersMs = 20'000;
  static constexpr qint64 kIdleMs = 65'000;
  static constexpr qint64 kRetryDelaysMs[4] = {2'000, 5'000, 10'000, 15'000};

  // clientFactory makes the HTTP client of each stream connection (default: the desktop
  // client with an 8 s connection limit).
  explicit Workspace(Api& api, Clock& clock = systemClock(), ClientFactory clientFactory = {},
                     QObject* parent = nullptr);
  ~Workspace() override;

  // ---- state ----------------------------------------------------------------------
  const Object& me() const { return me_; }
  const Records& centers() const { return centers_; }
  const QString& centerId() const { return centerId_; }
  const Object& center() const { return center_; }
  const Records& restaurants() const { return restaurants_; }
  const Records& couriers() const { return couriers_; }
  // The list in place: copy it to keep its records (one pointer copy).
  const RecordList& orders() const { return orders_; }
  const Records& zones() const { return zones_; }
  const QHash<QString, qint64>& unreadByCourier() const { return unreadByCourier_; }
  qint64 orderMessageUnread() const { return orderMessageUnread_; }
  qint64 pendingCourierRequests() const { return pendingCourierRequests_; }
  qint64 pendingRestaurantRequests() const { return pendingRestaurantRequests_; }
  qint64 openReports() const { return openReports_; }
  bool loading() const { return refreshing_.isValid(); }
  bool live() const { return live_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<QDateTime>& lastRefreshed() const { return lastRefreshed_; }
  int generation() const { return generation_; }
  bool isDisposed() const { return disposed_; }
  const std::optional<QString>& lastEventId() const { return lastEventId_; }

  CellAreas& cellAreas();
  EventStream& events() { return *events_; }
  ChangeNotifier& locations() { return *locations_; }
  StatementRequestNotifier& statementRequest() { return *statementRequest_; }
  Api& api() const { return api_; }
  Clock& clock() const { return clock_; }

  // ---- operations -----------------------------------------------------------------
  // The first refresh, then the 30 s poll and the live stream.
  Task<void> start();
  // Never fails; failures end in error(). A fresh caller gets a run that starts after
  // its call.
  Task<void> refresh(bool fresh = false);
  // A global administrator's centre switch.
  Task<void> selectCenter(const QString& id);
  // path + "centerId=" and the encoded centre id (unchanged without a centre).
  QString scope(const QString& path) const;
  // May fail with ApiException.
  Task<void> loadZones();
  Task<void> loadBadges();
  Task<void> loadCourierUnreadCounts();
  bool canReviewReports() const;
  qint64 courierUnreadTotal() const;
  qint64 messageBadge() const;
  // Both unread counts of messageBadge() have been read for the selected centre.
  bool unreadCountsLoaded() const { return orderUnreadLoaded_ && courierUnreadLoaded_; }
  // Writes members into the selected centre record in place, until the next refresh
  // replaces it (the automatic-dispatch settings save and the learned-values approval).
  // Does nothing for a reply of another centre: centreId must be the selected one.
  void writeCenterMembers(const QString& centreId, const Object& members);
  // The orders not delivered nor cancelled, in list order (pointers into orders(), which
  // last while a copy of it is kept).
  std::vector<const Object*> activeOrders() const;
  // The name of the record an order (or another record) names by id: "Restoran" /
  // "Atanmadı" when there is none, and for the empty id, which names no record.
  QString restaurantName(const QString& id) const;
  QString courierName(const QString& id) const;
  // The record with this id in the current lists (none when there is none): the first of
  // its id. Looked up in the marks each refresh makes of its lists; the pointer lasts
  // until the next refresh (an order's, while a copy of orders() is kept).
  const Object* courier(const QString& id) const;
  const Object* restaurant(const QString& id) const;
  const Object* order(const QString& id) const;
  // The position of order(id) in orders(), or -1.
  qsizetype orderAt(const QString& id) const;
  // Raised whenever the record lists are replaced (a refresh, a centre switch); views key
  // what they derive from the lists on it. Live locations do not raise it.
  quint64 recordsRevision() const { return recordsRevision_; }
  // Each record's content revision, in the order of its list: a record keeps its revision
  // (found by id) through refreshes while it reads the same, and a new or changed record
  // gets a new one; no two records of a run share one. Made where the replies are read,
  // off the UI thread, so a view keeps what it derived from a record while the revision
  // stays instead of comparing records. Live locations patch couriers in place without
  // moving theirs.
  const std::vector<quint64>& courierRevisions() const { return courierRevisions_; }
  const std::vector<quint64>& restaurantRevisions() const { return restaurantRevisions_; }
  const std::vector<quint64>& orderRevisions() const { return orderRevisions_; }
  // What the last replacement of a list changed, by record id (the text of "id"): records
  // new to the list, records gone from it, and records that read differently. A view that
  // derived something from the lists as they were at `from` (a recordsRevision) brings it
  // to `to`, the present recordsRevision, by these alone; from any other revision it
  // reads the lists anew. Live locations are not counted.
  struct RecordChanges {
    quint64 from = 0, to = 0;
    QStringList added, removed, changed;
    bool none() const { return added.isEmpty() && removed.isEmpty() && changed.isEmpty(); }
  };
  const RecordChanges& courierChanges() const { return courierChanges_; }
  const RecordChanges& restaurantChanges() const { return restaurantChanges_; }
  const RecordChanges& orderChanges() const { return orderChanges_; }
  // Raised at every notification of changed() and at every live location applied: what a
  // view derived from the state stays right while it does not move.
  quint64 stateRevision() const { return stateRevision_; }
  void dispose();

 signals:
  void changed();

 private:
  // What a list's records read as at the last refresh: by id, their content fingerprint
  // and revision.
  struct Marks;
  using MarksPtr = std::shared_ptr<const Marks>;
  // The active orders of a run as their pages were read (see OrderPages in the source).
  struct OrderPages;
  // The record lists with their records' revisions and marks.
  struct Lists {
    Records restaurants, couriers;
    RecordList orders;
    std::vector<quint64> restaurantRevisions, courierRevisions, orderRevisions;
    MarksPtr restaurantMarks, courierMarks, orderMarks;
    RecordChanges restaurantChanges, courierChanges, orderChanges;
  };
  // What one refresh read, made into records (on the Api's worker when it has one).
  struct Reading : Lists {
    Object me;
    Records centers;
    QString centerId;
    Object center;  // empty when the centre was not found; the lists are then not read
    // Per restaurant and courier, the position in the list it replaces of a record that
    // reads the same, or -1 (install() trades the record read for that one). The orders
    // share theirs with the list they replace already.
    std::vector<qsizetype> restaurantKept, courierKept;
  };

  void run(Promise<void> done);
  void finishRun(const std::exception_ptr& failure, int generation, int apiGeneration);
  // Reads the five replies of a refresh (the user, centres, restaurants, couriers and
  // orders); fails when one is not the record or list it should be. Touches nothing of
  // the workspace, so it may run off the UI thread.
  // `known` holds the marks of the lists it replaces (their revisions carry over).
  // The orders come from `orders`, which the order pages were read into.
  static Reading readReplies(std::vector<boost::json::value> replies, OrderPages& orders,
                             const QString& currentCenterId, const Lists& known);
  // Makes a reading the workspace's state; fails, after taking the user and centres,
  // when the centre was not found.
  void install(Reading reading);
  bool refreshFailed(const std::exception_ptr& failure);
  void refreshSucceeded();
  void notify();

  void connectStream();
  void retryStream(int connection);
  void onEvent(const Object& event);
  void patchLocation(const Object& event);
  void endConnection();

  Api& api_;
  Clock& clock_;
  ClientFactory clientFactory_;

  Object me_;
  Records centers_;
  QString centerId_;
  Object center_;
  Records restaurants_;
  Records couriers_;
  RecordList orders_;
  Records zones_;
  std::vector<quint64> restaurantRevisions_, courierRevisions_, orderRevisions_;
  // Also the lists' indexes by id (the position of an id's first record).
  MarksPtr restaurantMarks_, courierMarks_, orderMarks_;
  // By position in couriers_: the couriers a live fix wrote to since their list was read.
  std::vector<bool> fixedSinceRead_;
  RecordChanges restaurantChanges_, courierChanges_, orderChanges_;
  quint64 recordsRevision_ = 0;
  quint64 stateRevision_ = 0;
  void reindex();
  void setChangesRevision(quint64 from, quint64 to);
  QHash<QString, qint64> unreadByCourier_;
  qint64 orderMessageUnread_ = 0;
  bool orderUnreadLoaded_ = false;
  bool courierUnreadLoaded_ = false;
  qint64 pendingCourierRequests_ = 0;
  qint64 pendingRestaurantRequests_ = 0;
  qint64 openReports_ = 0;
  bool live_ = false;
  std::optional<QString> error_;
  std::optional<QDateTime> lastRefreshed_;
  int generation_ = 0;
  bool disposed_ = false;

  Task<void> refreshing_;
  std::optional<Promise<void>> freshRefresh_;
  int failures_ = 0;
  int badgeSerial_ = 0;
  int unreadSerial_ = 0;
  QPointer<Timer> retryTimer_;
  Timer* pollTimer_ = nullptr;
  QPointer<Timer> eventTimer_;
  QPointer<Timer> reconnectTimer_;

  // The live stream.
  std::optional<QString> lastEventId_;
  std::shared_ptr<http::Client> streamClient_;
  std::function<void()> cancelStream_;
  int connection_ = 0;
  QPointer<Timer> headersTimer_;
  QPointer<Timer> idleTimer_;
  std::shared_ptr<realtime::EventStreamParser> parser_;

  // Where live fixes go, by the courier's position in couriers_ (found through
  // courierMarks_ by the id's bytes as the event carries them, so a fix makes no text
  // object to find its courier), each with its courier's location member and that
  // location's time, looked up once per courier while the lists stand.
  struct FixTarget {
    boost::json::value* location = nullptr;  // the record's "currentLocation", once looked up
    std::optional<std::int64_t> knownAt;      // its "recordedAt"
    bool read = false;
  };
  std::vector<FixTarget> fixTargets_;
  std::optional<quint64> fixTargetsAt_;  // the recordsRevision they were made for
  // The position in couriers_ of the courier a fix names (-1: none), and where its fix goes.
  std::pair<qsizetype, FixTarget*> fixedCourier(const boost::json::value& courierId);

  CellAreas* cellAreas_ = nullptr;
  EventStream* events_;
  ChangeNotifier* locations_;
  StatementRequestNotifier* statementRequest_;
};
