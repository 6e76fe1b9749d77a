#pragma once
// What a map's marker builder keeps from one build to the next (see MarkerBuilder): the
// texts each record id gives, the orders' facts (brought forward by the workspace's change
// sets, or by the orders' revisions), the names and numbers every build shows, and each
// drawn record's markers with what they were made from.

#include "core/data.h"
#include "core/workspace.h"
#include "features/map/map_presentation.h"
#include "features/map/map_tokens.h"
#include "domain/sheet_rows.h"
#include "tilvex/view/map_overlays.h"

#include <boost/json.hpp>

#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace map_markers {

// A delivery point's markers as the last build that knew its order's facts drew them, with
// what they were drawn from, so that the next build takes them as they are when nothing of
// that changed.
struct DrawnDestinationMemo {
  struct Source {
    quint64 reading = 0;  // the read of its order's facts (its point and daily number)
    bool selected = false, related = false, half = false, named = false, routeNumbered = false;
    std::optional<int> stop;
    friend bool operator==(const Source&, const Source&) = default;
  };
  // (what a build reads of a memo whose markers it keeps comes first: a busy map's
  // thousands of memos lie apart in memory)
  Source source;
  quint64 build = 0;  // the build that drew them last, and where they stood in its list
  quint64 claimed = 0;  // the build that took them last (one delivery point a build)
  int discAt = -1, numberAt = -1;
  double lift = 0;
  bool beside = false;       // it has a beside number
  bool numbered = false;     // `number` is made
  DeliveryPointMarker view;  // lift aside
  tilvex::MarkerOverlay disc;
  tilvex::MarkerOverlay number;  // made with `lift` (none yet: no id)
};

// A courier's or restaurant's marker as the last build that drew it made it, with what it
// was made from (its picture's key and its position: the rest follows from its kind and
// id), and where it stood in that build's list; a build that would make the same takes it.
struct KeptMarker {
  map_tokens::ImageKey key;
  tilvex::LatLng position;
  quint64 build = 0;             // the build that drew it last (0: none)
  quint64 claimed = 0;           // the build that took it last (one record a build)
  int at = -1;
  tilvex::MarkerOverlay marker;  // none yet: no id
};

// The texts one record id gives a build (its id, spot key and marker ids), made once per
// id and kept from build to build: a busy map would otherwise make thousands of them on
// every build. Looked up by the id's stored text; each build also notes here which of its
// lists (of the kind's orders) the id has.
struct IdTexts {
  std::string stored;  // the id's stored text (what the table looks it up by)
  QString id;
  QString spot;               // "courier:<id>"
  QString marker;             // "courier-<id>"
  QString second;             // "courier-name-<id>", "restaurant-name-<id>", "destination-number-<id>"
  mutable quint64 stamp = 0;  // the build that set slot
  mutable int slot = -1;
  mutable quint64 listed = 0;  // the build that found it listed
  // What the rules over the id's orders gave, by the reads of those orders' facts (ordersKey):
  // a restaurant's alert level, which holds from alertFrom until alertUntil (ms since the
  // epoch), and where a courier heads.
  mutable quint64 alertKey = 0;
  mutable qint64 alertFrom = 0, alertUntil = 0;
  mutable int alertLevel = 0;
  // (a restaurant's) what each of its orders' alert level is made of, by the read of the
  // order's facts (ascending), as the last reading of the level found them
  mutable std::vector<std::pair<quint64, map_presentation::OrderAlert>> alerts;
  mutable quint64 headingKey = 0;
  mutable std::optional<data::Point> headingTarget;
  mutable std::unique_ptr<DrawnDestinationMemo> drawn;  // (an order's)
  // (an order's) where its facts stand in the facts memo's list of round factsRound
  mutable quint64 factsRound = 0;
  mutable int factsRow = -1;
  mutable std::unique_ptr<KeptMarker[]> kept;           // (a courier's or restaurant's: pin, name)
  KeptMarker& keptMarker(int which) const {
    if (!kept) kept = std::make_unique<KeptMarker[]>(2);
    return kept[which];
  }
};

// The id texts of one kind of record.
class IdTable {
 public:
  IdTable(map_presentation::MapSpotKind kind, QLatin1StringView marker, QLatin1StringView second)
      : kind_(kind), marker_(marker), second_(second) {}
  // Forgets what it knows between builds when it has grown large (records come and go).
  // Gives true when it did (what pointed at its texts is to be forgotten too).
  bool trim();
  const IdTexts& of(const boost::json::value& idValue);
  const IdTexts& of(const QString& id);
  const IdTexts& of(std::string_view stored);
  // The texts of a record's member (its id, or the id of a record it names).
  const IdTexts& ofMember(const boost::json::object& record, std::string_view key);

 private:
  struct Slot {
    size_t hash = 0;
    IdTexts* texts = nullptr;
  };
  void place(const Slot& entry);

  map_presentation::MapSpotKind kind_;
  QLatin1StringView marker_, second_;
  std::deque<IdTexts> texts_;  // stable: builds keep pointers to them
  std::vector<Slot> slots_;    // a power of two, at most half full
};

// The ids an order names, as the id tables give them, the read its facts came from, and
// whether its id is in the listed set of listedRound (see OrderFactsMemo::listed).
struct OrderIds {
  const IdTexts* id = nullptr;
  const IdTexts* courier = nullptr;     // activeCourierId
  const IdTexts* restaurant = nullptr;  // restaurantId
  // Names one read of one record (none: 0, facts read for a build that knows neither
  // revisions nor change sets) and stays with the facts while they are carried from list
  // to list: what is kept by it was made from the same content.
  quint64 reading = 0;
  mutable quint64 listedRound = 0;
  mutable bool isListed = false;
};

// The facts of the last build's orders, so that the next build reads only the orders that
// changed; and whether each order is in the listed set, kept while the set is the same.
// A fact's record (`order`) is the one it was read from: a build reads the record at the
// fact's row instead.
//
// What tells which orders changed is either the orders' content revisions, when each has
// one: facts are taken by an equal revision (no record of an order kept is read). Or,
// without them, the workspace's change set of the orders (Source::changes): facts made at
// its `from` (and in the same centre) are brought to the new list by it alone, those of
// added and changed ids read anew and the rest taken as they were; from any other revision
// every order is read anew.
class OrderFactsMemo {
 public:
  static constexpr size_t kReadUnits = 4;
  struct Tables {
    IdTable& couriers;
    IdTable& restaurants;
    IdTable& orders;
  };
  // The orders to read and what tells which of them changed (neither: unknown).
  struct Source {
    const RecordList* orders = nullptr;
    const std::vector<quint64>* revisions = nullptr;    // theirs, in their order
    const Workspace::RecordChanges* changes = nullptr;  // (to: `records`)
    quint64 records = 0;                                // the records revision they are at
    QString centre;
    bool known() const { return changes || (revisions && revisions->size() == orders->size()); }
  };
  // The facts of the source's orders in their order, and the ids they name (ids()).
  const std::vector<order_sheet::OrderFacts>& read(const Source& source, const Tables& tables);
  const std::vector<OrderIds>& ids() const { return current_ ? *current_ : ids_; }
  // The same read a part at a time: goes on while `budget` lasts (taken off it: an order
  // whose facts are carried over costs an eighth of a unit, one read anew kReadUnits) and gives true
  // once all are read (read() then gives them at once). A part read of other
  // orders (other revisions, another change set) starts over. The source is known().
  bool readPart(const Source& source, const Tables& tables, size_t& budget);
  // The listed set of this build (a set shared with the last one compares at once).
  void list(const QSet<QString>& listedIds);
  bool listed(const OrderIds& ids) const;

 private:
  bool readPartByRevisions(const RecordList& orders, const std::vector<quint64>& revisions, const Tables& tables,
                           size_t& budget);
  bool readPartByChanges(const Source& source, const Tables& tables, size_t& budget);
  void startPart(const RecordList& orders);
  void endPart();
  // an open-addressed table of the rows of revisions_ (a power of two, at most half full)
  void index();
  int rowOf(quint64 revision) const;
  static size_t hashed(quint64 v) { return size_t((v ^ (v >> 29)) * 0xbf58476d1ce4e5b9ULL >> 16); }

  std::vector<order_sheet::OrderFacts> facts_, spare_, unknown_;
  std::vector<OrderIds> ids_, spareIds_, unknownIds_;
  const std::vector<OrderIds>* current_ = nullptr;  // the ids of the last read
  std::vector<quint64> revisions_;                  // theirs (read by revisions)
  // The records revision and centre the facts were brought to by change sets (none: read
  // by revisions), and the round their rows are noted on the order ids with.
  std::optional<quint64> records_;
  QString centre_;
  quint64 rowsRound_ = 0;
  // the part read in progress (in spare_ and spareIds_): its orders and their revisions,
  // or the records revision it brings them to (with whether it carries facts over and the
  // round it notes its rows with)
  const RecordList* partOrders_ = nullptr;
  std::vector<quint64> partRevisions_;
  std::optional<quint64> partRecords_;
  QString partCentre_;
  bool partCarries_ = false;
  quint64 partRound_ = 0;
  bool partIndexed_ = false;
  std::vector<std::pair<quint64, int>> slots_;
  QSet<QString> listedIds_;
  quint64 listedRound_ = 1;
};

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Texts kept by the stored text they come from (names, numbers): a build reads the same
// few hundred of them every time.
template <class Made>
class TextMemo {
 public:
  template <class Make>
  const Made& of(std::string_view stored, Make&& make) {
    if (auto it = known_.find(stored); it != known_.end()) return it->second;
    if (known_.size() > 20000) {
      known_.clear();
      ++round_;
    }
    return known_.emplace(std::string(stored), make()).first->second;
  }
  // Changes when what it kept is forgotten (what pointed at its texts is then to be
  // forgotten too).
  quint64 round() const { return round_; }

 private:
  std::unordered_map<std::string, Made, TextHash, std::equal_to<>> known_;
  quint64 round_ = 1;
};

// The decimal texts of daily numbers, kept for the small ones every build shows.
class NumberTexts {
 public:
  QString of(long long n);

 private:
  std::vector<QString> known_;
};

// The nearness groups of a set of points (map_presentation::nearnessGroups) kept up to
// date as some of the points move: a move groups again only the points of the groups the
// moved ones leave and of those they come near, and the other groups stand as they were.
// The groups are always those nearnessGroups gives for all the points where they are.
class NearGroups {
 public:
  // Starts from the points and their groups (as nearnessGroups gave them).
  void reset(std::vector<data::Point> points, const std::vector<std::vector<int>>& groups);
  size_t size() const { return points_.size(); }
  // What a move changed: the points whose group may differ (ascending), and their groups
  // now; or every point (`all`: the groups were made again for all of them).
  struct Regrouped {
    bool all = false;
    std::vector<int> touched;
    std::vector<std::vector<int>> made;
  };
  // Moves the points (index, where to) and brings `groups` (those of the points before the
  // move, in nearnessGroups' order) up to date.
  Regrouped move(const std::vector<std::pair<int, data::Point>>& moves, std::vector<std::vector<int>>& groups);

 private:
  using Cell = quint64;
  // the cell of a point (none: not a finite point, never near another)
  std::optional<Cell> cellOf(const data::Point& p) const;
  void place(int index);
  void lift(int index);
  void index();

  std::vector<data::Point> points_;
  std::vector<int> lead_;  // each point's group's first point (-1: alone)
  // Cells a pair within a spot never lies more than one apart in, for points up to
  // `bound_` degrees from the equator.
  double latCell_ = 0, lngCell_ = 0, bound_ = 0;
  // The points of each cell: an open-addressed table of the cells (a power of two, at
  // most half full; a cell emptied keeps its entry) with each cell's first point, and the
  // next point of its cell by point (-1: none). A move looks up nine cells for each point
  // it moves, thousands when every courier moves.
  struct CellEntry {
    Cell cell = 0;
    int first = -1;
    bool used = false;
  };
  std::vector<CellEntry> cells_;
  size_t cellsUsed_ = 0;
  std::vector<int> nextInCell_;
  static size_t cellHash(Cell c) { return size_t((c ^ (c >> 31)) * 0x9E3779B97F4A7C15ULL >> 20); }
  CellEntry& entryOf(Cell cell);  // (made when none)
  const CellEntry* findCell(Cell cell) const;
  void placeAll();
  std::vector<char> marks_;  // scratch: the points taken into a move's regrouping
};

// A courier's name as the map shows it: whole, and as its label.
struct CourierName {
  QString fullName;
  QString label;
};

}  // namespace map_markers
