#pragma once
// The manual-dispatch session of one main window: which courier or restaurant the staff
// are dispatching from, the chosen courier and restaurant, the selected orders, and the
// service data kept fresh in the background (fit estimates, the H3 courier ranking of a
// restaurant, the couriers' arrival times there). Every list it offers is computed from
// the Workspace at each call; only the service data is kept. Observable: changed() after
// each change.
//
// The lists it returns borrow the Workspace's records: read them at once, before the
// event loop runs again.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Timer;
class Workspace;

enum class DispatchFocus { none, courier, restaurant };
enum class DispatchAction { assign, pool };

class DispatchController : public QObject {
  Q_OBJECT
 public:
  using Record = boost::json::object;
  using Records = std::vector<const Record*>;

  static constexpr int kMaxSelection = 50;
  static constexpr int kFitChunk = 20;
  static constexpr qint64 kDebounceMs = 250;
  static constexpr qint64 kFitsForceMs = 60'000;
  static constexpr qint64 kArrivalsMs = 15'000;
  static constexpr qint64 kRankingMs = 12'000;
  static constexpr qint64 kRankingSpacingMs = 3'000;

  explicit DispatchController(Workspace& workspace, QObject* parent = nullptr);
  ~DispatchController() override;

  // ---- state ------------------------------------------------------------------------
  Workspace& workspace() const { return workspace_; }
  DispatchFocus focus() const { return focus_; }
  bool hasFocus() const { return focus_ != DispatchFocus::none; }
  const QString& courierId() const { return courierId_; }
  const QString& restaurantId() const { return restaurantId_; }
  // Insertion-ordered.
  const QStringList& selectedIds() const { return selectedIds_; }
  // A submit is running; user commands are ignored meanwhile.
  bool busy() const { return busy_; }
  const QString& error() const { return error_; }
  const QHash<QString, Record>& fits() const { return fits_; }
  bool fitsLoading() const { return fitsLoading_; }
  // Courier-arrival rows of the chosen restaurant's orders, by order id.
  const QHash<QString, Record>& arrivals() const { return arrivals_; }
  const std::optional<Record>& ranking() const { return ranking_; }
  bool isDisposed() const { return disposed_; }

  // ---- queries (computed at each call) -------------------------------------------------
  const Record* courier() const;
  const Record* restaurant() const;
  Records candidates() const;
  Records candidateCouriers() const;
  Records courierOrders() const;
  Records restaurantOrders() const;
  Records selectedOrders() const;
  int activeLoad(const QString& courierId) const;
  int automaticCapacity() const;
  const Record* orderFit(const Record& order) const;
  const Record* courierFit(const QString& courierId) const;
  Records rankedCouriers() const;
  Records rankingRejected() const;
  const Record* rankingEntry(const QString& courierId) const;
  const Record* rankingRejection(const QString& courierId) const;
  std::optional<int> rankOf(const QString& courierId) const;
  QString rejectionReason(const QString& courierId) const;
  // Courier id -> rank for the map's badges (of the first five ranked rows).
  QHash<QString, int> mapRanks() const;

  // ---- commands -----------------------------------------------------------------------
  void selectCourier(const Record& courier);
  void selectRestaurant(const Record& restaurant);
  void toggle(const Record& order);
  void selectAll(bool notify = true);
  void clearRestaurant();
  void clearSelection();
  void close();
  void dispose();

  // ---- requests -----------------------------------------------------------------------
  Task<void> refreshArrivals();
  bool enabled(DispatchAction action) const;
  // The Turkish reason why the action cannot run now, or none.
  std::optional<QString> unavailable(DispatchAction action) const;
  // "CASH" and/or "POS" when the chosen courier refuses that collection method of the
  // selection.
  QStringList collectionRestrictions() const;
  // Assigns the selection to the chosen courier or publishes it to the courier pool;
  // true when the service accepted the change. Never fails: failures end in error().
  Task<bool> submit(DispatchAction action, bool overrideCollection = false);

  // The text everything the last fit plan depended on (for tests and benchmarks).
  QString fitsSignature() const;

 signals:
  void changed();

 private:
  struct FitSet {
    QString id;
    QString courierId;
    QStringList orderIds;
  };
  void notify();
  void workspaceChanged();
  void clearAll();
  bool ownCentre(const Record& record) const;
  std::vector<FitSet> fitCandidates() const;
  QString signatureOf(const std::vector<FitSet>& sets) const;
  void scheduleFits(bool force = false);
  void loadFits(std::vector<FitSet> sets, int generation);
  void loadFitChunk(std::shared_ptr<std::vector<FitSet>> sets, size_t from, int generation, int session,
                    QString centre);
  void fitsEnded(int generation, int session, const QString& centre);
  QString currentRankingKey() const;
  void scheduleRanking();
  void rankingWorkspaceChanged();
  void loadRanking();
  void stopTimer(QPointer<Timer>& timer);

  Workspace& workspace_;
  DispatchFocus focus_ = DispatchFocus::none;
  QString courierId_;
  QString restaurantId_;
  QStringList selectedIds_;
  bool busy_ = false;
  QString error_;
  QHash<QString, Record> fits_;
  bool fitsLoading_ = false;
  QHash<QString, Record> arrivals_;
  std::optional<Record> ranking_;
  bool disposed_ = false;
  QString centerId_;

  QString fitsSignature_;
  int fitsGeneration_ = 0;
  QPointer<Timer> fitsTimer_;
  QPointer<Timer> fitsDebounce_;
  int arrivalsGeneration_ = 0;
  QPointer<Timer> arrivalsTimer_;
  QString rankingKey_;
  int rankingGeneration_ = 0;
  std::optional<int> rankingInFlight_;
  bool rankingAgain_ = false;
  std::optional<qint64> rankingStartedAt_;
  QPointer<Timer> rankingTimer_;
  QPointer<Timer> rankingDelay_;
};
