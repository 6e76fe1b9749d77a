#pragma once
// The markers of the operations map: couriers with their names, restaurants with theirs,
// delivery points with their daily numbers, the numbered stops of the courier in focus and
// the picked-point pin. Also the spot members and the tap and open actions the same-spot
// routing uses. Every build gives what a build from scratch gives; what it reads of an
// order and a delivery point's markers are kept from build to build (by the map's
// MarkerBuilder) while what they are made from is the same.

#include "core/workspace.h"
#include "features/map/map_camera_rules.h"
#include "features/map/map_marker_filter.h"
#include "features/map/map_presentation.h"
#include "features/map/map_tokens.h"
#include "domain/route_stops.h"
#include "features/map/marker_caches.h"
#include "tilvex/view/map_overlays.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace map_markers {

namespace json = boost::json;
using Record = json::object;

inline constexpr double restaurantHalfScale = 1.3;

enum class MapMarkerTier { normal, half, full };

struct MarkerBuild;

// Finds a record by the kind of marker it stands for and its id (none when there is none).
using RecordFinder = std::function<const Record*(map_presentation::MapSpotKind, const QString& id)>;
// The workspace's records of now (Workspace::courier, restaurant, order).
RecordFinder finderOf(const Workspace& workspace);

struct MarkerInput {
  const std::vector<Record>* couriers = nullptr;
  const std::vector<Record>* restaurants = nullptr;
  const RecordList* orders = nullptr;  // every fetched order
  const Record* center = nullptr;
  const QHash<QString, qint64>* unread = nullptr;
  // The content revisions of the three lists' records, in their order (none: unknown; a
  // build is then kept only by the records revision, with the change sets below).
  const std::vector<quint64>* courierRevisions = nullptr;
  const std::vector<quint64>* restaurantRevisions = nullptr;
  const std::vector<quint64>* orderRevisions = nullptr;
  // What the workspace's last replacement of each list changed, and the records revision the
  // lists are at (the change sets' `to`). With them (all three) the builder brings what it
  // keeps of each record forward by the change sets alone, and reads the lists anew after a
  // replacement it did not follow; without them (none: unknown) it goes by the revisions.
  const Workspace::RecordChanges* courierChanges = nullptr;
  const Workspace::RecordChanges* restaurantChanges = nullptr;
  const Workspace::RecordChanges* orderChanges = nullptr;
  quint64 recordsRevision = 0;
  QString centerId;

  bool standalone = false;
  bool zonesOnly = false;
  std::optional<data::Point> pin;
  std::optional<Record> focusedOrder;
  QSet<QString> selectedOrderIds;  // as given by the caller
  // The selected ids in the order they were selected (ids not in it follow by id).
  QStringList selectionOrder;
  QSet<QString> listedOrderIds;
  std::optional<QString> courierId;    // the caller's courier (numbers the route)
  std::optional<QString> restaurantId;
  std::optional<QString> focusedCourierId;     // the ungated focus of the map
  std::optional<QString> focusedRestaurantId;
  QHash<QString, int> courierRanks;
  MapMarkerFilter filter = MapMarkerFilter::all();
  MapDetail detail = MapDetail::neighborhood;
  double rotation = 0;
  const Record* routeProjection = nullptr;
  QDateTime now;
  bool hasOrderOpen = false;  // the map has an open action for delivery points
  // A spent marker list whose storage the build may reuse (emptied and taken).
  std::vector<tilvex::MarkerOverlay>* recycled = nullptr;
  // The build whose markers are shown (none: nullptr), read during the build only: a
  // marker drawn again as it was there is told by where it stood (MarkerBuild::repeats),
  // and what depends only on which members are drawn is shared with it when they are the same.
  const MarkerBuild* shown = nullptr;
  // The markers that stand as they stood in the shown build are left empty in the build's
  // list, to be taken from the list the map shows instead of copied (see takeShown).
  bool takeShown = false;
};

// What a tap on a marker may do: the member it stands for.
struct MarkerBuild {
  std::vector<tilvex::MarkerOverlay> markers;
  quint64 stamp = 0;  // this build's number (none: 0)
  // For each marker, the index in the shown build's markers of the one it repeats (the
  // same marker kept from a build to the next), -1 for one made anew; empty when the input
  // named no shown build. What OverlayLayer::setMarkers keeps their placing by.
  std::vector<int> repeats;
  int remade = 0;  // markers made anew (the others were kept from earlier builds)
  // With MarkerInput::takeShown: for each marker left empty (it repeats the shown build's
  // marker at repeats[i] as it stood), the kept marker it stands for, else nullptr; empty
  // when none was left empty. Read only in the turn the build is taken, by takeShown.
  std::vector<const tilvex::MarkerOverlay*> taken;
  quint64 takenFrom = 0;  // the stamp of the shown build it left them for
  // The markers courierMoves moved or made anew since the build was made (indexes): what a
  // build made over it repeats of them no longer stands where it stood.
  std::vector<size_t> movedMarkers;
  // A tappable marker's target (tooltip, label, selected, the member it stands for), made
  // when asked: a busy map has tens of thousands of markers and a pointer rests on one.
  // Empty (no member) for a marker that stands for nothing.
  // Its label finds the member's record by its id when asked (empty when it is gone).
  MapMarkerTarget target(const QString& markerId, RecordFinder find) const;
  bool hasTarget(const QString& markerId) const;
  // The spot key of the member a marker stands for (empty: none), without its target.
  QString memberKey(const QString& markerId) const;
  // What each member's target is made from, by member.
  struct TargetFacts {
    bool selected = false;
    bool heading = false;        // a courier's pin shows where it heads
    std::optional<int> rank;     // a courier's place on the route
    long long count = 0;         // a courier's packages; a restaurant's orders waiting
    long long unread = 0;        // a courier's unread messages
    int level = 0;               // a restaurant's alert level
  };
  std::vector<TargetFacts> targetFacts;
  // The members' keys: each member's tappable marker id -> the member, spot key -> member
  // index, and the spot keys of delivery points with an open action. Made from the members
  // when first asked (a pointer resting on the map, a tap), not at every build: a busy
  // map's steady refreshes bring and take a few members among thousands, and nothing reads
  // them until then. Builds with the same members (and open action) share them.
  const QHash<QString, int>& markerMember() const;
  const QHash<QString, int>& memberAt() const;
  const QSet<QString>& openable() const;
  struct Keys {
    bool made = false;
    QHash<QString, int> markerMember, memberAt;
    QSet<QString> openable;
  };
  std::shared_ptr<Keys> keys;  // (none: no members)
  bool hasOrderOpen = false;   // its delivery points have an open action
  int firstDestination = 0;    // the first delivery point's member index
  bool pinTarget = false;  // the selected point's pin ("pin") is drawn
  std::vector<map_presentation::MapSpotMember> members;
  // Each member's whole group of members at one spot, by member (none: alone).
  std::vector<map_presentation::SpotGroup> spotGroups;
  // The group of the member a spot key stands for (none: alone, or no such member).
  map_presentation::SpotGroup group(const QString& spotKey) const;
  // The record of the member a spot key stands for, found by its id (none when it is gone
  // or the build draws no such member). A build outlives the turn it was made in and a
  // refresh frees the lists it read, so it keeps no pointer into them: it is asked with a
  // finder over the lists of now, and the pointer is for the turn it was taken in.
  const Record* record(const QString& spotKey, const RecordFinder& find) const;
  // The members' id entries in their order, and the round of the id tables they belong to:
  // builds with the same ones have the same keys.
  std::vector<const void*> memberIds;
  quint64 idRound = 0;
  RouteStops numberedStops;
  QHash<QString, int> destinationRanks;
  // The painted badges a test or an accessibility query looks up by key
  // ("courier-map-rank-2", "stop-number-3"): key -> the id of the marker whose image holds it.
  QHash<QString, QString> badges;

  // What moving couriers without a new build needs (see courierMoves): each drawn
  // record's markers kept by what they are made from, so that a move re-makes only the
  // markers it changes.
  struct CourierPlace {
    std::optional<data::Point> point;  // the fix the build read
    bool drawn = false;
    int member = -1;                   // index in members
    int marker = -1, name = -1;        // indexes in markers (name: -1 when none)
    std::optional<double> heading;     // the drawn heading, rounded
    std::optional<data::Point> headingTarget;  // where its heading points (its last stop)
    CourierMapToken token;              // its pin (heading aside)
    CourierMapName nameView;            // its name label (lift aside)
    QString pinId, nameId;
    std::optional<int> rank;            // as its tooltip reads it
  };
  std::vector<CourierPlace> courierPlaces;  // one per courier record, in their order
  // The labels stacked at each build (the members' and the delivery points' beside
  // numbers) and, for each, the marker it lifts and what remakes it.
  struct LabelPlace {
    int marker = -1;                               // index in markers; -1: none drawn
    int courier = -1;                              // index in courierPlaces
    std::optional<RestaurantMapName> restaurant;   // its name label
    std::optional<DeliveryPointMarker> destination;  // its beside number
    QString markerId;
  };
  std::vector<map_presentation::MapStackLabel> labels;
  std::vector<LabelPlace> labelPlaces;  // one per label
  std::vector<double> lifts;            // the lift of each label (0: none)
  // The nearness groups of the members' points and of the name labels' (labelMembers:
  // the member index of each label; labelGroups empty when the labels are the members).
  std::vector<std::vector<int>> memberGroups, labelGroups;
  std::vector<int> labelMembers;
  // The members' and the labels' nearness groups kept as couriers move in place, made by
  // the first move after the build (copies of the build share them until one moves).
  struct Nearby {
    NearGroups members, labels;
  };
  std::shared_ptr<Nearby> nearby;
  bool movable = false;                     // a build whose couriers may move in place
  qint64 alertsSteadyUntil = 0;             // ms since the epoch: alert levels hold until then
  long long capacity = 0;                   // what courier looks and texts read
  MapDetail detail = MapDetail::neighborhood;
  double rotation = 0;
  // The instant the courier tooltips read (a move in place brings it forward).
  std::shared_ptr<QDateTime> tooltipNow;
  // What the build was made from (the input's values, its lists' revisions and the
  // centre), for keep() to tell whether a new build would give the same.
  struct Source {
    MarkerInput input;  // its values (the records revision among them); the pointers are not kept
    std::vector<quint64> couriers, restaurants, orders;
    Record center;
    QHash<QString, qint64> unread;
    std::optional<Record> routeProjection;
    bool known = false;    // the input carried its lists' revisions
    bool follows = false;  // the input carried the change sets of its records revision
  };
  std::shared_ptr<const Source> source;
};

// Builds the markers of one map, which owns it: what it keeps from one build to the next
// (the texts of the record ids, the orders' facts, the names and numbers, each drawn
// record's markers, the tier lists' storage) is that map's, and every build gives what a
// build from scratch gives. What it keeps of each record follows the workspace's change
// sets when the input carries them (see MarkerInput), else the records' revisions; the
// orders' facts and what it reads of the couriers go by the revisions when every record
// has one (a record kept is then told without reading it).
//
// A build is made whole (build) or a slice at a time (start, then step until it gives
// true, then take), so that a map can spread a large one over turns of its event loop:
// each step does about `budget` units of work (a unit: about what a marker kept from the
// last build costs; an order read anew, a courier read or a marker made anew cost a few,
// a record filed or keyed a part of one) and stops at the next point where it can resume. The lists the input points at
// (and the shown build) must stay as they are until the build is taken; start(), build()
// and prepare() drop a build in progress.
class MarkerBuilder {
 public:
  MarkerBuilder();
  ~MarkerBuilder();
  MarkerBuilder(const MarkerBuilder&) = delete;
  MarkerBuilder& operator=(const MarkerBuilder&) = delete;

  MarkerBuild build(const MarkerInput& in);
  // Reads ahead what the next build of `in` reads of the orders (kept as they changed),
  // so that a caller can spread a build's work over turns of its event loop: up to
  // `budget` orders (a build reads the rest); the build gives the same either way.
  void prepare(const MarkerInput& in, int budget = std::numeric_limits<int>::max());

  void start(const MarkerInput& in);
  // Gives true when the build is complete (take() gives it).
  bool step(int budget);
  bool building() const { return draft_ != nullptr; }
  // A build is in progress that gives what a build of `in` would: the same lists (the same
  // records revision, or the same revisions), parameters, centre, unread counts and route.
  bool building(const MarkerInput& in) const;
  MarkerBuild take();
  void stop();

 private:
  struct Draft;  // a build in progress and what its steps hand on
  enum class Stage {
    facts,
    orders,
    relations,
    couriers,
    restaurants,
    destinations,
    members,
    memberKeys,
    groups,
    views,
    labels,
    stacks,
    markers,
    places,
    join,
    numbers,
    done
  };

  // The steps of a build, in their order. Those given a budget go a part at a time from
  // the draft's cursor: each takes off the budget the units it spent and gives true once
  // it is complete.
  bool begin(Draft& d);  // false: a map without live markers
  bool fileOrders(Draft& d, long long& budget);
  void relate(Draft& d);
  void markListed(Draft& d);
  bool gatherCouriers(Draft& d, long long& budget);
  void gatherRestaurants(Draft& d);
  bool gatherDestinations(Draft& d, long long& budget);
  bool placeMembers(Draft& d, long long& budget);
  void keyMembers(Draft& d);
  void groupMembers(Draft& d);
  bool viewDestinations(Draft& d, long long& budget);
  bool gatherLabels(Draft& d, long long& budget);
  void stackLabels(Draft& d);
  // Makes markers until `budget` units are spent or all are made; gives the units spent
  // (a marker kept from an earlier build is one, one made anew kMadeUnits).
  static constexpr int kMadeUnits = 4;
  // An order whose alert facts a restaurant's pin reads anew costs about a unit, and a
  // courier's heading read again from its orders a unit per two of them: a refresh that
  // changed every order reads thousands of them in the pins alone.
  static constexpr long long kAlertReadUnits = 1;
  static constexpr long long kOrdersPerUnit = 2;
  int makeMarkers(Draft& d, int budget);
  void makeCourierName(Draft& d, size_t k);
  void makeRestaurantName(Draft& d, size_t k);
  void makeDestination(Draft& d, size_t k);
  void makeCourierPin(Draft& d, size_t k);
  void makeRestaurantPin(Draft& d, size_t k);
  // Where a marker stands while the tiers are filled: (tier, index in it); (-1, -1): none.
  using TierAt = std::pair<int, int>;
  TierAt addMarker(MapMarkerTier tier, tilvex::MarkerOverlay&& m, int repeated = -1);
  // A kept marker that repeats the shown build's marker at `repeated` (>= 0): left empty,
  // to be taken from the list shown, when the input asks for that; else a copy.
  TierAt addRepeated(const Draft& d, MapMarkerTier tier, const tilvex::MarkerOverlay& kept, int repeated);
  template <class Make>
  TierAt addKept(Draft& d, MapMarkerTier tier, KeptMarker& memo, const map_tokens::ImageKey& key, const data::Point& p,
                 Make&& make);
  void placeTiers(Draft& d);
  bool joinTiers(Draft& d, long long& budget);
  void numberStops(Draft& d);
  void finish(Draft& d);

  // Forgets what the build's ids keep of the records the input's change sets removed, when
  // the last build followed the lists to where they start.
  void dropRemoved(const MarkerInput& in);
  OrderFactsMemo::Source factsSource(const MarkerInput& in) const;

  // What builds keep from one to the next.
  IdTable courierIds_, restaurantIds_, orderIds_;
  std::optional<quint64> recordsAt_;  // the records revision the last build followed the lists to
  quint64 idRound_ = 0;  // the id tables' round (a table that forgets its entries starts a new one)
  OrderFactsMemo facts_;
  // an id's orders: the list at its slot when its stamp is the build's (emptied as they
  // are taken again)
  std::vector<std::vector<const Record*>> courierOrders_, restaurantOrders_;
  // the reads of those orders' facts, in the same order (OrderIds::reading)
  std::vector<std::vector<quint64>> courierReadings_, restaurantReadings_;
  // What the builds read of each courier, by its place in the list, kept while its
  // revision stays (its fix, which live fixes patch in place, is read at every build): a
  // busy map reads thousands of couriers at each build, most of them as they were.
  struct CourierRead {
    quint64 revision = 0;            // 0: none kept
    quint64 idRound = 0, names = 0;  // the id tables' and the names' rounds it points into
    const IdTexts* ids = nullptr;
    const CourierName* name = nullptr;
    bool active = false, online = false, finishing = false;
  };
  std::vector<CourierRead> courierReads_;
  TextMemo<CourierName> courierNames_;
  TextMemo<QString> restaurantNames_;
  NumberTexts numbers_;
  // the markers of each tier and beside each the index in the shown build's list of the
  // marker it repeats (-1: none), emptied by each build
  std::vector<tilvex::MarkerOverlay> tiers_[3];
  std::vector<int> tierRepeats_[3];
  std::vector<const tilvex::MarkerOverlay*> tierTaken_[3];  // (with takeShown: MarkerBuild::taken)

  std::unique_ptr<Draft> draft_;
};

// A build of `in` by a builder of its own: nothing is kept from or for other builds.
MarkerBuild build(const MarkerInput& in);

// The markers a build of MarkerInput::takeShown left empty (`markers`, its list), flagged
// to be taken from the list on screen as OverlayLayer::setMarkers takes them, when that
// list is `shown`'s (the build it was made over, couriers moved in place since included:
// `onScreen` markers); those it cannot take (moved since, or another build shown) are
// filled with a copy of what they stand for. Forgets built.taken. In the turn the build was
// taken, before anything else builds with its builder.
std::vector<char> takeShown(MarkerBuild& built, std::vector<tilvex::MarkerOverlay>& markers, const MarkerBuild* shown,
                            size_t onScreen);

// When a new build of `in` would give what `built` gives (the same records, by the records
// revision or by revision, with the same courier fixes, the same centre, unread counts and
// parameters, and no alert level due), dates `built` at the input's records revision, brings its tooltips' time forward
// and gives true; otherwise changes nothing and gives false.
bool keep(const MarkerBuild& built, const MarkerInput& in);
// When a new build of `in` would give what `built` gives but for couriers that moved since
// (the same as keep() asks otherwise), and `built` can move them in place: courierMoves()
// brings it to what a new build would give. Changes nothing.
bool keepButMoves(const MarkerBuild& built, const MarkerInput& in);

// A marker moved to a new position (index into the build's markers).
struct MarkerMove {
  size_t index = 0;
  tilvex::LatLng position;
};
// What turns a build's markers into those of a new build: markers moved, and markers made
// anew (a turned pin, a label lifted or let down), each by its index.
struct MarkerChanges {
  std::vector<MarkerMove> moves;
  std::vector<std::pair<size_t, tilvex::MarkerOverlay>> replaced;
  bool empty() const { return moves.empty() && replaced.empty(); }
};
// When the only change since `built` was made from `in` is the fix of some couriers (and
// the time), brings `built` up to date and gives the marker changes that turn its markers
// into what a new build would give: only the moved couriers' markers and the labels whose
// stacking they change are touched. None, changing nothing, when that needs a new build:
// a courier appears or disappears, an alert level is due, or the build numbers a route.
std::optional<MarkerChanges> courierMoves(MarkerBuild& built, const MarkerInput& in);

// The selected ids: the caller's plus the focused order's.
QSet<QString> selectedIds(const MarkerInput& in);
RouteStops numberedCourierStops(const MarkerInput& in);
QHash<QString, int> destinationRanks(const RouteStops& stops);

// The tooltip texts (also the spoken labels of the tappable tokens).
QString courierTooltip(const Record& courier, std::optional<int> rank, long long packageCount, long long capacity,
                       long long unread, bool hasHeading, const QDateTime& now);
QString restaurantTooltip(const Record& restaurant, long long waiting, int alertLevel);
QString destinationTooltip(const Record& order);
// Stale: no readable recordedAt, or more than 300 s before now.
bool locationStale(const Record& courier, const QDateTime& now);
QString alertText(int level);

}  // namespace map_markers
