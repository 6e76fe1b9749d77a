#include "core/workspace.h"

#include "core/api.h"
#include "core/cell_areas.h"
#include "core/data.h"
#include "core/json_rows.h"
#include "core/content_hash.h"
#include "core/realtime_cursor.h"
#include "core/text_table.h"

#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace {

using json = boost::json::value;

QString textMember(const boost::json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

Workspace::Records objectsOf(const boost::json::value& list) {
  Workspace::Records out;
  if (const auto* rows = list.if_array()) {
    out.reserve(rows->size());
    for (const auto& row : *rows) {
      if (row.is_object()) out.push_back(row.get_object());
    }
  }
  return out;
}

// The object rows of a reply that is no longer needed, moved out instead of copied.
Workspace::Records takeObjects(boost::json::value& list) {
  Workspace::Records out;
  if (auto* rows = list.if_array()) {
    out.reserve(rows->size());
    for (auto& row : *rows) {
      if (row.is_object()) out.push_back(std::move(row.get_object()));
    }
  }
  return out;
}

QString encodedQuery(const QString& value) { return QString::fromUtf8(QUrl::toPercentEncoding(value)); }

// Whether a record's member reads as this text (as data::textOf reads it), without making
// a text of a string member.
bool sameText(const boost::json::value& value, const QString& text) {
  if (const auto* s = value.if_string()) return QAnyStringView::equal(QUtf8StringView(s->data(), qsizetype(s->size())), text);
  return data::textOf(value) == text;
}

// The revisions' source, shared by every workspace of the run: revisions are never reused.
std::atomic<quint64> lastRevision{0};

}  // namespace

namespace {

// What a refresh needs of an order to list it, read where its page is read and kept with
// its mark, so an order that reads the same is listed without being read again. (Handed
// from mark to mark at each refresh as one shared block: a kept order's facts cost one
// count, not one per text.)
struct ListingFacts {
  QString center, fulfilling;
  bool marketplace = false;
  std::optional<QByteArray> createdAt;
};
using SharedFacts = std::shared_ptr<const ListingFacts>;

SharedFacts factsOf(const boost::json::value& order) {
  const auto& o = order.get_object();
  auto made = std::make_shared<ListingFacts>();
  ListingFacts& f = *made;
  f.center = textMember(o, "centerId");
  f.fulfilling = textMember(o, "fulfillingCenterId");
  f.marketplace = data::marketplaceFulfilled(order);
  const auto* created = o.if_contains("createdAt");
  if (created && created->is_string()) {
    const auto& text = created->get_string();
    f.createdAt.emplace(text.data(), qsizetype(text.size()));
  }
  return made;
}

// The text of a record's id as a key (a string id as it is).
std::string_view idKey(const boost::json::object& record, std::string& scratch) {
  const boost::json::value* id = record.if_contains("id");
  if (const boost::json::string* s = id ? id->if_string() : nullptr) return std::string_view(s->data(), s->size());
  scratch = id ? data::textOf(*id).toStdString() : std::string();
  return scratch;
}

std::size_t keyHash(std::string_view key) { return content_hash::bytes(key); }

// An id asked for by a view as a key: its UTF-8, made in `buffer` (on the stack while short).
std::string_view lookupKey(const QString& id, QVarLengthArray<char, 64>& buffer) {
  buffer.resize(id.size());
  for (qsizetype i = 0; i < id.size(); ++i) {
    const char16_t c = id[i].unicode();
    if (c >= 0x80) {
      const QByteArray utf8 = id.toUtf8();
      buffer.resize(utf8.size());
      std::copy(utf8.cbegin(), utf8.cend(), buffer.begin());
      break;
    }
    buffer[i] = char(c);
  }
  return std::string_view(buffer.data(), size_t(buffer.size()));
}

// Whether a value reads as `text` (as data::textOf reads it), without making a text of a
// string.
bool readsAs(const boost::json::value& value, std::string_view text) {
  if (const auto* s = value.if_string()) return std::string_view(*s) == text;
  return QAnyStringView::equal(data::textOf(value), QUtf8StringView(text.data(), qsizetype(text.size())));
}

}  // namespace

// The marks of a list live in three blocks whatever its length: the ids' texts back to back,
// the marks in list order, and an open-addressed table of their places, looked up with the
// hash each mark keeps (a refresh hashes each id once, and makes no text per record).
struct Workspace::Marks {
  struct Mark {
    quint64 fingerprint = 0;
    quint64 revision = 0;
    qsizetype position = -1;  // in the list the marks were made for
    std::size_t hash = 0;
    std::size_t keyAt = 0, keyLength = 0;  // in `keys`
    SharedFacts facts;                     // orders only
    quint64 bytes = 0;                     // orders only: the hash of the bytes it was read from (0: none)
  };
  std::string keys;
  // The marks in the order of their records (the first record of each id).
  std::vector<Mark> inOrder;
  std::vector<qint32> places;  // indexes into inOrder, -1 free; a power of two, at most half full
  // The marks with the hash of their bytes, by that hash: indexes into inOrder, -1 free, in
  // an open-addressed table (a power of two, at most half full; see indexBytes()).
  std::vector<qint32> byBytes;

  std::string_view keyOf(const Mark& m) const { return std::string_view(keys).substr(m.keyAt, m.keyLength); }

  void reserve(std::size_t records) {
    inOrder.reserve(records);
    keys.reserve(records * 24);  // ids of some two dozen characters
    std::size_t size = 16;
    while (size < 2 * records) size *= 2;
    places.assign(size, -1);
  }

  // The place in `places` of `key`: its mark's, or the free one where it would go.
  std::size_t placeOf(std::string_view key, std::size_t hash) const {
    const std::size_t mask = places.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const qint32 slot = places[at];
      if (slot < 0) return at;
      const Mark& m = inOrder[size_t(slot)];
      if (m.hash == hash && keyOf(m) == key) return at;
    }
  }

  const Mark* find(std::string_view key, std::size_t hash) const {
    if (places.empty()) return nullptr;
    const qint32 slot = places[placeOf(key, hash)];
    return slot < 0 ? nullptr : &inOrder[size_t(slot)];
  }
  const Mark* find(std::string_view key) const { return find(key, keyHash(key)); }
  // The mark of the record in the list these marks describe that a record read as `key`
  // and `fingerprint` keeps: one of its id that reads the same and that no other record
  // keeps yet (`taken`, by mark, notes those kept), or none.
  const Mark* keptBy(std::string_view key, std::size_t hash, quint64 fingerprint, std::vector<bool>& taken) const {
    const Mark* was = find(key, hash);
    if (!was || was->fingerprint != fingerprint || was->position < 0) return nullptr;
    const auto index = size_t(was - inOrder.data());
    if (taken.size() < inOrder.size()) taken.resize(inOrder.size());
    if (taken[index]) return nullptr;
    taken[index] = true;
    return was;
  }
  // Notes the marks by the hash of their bytes, for withBytes() (of marks with the same
  // hash, the first).
  void indexBytes() {
    std::size_t size = 16;
    while (size < 2 * inOrder.size()) size *= 2;
    byBytes.assign(size, -1);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
      const quint64 bytes = inOrder[i].bytes;
      if (!bytes) continue;
      std::size_t at = std::size_t(bytes) & mask;
      while (byBytes[at] >= 0 && inOrder[size_t(byBytes[at])].bytes != bytes) at = (at + 1) & mask;
      if (byBytes[at] < 0) byBytes[at] = qint32(i);
    }
  }
  // The mark of the record read from bytes of this hash, or none.
  const Mark* withBytes(quint64 bytes) const {
    if (byBytes.empty()) return nullptr;
    const std::size_t mask = byBytes.size() - 1;
    for (std::size_t at = std::size_t(bytes) & mask;; at = (at + 1) & mask) {
      const qint32 slot = byBytes[at];
      if (slot < 0) return nullptr;
      if (inOrder[size_t(slot)].bytes == bytes) return &inOrder[size_t(slot)];
    }
  }
  // The position of the first record of the id `id` in the list the marks were made for, or -1.
  static qsizetype positionOf(const MarksPtr& marks, const QString& id) {
    if (!marks) return -1;
    QVarLengthArray<char, 64> buffer;
    const Mark* m = marks->find(lookupKey(id, buffer));
    return m ? m->position : -1;
  }

  void grow() {
    std::vector<qint32> was(places.size() * 2, -1);
    places.swap(was);
    const std::size_t mask = places.size() - 1;
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
      std::size_t at = inOrder[i].hash & mask;
      while (places[at] >= 0) at = (at + 1) & mask;
      places[at] = qint32(i);
    }
  }

  // Marks the record at `position` (its id's key and hash, fingerprint and facts) after
  // those of `known`, and answers its revision: the known one while the record reads the
  // same, else a new one. A repeated id gets a new revision each time.
  quint64 mark(std::string_view key, std::size_t hash, quint64 fingerprint, qsizetype position, const Marks* known,
               SharedFacts facts = {}, quint64 bytes = 0) {
    if (places.empty()) reserve(0);
    if (2 * (inOrder.size() + 1) > places.size()) grow();
    qint32& slot = places[placeOf(key, hash)];
    if (slot >= 0) return ++lastRevision;
    quint64 revision = 0;
    if (const Mark* was = known ? known->find(key, hash) : nullptr; was && was->fingerprint == fingerprint)
      revision = was->revision;
    if (!revision) revision = ++lastRevision;
    slot = qint32(inOrder.size());
    inOrder.push_back({fingerprint, revision, position, hash, keys.size(), key.size(), std::move(facts), bytes});
    keys.append(key);
    return revision;
  }

  // What changed from the list `known` describes to this one.
  RecordChanges changesFrom(const Marks* known) const {
    RecordChanges out;
    auto text = [](std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); };
    for (const Mark& m : inOrder) {
      const Mark* was = known ? known->find(keyOf(m), m.hash) : nullptr;
      if (!was) {
        out.added << text(keyOf(m));
      } else if (was->fingerprint != m.fingerprint) {
        out.changed << text(keyOf(m));
      }
    }
    if (known) {
      for (const Mark& m : known->inOrder) {
        if (!find(known->keyOf(m), m.hash)) out.removed << text(known->keyOf(m));
      }
    }
    return out;
  }

  // The marks of `records` (in their order) after those of `known`, with their revisions.
  // With `kept`, also per record the position in the list `known` describes of a record
  // that reads the same, to be kept instead (each position at most once), or -1.
  template <class List>
  static MarksPtr of(const List& records, const Marks* known, std::vector<quint64>& revisions,
                     std::vector<qsizetype>* kept = nullptr) {
    auto marks = std::make_shared<Marks>();
    marks->reserve(records.size());
    revisions.clear();
    revisions.reserve(records.size());
    std::vector<bool> taken;
    if (kept) kept->assign(records.size(), -1);
    std::string idText;
    for (const auto& record : records) {
      const std::string_view key = idKey(record, idText);
      const std::size_t hash = keyHash(key);
      const quint64 fingerprint = content_hash::of(record, 0);
      const auto at = qsizetype(revisions.size());
      if (const Mark* was = kept && known ? known->keptBy(key, hash, fingerprint, taken) : nullptr)
        (*kept)[size_t(at)] = was->position;
      revisions.push_back(marks->mark(key, hash, fingerprint, at, known));
    }
    return marks;
  }
};

// The active orders of a run, read page by page as the pages arrive (on the Api's worker
// when it has one, in the order the pages came). An order that reads as one of the list in
// place (same id, same fingerprint) is noted by that record's position, and the new list
// shares that record; any other is copied out of its page into memory of its own. Each
// page is dropped once read, so no page's memory outlives the run and no record keeps a
// page alive.
// Most orders come in the same bytes as at the last refresh: a page's body is split into
// its orders' texts before it is parsed (json_rows), and an order whose bytes are those a
// record in place was read from is not parsed at all. It stands in its page as its id
// alone, and the record is kept. A page the split does not take on is parsed whole.
struct Workspace::OrderPages {
  struct Row {
    RecordList::Held fresh;  // read anew; none when kept
    qsizetype kept = -1;     // the position in the list in place of the record it keeps
    std::size_t hash = 0;
    std::size_t keyAt = 0, keyLength = 0;  // in `keys`
    quint64 fingerprint = 0;
    quint64 bytes = 0;  // the hash of the bytes it was read from (0: not known)
    SharedFacts facts;
  };
  // What the pages' bodies told of the first order of each id (the first the pages hand
  // over: the service layer drops the others of a page of a list's "items", and a bare
  // list keeps them after it): the hash of its bytes, and the mark of the record in place
  // read from the same bytes, for an order that stands in by its id (-1: the order was
  // parsed).
  struct FirstOfId {
    quint64 bytes = 0;
    qint32 mark = -1;
    bool handedOver = false;  // its page was read: any later order of its id is another
  };
  // The ids noted, each with what was told of its first order, looked up with the id's
  // keyHash (which a mark keeps), so a refresh makes no text object nor allocation per id.
  using FirstOfIds = TextTable<FirstOfId>;
  MarksPtr known;           // of the orders in place when the run began
  RecordList knownOrders;   // those orders, whose records the kept rows share
  std::vector<bool> taken;  // marks of `known` whose record is already kept
  std::vector<Row> rows;
  std::string keys;  // the rows' ids back to back
  std::exception_ptr failure;
  // With a worker, the page that came last waits here (on the UI thread) for the next
  // page's, or for the job that makes the records, which reads it first: every page is
  // read on the worker with no job of its own for the last one.
  std::optional<boost::json::array> waiting;
  // Written where the bodies are read, before their pages are: on the worker when there is one.
  FirstOfIds firstOfId;
  // A body was parsed whole: the ids of its orders were not noted, so no later order stands
  // in by its id (the first of its id might be one of them).
  bool parsedWhole = false;
  // The most rows a body of this run held: room for as many is made at once in the next.
  std::size_t lastPageRows = std::size_t(Api::kPageLimit);

  std::string_view keyOf(const Row& row) const { return std::string_view(keys).substr(row.keyAt, row.keyLength); }

  // What the split of one body noted, undone when the body does not read after all.
  struct SplitNotes {
    std::vector<std::size_t> ids;       // entries of firstOfId
    std::vector<std::size_t> marks;     // in taken
    std::size_t objects = 0;            // the service layer takes a page's first kPageLimit
  };

  // Reads an order page's body as api::parseBody does, each order parsed only when no
  // record in place was read from its bytes.
  boost::json::value readBody(const QByteArray& body, const QByteArray& contentType,
                              const boost::json::storage_ptr& storage) {
    if (!parsedWhole && api::decodesAsUtf8(contentType)) {
      const std::string_view text(body.constData(), size_t(body.size()));
      if (const std::optional<json_rows::Split> split = json_rows::split(text, lastPageRows)) {
        lastPageRows = std::max(split->rows.size(), lastPageRows);
        if (known && taken.size() < known->inOrder.size()) taken.resize(known->inOrder.size());
        if (known) firstOfId.reserve(known->inOrder.size() + known->inOrder.size() / 8);
        SplitNotes notes;
        std::optional<boost::json::value> page =
            json_rows::assemble(text, *split, storage,
                                [&](std::size_t, const json_rows::Row& row) { return readRow(row, storage, notes); });
        if (page) return std::move(*page);
        // Not JSON after all: what it noted goes, and the parser says what the body is.
        for (std::size_t id : notes.ids) firstOfId.erase(id);
        for (std::size_t mark : notes.marks) taken[mark] = false;
      }
    }
    parsedWhole = true;
    return api::parseBody(body, contentType, storage);
  }

  // One order of a split body: its id alone when a record in place was read from its bytes
  // (and no order of its id came before), else its text parsed.
  std::optional<boost::json::value> readRow(const json_rows::Row& row, const boost::json::storage_ptr& storage,
                                            SplitNotes& notes) {
    quint64 bytes = content_hash::bytes(row.text);
    bytes += bytes == 0;
    const bool listed = notes.objects < std::size_t(Api::kPageLimit);
    // Notes the id's first order; false when an order of its id came before.
    auto note = [&](std::string_view id, std::size_t hash, FirstOfId first) {
      const auto [entry, made] = firstOfId.insert(id, hash, first);
      if (made) notes.ids.push_back(entry);
      return made;
    };
    if (const Marks::Mark* was = listed && known ? known->withBytes(bytes) : nullptr) {
      const std::string_view id = known->keyOf(*was);
      const auto mark = std::size_t(was - known->inOrder.data());
      if (!id.empty() && !taken[mark] && note(id, was->hash, {bytes, qint32(mark)})) {
        taken[mark] = true;
        notes.marks.push_back(mark);
        ++notes.objects;
        boost::json::object standIn(storage);
        standIn.emplace("id", boost::json::string_view(id.data(), id.size()));
        return boost::json::value(std::move(standIn));
      }
    }
    std::optional<boost::json::value> order = json_rows::parseRow(row, storage);
    if (order && order->is_object() && notes.objects++ < std::size_t(Api::kPageLimit)) {
      const boost::json::value* id = order->get_object().if_contains("id");
      std::string idText;
      const std::string_view key = idKey(order->get_object(), idText);
      if (id && !id->is_null()) note(key, keyHash(key), {bytes, -1});
    }
    return order;
  }

  // Hands a page over: read at once without a worker, else on it.
  void take(boost::json::array page, Worker* worker, const std::shared_ptr<OrderPages>& self) {
    if (!worker) {
      read(std::move(page));
      return;
    }
    if (waiting) {
      worker->post([self, earlier = std::move(*waiting)]() mutable { self->read(std::move(earlier)); });
    }
    waiting.emplace(std::move(page));
  }
  // On the worker (or the UI thread without one), before the records are made.
  void readWaiting() {
    if (!waiting) return;
    boost::json::array last = std::move(*waiting);
    waiting.reset();
    read(std::move(last));
  }

  // What the bodies told of the order when it is the first of its id, or none.
  const FirstOfId* firstOf(const Object& order, std::string_view key, std::size_t hash) {
    const boost::json::value* id = order.if_contains("id");
    if (!id || id->is_null()) return nullptr;
    FirstOfId* first = firstOfId.find(key, hash);
    if (!first || std::exchange(first->handedOver, true)) return nullptr;
    return first;
  }

  void read(boost::json::array page) {
    try {
      if (rows.empty()) {  // grown as the pages come, never one page at a time
        const std::size_t expected =
            std::max(page.size(), known ? known->inOrder.size() + known->inOrder.size() / 8 : 0);
        rows.reserve(expected);
        keys.reserve(expected * 24);
      }
      std::string idText;
      for (const auto& value : page) {
        if (!value.is_object()) continue;
        const Object& order = value.get_object();
        Row row;
        const std::string_view key = idKey(order, idText);
        row.hash = keyHash(key);
        row.keyAt = keys.size();
        row.keyLength = key.size();
        keys.append(key);
        const FirstOfId* first = firstOf(order, key, row.hash);
        if (first && first->mark >= 0) {  // stands in for the record read from the same bytes
          const Marks::Mark& was = known->inOrder[size_t(first->mark)];
          row.kept = was.position;
          row.fingerprint = was.fingerprint;
          row.bytes = was.bytes;
          row.facts = was.facts;
          rows.push_back(std::move(row));
          continue;
        }
        row.bytes = first ? first->bytes : 0;
        row.fingerprint = content_hash::of(order, 0);
        if (const Marks::Mark* was = known ? known->keptBy(key, row.hash, row.fingerprint, taken) : nullptr) {
          row.kept = was->position;
          row.facts = was->facts;
          rows.push_back(std::move(row));
          continue;
        }
        row.facts = factsOf(value);
        row.fresh = std::make_shared<const Object>(order, boost::json::storage_ptr());
        rows.push_back(std::move(row));
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
};

Workspace::Workspace(Api& api, Clock& clock, ClientFactory clientFactory, QObject* parent)
    : QObject(parent),
      api_(api),
      clock_(clock),
      clientFactory_(std::move(clientFactory)),
      events_(new EventStream(this)),
      locations_(new ChangeNotifier(this)),
      statementRequest_(new StatementRequestNotifier(this)) {
  if (!clientFactory_) clientFactory_ = [] { return http_client::createDesktopHttpClient(8000); };
}

Workspace::~Workspace() { dispose(); }

CellAreas& Workspace::cellAreas() {
  if (!cellAreas_) cellAreas_ = new CellAreas(api_, this);
  return *cellAreas_;
}

void Workspace::notify() {
  ++stateRevision_;
  if (!disposed_) emit changed();
}

// ---- refresh ----------------------------------------------------------------------

Task<void> Workspace::start() {
  return refresh().next(this, [this](const Task<void>&) {
    if (disposed_) return;
    if (!pollTimer_) {
      pollTimer_ = new Timer(clock_, this);
      connect(pollTimer_, &Timer::timeout, this, [this] { refresh(); });
    }
    pollTimer_->start(kPollMs);
    connectStream();
  });
}

Task<void> Workspace::refresh(bool fresh) {
  if (disposed_) return resolvedTask();
  if (!refreshing_.isValid()) {
    Promise<void> done;
    refreshing_ = done.task();
    notify();  // loading
    run(done);
    return done.task();
  }
  if (!fresh) return refreshing_;
  if (!freshRefresh_) {
    freshRefresh_.emplace();
    refreshing_.then(this, [this](const Task<void>&) {
      // The running refresh has ended: start the follow-up (or join one begun meanwhile).
      if (!freshRefresh_) return;
      Promise<void> promise = *freshRefresh_;
      freshRefresh_.reset();
      refresh().then(nullptr, [promise](const Task<void>&) mutable { promise.resolve(); });
    });
  }
  return freshRefresh_->task();
}

void Workspace::run(Promise<void> done) {
  const int generation = generation_;
  const int apiGeneration = api_.generation();
  struct Pending {
    int remaining = 5;
    // Each reply keeps the memory it was read into: constructed in place, never assigned
    // (assigning a value of another memory resource copies it).
    std::vector<std::optional<boost::json::value>> replies = std::vector<std::optional<boost::json::value>>(4);
    std::vector<std::exception_ptr> failures = std::vector<std::exception_ptr>(5);
  };
  auto pending = std::make_shared<Pending>();
  // The orders are read as their pages arrive, against the orders in place now.
  auto orders = std::make_shared<OrderPages>();
  orders->known = orderMarks_;
  orders->knownOrders = orders_;
  auto settleOne = [this, pending, orders, done, generation, apiGeneration](
                       int index, const std::exception_ptr& failure, boost::json::value value) mutable {
    if (failure) {
      pending->failures[size_t(index)] = failure;
    } else if (index < 4) {
      pending->replies[size_t(index)].emplace(std::move(value));
    }
    if (--pending->remaining > 0) return;
    std::exception_ptr first;
    for (const auto& f : pending->failures) {
      if (f) {
        first = f;
        break;
      }
    }
    if (disposed_ || first || generation_ != generation || api_.generation() != apiGeneration) {
      // A failure, or the results of another centre or session (dropped without error).
      // (The orders it read against go to the worker: after a centre switch they may be
      // the last reference of the old list.)
      if (Worker* worker = api_.worker())
        worker->post([old = std::exchange(orders->knownOrders, {})]() mutable { old = {}; });
      finishRun(first, generation, apiGeneration);
      done.resolve();
      return;
    }
    std::vector<boost::json::value> replies;
    replies.reserve(pending->replies.size());
    for (auto& r : pending->replies) replies.emplace_back(r ? std::move(*r) : boost::json::value());
    // The records are made from the replies off the UI thread when the Api has a worker;
    // they land only while the workspace still wants them (and while the orders they keep
    // are the ones in place, which only another run could have replaced).
    // (The marks are compared by address: only this run or a centre switch, which moves
    // the generation, replaces them.)
    auto land = [this, done, generation, apiGeneration, base = orders->known.get()](const Task<Reading>& read) mutable {
      std::exception_ptr failure;
      if (!disposed_ && generation_ == generation && api_.generation() == apiGeneration && base == orderMarks_.get()) {
        try {
          install(read.take());
          refreshSucceeded();
        } catch (...) {
          failure = std::current_exception();
        }
      }
      finishRun(failure, generation, apiGeneration);
      done.resolve();
    };
    // The marks of the lists in place now, for the revisions to carry over.
    Lists known;
    known.restaurantMarks = restaurantMarks_;
    known.courierMarks = courierMarks_;
    known.orderMarks = orderMarks_;
    if (Worker* worker = api_.worker()) {
      // After the order pages' reading: the worker runs its jobs in the order posted.
      offThread(*worker, [replies = std::move(replies), orders, centerId = centerId_,
                          known = std::move(known)]() mutable {
        orders->readWaiting();
        Reading reading = readReplies(std::move(replies), *orders, centerId, known);
        // What the pages left (keys, facts, the marks read against) goes here, not on the UI thread.
        orders->rows = {};
        orders->firstOfId = {};
        orders->known.reset();
        orders->knownOrders = {};
        return reading;
      }).then(this, std::move(land));
      return;
    }
    Promise<Reading> read;
    try {
      orders->readWaiting();
      read.resolve(readReplies(std::move(replies), *orders, centerId_, known));
    } catch (...) {
      read.reject(std::current_exception());
    }
    land(read.task());
  };
  const QString paths[4] = {QStringLiteral("/auth/me"), QStringLiteral("/centers"), QStringLiteral("/restaurants"),
                            QStringLiteral("/couriers")};
  for (int i = 0; i < 4; ++i) {
    api_.request(paths[i]).then(this, [settleOne, i](const Task<boost::json::value>& t) mutable {
      if (t.isFailed()) {
        settleOne(i, t.error(), {});
      } else {
        settleOne(i, nullptr, t.take());
      }
    });
  }
  api_.pages(
          [orders, worker = api_.worker()](boost::json::array page) { orders->take(std::move(page), worker, orders); },
          [orders](const QByteArray& body, const QByteArray& contentType, const boost::json::storage_ptr& storage) {
            return orders->readBody(body, contentType, storage);
          })
      .then(this, [settleOne](const Task<void>& t) mutable { settleOne(4, t.isFailed() ? t.error() : nullptr, {}); });
}

Workspace::Reading Workspace::readReplies(std::vector<boost::json::value> replies, OrderPages& orders,
                                          const QString& currentCenterId, const Lists& known) {
  // A reply that is not the record or list it should be (truncated, ill-typed) fails
  // the run before anything changes: the data already shown stays.
  if (orders.failure) std::rethrow_exception(orders.failure);
  if (!replies[0].is_object()) throw api::unreadableReply();
  for (size_t i = 1; i < replies.size(); ++i) {
    if (!replies[i].is_array()) throw api::unreadableReply();
  }
  Reading r;
  // The replies belong to this run alone: their records are moved into the lists.
  r.me = std::move(replies[0].get_object());
  r.centers = takeObjects(replies[1]);
  r.centerId = currentCenterId;
  if (textMember(r.me, "role") == QLatin1String("CENTER_STAFF")) r.centerId = textMember(r.me, "centerId");
  if (r.centerId.isEmpty() && !r.centers.empty()) r.centerId = textMember(r.centers.front(), "id");
  for (const auto& c : r.centers) {
    if (data::sameId(textMember(c, "id"), r.centerId)) {
      r.center = c;
      break;
    }
  }
  // Without the centre the lists are not read: install() fails the run.
  if (r.center.empty()) return r;
  const QString& centerId = r.centerId;
  // The restaurants and couriers of the centre, moved out of their replies.
  auto keep = [&centerId](boost::json::value& list, Records& out) {
    auto& rows = list.get_array();
    out.reserve(rows.size());
    for (auto& row : rows) {
      if (row.is_object() && sameText(data::member(row.get_object(), "centerId"), centerId))
        out.push_back(std::move(row.get_object()));
    }
  };
  keep(replies[2], r.restaurants);
  keep(replies[3], r.couriers);
  // The orders of the centre, newest first (rows without a creation time last).
  std::vector<size_t> listed;
  listed.reserve(orders.rows.size());
  static const ListingFacts none;
  auto factsAt = [&orders](size_t i) -> const ListingFacts& {
    const SharedFacts& facts = orders.rows[i].facts;
    return facts ? *facts : none;
  };
  for (size_t i = 0; i < orders.rows.size(); ++i) {
    const ListingFacts& f = factsAt(i);
    if ((f.center == centerId || f.fulfilling == centerId) && !f.marketplace) listed.push_back(i);
  }
  auto newer = [&factsAt](size_t a, size_t b) {
    const auto& ca = factsAt(a).createdAt;
    const auto& cb = factsAt(b).createdAt;
    if (ca.has_value() != cb.has_value()) return ca.has_value();
    return ca && *ca > *cb;
  };
  // The service lists them newest first already: then the order stands as it is.
  if (!std::is_sorted(listed.begin(), listed.end(), newer)) std::stable_sort(listed.begin(), listed.end(), newer);
  auto orderMarks = std::make_shared<Marks>();
  orderMarks->reserve(listed.size());
  std::vector<RecordList::Held> listedOrders;
  listedOrders.reserve(listed.size());
  r.orderRevisions.reserve(listed.size());
  for (size_t row : listed) {
    OrderPages::Row& o = orders.rows[row];
    const auto at = qsizetype(listedOrders.size());
    r.orderRevisions.push_back(orderMarks->mark(orders.keyOf(o), o.hash, o.fingerprint, at, known.orderMarks.get(),
                                                std::move(o.facts), o.bytes));
    // a kept order is the record of the list in place, shared
    if (o.fresh)
      listedOrders.push_back(std::move(o.fresh));
    else
      listedOrders.push_back(orders.knownOrders.held(size_t(o.kept)));
  }
  orderMarks->indexBytes();
  r.orders = RecordList(std::move(listedOrders));
  r.orderChanges = orderMarks->changesFrom(known.orderMarks.get());
  r.orderMarks = std::move(orderMarks);
  r.courierMarks = Marks::of(r.couriers, known.courierMarks.get(), r.courierRevisions, &r.courierKept);
  r.restaurantMarks = Marks::of(r.restaurants, known.restaurantMarks.get(), r.restaurantRevisions, &r.restaurantKept);
  r.courierChanges = r.courierMarks->changesFrom(known.courierMarks.get());
  r.restaurantChanges = r.restaurantMarks->changesFrom(known.restaurantMarks.get());
  return r;
}

void Workspace::install(Reading reading) {
  me_ = std::move(reading.me);
  centers_ = std::move(reading.centers);
  centerId_ = std::move(reading.centerId);
  center_ = std::move(reading.center);
  if (center_.empty()) {
    throw ApiException(QStringLiteral("Hesabınıza bağlı bir operasyon merkezi bulunamadı."), 403);
  }
  // The lists, their indexes and revisions change places with the new ones (through an
  // empty set, which keeps the old ones); the old ones are freed
  // on the worker when there is one (thousands of records take a while to free).
  auto trade = [this](Lists& lists) {
    std::swap(lists.restaurants, restaurants_);
    std::swap(lists.couriers, couriers_);
    std::swap(lists.orders, orders_);
    std::swap(lists.restaurantRevisions, restaurantRevisions_);
    std::swap(lists.courierRevisions, courierRevisions_);
    std::swap(lists.orderRevisions, orderRevisions_);
    std::swap(lists.restaurantMarks, restaurantMarks_);
    std::swap(lists.courierMarks, courierMarks_);
    std::swap(lists.orderMarks, orderMarks_);
  };
  // The restaurants and couriers that read the same move over from the lists in place (a
  // courier's changes places with the one read, which goes with the old list); a courier a
  // live fix wrote to since it was read takes the one read. (The new orders share the
  // records they keep with the old list, which then frees only the others.)
  for (size_t i = 0; i < reading.restaurantKept.size(); ++i) {
    if (const qsizetype kept = reading.restaurantKept[i]; kept >= 0)
      reading.restaurants[i].swap(restaurants_[size_t(kept)]);
  }
  for (size_t i = 0; i < reading.courierKept.size(); ++i) {
    const qsizetype kept = reading.courierKept[i];
    if (kept >= 0 && !(size_t(kept) < fixedSinceRead_.size() && fixedSinceRead_[size_t(kept)]))
      reading.couriers[i].swap(couriers_[size_t(kept)]);
  }
  fixedSinceRead_.clear();
  auto old = std::make_shared<Lists>();
  trade(*old);
  trade(reading);
  std::swap(restaurantChanges_, reading.restaurantChanges);
  std::swap(courierChanges_, reading.courierChanges);
  std::swap(orderChanges_, reading.orderChanges);
  setChangesRevision(recordsRevision_, recordsRevision_ + 1);
  ++recordsRevision_;
  if (Worker* worker = api_.worker()) worker->post([old = std::move(old)]() mutable { old.reset(); });
  loadCourierUnreadCounts();
  loadBadges();
  lastRefreshed_ = clock_.now().toLocalTime();
  error_.reset();
}

void Workspace::finishRun(const std::exception_ptr& failure, int generation, int) {
  if (failure && !disposed_ && generation_ == generation) {
    if (refreshFailed(failure)) error_ = api::friendlyError(failure);
  }
  refreshing_ = Task<void>();
  notify();
}

void Workspace::refreshSucceeded() {
  failures_ = 0;
  if (retryTimer_) {
    retryTimer_->stop();
    retryTimer_->deleteLater();
    retryTimer_ = nullptr;
  }
}

bool Workspace::refreshFailed(const std::exception_ptr& failure) {
  bool refusal = false;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    const int s = e.statusCode();
    refusal = s != 0 && s != 408 && s != 429 && s < 500;
  } catch (...) {
  }
  if (refusal) {
    refreshSucceeded();
    return true;
  }
  ++failures_;
  if (failures_ <= 4) {
    if (retryTimer_) {
      retryTimer_->stop();
      retryTimer_->deleteLater();
    }
    retryTimer_ = clock_.singleShot(kRetryDelaysMs[failures_ - 1], this, [this] {
      retryTimer_ = nullptr;
      if (!disposed_) refresh();
    });
  }
  return !lastRefreshed_ || failures_ > 3;
}

Task<void> Workspace::selectCenter(const QString& id) {
  if (textMember(api_.user(), "role") != QLatin1String("GLOBAL_ADMIN") || id == centerId_) return resolvedTask();
  ++generation_;
  centerId_ = id;
  // the old orders are freed on the worker when there is one (views may keep them longer)
  if (Worker* worker = api_.worker()) {
    worker->post([old = std::exchange(orders_, {})]() mutable { old = {}; });
  } else {
    orders_ = {};
  }
  couriers_.clear();
  restaurants_.clear();
  zones_.clear();
  center_ = {};
  reindex();
  unreadByCourier_.clear();
  orderMessageUnread_ = pendingCourierRequests_ = pendingRestaurantRequests_ = openReports_ = 0;
  orderUnreadLoaded_ = courierUnreadLoaded_ = false;
  notify();
  Task<void> running = refreshing_.isValid() ? refreshing_ : resolvedTask();
  Promise<void> done;
  running.then(this, [this, done](const Task<void>&) mutable {
    refresh().then(nullptr, [done](const Task<void>&) mutable { done.resolve(); });
  });
  return done.task();
}

QString Workspace::scope(const QString& path) const {
  if (centerId_.isEmpty()) return path;
  return path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("centerId=") +
         encodedQuery(centerId_);
}

Task<void> Workspace::loadZones() {
  const int generation = generation_;
  return api_.request(api::path(QStringLiteral("centers"), centerId_, QStringLiteral("operation-zones")))
      .next(this, [this, generation](const Task<boost::json::value>& t) {
        const boost::json::value& value = t.get();
        const boost::json::object* reply = value.if_object();
        if (!reply) throw api::unreadableReply();
        if (disposed_ || generation != generation_) return;
        const auto* zones = reply->if_contains("zones");
        const boost::json::value& list = zones && !zones->is_null() ? *zones : data::member(*reply, "items");
        if (!list.is_array()) throw api::unreadableReply();  // the zones already shown stay
        zones_ = objectsOf(list);
        notify();
      });
}

// ---- badges -----------------------------------------------------------------------

bool Workspace::canReviewReports() const {
  const Object user = api_.user();
  const QString role = textMember(user, "role");
  if (role == QLatin1String("GLOBAL_ADMIN")) return true;
  if (role != QLatin1String("CENTER_STAFF")) return false;
  const QString staff = textMember(user, "centerStaffRole");
  return staff.isEmpty() || staff == QLatin1String("OWNER");
}

Task<void> Workspace::loadBadges() {
  const int generation = generation_;
  const int apiGeneration = api_.generation();
  const QString center = centerId_;
  const int serial = ++badgeSerial_;
  auto current = [this, generation, apiGeneration, center, serial] {
    return !disposed_ && generation_ == generation && api_.generation() == apiGeneration && badgeSerial_ == serial &&
           centerId_ == center;
  };
  // The badges are read at every refresh and mostly read as they were: the views hear of
  // them only when one moved.
  struct Count {
    int remaining;
    Promise<void> done;
    bool moved = false;
  };
  const bool reports = canReviewReports();
  auto count = std::make_shared<Count>(Count{reports ? 3 : 2, {}});
  auto finished = [this, count, current] {
    if (--count->remaining > 0) return;
    if (current() && count->moved) notify();
    count->done.resolve();
  };
  auto set = [count](auto& field, auto value) {
    if (field == value) return;
    field = value;
    count->moved = true;
  };
  api_.request(QStringLiteral("/orders/conversations/unread-summary"))
      .then(this, [this, current, finished, set](const Task<boost::json::value>& t) {
        if (t.isOk() && current()) {
          set(orderMessageUnread_, data::integer(data::member(t.get(), "unreadMessageCount")));
          set(orderUnreadLoaded_, true);
        }
        finished();
      });
  api_.request(QStringLiteral("/center/membership-requests?centerId=") + encodedQuery(center))
      .then(this, [this, current, finished, set](const Task<boost::json::value>& t) {
        if (t.isOk() && current()) {
          qint64 couriers = 0, restaurants = 0;
          for (const auto& row : data::rows(t.get())) {
            if (data::textOf(data::member(row, "status")) != QLatin1String("PENDING")) continue;
            const QString kind = data::textOf(data::member(row, "kind"));
            if (kind == QLatin1String("COURIER")) ++couriers;
            if (kind == QLatin1String("RESTAURANT")) ++restaurants;
          }
          set(pendingCourierRequests_, couriers);
          set(pendingRestaurantRequests_, restaurants);
        }
        finished();
      });
  if (reports) {
    api_.request(QStringLiteral("/communication-safety/reports"))
        .then(this, [this, current, finished, set, center](const Task<boost::json::value>& t) {
          if (t.isOk() && current()) {
            qint64 open = 0;
            for (const auto& row : data::rows(t.get())) {
              if (data::textOf(data::member(row, "status")) != QLatin1String("OPEN")) continue;
              const auto& rowCenter = data::member(row, "centerId");
              if (rowCenter.is_null() || data::sameId(rowCenter, center)) ++open;
            }
            set(openReports_, open);
          }
          finished();
        });
  }
  return count->done.task();
}

Task<void> Workspace::loadCourierUnreadCounts() {
  const int generation = generation_;
  const int apiGeneration = api_.generation();
  const int serial = ++unreadSerial_;
  return api_.request(scope(QStringLiteral("/courier-support")))
      .next(this, [this, generation, apiGeneration, serial](const Task<boost::json::value>& t) {
        if (t.isFailed() || !t.get().is_array()) return;  // the old totals stay
        if (disposed_ || generation_ != generation || api_.generation() != apiGeneration || unreadSerial_ != serial) {
          return;
        }
        QHash<QString, qint64> totals;
        for (const auto& row : data::rows(t.get())) {
          if (!data::sameId(data::member(row, "centerId"), centerId_)) continue;
          const QString courier = data::textOf(data::member(row, "courierId"));
          const auto& raw = data::member(row, "unreadMessageCount");
          qint64 count = 0;
          if (raw.is_int64() || raw.is_uint64() || raw.is_double()) {
            count = data::integer(raw);
          } else if (raw.is_string()) {
            bool ok = false;
            count = data::textOf(raw).trimmed().toLongLong(&ok);
            if (!ok) count = 0;
          }
          if (!courier.isEmpty() && count > 0) totals[courier] += count;
        }
        if (courierUnreadLoaded_ && totals == unreadByCourier_) return;  // as they were: nothing to tell
        unreadByCourier_ = std::move(totals);
        courierUnreadLoaded_ = true;
        notify();
      });
}

qint64 Workspace::courierUnreadTotal() const {
  qint64 total = 0;
  for (auto it = unreadByCourier_.cbegin(); it != unreadByCourier_.cend(); ++it) total += it.value();
  return total;
}

qint64 Workspace::messageBadge() const { return courierUnreadTotal() + orderMessageUnread_; }

std::vector<const Workspace::Object*> Workspace::activeOrders() const {
  std::vector<const Object*> out;
  out.reserve(orders_.size());
  for (const auto& o : orders_) {
    const auto& status = data::member(o, "status");
    if (!readsAs(status, "DELIVERED") && !readsAs(status, "CANCELLED")) out.push_back(&o);
  }
  return out;
}

void Workspace::reindex() {
  // lists changed here (emptied by a centre switch) start their revisions afresh
  auto remark = [](const auto& records, MarksPtr& marks, RecordChanges& changes) {
    std::vector<quint64> revisions;
    const MarksPtr was = std::exchange(marks, Marks::of(records, nullptr, revisions));
    changes = marks->changesFrom(was.get());
    return revisions;
  };
  courierRevisions_ = remark(couriers_, courierMarks_, courierChanges_);
  restaurantRevisions_ = remark(restaurants_, restaurantMarks_, restaurantChanges_);
  orderRevisions_ = remark(orders_, orderMarks_, orderChanges_);
  fixedSinceRead_.clear();
  setChangesRevision(recordsRevision_, recordsRevision_ + 1);
  ++recordsRevision_;
}

void Workspace::setChangesRevision(quint64 from, quint64 to) {
  for (RecordChanges* changes : {&courierChanges_, &restaurantChanges_, &orderChanges_}) {
    changes->from = from;
    changes->to = to;
  }
}

const Workspace::Object* Workspace::courier(const QString& id) const {
  const qsizetype at = Marks::positionOf(courierMarks_, id);
  return at < 0 ? nullptr : &couriers_[size_t(at)];
}

const Workspace::Object* Workspace::restaurant(const QString& id) const {
  const qsizetype at = Marks::positionOf(restaurantMarks_, id);
  return at < 0 ? nullptr : &restaurants_[size_t(at)];
}

const Workspace::Object* Workspace::order(const QString& id) const {
  const qsizetype at = orderAt(id);
  return at < 0 ? nullptr : &orders_[size_t(at)];
}

qsizetype Workspace::orderAt(const QString& id) const { return Marks::positionOf(orderMarks_, id); }

QString Workspace::restaurantName(const QString& id) const {
  // the empty id (an order without a restaurant) names none, not one listed without an id
  const Object* r = id.isEmpty() ? nullptr : restaurant(id);
  if (!r) return QStringLiteral("Restoran");
  const auto& name = data::member(*r, "name");
  return name.is_null() ? QStringLiteral("Restoran") : data::textOf(name);
}

QString Workspace::courierName(const QString& id) const {
  // the empty id (an order without a courier) names none, not one listed without an id
  const Object* c = id.isEmpty() ? nullptr : courier(id);
  return c ? textMember(*c, "fullName") : QStringLiteral("Atanmadı");
}

// ---- live stream ------------------------------------------------------------------

namespace {

// Writes a live fix's members into the courier's known location. A member found where the
// fix has it (the service sends them in one order) is written where it lies, a text into
// the room of the text it replaces; any other goes through the object's lookup, as a new
// member at the end. The location reads as with every member assigned by its key.
void mergeFix(boost::json::object& location, const boost::json::object& fix) {
  std::size_t at = 0;
  for (const auto& member : fix) {
    const std::size_t place = at++;
    auto* same = place < location.size() ? location.begin() + place : nullptr;
    if (!same || same->key() != member.key()) {
      location[member.key()] = member.value();
      continue;
    }
    boost::json::value& to = same->value();
    if (const boost::json::string* text = member.value().if_string(); text && to.is_string())
      to.get_string() = *text;
    else
      to = member.value();
  }
}

// A stream timer that is replaced or no longer wanted: it stops at once (a timer only
// handed over for deletion would still fire until the event loop deletes it).
void dropTimer(QPointer<Timer>& timer) {
  if (timer) {
    timer->stop();
    timer->deleteLater();
  }
  timer = nullptr;
}

}  // namespace

void Workspace::endConnection() {
  dropTimer(headersTimer_);
  dropTimer(idleTimer_);
  if (streamClient_) streamClient_->close();
  if (cancelStream_) {
    auto cancel = std::move(cancelStream_);
    cancelStream_ = nullptr;
    cancel();
  }
  streamClient_.reset();
  parser_.reset();
}

void Workspace::connectStream() {
  if (disposed_ || !api_.session()) return;
  // The stream carries the access token: never in the clear to another host.
  if (!api::transportAllowed(QUrl(api_.baseUrl() + QStringLiteral("/realtime/events")))) return;
  const int connection = ++connection_;
  endConnection();
  streamClient_ = clientFactory_();
  auto client = streamClient_;
  api_.accessToken().then(this, [this, connection, client](const Task<QString>& token) {
    if (connection != connection_ || disposed_) return;
    if (token.isFailed()) {
      retryStream(connection);
      return;
    }
    parser_ = std::make_shared<realtime::EventStreamParser>([this](const Object& event) { onEvent(event); });
    http::Request request;
    request.method = "GET";
    request.url = QUrl(api_.baseUrl() + QStringLiteral("/realtime/events"));
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("text/event-stream")));
    request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.get().toUtf8()));
    if (lastEventId_) request.headers.append(qMakePair(QByteArray("Last-Event-ID"), lastEventId_->toUtf8()));
    auto restartIdle = [this, connection] {
      // One timer per connection, started again by every chunk.
      if (!idleTimer_) {
        idleTimer_ = new Timer(clock_, this);
        idleTimer_->setSingleShot(true);
        connect(idleTimer_, &Timer::timeout, this, [this, connection] { retryStream(connection); });
      }
      idleTimer_->start(kIdleMs);
    };
    request.onHeaders = [this, connection, restartIdle](const http::Response& head) {
      if (connection != connection_ || disposed_) return;
      dropTimer(headersTimer_);
      if (head.status != 200) {
        // "Canlı bağlantı kurulamadı." — silent: the top bar shows the state.
        retryStream(connection);
        return;
      }
      live_ = true;
      notify();
      restartIdle();
    };
    request.onData = [this, connection, restartIdle](const QByteArray& chunk) {
      if (connection != connection_ || disposed_ || !parser_) return;
      restartIdle();
      // A listener may end the connection (or dispose the workspace) from inside an
      // event; the parser stays alive until this chunk has been handled.
      const std::shared_ptr<realtime::EventStreamParser> parser = parser_;
      if (!parser->feed(chunk) && connection == connection_) retryStream(connection);
    };
    http::Call call = client->send(std::move(request));
    cancelStream_ = call.cancel;
    headersTimer_ = clock_.singleShot(kHeadersMs, this, [this, connection] { retryStream(connection); });
    call.result.then(this, [this, connection](const Task<http::Response>&) {
      // The end of the body, a broken connection or a refusal: reconnect.
      retryStream(connection);
    });
  });
}

void Workspace::retryStream(int connection) {
  if (disposed_ || connection != connection_) return;
  ++connection_;  // later callbacks of this connection are void
  endConnection();
  const bool wasLive = live_;
  live_ = false;
  if (wasLive) notify();
  if (reconnectTimer_) {
    reconnectTimer_->stop();
    reconnectTimer_->deleteLater();
  }
  reconnectTimer_ = clock_.singleShot(kReconnectMs, this, [this] {
    reconnectTimer_ = nullptr;
    connectStream();
  });
}

void Workspace::onEvent(const Object& event) {
  if (disposed_) return;
  lastEventId_ = realtime_cursor::nextRealtimeCursor(lastEventId_, event);
  // The type is read where it lies (the stream makes it a text); a burst of location
  // events makes no text objects here.
  const boost::json::value& typeValue = data::member(event, "type");
  std::string typeText;
  if (!typeValue.is_string()) typeText = data::textOf(typeValue).toStdString();
  const std::string_view type = typeValue.is_string() ? std::string_view(typeValue.get_string()) : typeText;
  if (type != "realtime.snapshot-required") {
    const auto& organization = data::member(event, "organizationId");
    // (as data::sameId: an event of an organisation is of no centre while none is chosen)
    if (!organization.is_null() && (centerId_.isEmpty() || !sameText(organization, centerId_))) return;
  }
  events_->add(event);
  if (realtime_cursor::isHeartbeat(type) || type == "connected") return;
  if (type == "courier.location.updated") {
    patchLocation(event);
    return;
  }
  if (eventTimer_) return;
  eventTimer_ = clock_.singleShot(kEventRefreshMs, this, [this] {
    eventTimer_ = nullptr;
    refresh();
  });
}

std::pair<qsizetype, Workspace::FixTarget*> Workspace::fixedCourier(const boost::json::value& courierId) {
  if (fixTargetsAt_ != recordsRevision_) {
    fixTargets_.assign(couriers_.size(), FixTarget{});
    fixTargetsAt_ = recordsRevision_;
  }
  qsizetype index = -1;
  if (const boost::json::string* id = courierId.if_string()) {
    // a text id is looked up as its bytes, as the marks keep a text id
    // (a fix without a courier id moves no courier listed without an id)
    const Marks::Mark* mark =
        courierMarks_ && !id->empty() ? courierMarks_->find(std::string_view(id->data(), id->size())) : nullptr;
    index = mark ? mark->position : -1;
  } else {
    const QString text = data::textOf(courierId);
    index = text.isEmpty() ? -1 : Marks::positionOf(courierMarks_, text);
  }
  if (index < 0 || size_t(index) >= fixTargets_.size()) return {-1, nullptr};
  return {index, &fixTargets_[size_t(index)]};
}

void Workspace::patchLocation(const Object& event) {
  const Object* payload = data::member(event, "payload").if_object();
  if (!payload) return;
  const auto [index, found] = fixedCourier(data::member(*payload, "courierId"));
  if (index < 0) return;
  Object& courier = couriers_[size_t(index)];
  const auto& location = data::member(*payload, "location");
  if (!location.is_object() || !data::point(location)) return;
  // The courier's location and its time, found once per courier while the lists stand
  // (only fixes write to the records in between, and never move their location member).
  FixTarget& target = *found;
  if (!target.read) {
    target.location = courier.if_contains("currentLocation");
    const Object* known = target.location ? target.location->if_object() : nullptr;
    target.knownAt = known ? data::isoInstantMs(data::member(*known, "recordedAt")) : std::nullopt;
    target.read = true;
  }
  std::optional<std::int64_t> newAt;
  if (target.knownAt) {
    newAt = data::isoInstantMs(data::member(location, "recordedAt"));
    if (!newAt || *newAt < *target.knownAt) return;
  }
  // The fix is merged into the known location, so members the event does not carry
  // (such as the cell id) stay until the next refresh replaces the record.
  if (!target.location) target.location = &courier["currentLocation"];
  if (!target.location->is_object()) *target.location = Object(courier.storage());
  Object& merged = target.location->get_object();
  mergeFix(merged, location.get_object());
  // The record no longer reads as it was read: the next refresh takes the one it reads.
  if (fixedSinceRead_.size() <= size_t(index)) fixedSinceRead_.resize(couriers_.size());
  fixedSinceRead_[size_t(index)] = true;
  target.knownAt = newAt ? newAt : data::isoInstantMs(data::member(merged, "recordedAt"));
  ++stateRevision_;
  locations_->notify();
}

void Workspace::writeCenterMembers(const QString& centreId, const Object& members) {
  if (disposed_ || centreId.isEmpty() || centreId != centerId_ || center_.empty()) return;
  for (const auto& [key, value] : members) center_[key] = value;
  notify();
}

void Workspace::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  for (QPointer<Timer>* t : {&retryTimer_, &eventTimer_, &reconnectTimer_}) {
    if (*t) {
      (*t)->stop();
      (*t)->deleteLater();
      *t = nullptr;
    }
  }
  if (pollTimer_) pollTimer_->stop();
  ++connection_;
  endConnection();
  events_->close();
  if (cellAreas_) cellAreas_->dispose();
  statementRequest_->setValue(std::nullopt);
}
