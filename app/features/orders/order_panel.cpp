/*
 * Keeps the state behind one order list (tab or pool view, selection, message, finished histories,
 * courier arrivals) and sends the commands that change orders. Reading runs one way: the
 * workspace's live orders become one sheet shared by its panels, sheet() merges the loaded
 * histories into it, tabRows() caches the rows of the current tab, and visibleRows() trims them.
 * The commands that take the panel's busy mark go through _run(), which afterwards refreshes the
 * workspace, the histories and the arrivals. The refreshed records come back through
 * workspaceChanged(), where reconcile() drops selections and interim marks that no longer fit.
 * Replies can outlive what they were asked for, so history and arrival loads carry a sequence
 * number and a centre that are compared before anything is stored.
 */
#include "features/orders/order_panel.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/geodesy.h"
#include "core/preferences.h"
#include "core/workspace.h"
#include "core/record_fields.h"
#include "core/record_changes.h"
#include "features/dispatch/order_stamps.h"

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numeric>

namespace json = boost::json;
using record_fields::present;

namespace {

// The one error code that assign() answers with a question and a second try with the override;
// other failures end as a plain message.
const QString kCollectionRefused = QStringLiteral("COURIER_COLLECTION_METHOD_NOT_ALLOWED");

// Every live panel made with a preferences store; they share the waiting sort.
QSet<OrderPanel*>& sharingSort() {
  // The set holds raw pointers. The constructor adds a panel, and both dispose() and the
  // destructor take it out, because setSort() walks the set and calls into what it finds.
  static QSet<OrderPanel*> panels;
  return panels;
}

QString idOf(const json::object& record) { return record_fields::id(record); }

using order_stamps::versionOf;

// Every order's version as read, before anything is sent: one that is unreadable throws.
std::vector<json::value> versionsOf(const std::vector<json::object>& orders) {
  // The result has the length and order of `orders`: callers pair the two by index, so skipping an
  // order here would send one order with another's version.
  std::vector<json::value> out;
  out.reserve(orders.size());
  for (const json::object& o : orders) out.push_back(versionOf(o));
  return out;
}

// Percent-encodes one query value, so that a colon in a time or an ampersand in an id cannot be
// taken for part of the address: "10:30" becomes "10%3A30". The encoded bytes are plain ASCII, so
// reading them as UTF-8 loses nothing.
QString encoded(const QString& value) { return QString::fromUtf8(QUrl::toPercentEncoding(value)); }

// An exception_ptr can be looked into only by throwing it again, so `error` must not be null.
// Exceptions of other types count as no refusal and do not leave this function.
bool collectionRefusal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.code() == kCollectionRefused;
  } catch (...) {
  }
  return false;
}

// Reads a settled answer; one that failed counts as a no, so a question that broke down does not
// let a command go ahead.
bool agreed(const Task<bool>& answer) {
  try {
    return answer.get();
  } catch (...) {
    return false;
  }
}

// Turns both a missing callback and one that throws at once into a no. A task that is returned and
// fails later is not caught here; callers read it through agreed().
Task<bool> askOrDecline(const AskOperator& ask, const QString& title, const QString& message, const QString& action) {
  if (!ask) return resolvedTask(false);
  try {
    return ask(title, message, action);
  } catch (...) {
    return resolvedTask(false);
  }
}

// Settles once both have settled.
Task<void> both(const Task<void>& a, const Task<void>& b) {
  // Both callbacks share the counter: 2, then 1, then 0, where `done` resolves. The callback
  // ignores the task it is given, so a failed task counts as settled and the joint task still
  // resolves. The counter is a plain int, so the two callbacks must not run at the same time.
  Promise<void> done;
  auto left = std::make_shared<int>(2);
  auto one = [done, left](const Task<void>&) mutable {
    if (--*left == 0) done.resolve();
  };
  a.then(nullptr, one);
  b.then(nullptr, one);
  return done.task();
}

// Runs send(i) for each index in turn; the first failure fails the whole run and the
// later ones are not sent.
struct Sequence {
  // The index being sent or awaited. It moves on only after a good reply was handed to onReply, so
  // after a failure it still names the item that failed.
  int next = 0;
  int count = 0;
  std::function<Task<json::value>(int)> send;
  // Runs before the next item is sent, so what it stores is in place for later sends and for
  // whoever waits on `done`.
  std::function<void(int, const json::value&)> onReply;
  Promise<void> done;
  // Becomes null when the owner is destroyed. The run then stops where it is, and `done` is left
  // unsettled.
  QPointer<QObject> context;
};

// Sends one item and calls itself again from the reply, so there is at most one request of a
// sequence in flight. With a count of 0 it resolves at once without sending.
void step(const std::shared_ptr<Sequence>& s) {
  if (!s->context) return;  // its owner is gone: nothing more is sent
  if (s->next >= s->count) {
    s->done.resolve();
    return;
  }
  Task<json::value> sent;
  // `send` may throw before there is a task to fail. The exception becomes a rejection of `done`,
  // so callers have one way of learning of a failure.
  try {
    sent = s->send(s->next);
  } catch (...) {
    s->done.reject(std::current_exception());
    return;
  }
  // The callback's copy of `s` is what keeps the sequence alive between requests, since
  // sequentially() drops its own pointer as soon as it returns.
  sent.then(s->context, [s](const Task<json::value>& reply) {
    if (reply.isFailed()) {
      s->done.reject(reply.error());
      return;
    }
    if (s->onReply) s->onReply(s->next, reply.get());
    ++s->next;
    step(s);
  });
}

Task<void> sequentially(QObject* context, int count, std::function<Task<json::value>(int)> send,
                        std::function<void(int, const json::value&)> onReply = {}) {
  auto s = std::make_shared<Sequence>();
  s->count = count;
  s->send = std::move(send);
  s->onReply = std::move(onReply);
  s->context = context;
  Task<void> out = s->done.task();
  step(s);
  return out;
}

// get() throws when the request failed, which makes the returned task fail too; with an empty body
// here a failed command would look like a success.
Task<void> discardValue(QObject* context, const Task<json::value>& t) {
  return t.next(context, [](const Task<json::value>& r) { r.get(); });
}

}  // namespace

// One history load in flight: what it was started for and what it collected so far.
struct HistoryLoad {
  // Points at the panel's own delivered_ or cancelled_, so it is good only while the panel lives;
  // the reply callbacks that follow it are tied to the panel.
  FinishedHistory* history = nullptr;
  // The history's sequence when this load began. A newer load or dispose() raises the history's
  // own number, and the difference marks this load as stale.
  int sequence = 0;
  QString center;
  int generation = 0;
  OperationalDay day;
  // An order that reads as the held history's at its place is that record, shared.
  std::vector<RecordList::Held> rows;
  QSet<QString> ids;
  // Counts the items the service sent, while `rows` holds those that were kept. The two differ
  // when items are filtered out or come twice, and the next page must start from this one.
  qint64 offset = 0;
  qint64 total = 0;
  // Pages asked for so far; kMaxPages ends the paging even if the total keeps promising more.
  int pages = 0;
  Promise<void> done;
};

OrderPanel::OrderPanel(Workspace& workspace, bool loadHistory, Preferences* preferences, QObject* parent)
    : QObject(parent), workspace_(workspace), preferences_(preferences), loadHistory_(loadHistory) {
  delivered_.status = QStringLiteral("DELIVERED");
  cancelled_.status = QStringLiteral("CANCELLED");
  // Only the exact text "PICKUP" changes the sort; a missing or unknown stored value leaves the
  // default in place.
  if (preferences_ && preferences_->value(kSortKey).toString() == QLatin1String("PICKUP")) sort_ = WaitingSort::pickup;
  // A panel made for a workspace that already shows a centre starts from that centre.
  centerSeen_ = workspace_.centerId();
  connect(&workspace_, &Workspace::changed, this, &OrderPanel::workspaceChanged);
  if (preferences_) sharingSort().insert(this);
}

// Covers a panel destroyed without dispose(); removing a pointer that is already gone from the set
// does nothing.
OrderPanel::~OrderPanel() { sharingSort().remove(this); }

// The single way out for change signals. After dispose() the panel stays silent, even when a late
// reply still runs to its end.
void OrderPanel::notify() {
  if (!disposed_) emit changed();
}

// ---- reading ------------------------------------------------------------------------

// What every panel of one workspace reads of the live orders, made once per records
// revision: the facts of each id's newest live copy in list order, an index by id, and
// per operational day the finished ones of that day, newest first. A sheet read at the
// records revision the workspace's order changes start from is brought to the present
// one by them alone: the facts of removed ids go, those of added and changed ones are
// read, and the rest are kept, pointed at their records (found by id). From any other
// revision (a gap, a centre switch, the first read), or while an id is listed twice,
// the sheet is read anew. What either reads afresh may have been read ahead, a slice at a
// time (FactsAhead), so that a page spreads a busy centre's reading over turns.
struct FactsAhead {
  quint64 revision = 0;
  QString center;
  // Tells a filled batch from a default one, whose revision 0 and empty centre could match a
  // workspace that has read nothing yet.
  bool made = false;
  std::vector<qsizetype> wanted;  // the positions in the workspace's orders to read, in order
  size_t next = 0;                // wanted[next] is the next one read
  // The facts read, in the order read, and by position in the orders the place of each
  // among them (-1: not read, or taken). The facts' room is reserved, not filled: it is
  // touched a slice at a time as they are read (filling thousands of empty facts at the
  // first slice cost as much as the slice's reading).
  std::vector<order_sheet::OrderFacts> read;
  std::vector<int> readAt;
  bool holds(const Workspace& workspace) const {
    return made && revision == workspace.recordsRevision() && center == workspace.centerId();
  }
  // The facts read ahead of the k-th of the orders, moved out (none when not read).
  std::optional<order_sheet::OrderFacts> take(size_t k) {
    // Facts can be taken once: they are moved out and the place is set to -1, so a second request
    // for the same position gets nothing and the caller reads the order itself instead of
    // receiving a moved-from value.
    if (k >= readAt.size() || readAt[k] < 0) return std::nullopt;
    order_sheet::OrderFacts f = std::move(read[size_t(readAt[k])]);
    readAt[k] = -1;
    return f;
  }
};

struct OrderLiveSheet {
  quint64 revision = 0;
  QString center;
  // Moves whenever the facts read other than before, or lie at other places (not when
  // only their records are other copies of the same content).
  quint64 content = 0;
  size_t listed = 0;  // how many records the list held (more than facts: an id listed twice)
  std::vector<order_sheet::OrderFacts> facts;
  std::vector<qsizetype> source;  // each fact's position in the workspace's orders
  // From an id to its index in `facts`. That is not necessarily the position in the workspace's
  // orders, which `source` gives.
  QHash<QString, int> at;
  struct Day {
    qint64 start;  // set by finishedOn (no initializer: clang cannot default-construct a
                   // nested struct with one before the enclosing struct is complete)
    std::vector<int> delivered, cancelled;
  };
  // One day's answer is kept at a time, and it is mutable because panels share the sheet as const.
  // It stores indices into `facts`, so it stays right when present() hands the same sheet on at a
  // later revision.
  mutable std::optional<Day> day;

  OrderLiveSheet() = default;  // an empty sheet, to be filled
  // The counter is shared by the sheets of all workspaces, so two sheets built separately have
  // different numbers, and 0 is left for a sheet that has not been given one.
  static quint64 nextContent() {
    static quint64 contents = 0;
    return ++contents;
  }

  // The sheet of the workspace's present orders, read anew.
  OrderLiveSheet(const Workspace& workspace, FactsAhead* ahead)
      : revision(workspace.recordsRevision()), center(workspace.centerId()), content(nextContent()) {
    const auto& orders = workspace.orders();
    listed = orders.size();
    facts.reserve(orders.size());
    source.reserve(orders.size());
    at.reserve(qsizetype(orders.size()));
    for (size_t k = 0; k < orders.size(); ++k) {
      order_sheet::OrderFacts f = factsAt(workspace, k, ahead);
      // An id listed twice keeps the place of its first copy but takes the facts of the newer one.
      // Orders A, B, A2 with A2 newer give facts [A2, B], source [2, 1] and listed 3. The 3
      // against 2 facts then makes follows() refuse to build on this sheet.
      const auto it = at.constFind(f.id);
      if (it == at.cend()) {
        at.insert(f.id, int(facts.size()));
        facts.push_back(std::move(f));
        source.push_back(qsizetype(k));
      } else if (order_sheet::newerOrderCopy(orders[k], *facts[size_t(*it)].order)) {
        facts[size_t(*it)] = std::move(f);
        source[size_t(*it)] = qsizetype(k);
      }
    }
  }

  // The facts of the k-th of the workspace's orders: read ahead, or read now.
  static order_sheet::OrderFacts factsAt(const Workspace& workspace, size_t k, FactsAhead* ahead) {
    // `ahead` may be null or belong to another revision or centre. Its facts point at records of
    // the revision they were read from, so they are used only when both match.
    if (ahead && ahead->holds(workspace)) {
      if (std::optional<order_sheet::OrderFacts> f = ahead->take(k)) return std::move(*f);
    }
    return order_sheet::factsOf(workspace.orders()[k]);
  }

  // Whether `last` is brought to the present records by the workspace's order changes alone
  // (with every id listed once before and after: as many orders as the changes leave).
  static bool follows(const Workspace& workspace, const OrderLiveSheet& last) {
    // The size check catches what the change lists alone would not show, such as an id that is now
    // listed twice. With 10 facts, 2 removed and 1 added, the workspace must hold exactly 9
    // orders; with 10 the sheet is read anew.
    const Workspace::RecordChanges& changes = workspace.orderChanges();
    return record_changes::leadsFrom(changes, last.revision, workspace.recordsRevision()) &&
           last.center == workspace.centerId() && last.listed == last.facts.size() &&
           qsizetype(last.facts.size()) - changes.removed.size() + changes.added.size() ==
               qsizetype(workspace.orders().size());
  }

  // The positions in the workspace's orders whose facts present() reads afresh.
  static std::vector<qsizetype> unread(const Workspace& workspace, const OrderLiveSheet* last) {
    const auto& orders = workspace.orders();
    std::vector<qsizetype> out;
    // A sheet already at this revision needs no reading. present() makes the same choices in the
    // same order, and the two must stay in step, or the wrong orders would be read ahead.
    if (last && last->revision == workspace.recordsRevision()) return out;
    if (last && follows(workspace, *last)) {
      const Workspace::RecordChanges& changes = workspace.orderChanges();
      for (const QStringList* ids : {&changes.changed, &changes.added}) {
        for (const QString& id : *ids) {
          // An id the workspace cannot find is skipped here. present() then fails to place it and
          // reads the whole sheet anew, so what was read ahead is still used and the rest is read
          // on the spot.
          if (const qsizetype at = workspace.orderAt(id); at >= 0) out.push_back(at);
        }
      }
      return out;
    }
    out.resize(orders.size());
    std::iota(out.begin(), out.end(), qsizetype(0));
    return out;
  }

  // The sheet at the workspace's present records revision: `last` itself when the changes
  // changed nothing and moved no order (its facts pointed at the new records), a sheet
  // brought from it by the changes, or one read anew.
  static std::shared_ptr<OrderLiveSheet> present(const Workspace& workspace, std::shared_ptr<OrderLiveSheet> last,
                                                 FactsAhead* ahead) {
    // The way back for each doubt below: a full reading depends on nothing from `last`, so a
    // change list that does not add up costs time, not correctness.
    auto anew = [&] { return std::make_shared<OrderLiveSheet>(workspace, ahead); };
    if (!last) return anew();
    if (last->revision == workspace.recordsRevision()) return last;
    const Workspace::RecordChanges& changes = workspace.orderChanges();
    const auto& orders = workspace.orders();
    if (!follows(workspace, *last)) return anew();
    auto positionOf = [&](const QString& id) { return workspace.orderAt(id); };
    // Removed ids have no place to be kept at, and changed ids need a new reading. Both are passed
    // over in the loop below and leave their entry in `kept` at -1.
    QSet<QString> reread;
    for (const QStringList* ids : {&changes.removed, &changes.changed})
      for (const QString& id : *ids) reread.insert(id);
    // where each kept fact's order lies now
    std::vector<qsizetype> kept(last->facts.size(), -1);
    bool moved = false;
    for (size_t i = 0; i < last->facts.size(); ++i) {
      const QString& id = last->facts[i].id;
      if (!reread.isEmpty() && reread.contains(id)) continue;
      kept[i] = positionOf(id);
      // An id that is neither removed nor changed must still be found; if it is not, the change
      // lists do not describe the present orders.
      if (kept[i] < 0) return anew();
      // Index and position can be compared directly because follows() made sure that each id was
      // listed once, so fact i of `last` was read from order i.
      moved = moved || kept[i] != qsizetype(i);
    }
    if (changes.none() && !moved) {
      // the same orders in the same places, reading the same: the new list shares their records
      for (size_t i = 0; i < last->facts.size(); ++i) {
        // Facts point at their records. Equal ids at equal places do not prove that the record is
        // the same object, and a pointer to a replaced copy could outlive it.
        if (last->facts[i].order != &orders[i]) return anew();
      }
      // The shared sheet itself is moved to the new revision. Its content number stays, and that
      // is how sheet() learns that the counts and rows made from it still hold.
      last->revision = workspace.recordsRevision();
      return last;
    }
    auto next = std::make_shared<OrderLiveSheet>();
    next->revision = workspace.recordsRevision();
    next->center = workspace.centerId();
    next->content = nextContent();
    next->listed = orders.size();
    next->facts.resize(orders.size());
    std::vector<bool> filled(orders.size(), false);
    // Claims the slot of one order and answers false for a position that is out of range or
    // already taken, either of which sends the caller back to a full reading.
    auto place = [&](qsizetype k) {
      if (k < 0 || k >= qsizetype(orders.size()) || filled[size_t(k)]) return false;
      filled[size_t(k)] = true;
      return true;
    };
    for (size_t i = 0; i < kept.size(); ++i) {
      if (kept[i] < 0) continue;
      if (!place(kept[i])) return anew();
      order_sheet::OrderFacts& f = next->facts[size_t(kept[i])];
      // Copied, not moved: panels may still hold `last` and read its facts through their own
      // caches. Only the record pointer is changed, to the present copy of the same content.
      f = last->facts[i];
      f.order = &orders[size_t(kept[i])];
    }
    for (const QStringList* ids : {&changes.changed, &changes.added}) {
      for (const QString& id : *ids) {
        const qsizetype k = positionOf(id);
        if (!place(k)) return anew();
        next->facts[size_t(k)] = factsAt(workspace, size_t(k), ahead);
      }
    }
    // An open slot is an order that neither the kept facts nor the changes account for; its facts
    // would be the empty ones made by the resize.
    if (std::find(filled.begin(), filled.end(), false) != filled.end()) return anew();
    // Each slot was filled by the order at that position, so here fact k belongs to order k and
    // `source` simply counts up.
    next->source.resize(orders.size());
    std::iota(next->source.begin(), next->source.end(), qsizetype(0));
    if (!moved && changes.added.isEmpty() && changes.removed.isEmpty()) {
      next->at = last->at;
    } else {
      next->at.reserve(qsizetype(orders.size()));
      for (int i = 0; i < int(next->facts.size()); ++i) next->at.insert(next->facts[size_t(i)].id, i);
    }
    return next;
  }

  // Sorts the finished facts of one day into delivered and cancelled indices. Facts without a
  // finish time, or finished outside the day, appear in neither. The returned reference lasts
  // until another day is asked for, as that replaces the stored one.
  const Day& finishedOn(const OperationalDay& wanted) const {
    if (day && day->start == wanted.startMs) return *day;
    day.emplace();
    day->start = wanted.startMs;
    for (int i = 0; i < int(facts.size()); ++i) {
      const auto& f = facts[size_t(i)];
      if (!f.finished || !f.finishedAt || !wanted.contains(*f.finishedAt)) continue;
      (f.tab == SheetTab::delivered ? day->delivered : day->cancelled).push_back(i);
    }
    // Equal finish times are ordered by id, so that rows do not change places between two
    // readings. Reading finishedAt without a test is sound here because the loop above admits only
    // facts that have one.
    auto newestFirst = [this](int a, int b) {
      const auto& fa = facts[size_t(a)];
      const auto& fb = facts[size_t(b)];
      if (*fa.finishedAt != *fb.finishedAt) return *fa.finishedAt > *fb.finishedAt;
      return fa.id < fb.id;
    };
    std::sort(day->delivered.begin(), day->delivered.end(), newestFirst);
    std::sort(day->cancelled.begin(), day->cancelled.end(), newestFirst);
    return *day;
  }
};

namespace {

// The live sheet of a workspace, kept beside it and shared by its panels.
class LiveSheets : public QObject {
 public:
  // Being a child of the workspace gives the shared sheet its lifetime: it is destroyed with the
  // workspace, and no panel has to own it.
  explicit LiveSheets(Workspace& workspace) : QObject(&workspace) { setObjectName(name()); }
  static QString name() { return QStringLiteral("order-panel-live-sheets"); }
  static LiveSheets& in(Workspace& workspace) {
    // Found by object name among the direct children. The static_cast below depends on that name
    // being used by this class alone within a workspace.
    auto* found = workspace.findChild<QObject*>(name(), Qt::FindDirectChildrenOnly);
    return found ? *static_cast<LiveSheets*>(found) : *new LiveSheets(workspace);
  }
  static std::shared_ptr<const OrderLiveSheet> of(Workspace& workspace) {
    LiveSheets& sheets = in(workspace);
    // A sheet of the same content is kept (panels still holding it make their own sheets
    // again at the new records revision before they read it).
    sheets.current_ = OrderLiveSheet::present(workspace, std::move(sheets.current_), &sheets.ahead_);
    // The batch has been used up or was for another revision; what is left of it would only hold
    // memory.
    sheets.ahead_ = FactsAhead();
    return sheets.current_;
  }
  // Reads the facts of at most `count` more of the orders the next sheet reads afresh;
  // answers how many are left to read.
  static qsizetype readAhead(Workspace& workspace, qsizetype count) {
    LiveSheets& sheets = in(workspace);
    if (sheets.current_ && sheets.current_->revision == workspace.recordsRevision()) return 0;
    FactsAhead& a = sheets.ahead_;
    // A batch begun for another revision or centre is thrown away and started over, since its
    // positions and record pointers belong to a list that has been replaced.
    if (!a.holds(workspace)) {
      a = FactsAhead();
      a.made = true;
      a.revision = workspace.recordsRevision();
      a.center = workspace.centerId();
      a.wanted = OrderLiveSheet::unread(workspace, sheets.current_.get());
      a.read.reserve(a.wanted.size());
      a.readAt.assign(workspace.orders().size(), -1);
    }
    const auto& orders = workspace.orders();
    for (; count > 0 && a.next < a.wanted.size(); --count, ++a.next) {
      const qsizetype k = a.wanted[a.next];
      // With wanted = [4, 7], order 4 lands in read[0] and readAt[4] becomes 0, then readAt[7]
      // becomes 1. The entry is written before the push_back because the size at that moment is
      // the index the new facts will get.
      a.readAt[size_t(k)] = int(a.read.size());
      a.read.push_back(order_sheet::factsOf(orders[size_t(k)]));
    }
    return qsizetype(a.wanted.size() - a.next);
  }

 private:
  std::shared_ptr<OrderLiveSheet> current_;
  FactsAhead ahead_;
};

}  // namespace

const OrderPanel::SheetCache& OrderPanel::sheet() const {
  // The day comes from the workspace's clock and is part of the cache key, so the finished rows
  // change at the day's end even when no new records arrive.
  const auto day = order_sheet::operationalDay(workspace_.clock().now());
  if (sheet_.valid && sheet_.records == workspace_.recordsRevision() && sheet_.history == historyRevision_ &&
      sheet_.dayStart == day.startMs)
    return sheet_;
  // What sheetSourceOrders makes of the live orders and the history, with the live
  // orders' part read from the shared sheet: each id's newest copy, the unfinished
  // ones in live order, then the day's delivered and cancelled, newest finish first.
  SheetCache next;
  next.records = workspace_.recordsRevision();
  next.history = historyRevision_;
  next.dayStart = day.startMs;
  next.valid = true;
  next.generation = sheet_.generation + 1;
  // Holding the shared sheet keeps its facts alive for the pointers collected below, even after
  // the workspace's panels have moved on to a newer one.
  next.live = LiveSheets::of(workspace_);
  const OrderLiveSheet& live = *next.live;
  {
    static quint64 contents = 0;
    // The live content, the history and the day are what the merge is made of. When they are
    // unchanged, the old content number is kept, which lets tabRows() go on using its rows, and
    // the counts need no new pass over the facts.
    const bool same = sheet_.valid && sheet_.live && sheet_.live->content == live.content &&
                      sheet_.history == next.history && sheet_.dayStart == next.dayStart;
    next.content = same ? sheet_.content : ++contents;
    if (same) next.counts = sheet_.counts;
  }
  // The history's copies that win over the live ones (by live index) or are not live.
  QHash<int, int> replaced;
  std::vector<int> historyOnly;
  for (const FinishedHistory* h : {&delivered_, &cancelled_}) {
    for (const Order& o : h->rows) {
      const QString id = idOf(o);
      // The same id can be in both histories, for instance after a cancelled order was delivered.
      // It keeps one entry, holding the newer copy.
      if (const auto mine = next.historyAt.constFind(id); mine != next.historyAt.cend()) {
        if (order_sheet::newerOrderCopy(o, *next.historyFacts[size_t(*mine)].order)) next.historyFacts[size_t(*mine)] = order_sheet::factsOf(o);
        continue;
      }
      const auto liveAt = live.at.constFind(id);
      // The live copy stands unless the history's is newer, so historyAt holds an id only when the
      // history's copy won or there is no live one. sheetOrder() relies on this and looks there
      // first.
      if (liveAt != live.at.cend() && !order_sheet::newerOrderCopy(o, *live.facts[size_t(*liveAt)].order)) continue;
      next.historyAt.insert(id, int(next.historyFacts.size()));
      if (liveAt != live.at.cend()) {
        // From the index of the live fact to the index of the history fact that takes its place.
        replaced.insert(*liveAt, int(next.historyFacts.size()));
      } else {
        historyOnly.push_back(int(next.historyFacts.size()));
      }
      next.historyFacts.push_back(order_sheet::factsOf(o));
    }
  }
  auto factAt = [&](int i) -> const order_sheet::OrderFacts* {
    if (!replaced.isEmpty()) {
      if (const auto r = replaced.constFind(i); r != replaced.cend()) return &next.historyFacts[size_t(*r)];
    }
    return &live.facts[size_t(i)];
  };
  // From here on `facts` receives pointers into historyFacts, so that list must be complete: a
  // later push_back could move its elements.
  next.facts.reserve(live.facts.size() + next.historyFacts.size());
  for (int i = 0; i < int(live.facts.size()); ++i) {
    // An order keeps its live place even when the history's copy is the one shown. An unfinished
    // history order with no live copy is not reached by this loop and stays off the sheet.
    const auto* f = factAt(i);
    if (!f->finished) next.facts.push_back(f);
  }
  const OrderLiveSheet::Day& liveDay = live.finishedOn(day);
  // Without history facts the day's lists from the shared sheet are already filtered and sorted,
  // and are taken as they stand.
  if (next.historyFacts.empty()) {
    for (int i : liveDay.delivered) next.facts.push_back(&live.facts[size_t(i)]);
    for (int i : liveDay.cancelled) next.facts.push_back(&live.facts[size_t(i)]);
  } else {
    // Live facts that were replaced are left out and the history's copy is sorted in by its own
    // tab. If live order 5 reads delivered and a newer history copy reads cancelled, 5 is skipped
    // among the delivered and its copy joins the cancelled.
    std::vector<const order_sheet::OrderFacts*> delivered, cancelled;
    auto consider = [&](const order_sheet::OrderFacts* f) {
      if (!f->finished || !f->finishedAt || !day.contains(*f->finishedAt)) return;
      (f->tab == SheetTab::delivered ? delivered : cancelled).push_back(f);
    };
    for (int i : liveDay.delivered)
      if (!replaced.contains(i)) delivered.push_back(&live.facts[size_t(i)]);
    for (int i : liveDay.cancelled)
      if (!replaced.contains(i)) cancelled.push_back(&live.facts[size_t(i)]);
    for (const auto& f : next.historyFacts) consider(&f);
    auto newestFirst = [](const order_sheet::OrderFacts* a, const order_sheet::OrderFacts* b) {
      if (*a->finishedAt != *b->finishedAt) return *a->finishedAt > *b->finishedAt;
      return a->id < b->id;
    };
    std::sort(delivered.begin(), delivered.end(), newestFirst);
    std::sort(cancelled.begin(), cancelled.end(), newestFirst);
    next.facts.insert(next.facts.end(), delivered.begin(), delivered.end());
    next.facts.insert(next.facts.end(), cancelled.begin(), cancelled.end());
  }
  next.orders.reserve(next.facts.size());
  for (const auto* f : next.facts) next.orders.push_back(f->order);
  // Moved rather than copied, because `facts` points into historyFacts of the same object; a copy
  // would go on pointing into the one it was made from.
  sheet_ = std::move(next);
  return sheet_;
}

const OrderPanel::OrderList& OrderPanel::sheetOrders() const { return sheet().orders; }

quint64 OrderPanel::sheetGeneration() const { return sheet().generation; }

// Meant to be called turn after turn until it answers 0, before sheet() is needed. It is optional:
// sheet() reads on the spot whatever was not read ahead.
qsizetype OrderPanel::readSheetAhead(qsizetype count) const {
  if (sheet_.valid && sheet_.records == workspace_.recordsRevision()) return 0;
  return LiveSheets::readAhead(workspace_, count);
}

// Finds an order as the sheet shows it and answers null when it is not on the sheet. The pointer
// leads into the workspace's or a history's record, so it should not be kept past a change of
// either.
const OrderPanel::Order* OrderPanel::sheetOrder(const QString& id) const {
  const SheetCache& s = sheet();
  const order_sheet::OrderFacts* f = nullptr;
  if (const auto h = s.historyAt.constFind(id); h != s.historyAt.cend()) {
    f = &s.historyFacts[size_t(*h)];
    // An unfinished copy from the history is listed only in place of a live one.
    if (!f->finished && !s.live->at.contains(id)) return nullptr;
  } else if (const auto l = s.live->at.constFind(id); l != s.live->at.cend()) {
    f = &s.live->facts[size_t(*l)];
  }
  if (!f) return nullptr;
  // On the sheet: unfinished, or finished within its day.
  if (f->finished && !(f->finishedAt && order_sheet::operationalDay(s.dayStart).contains(*f->finishedAt))) return nullptr;
  return f->order;
}

OrderPanel::OrderList OrderPanel::selectedOrders() const {
  OrderList out;
  // Follows the order in which ids were selected, and leaves out ids that are not on the sheet, so
  // the result can be shorter than the selection.
  for (const QString& id : selectedIds_)
    if (const Order* o = sheetOrder(id)) out.push_back(o);
  return out;
}

const std::vector<const order_sheet::OrderFacts*>& OrderPanel::poolFacts() const {
  // Called for its effect: it brings sheet_ up to date, after which the lazily made pool list can
  // be stored in it. A rebuilt sheet starts without one, so the list cannot outlive its facts.
  sheet();
  SheetCache& s = sheet_;
  if (!s.pool) {
    s.pool.emplace();
    for (const auto* f : s.facts) {
      if (!f->finished && f->inCourierPool) s.pool->push_back(f);
    }
  }
  return *s.pool;
}

OrderPanel::OrderList OrderPanel::poolOrders() const {
  OrderList out;
  for (const auto* f : poolFacts()) out.push_back(f->order);
  return out;
}

// An order without a pool state ignores the override. Otherwise the operator's last choice is
// shown at once, until reconcile() finds that the records agree or setPool() takes it back after a
// failure.
std::optional<PoolState> OrderPanel::poolStateFor(const Order& order) const {
  const auto state = order_sheet::poolStateOf(order);
  if (!state) return state;
  const auto it = poolOverrides_.constFind(idOf(order));
  if (it == poolOverrides_.cend()) return state;
  return *it ? PoolState::inPool : PoolState::outOfPool;
}

bool OrderPanel::finishedTab() const {
  return !poolView_ && (tab_ == SheetTab::delivered || tab_ == SheetTab::cancelled);
}

TabCounts OrderPanel::tabCounts() const {
  sheet();
  SheetCache& s = sheet_;
  if (!s.counts) {
    s.counts.emplace();
    for (const auto* f : s.facts) ++(*s.counts)[f->tab];
  }
  // A copy, so that the adjustments below do not pile up in the cached counts from call to call.
  TabCounts counts = *s.counts;
  // The history may hold only its first pages while the service reports the whole day. With 12
  // delivered orders on the sheet and a total of 80 the tab shows 80; if the total is behind the
  // sheet, the sheet's own count wins.
  counts[SheetTab::delivered] = int(std::max<qint64>(counts[SheetTab::delivered], delivered_.total));
  counts[SheetTab::cancelled] = int(std::max<qint64>(counts[SheetTab::cancelled], cancelled_.total));
  const int reopening = int(reopeningIds_.size());
  // Orders being reopened are counted as waiting before the service confirms: 3 cancelled and 5
  // waiting with 1 reopening read as 2 and 6. The lower bound keeps the count from going below
  // zero when a marked order is no longer counted as cancelled.
  if (reopening > 0) {
    counts[SheetTab::cancelled] = std::max(0, counts[SheetTab::cancelled] - reopening);
    counts[SheetTab::waiting] += reopening;
  }
  return counts;
}

// Gives the untrimmed rows of the current view, rebuilt when one of their inputs changes or when
// `time` leaves the span for which they were made. The reference is good until the next rebuild.
const std::vector<SheetRow>& OrderPanel::tabRows(const QDateTime& time) const {
  const QStringList anchor = selectedIds_.mid(0, 1);
  const qint64 now = time.toMSecsSinceEpoch();
  const SheetCache& s = sheet();
  const SheetTab tab = poolView_ ? SheetTab::waiting : tab_;
  const QString anchorId = anchor.value(0);
  // The span is half open: `first` still belongs to it and `second` does not. sheetTabRows() sets
  // it below, so rows that depend on the time are made again when that runs out, without a new
  // record.
  if (rows_ && rows_->content == s.content && rows_->tab == tab && rows_->pool == poolView_ &&
      rows_->anchor == anchorId && rows_->sort == sort_ && now >= rows_->valid.first && now < rows_->valid.second) {
    // (another generation of the same content points at the same records)
    rows_->generation = s.generation;
    return rows_->rows;
  }
  // The serial is new for each rebuild, which lets visibleRowsKey() tell rows apart without
  // comparing them.
  RowsCache next{s.content, s.generation, ++rowsSerial_, tab, poolView_, anchorId, sort_, {}, {}};
  next.rows = order_sheet::sheetTabRows(tab, poolView_ ? poolFacts() : s.facts, now, anchor, sort_, &next.valid);
  rows_ = std::move(next);
  return rows_->rows;
}

// Stands for what visibleRows() would return, so a caller can compare two keys instead of copying
// rows. The limit matters only on finished tabs; elsewhere -1 keeps a change of it from looking
// like new rows.
OrderPanel::RowsKey OrderPanel::visibleRowsKey(const QDateTime& time) const {
  tabRows(time);
  return RowsKey{rows_->serial, reopeningIds_, finishedTab() ? visibleLimit_ : -1};
}

std::vector<SheetRow> OrderPanel::visibleRows(const QDateTime& time) const {
  const std::vector<SheetRow>& all = tabRows(time);
  // a finished tab copies only the rows it shows
  if (finishedTab() && reopeningIds_.isEmpty() && all.size() > size_t(visibleLimit_))
    return std::vector<SheetRow>(all.begin(), all.begin() + visibleLimit_);
  // A copy, because the cached rows must stay whole for the next limit and for the counts taken
  // from them.
  std::vector<SheetRow> rows = all;
  if (!reopeningIds_.isEmpty()) {
    // Hides a row only while its order still reads CANCELLED. After the reopening shows in the
    // records, the order appears in its new tab even though its id may still be marked for a
    // moment.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](const SheetRow& row) {
                                return record_fields::is(*row.order, "status", "CANCELLED") &&
                                       reopeningIds_.contains(row.id());
                              }),
               rows.end());
  }
  // Trimmed after the removal, so that hidden rows do not shorten the page: with a limit of 50, 60
  // rows and 2 of them reopening, 58 are left and 50 are shown.
  if (finishedTab() && rows.size() > size_t(visibleLimit_)) rows.resize(size_t(visibleLimit_));
  return rows;
}

// Bundles the three lists that rows can point into behind one opaque pointer. Whoever holds it can
// read rows made from these lists even after the panel has replaced its own.
std::shared_ptr<const void> OrderPanel::heldRecords() const {
  struct Held {
    RecordList live, delivered, cancelled;
  };
  Held records{workspace_.orders(), delivered_.rows, cancelled_.rows};
  Worker* worker = workspace_.api().worker();
  if (!worker) return std::make_shared<const Held>(std::move(records));
  // A list that takes new rows drops the records it held, often as their last holder once
  // a refresh replaced them: after a refresh that changed every order, freeing thousands of
  // records would take a turn of its own. The last holder hands them to the worker instead,
  // as the workspace does with its old lists.
  return std::shared_ptr<const Held>(new Held(std::move(records)), [worker](const Held* held) {
    // The raw pointer is put into a new shared_ptr inside the job, so the records are freed there,
    // or with the job itself if it is dropped without running. The worker must still exist when
    // the last holder lets go.
    worker->post([owned = std::shared_ptr<const Held>(held)]() mutable { owned.reset(); });
  });
}

bool OrderPanel::hasMoreRows() const {
  if (!finishedTab()) return false;
  // The larger of the tab's count and the rows held, so that neither a total that is behind nor a
  // history loaded in part ends the list too early.
  const qint64 most = std::max<qint64>(tabCounts()[tab_], qint64(historyOf(tab_).rows.size()));
  return visibleLimit_ < most;
}

// Without a selected order there is no key, which leaves the list's scroll position alone.
// Finished tabs give none either.
std::optional<QString> OrderPanel::scrollKey() const {
  if ((poolView_ || tab_ == SheetTab::waiting) && !selectedIds_.isEmpty()) return selectedIds_.first();
  return std::nullopt;
}

// ---- changing -----------------------------------------------------------------------

void OrderPanel::reveal(const Order& order) {
  const QString id = idOf(order);
  // Ignored while a command runs, like toggle(), showTab() and togglePoolView(), so the view does
  // not change under the command's own orders.
  if (disposed_ || id.isEmpty() || busy_) return;
  poolView_ = false;
  tab_ = order_sheet::sheetTabOf(order);
  visibleLimit_ = kVisibleLimit;
  message_.clear();
  selectedIds_ = QStringList{id};
  notify();
}

void OrderPanel::toggle(const Order& order) {
  if (busy_ || disposed_) return;
  message_.clear();
  const QString id = idOf(order);
  if (selectedIds_.contains(id)) {
    selectedIds_.removeAll(id);
  } else {
    selectedIds_.append(id);
  }
  notify();
}

void OrderPanel::select(const QStringList& ids) {
  // Repeated ids are dropped and the first occurrence keeps its place. The place matters: the
  // first id is the anchor for tabRows() and the key for scrollKey().
  QStringList unique;
  for (const QString& id : ids)
    if (!unique.contains(id)) unique.append(id);
  // other orders chosen: a message about the ones before goes
  if (unique != selectedIds_) message_.clear();
  selectedIds_ = unique;
  notify();
}

void OrderPanel::orderChosen(const QString& orderId) {
  // A message stays while the chosen order is one of those it is about, and goes when another is
  // picked.
  if (message_.isEmpty() || messageIds_.contains(orderId)) return;
  message_.clear();
  notify();
}

void OrderPanel::clearSelection() {
  // Returning early spares the listeners a change signal when there is nothing to clear.
  if (selectedIds_.isEmpty() && message_.isEmpty()) return;
  selectedIds_.clear();
  message_.clear();
  notify();
}

void OrderPanel::showTab(SheetTab tab) {
  if (busy_ || disposed_) return;
  poolView_ = false;
  tab_ = tab;
  selectedIds_.clear();
  visibleLimit_ = kVisibleLimit;
  message_.clear();
  notify();
}

void OrderPanel::togglePoolView() {
  if (busy_ || disposed_) return;
  poolView_ = !poolView_;
  selectedIds_.clear();
  message_.clear();
  notify();
}

void OrderPanel::setSort(WaitingSort sort) {
  if (sort_ == sort) return;
  sort_ = sort;
  if (preferences_)
    preferences_->setValue(kSortKey, sort == WaitingSort::pickup ? QStringLiteral("PICKUP") : QStringLiteral("DROPOFF"));
  notify();
  if (!preferences_) return;
  // Only panels on the same preferences store follow. Their sort is set directly rather than
  // through setSort(), which would write the store again and start another round.
  for (OrderPanel* other : sharingSort()) {
    if (other == this || other->preferences_ != preferences_ || other->sort_ == sort) continue;
    other->sort_ = sort;
    other->notify();
  }
}

void OrderPanel::loadMore() {
  if (!finishedTab()) return;
  const int count = tabCounts()[tab_];
  const int rows = int(tabRows(workspace_.clock().now()).size());
  if (visibleLimit_ >= std::max(count, rows)) return;
  FinishedHistory& history = historyOf(tab_);
  // The limit is not raised during a load. The wish is remembered, and historyEnded() calls this
  // method again when the load is over.
  if (history.loading) {
    moreWanted_ = true;
    return;
  }
  moreWanted_ = false;
  visibleLimit_ += kPageSize;
  const qint64 held = qint64(history.rows.size());
  // Asks the service only when the raised limit goes past the rows held and the total says that
  // there are more. If 50 are held of 120 and the limit becomes 100, the load starts over at
  // offset 0 with 100 wanted, not at offset 50.
  if (held < history.total && held < visibleLimit_) {
    history.wanted = visibleLimit_;
    loadHistoryOf(history);
  }
  notify();
}

void OrderPanel::setMessage(const QString& text) {
  message_ = text;
  // Remembers which orders the message is about, so that orderChosen() can tell when to clear it.
  messageIds_ = selectedIds_;
  notify();
}

void OrderPanel::stopTimer(QPointer<Timer>& timer) {
  if (!timer) return;
  // deleteLater() instead of delete allows this to be called from the timer's own timeout.
  // Clearing the caller's pointer right away keeps the dying timer from being used again.
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}

void OrderPanel::setActive(bool on) {
  if (on == active_ || disposed_) return;
  active_ = on;
  // Both poll timers are dropped before new ones are made, in either direction, so switching on
  // again cannot leave two timers polling.
  stopTimer(historyTimer_);
  stopTimer(arrivalsTimer_);
  if (!on) return;
  Clock& clock = workspace_.clock();
  if (loadHistory_) {
    // Loaded at once, because the timer gives its first tick only after a full interval.
    refreshHistory();
    historyTimer_ = new Timer(clock, this);
    historyTimer_->setInterval(kHistoryPollMs);
    connect(historyTimer_, &Timer::timeout, this, [this] { refreshHistory(); });
    historyTimer_->start();
  }
  refreshArrivals();
  arrivalsTimer_ = new Timer(clock, this);
  arrivalsTimer_->setInterval(kArrivalsPollMs);
  connect(arrivalsTimer_, &Timer::timeout, this, [this] { refreshArrivals(); });
  arrivalsTimer_->start();
}

void OrderPanel::dispose() {
  if (disposed_) return;
  sharingSort().remove(this);
  disposed_ = true;
  stopTimer(historyTimer_);
  stopTimer(arrivalsTimer_);
  stopTimer(historySoonTimer_);
  // Raising the three sequences makes the replies still on their way read as outdated, so they
  // store nothing when they come.
  ++arrivalsSequence_;
  ++delivered_.sequence;
  ++cancelled_.sequence;
  disconnect(&workspace_, nullptr, this, nullptr);
}

void OrderPanel::workspaceChanged() {
  if (disposed_) return;
  // What belongs to the former centre is dropped at once: its ids would mean nothing, or something
  // else, in the new one. The history revision is raised with the rows, as sheet() would otherwise
  // keep serving its cached merge.
  if (workspace_.centerId() != centerSeen_) {
    centerSeen_ = workspace_.centerId();
    selectedIds_.clear();
    reopeningIds_.clear();
    poolOverrides_.clear();
    arrivals_.clear();
    for (FinishedHistory* h : {&delivered_, &cancelled_}) {
      h->rows = {};
      h->total = 0;
    }
    ++historyRevision_;
  }
  if (active_ && loadHistory_ && workspace_.lastRefreshed() != refreshSeen_) {
    refreshSeen_ = workspace_.lastRefreshed();
    if (!historySoonTimer_) {
      historySoonTimer_ = new Timer(workspace_.clock(), this);
      historySoonTimer_->setSingleShot(true);
      connect(historySoonTimer_, &Timer::timeout, this, [this] { refreshHistory(); });
    }
    // Starting the timer afresh on each refresh turns a burst into one reload, kHistorySoonMs
    // after the last of them.
    historySoonTimer_->stop();
    historySoonTimer_->start(kHistorySoonMs);
  }
  // Before notify(), so that listeners do not see a selection with orders that have left the list.
  reconcile();
  notify();
}

void OrderPanel::setShownOrders(std::function<bool(const Order&)> shown) { shownOrders_ = std::move(shown); }

void OrderPanel::reconcile() {
  if (selectedIds_.isEmpty() && reopeningIds_.isEmpty() && poolOverrides_.isEmpty()) return;
  // An empty sheet leaves the selection as it is; the ids are tested only when there are orders to
  // test them against.
  if (!selectedIds_.isEmpty() && !sheetOrders().empty()) {
    // An order that moved off the rows (to another tab, another courier, out of the pool)
    // leaves the selection with its row: a bar never acts on orders the user cannot see.
    QSet<QString> shown;
    // Without a filter from outside, an order counts as shown when it is among the visible rows,
    // so one past the current limit leaves the selection. The set is built only in this case, as
    // the filter makes it unneeded.
    if (!shownOrders_) {
      for (const SheetRow& row : visibleRows(workspace_.clock().now())) shown.insert(row.id());
    }
    selectedIds_.erase(std::remove_if(selectedIds_.begin(), selectedIds_.end(),
                                      [this, &shown](const QString& id) {
                                        const Order* o = sheetOrder(id);
                                        if (!o) return true;
                                        return shownOrders_ ? !shownOrders_(*o) : !shown.contains(id);
                                      }),
                       selectedIds_.end());
  }
  // The mark ends when the order is gone from the sheet or no longer reads CANCELLED, which is how
  // a successful reopening is recognised.
  for (auto it = reopeningIds_.begin(); it != reopeningIds_.end();) {
    const Order* o = sheetOrder(*it);
    if (!o || !record_fields::is(*o, "status", "CANCELLED")) {
      it = reopeningIds_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = poolOverrides_.begin(); it != poolOverrides_.end();) {
    // A choice whose request is still running is kept whatever the records say, because they may
    // have been read before the service handled it.
    if (poolPending_.contains(it.key())) {
      ++it;
      continue;
    }
    const Order* o = sheetOrder(it.key());
    // Settled means that the override has nothing left to add: the order is gone, a courier has
    // it, or the records agree. An override of true ends when courierPoolPublishedAt is present,
    // one of false when it is not.
    const bool settled = !o || present(*o, "activeCourierId") || it.value() == present(*o, "courierPoolPublishedAt");
    if (settled) {
      it = poolOverrides_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- history and arrivals -------------------------------------------------------------

Task<void> OrderPanel::refreshHistory() {
  if (!loadHistory_ || disposed_) return resolvedTask();
  return both(loadHistoryOf(delivered_), loadHistoryOf(cancelled_));
}

Task<void> OrderPanel::loadHistoryOf(FinishedHistory& history) {
  if (!loadHistory_ || disposed_) return resolvedTask();
  auto load = std::make_shared<HistoryLoad>();
  load->history = &history;
  // Starting a load outdates the one before it for the same history, so of two overlapping loads
  // only the later can store its rows.
  load->sequence = ++history.sequence;
  load->center = workspace_.centerId();
  load->generation = workspace_.api().generation();
  if (load->center.isEmpty()) return resolvedTask();
  // Fixed once for the whole load, so that pages asked for on both sides of the day's end still
  // describe the same day.
  load->day = order_sheet::operationalDay(workspace_.clock().now());
  history.loading = true;
  Task<void> done = load->done.task();
  historyPage(load);
  return done;
}

void OrderPanel::historyPage(std::shared_ptr<HistoryLoad> load) {
  const QString path = QStringLiteral("/orders?scope=HISTORY&centerId=") + encoded(load->center) +
                       QStringLiteral("&status=") + encoded(load->history->status) + QStringLiteral("&completedFrom=") +
                       encoded(load->day.start().toString(Qt::ISODateWithMs)) + QStringLiteral("&completedTo=") +
                       encoded(load->day.end().toString(Qt::ISODateWithMs)) + QStringLiteral("&limit=") +
                       QString::number(kPageSize) + QStringLiteral("&offset=") + QString::number(load->offset);
  ++load->pages;
  workspace_.api().request(path).then(this, [this, load](const Task<json::value>& reply) {
    FinishedHistory& history = *load->history;
    // The load is dropped when the panel is gone, a newer load has begun, the centre changed, or
    // the API moved to another generation. A dropped or failed load leaves the held rows as they
    // were and still settles its task.
    const bool stale = disposed_ || history.sequence != load->sequence || workspace_.centerId() != load->center ||
                       workspace_.api().generation() != load->generation;
    if (stale || reply.isFailed()) {
      historyEnded(load);
      return;
    }
    const json::value& value = reply.get();
    static const json::object kEmpty;
    const json::object& page = value.is_object() ? value.get_object() : kEmpty;
    const json::value& items = data::member(page, "items");
    qint64 received = 0;
    if (const json::array* list = items.if_array()) {
      received = qint64(list->size());
      for (const json::value& item : *list) {
        const json::object* order = item.if_object();
        if (!order || !order_sheet::shownInCenterHistory(*order)) continue;
        const QString id = idOf(*order);
        // An order can come twice when the service's list shifts between two page requests; the
        // first copy is kept.
        if (load->ids.contains(id)) continue;
        load->ids.insert(id);
        const size_t at = load->rows.size();
        // Sharing the held record when the content is equal saves a copy and lets the comparison
        // further down test pointers instead of whole records.
        if (at < history.rows.size() && *history.rows.held(at) == *order)
          load->rows.push_back(history.rows.held(at));
        else
          load->rows.push_back(std::make_shared<const json::object>(*order));
      }
    }
    const json::value& total = data::member(page, "total");
    bool totalRead = false;
    // The fraction is cut off and negative numbers become 0, so 12.9 gives 12 and -3 gives 0.
    if (total.is_number()) {
      // A total beyond any real day's count is read as the largest one kept.
      load->total = qint64(std::clamp(std::trunc(total.to_number<double>()), 0.0, 1e12));
      totalRead = true;
    } else if (!total.is_null()) {
      // A total sent as text is accepted as well. If it cannot be read as a whole number, the
      // count of rows kept so far stands in for it.
      const qint64 n = data::textOf(total).trimmed().toLongLong(&totalRead);
      if (totalRead) load->total = n;
    }
    if (!totalRead) load->total = qint64(load->rows.size());
    // Paging counts every item the service sent, kept or not, so that pages never
    // overlap when some of them are left out of the centre's history.
    load->offset += received;
    const qint64 kept = qint64(load->rows.size());
    // Enough is the smaller of what exists and what is wanted: with a total of 30 and 100 wanted,
    // 30 rows will do. When rows were filtered out, that number may not be reached, and lastPage
    // ends the paging instead.
    const bool enough = kept >= std::min<qint64>(load->total, history.wanted);
    const bool lastPage = received < kPageSize || load->offset >= load->total;
    if (!enough && !lastPage && load->pages < kMaxPages) {
      historyPage(load);
      return;
    }
    // A load that reads as the kept one (the same orders with the same content, the same
    // total) changes nothing: the panel's sheet and its views stay as they are. The steady
    // day reloads both histories after every refresh, and most loads bring what was held.
    // (A row that reads as the held one at its place is that record.)
    bool same = load->total == history.total && load->rows.size() == history.rows.size();
    // A pointer test is sufficient because equal records were replaced by the held ones as the
    // pages came in. It must run before the rows are moved out below.
    for (size_t i = 0; same && i < load->rows.size(); ++i) same = load->rows[i] == history.rows.held(i);
    // Cleared before notify(), so that a listener asking for more rows can start a load instead of
    // only leaving a wish behind.
    history.loading = false;
    if (!same) {
      history.rows = RecordList(std::move(load->rows));
      ++historyRevision_;
      history.total = load->total;
      reconcile();
      notify();
    }
    historyEnded(load);
  });
}

void OrderPanel::historyEnded(const std::shared_ptr<HistoryLoad>& load) {
  FinishedHistory& history = *load->history;
  // Only the latest load may clear the flag; an outdated one would otherwise declare a newer load
  // finished while it still runs.
  if (history.sequence == load->sequence) {
    history.loading = false;
    if (moreWanted_ && !disposed_) loadMore();
  }
  // Resolved in each case, also for outdated and failed loads, so that a caller waiting on
  // refreshHistory() is not left hanging.
  load->done.resolve();
}

Task<void> OrderPanel::refreshArrivals() {
  const int sequence = ++arrivalsSequence_;
  const QString center = workspace_.centerId();
  if (center.isEmpty() || disposed_) return resolvedTask();
  return workspace_.api()
      .request(workspace_.scope(QStringLiteral("/orders/courier-arrivals")))
      .next(this, [this, sequence, center](const Task<json::value>& reply) {
        // A failed or outdated reply is passed over without a message and the arrivals held so far
        // stay; the next poll asks again.
        if (disposed_ || sequence != arrivalsSequence_ || workspace_.centerId() != center || reply.isFailed()) return;
        const json::value& list = reply.get();
        // A null reply makes the returned task fail, while a reply that is neither null nor a list
        // is read as no arrivals.
        if (list.is_null()) throw api::unreadableReply();
        // The rows are read where they lie (as api::rowsOf lists them: the objects of a list).
        QHash<QString, QString> arrivals;
        if (const json::array* rows = list.if_array()) {
          for (const json::value& row : *rows) {
            const json::object* entry = row.if_object();
            if (!entry) continue;
            const QString eta = data::textOf(data::member(*entry, "deliveryEtaAt"));
            if (!eta.isEmpty()) arrivals.insert(data::textOf(data::member(*entry, "orderId")), eta);
          }
        }
        // The same arrivals as held change nothing: the lists that show them are left as they are.
        if (arrivals == arrivals_) return;
        arrivals_ = std::move(arrivals);
        notify();
      });
}

// ---- commands -------------------------------------------------------------------------

Task<bool> OrderPanel::_run(const QString& key, std::function<Task<void>()> action,
                            std::function<bool(std::exception_ptr)> onError) {
  // One command at a time: a second one is refused with false and leaves the first one's state
  // untouched.
  if (busy_ || disposed_) return resolvedTask(false);
  busy_ = key;
  message_.clear();
  // The selection at the start is what an error message will be about, even if select() changes it
  // while the command runs.
  const QStringList about = selectedIds_;
  notify();
  Task<void> work;
  try {
    // An action may throw before its first request, for instance on an unreadable version. That
    // becomes a failed task, so it ends in the same place as a failed request and busy_ is
    // released.
    work = action();
  } catch (...) {
    work = Task<void>::failed(std::current_exception());
  }
  return work.next(this, [this, onError, about](const Task<void>& t) {
    const bool ok = !t.isFailed();
    if (!ok) {
      // True from onError means that the caller deals with the error itself, so no message is set.
      // The command still counts as failed and answers false.
      const bool handled = onError ? onError(t.error()) : false;
      if (!handled) {
        message_ = api::friendlyError(t.error());
        messageIds_ = about;
      }
    }
    // Released before notify(), so that listeners find the panel ready for the next command. The
    // refresh follows after a failure too, since a run over several orders may have changed some
    // of them before it stopped.
    busy_.reset();
    notify();
    _afterChange();
    return ok;
  });
}

void OrderPanel::_afterChange() {
  if (disposed_) return;
  // The histories and arrivals are asked for after the workspace has its new records, whether or
  // not that refresh succeeded.
  workspace_.refresh(true).then(this, [this](const Task<void>&) {
    if (disposed_) return;
    refreshHistory();
    refreshArrivals();
  });
}

Task<void> OrderPanel::eachOrder(const Orders& orders,
                                 std::function<Task<json::value>(const Order&, const json::value& version)> send) {
  // The versions are taken in one go before the first request. Both lists are put on the heap
  // because `send` is called for later orders long after this method and its arguments are gone.
  auto versions = std::make_shared<std::vector<json::value>>(versionsOf(orders));
  auto list = std::make_shared<Orders>(orders);
  return sequentially(this, int(list->size()),
                      [list, versions, send](int i) { return send((*list)[size_t(i)], (*versions)[size_t(i)]); });
}

void OrderPanel::removeFromSelection(const Orders& orders) {
  for (const Order& o : orders) selectedIds_.removeAll(idOf(o));
}

Task<bool> OrderPanel::assign(const Order& courier, const Orders& orders, AskOperator ask, bool overrideCollection,
                              bool reopenFirst, std::optional<RouteStops> routeStops) {
  if (orders.empty() || busy_ || disposed_) return resolvedTask(false);
  // Stopped here with a message, before the courier's settings are asked for or a question is put
  // to the operator.
  if (present(courier, "finishShiftRequestedAt")) {
    setMessage(QStringLiteral("Kurye mesaisini bitiriyor; yeni görev alamaz."));
    return resolvedTask(false);
  }
  // With the override the closed-restaurant question is skipped; the second round started below
  // comes after it has been answered.
  Task<bool> closed = overrideCollection
                          ? resolvedTask(true)
                          : order_panel::confirmClosedRestaurants(workspace_, courier, orders, ask, this);
  // The courier and the orders are captured by value, as the caller's references may be gone by
  // the time the settings or the operator answer.
  return closed.next(this, [=, this](const Task<bool>& open) -> Task<bool> {
    if (!agreed(open)) return resolvedTask(false);
    QStringList methods;
    if (!overrideCollection) methods = order_panel::collectionRestrictionsFor(workspace_.center(), courier, orders);
    const bool asking = !methods.isEmpty();
    Task<bool> allowed = asking ? askOrDecline(ask, QStringLiteral("Tahsilat Ayarı Kapalı"),
                                               order_panel::collectionRestrictionMessage(courier, methods, int(orders.size())),
                                               QStringLiteral("Yine de ata"))
                                : resolvedTask(true);
    return allowed.next(this, [=, this](const Task<bool>& answer) -> Task<bool> {
      if (!agreed(answer)) return resolvedTask(false);
      // A yes to the collection question counts as the override, so the request goes out with it
      // the first time and the same question is not put twice.
      const bool override = overrideCollection || asking;
      // Shared between onError, which sets it inside _run(), and the continuation, which needs to
      // know why the command answered false.
      auto refused = std::make_shared<bool>(false);
      const QString courierId = idOf(courier);
      auto action = [=, this]() -> Task<void> {
        auto list = std::make_shared<Orders>(orders);
        // Every version is read before the first request: one that is unreadable sends nothing.
        auto versions = std::make_shared<std::vector<json::value>>(versionsOf(*list));
        Task<void> reopened = resolvedTask();
        if (reopenFirst) {
          reopened = sequentially(
              this, int(list->size()),
              [this, list, versions](int i) {
                const Order& o = (*list)[size_t(i)];
                return workspace_.api().mutate(
                    QStringLiteral("/orders/") + api::segment(idOf(o)) + QStringLiteral("/reopen"),
                    json::object{{"expectedVersion", (*versions)[size_t(i)]}});
              },
              [list](int i, const json::value& reply) {
                // The reopened record takes the old one's place in the list, so that the
                // assignment below is built from the order as it stands after the reopening, not
                // from the version that the reopening used up.
                if (const auto o = api::changedRecord(reply); o && !o->empty()) (*list)[size_t(i)] = *o;
              });
        }
        return reopened.next(this, [=, this](const Task<void>& t) -> Task<void> {
          // Throws if a reopening failed, which keeps the assignment from being sent for orders
          // that may still be cancelled.
          t.get();
          order_stamps::ForceAssignment request = order_stamps::forceAssignment(courierId, *list, override);
          if (routeStops) request.body["routeStops"] = order_sheet::stopsJson(*routeStops);
          return discardValue(this, workspace_.api().mutate(request.path, request.body));
        });
      };
      auto onError = [override, reopenFirst, refused](std::exception_ptr error) {
        // The second try is offered only when no override was given and nothing was reopened
        // first. The retry sends `orders` as they were at the start, which no longer fit once a
        // reopening has changed them.
        if (override || reopenFirst) return false;
        *refused = collectionRefusal(error);
        return *refused;
      };
      return _run(QStringLiteral("ASSIGN"), action, onError).next(this, [=, this](const Task<bool>& run) -> Task<bool> {
        if (agreed(run)) {
          removeFromSelection(orders);
          notify();
          return resolvedTask(true);
        }
        // Other failures have already set their message in _run(), so there is nothing to ask.
        if (!*refused) return resolvedTask(false);
        const QString question =
            data::textOf(data::member(courier, "fullName")) +
            QStringLiteral(" seçili siparişin tahsilat yöntemini kabul etmiyor. Güncel kurye ayarını geçersiz kılıp yine de "
                           "atamak istiyor musunuz?");
        return askOrDecline(ask, QStringLiteral("Tahsilat Ayarı Kapalı"), question, QStringLiteral("Yine de ata"))
            .next(this, [=, this](const Task<bool>& again) -> Task<bool> {
              if (!agreed(again)) return resolvedTask(false);
              // This repeats at most once: with the override set, onError no longer marks the
              // failure as a collection refusal.
              return assign(courier, orders, ask, /*overrideCollection=*/true, /*reopenFirst=*/false, routeStops);
            });
      });
    });
  });
}

// Asks about closed restaurants first, then sends one request per order in turn. A failure in the
// middle leaves the earlier orders moved, and the selection is kept whole, since orders leave it
// only when the entire run succeeded.
Task<bool> OrderPanel::reassign(const Order& courier, const Orders& orders, AskOperator ask) {
  if (orders.empty() || busy_ || disposed_) return resolvedTask(false);
  return order_panel::confirmClosedRestaurants(workspace_, courier, orders, ask, this)
      .next(this, [=, this](const Task<bool>& open) -> Task<bool> {
        if (!agreed(open)) return resolvedTask(false);
        const std::string courierId = idOf(courier).toStdString();
        auto action = [=, this] {
          return eachOrder(orders, [this, courierId](const Order& o, const json::value& version) {
            return workspace_.api().mutate(
                QStringLiteral("/orders/") + api::segment(idOf(o)) + QStringLiteral("/reassign-courier"),
                json::object{{"targetCourierId", courierId}, {"expectedOrderVersion", version}});
          });
        };
        return _run(QStringLiteral("REASSIGN"), action).next(this, [=, this](const Task<bool>& run) {
          const bool ok = agreed(run);
          if (ok) {
            removeFromSelection(orders);
            notify();
          }
          return ok;
        });
      });
}

// Has no busy test of its own because _run() makes it. The version sent with each order is the one
// read before the first request.
Task<bool> OrderPanel::unassign(const Orders& orders) {
  if (orders.empty()) return resolvedTask(false);
  auto action = [=, this] {
    return eachOrder(orders, [this](const Order& o, const json::value& version) {
      return workspace_.api().mutate(
          QStringLiteral("/orders/") + api::segment(idOf(o)) + QStringLiteral("/unassign-courier"),
          json::object{{"expectedOrderVersion", version},
                       {"automaticHoldMinutes", 15},
                       {"reason", "Takip merkezi tarafından paket kuryeden çıkarıldı."}});
    });
  };
  return _run(QStringLiteral("UNASSIGN"), action).next(this, [=, this](const Task<bool>& run) {
    const bool ok = agreed(run);
    if (ok) {
      removeFromSelection(orders);
      notify();
    }
    return ok;
  });
}

// One cancellation per order, in turn. After a failure the later orders are not sent, and the
// refresh in _run() shows which ones went through.
Task<bool> OrderPanel::cancel(const Orders& orders) {
  if (orders.empty()) return resolvedTask(false);
  auto action = [=, this] {
    return eachOrder(orders, [this](const Order& o, const json::value& version) {
      return workspace_.api().mutate(QStringLiteral("/orders/") + api::segment(idOf(o)) + QStringLiteral("/cancel"),
                                     json::object{{"reason", "Takip merkezi tarafından sipariş iptal edildi."},
                                                  {"courierPayKurus", 0},
                                                  {"expectedVersion", version}});
    });
  };
  return _run(QStringLiteral("CANCEL"), action).next(this, [=, this](const Task<bool>& run) {
    const bool ok = agreed(run);
    if (ok) {
      removeFromSelection(orders);
      notify();
    }
    return ok;
  });
}

Task<bool> OrderPanel::reopen(const Orders& orders) {
  if (orders.empty()) return resolvedTask(false);
  auto action = [=, this] {
    return eachOrder(orders, [this](const Order& o, const json::value& version) {
      return workspace_.api().mutate(QStringLiteral("/orders/") + api::segment(idOf(o)) + QStringLiteral("/reopen"),
                                     json::object{{"expectedVersion", version}});
    });
  };
  return _run(QStringLiteral("REOPEN"), action).next(this, [=, this](const Task<bool>& run) {
    const bool ok = agreed(run);
    if (ok) {
      removeFromSelection(orders);
      notify();
    }
    return ok;
  });
}

Task<bool> OrderPanel::reopenRow(const Order& order) {
  const QString id = idOf(order);
  if (disposed_) return resolvedTask(false);
  // Marked before the request, so the row leaves the cancelled tab at once and tabCounts() moves
  // it to waiting. On success the mark stays until reconcile() sees the new status; removing it on
  // the reply would bring the row back until the refresh.
  reopeningIds_.insert(id);
  selectedIds_.removeAll(id);
  notify();
  return reopen({order}).next(this, [this, id](const Task<bool>& done) {
    const bool ok = agreed(done);
    // Also reached when another command was running and reopen() was refused without sending; the
    // row then returns to its tab.
    if (!ok) {
      reopeningIds_.remove(id);
      notify();
    }
    return ok;
  });
}

// Works beside _run() and leaves busy_ alone, so several orders can be switched at the same time.
// poolPending_ allows one request per order, and a second press on the same order is ignored.
Task<bool> OrderPanel::setPool(const Order& order, bool enabled) {
  const QString id = idOf(order);
  if (disposed_ || poolPending_.contains(id)) return resolvedTask(false);
  poolPending_.insert(id);
  poolOverrides_.insert(id, enabled);
  message_.clear();
  notify();
  const json::object body{{"orderIds", json::array{json::value(id.toStdString())}}, {"enabled", enabled}};
  return workspace_.api()
      .mutate(QStringLiteral("/orders/courier-pool"), body)
      .next(this, [this, id](const Task<json::value>& reply) {
        const bool ok = !reply.isFailed();
        if (!ok) {
          // Back to what the records say. After a success the override stays in place, because the
          // records still show the old state until the refresh.
          poolOverrides_.remove(id);
          message_ = api::friendlyError(reply.error());
          messageIds_ = QStringList{id};
        }
        // Taken off before the refresh, so that reconcile() may drop the override when the new
        // records arrive.
        poolPending_.remove(id);
        notify();
        if (!disposed_) workspace_.refresh();
        return ok;
      });
}

Task<bool> OrderPanel::saveRoutePlan(const Order& courier, const RouteStops& stops,
                                     const json::value& expectedRevision) {
  const QString path = QStringLiteral("/couriers/") + api::segment(idOf(courier)) + QStringLiteral("/route-plan");
  const json::array stopList = order_sheet::stopsJson(stops);
  // The expected revision is read inside the action, so if that throws, the operator gets a
  // message through _run() like for a failed request.
  return _run(QStringLiteral("ROUTE"), [this, path, stopList, expectedRevision] {
    const json::object body{{"expectedRevision", api::stampAsRead(expectedRevision, api::Stamp::version, 0)},
                            {"stops", stopList}};
    return discardValue(this, workspace_.api().mutate(path, body, QStringLiteral("PUT")));
  });
}

std::vector<CourierChoice> OrderPanel::courierChoices(const OrderList& orders) const {
  std::optional<data::Point> pickup;
  // Distances are measured from the pickup of the first order only. Without orders, or without a
  // readable point there, no courier gets a distance and the names decide the order.
  if (!orders.empty()) pickup = data::point(data::member(record_fields::object(*orders.front(), "pickup"), "point"));
  // Couriers who already carry one of the orders are not offered. Finished orders, and those the
  // centre delivers itself, do not rule out a courier.
  QSet<QString> excluded;
  for (const Order* o : orders) {
    if (record_fields::is(*o, "status", "DELIVERED") || record_fields::is(*o, "status", "CANCELLED") ||
        order_sheet::centerSelfDelivered(*o))
      continue;
    const QString courier = record_fields::text(*o, "activeCourierId");
    if (!courier.isEmpty()) excluded.insert(courier);
  }
  // The load is the number of unfinished orders a courier has in the whole workspace, not just
  // among the ones being assigned.
  QHash<QString, int> loads;
  for (const Order& o : workspace_.orders()) {
    if (record_fields::is(o, "status", "DELIVERED") || record_fields::is(o, "status", "CANCELLED")) continue;
    const QString courier = record_fields::text(o, "activeCourierId");
    if (!courier.isEmpty()) ++loads[courier];
  }
  struct Candidate {
    // Points into the workspace's couriers for the length of this call; the result below receives
    // copies.
    const Order* courier;
    std::optional<double> distance;
    int load;
    QString nameKey;
  };
  std::vector<Candidate> candidates;
  const Order& center = workspace_.center();
  for (const Order& courier : workspace_.couriers()) {
    const QString id = idOf(courier);
    if (excluded.contains(id) || !order_panel::manualCandidate(courier, center)) continue;
    std::optional<double> distance;
    if (pickup) {
      if (const auto at = data::point(data::member(courier, "currentLocation")))
        distance = double(geodesy::vincentyRoundedMeters(*pickup, *at));
    }
    candidates.push_back({&courier, distance, loads.value(id), data::searchKey(record_fields::text(courier, "fullName"))});
  }
  // Couriers with a known distance come first, the nearest leading, and the name settles ties. A
  // at 300 m, B without a place and C at 200 m give C, A, B. The first test also protects the
  // second, which reads both distances.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.distance.has_value() != b.distance.has_value()) return a.distance.has_value();
    if (a.distance && *a.distance != *b.distance) return *a.distance < *b.distance;
    return a.nameKey < b.nameKey;
  });
  std::vector<CourierChoice> out;
  out.reserve(candidates.size());
  for (const Candidate& c : candidates) out.push_back({*c.courier, c.distance, c.load});
  return out;
}

namespace order_panel {

// The condition on the shift matches the one in assign(), so a courier who is finishing is not
// offered only to be refused afterwards.
bool manualCandidate(const json::object& courier, const json::object& center) {
  return record_fields::is(courier, "status", "ACTIVE") &&
         data::sameId(record_fields::text(courier, "centerId"), record_fields::text(center, "id")) &&
         record_fields::is(courier, "availability", "ONLINE") && !present(courier, "finishShiftRequestedAt");
}

Task<bool> confirmClosedRestaurants(Workspace& workspace, const json::object& courier,
                                    const std::vector<json::object>& orders, const AskOperator& ask, QObject* context) {
  const QString path =
      QStringLiteral("/couriers/") + api::segment(record_fields::id(courier)) + QStringLiteral("/dispatch-settings");
  QPointer<Workspace> guard(&workspace);
  return workspace.api().request(path).next(
      context, [guard, courier, orders, ask](const Task<json::value>& reply) -> Task<bool> {
        // Settings that cannot be fetched or read count as agreement, so the assignment goes on
        // without the question. The guard covers a workspace destroyed while the reply was on its
        // way.
        if (reply.isFailed() || !guard) return resolvedTask(true);
        const json::value& settings = reply.get();
        if (!settings.is_object()) return resolvedTask(true);
        QSet<QString> blocked;
        const json::value& list = data::member(data::member(settings, "overrides"), "blockedRestaurantIds");
        if (const json::array* ids = list.if_array())
          for (const json::value& id : *ids) blocked.insert(data::textOf(id));
        QStringList names;
        for (const json::object& order : orders) {
          const QString restaurant = record_fields::text(order, "restaurantId");
          if (!blocked.contains(restaurant)) continue;
          const QString name = guard->restaurantName(restaurant);
          // A restaurant with several of the orders is named once in the question.
          if (!names.contains(name)) names << name;
        }
        if (names.isEmpty()) return resolvedTask(true);
        const QString message = record_fields::text(courier, "fullName") + QStringLiteral(" için ") +
                                names.join(QStringLiteral(", ")) + QStringLiteral(" kapalı. Yine de atansın mı?");
        return askOrDecline(ask, QStringLiteral("Kapalı Restoran"), message, QStringLiteral("Ata"));
      });
}

QStringList collectionRestrictionsFor(const json::object& center, const json::object& courier,
                                      const std::vector<json::object>& orders) {
  const json::object& settings = record_fields::object(courier, "dispatchSettingsOverride");
  static const json::object kNone;
  // The centre's defaults apply only to its own couriers; for one of another centre only the
  // courier's own setting can restrict.
  const bool ownCenter = data::sameId(record_fields::text(courier, "centerId"), record_fields::text(center, "id"));
  const json::object& defaults = ownCenter ? record_fields::object(center, "courierDispatchDefaults") : kNone;
  QStringList restricted;
  const std::pair<const char*, const char*> methods[] = {{"CASH", "cashOrdersEnabled"}, {"POS", "posOrdersEnabled"}};
  for (const auto& entry : methods) {
    const char* method = entry.first;
    const char* key = entry.second;
    const bool used = std::any_of(orders.begin(), orders.end(),
                                  [method](const json::object& o) { return record_fields::is(o, "collectionMethod", method); });
    if (!used) continue;
    const json::value* value = settings.if_contains(key);
    // The courier's own setting comes first, and a missing or null one falls back to the centre's.
    // With no own value and false at the centre, cash is restricted; with true on the courier it
    // is allowed whatever the centre says.
    if (!value || value->is_null()) value = defaults.if_contains(key);
    // Only an explicit false turns a method off; a missing value or one of another type leaves it
    // on.
    const bool enabled = !(value && value->is_bool() && !value->get_bool());
    if (!enabled) restricted << QString::fromLatin1(method);
  }
  return restricted;
}

QString collectionRestrictionMessage(const json::object& courier, const QStringList& methods, int count) {
  QStringList words;
  // Everything but CASH gets the card wording, which fits the two methods that
  // collectionRestrictionsFor() can return. With both, the words join as "Nakit ve K. Kartı".
  for (const QString& m : methods) words << (m == QLatin1String("CASH") ? QStringLiteral("Nakit") : QStringLiteral("K. Kartı"));
  return record_fields::text(courier, "fullName") + QStringLiteral(" için ") + words.join(QStringLiteral(" ve ")) +
         QStringLiteral(" siparişler kapalı. Seçili ") + (count == 1 ? QStringLiteral("paketi") : QStringLiteral("paketleri")) +
         QStringLiteral(" yine de bu kuryeye atamak istiyor musunuz?");
}

}  // namespace order_panel
