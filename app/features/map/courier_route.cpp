/*
 * Loads the route for the map's current parameters and publishes its line, legs and summary, or an
 * error, to the map and the chip. load() picks the end points from the focused order, the
 * courier's projection or the courier and restaurant, estimateChunk() asks for the estimates one
 * after another, and finish() or failed() ends the load. Partial results gather in a RouteLoad
 * shared by the callbacks and reach the members only in finish(). Each load takes a new
 * generation, and a reply carrying an older one is dropped.
 */
#include "features/map/courier_route.h"

#include "core/api.h"
#include "core/workspace.h"
#include "features/map/operations_map.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace map {

// What one load has gathered so far. The reply callbacks hold it through a shared pointer, so an
// overtaken load can be dropped without touching what is drawn. orderId is set for a focused order
// alone, and it is what lets finish() fit the camera.
struct RouteLoad {
  int generation = 0;
  std::vector<data::Point> request;
  std::vector<std::optional<data::Point>> stops;
  std::vector<data::Point> line;
  double meters = 0;
  double seconds = 0;
  std::optional<QString> orderId;
};

CourierRoute::CourierRoute(Workspace& workspace, Clock& clock, const OperationsMapParams& params, QWidget* host,
                           Hooks hooks)
    : QObject(host), workspace_(workspace), params_(params), host_(host), hooks_(std::move(hooks)) {
  // a courier's route is asked for again every 15 s
  timer_ = new Timer(clock, this);
  timer_->setInterval(15000);
  connect(timer_, &Timer::timeout, this, [this] { tick(); });
  // The timer runs from the start, whatever the map shows; tick() decides whether there is
  // something to refresh.
  timer_->start();
}

CourierRoute::~CourierRoute() {
  // The flag and the new generation both turn away replies that are still under way.
  disposed_ = true;
  ++generation_;
  timer_->stop();
}

void CourierRoute::followParams() {
  // Forgetting the fitted order once nothing is focused lets the same order fit the camera again
  // when it is focused later.
  if (!params_.focusedOrder) fittedOrderId_.reset();
}

// Joins the route's inputs into one text, with "~" for a missing one. Centre c1, courier k7 at
// plan revision 4 and open orders 12 (version 3) and 15 (version 1) give
// "c1:~:~:k7:~:4:12:3,15:1". A changed version or an order that is closed or moved to another
// courier alters the key and makes the route stale.
QString CourierRoute::currentKey() const {
  auto text = [](const Record& r, std::string_view key) {
    const auto& v = data::member(r, key);
    return v.is_null() ? QStringLiteral("~") : data::textOf(v);
  };
  QStringList parts;
  parts << workspace_.centerId();
  if (params_.focusedOrder) {
    parts << text(*params_.focusedOrder, "id") << text(*params_.focusedOrder, "version");
  } else {
    parts << QStringLiteral("~") << QStringLiteral("~");
  }
  parts << params_.courierId.value_or(QStringLiteral("~")) << params_.restaurantId.value_or(QStringLiteral("~"));
  QString revision = QStringLiteral("~");
  QStringList orders;
  if (params_.courierId) {
    for (const auto& c : workspace_.couriers()) {
      if (data::sameId(data::member(c, "id"), *params_.courierId)) {
        revision = text(data::obj(data::member(c, "routePlan")), "revision");
        break;
      }
    }
    for (const auto& o : workspace_.orders()) {
      const QString status = data::textOf(data::member(o, "status"));
      if (status == QLatin1String("DELIVERED") || status == QLatin1String("CANCELLED")) continue;
      if (!data::sameId(data::member(o, "activeCourierId"), *params_.courierId)) continue;
      orders << text(o, "id") + u':' + text(o, "version");
    }
  }
  parts << revision << orders.join(u',');
  return parts.join(u':');
}

void CourierRoute::tick() {
  // Skipping while a load runs matters: a new one would take the next generation and discard the
  // replies the slow one waits for. A focused order is not refreshed here, since its two ends do
  // not follow a courier.
  if (disposed_ || loading_ || !params_.courierId || params_.focusedOrder) return;
  load(false);
}

void CourierRoute::load(bool clear) {
  // The key is taken when the load starts, so stale() is false from here on, also if the load
  // fails.
  key_ = currentKey();
  auto load = std::make_shared<RouteLoad>();
  load->generation = ++generation_;
  // A refresh comes with clear false and leaves the old line on the map until finish() replaces
  // it.
  if (clear) {
    points_.clear();
    legs_.clear();
    summary_.reset();
    error_.reset();
  }
  loading_ = true;
  auto point = [](const Record& r, std::string_view a, std::string_view b) {
    return data::point(data::member(data::member(r, a), b));
  };
  auto ended = [this] {
    loading_ = false;
    syncChip();
    hooks_.redraw();
  };
  if (params_.focusedOrder) {
    const auto from = point(*params_.focusedOrder, "pickup", "point");
    const auto to = point(*params_.focusedOrder, "dropoff", "point");
    if (!from || !to) {
      error_ = QStringLiteral("Rota için konum gerekli.");
      ended();
      return;
    }
    load->request = {*from, *to};
    load->orderId = data::textOf(data::member(*params_.focusedOrder, "id"));
    // Shows the emptied route at once, before the estimate arrives. ended() also turns loading_
    // off, so the next line has to set it again or tick() could start a second load.
    if (clear) ended();
    loading_ = true;
    estimateChunk(load, 0);
    return;
  }
  if (params_.courierId && !params_.restaurantId) {
    const QString courierId = *params_.courierId;
    if (clear) {
      syncChip();
      hooks_.redraw();
    }
    api::expectRecord(workspace_.api().request(api::path("couriers", courierId, "route-projection")))
        .then(this, [this, load, courierId](const Task<boost::json::value>& t) {
          if (disposed_ || load->generation != generation_) return;
          if (t.isFailed()) {
            failed(load->generation, t.error());
            return;
          }
          Record reply = data::obj(t.get());
          projection_ = reply;
          // The projection is kept for the markers whatever it says, but its anchors become a
          // route only when it is available and belongs to the courier and centre asked for.
          if (data::textOf(data::member(reply, "status")) == QLatin1String("AVAILABLE") &&
              data::sameId(data::member(reply, "courierId"), courierId) &&
              data::sameId(data::member(reply, "centerId"), workspace_.centerId())) {
            const auto& anchors = data::member(reply, "anchors");
            if (anchors.is_array()) {
              for (const auto& a : anchors.get_array()) {
                // Anchors without a readable point are left out of the request, while the leg
                // stops are made from the whole array.
                if (auto p = data::point(data::member(a, "point"))) load->request.push_back(*p);
              }
              load->stops = map_presentation::routeLegStops(anchors.get_array());
            }
          }
          hooks_.rebuild();
          // A line needs two points; with fewer no estimate is asked for and the load ends here.
          if (load->request.size() < 2) {
            loading_ = false;
            syncChip();
            return;
          }
          estimateChunk(load, 0);
        });
    return;
  }
  if (params_.courierId && params_.restaurantId) {
    std::optional<data::Point> from, to;
    for (const auto& c : workspace_.couriers()) {
      if (data::sameId(data::member(c, "id"), *params_.courierId))
        from = data::point(data::member(c, "currentLocation"));
    }
    for (const auto& r : workspace_.restaurants()) {
      if (data::sameId(data::member(r, "id"), *params_.restaurantId)) to = point(r, "pickupAddress", "point");
    }
    if (from && to) {
      load->request = {*from, *to};
      if (clear) ended();
      loading_ = true;
      estimateChunk(load, 0);
      return;
    }
  }
  // Reached when nothing is selected, or when the courier or the restaurant has no known place:
  // the load ends without a request and without an error.
  ended();
}

// Sends one part of the request and calls itself for the next from the reply. Waiting for each
// reply keeps the pieces of the line in travel order. A part is a first index and a count, so (3,
// 4) sends points 3 to 6; an index past the last part means the whole route is there.
void CourierRoute::estimateChunk(std::shared_ptr<RouteLoad> load, size_t chunk) {
  const auto chunks = map_presentation::routeChunks(load->request.size());
  if (chunk >= chunks.size()) {
    finish(load);
    return;
  }
  boost::json::array points;
  for (size_t i = 0; i < chunks[chunk].second; ++i)
    points.push_back(data::pointJson(load->request[chunks[chunk].first + i]));
  boost::json::object body;
  body["points"] = std::move(points);
  workspace_.api()
      .mutate(QStringLiteral("/routes/estimate"), body)
      .then(this, [this, load, chunk](const Task<boost::json::value>& t) {
        if (disposed_ || load->generation != generation_) return;
        if (t.isFailed()) {
          failed(load->generation, t.error());
          return;
        }
        // An estimate that is not a record is a failed read, never an unavailable route.
        if (!t.get().is_object()) {
          failed(load->generation, std::make_exception_ptr(api::unreadableReply()));
          return;
        }
        const Record reply = t.get().get_object();
        if (data::textOf(data::member(reply, "status")) != QLatin1String("AVAILABLE")) {
          const auto& message = data::member(reply, "message");
          error_ = message.is_null() ? QStringLiteral("Rota hesaplanamadı.") : data::textOf(message);
          loading_ = false;
          syncChip();
          hooks_.rebuild();
          return;
        }
        const auto& geometry = data::member(reply, "geometry");
        if (geometry.is_array()) {
          for (const auto& p : geometry.get_array()) {
            if (auto point = data::point(p)) load->line.push_back(*point);
          }
        }
        // Distance and time add up over the parts: 1200 m and 800 m are summed up as 2000 m.
        load->meters += data::number(data::member(reply, "distanceMeters"));
        load->seconds += data::number(data::member(reply, "durationSeconds"));
        estimateChunk(load, chunk + 1);
      });
}

void CourierRoute::finish(const std::shared_ptr<RouteLoad>& load) {
  points_ = load->line;
  legs_ = map_presentation::splitRouteIntoLegs(load->line, load->stops);
  error_.reset();
  summary_ = map_presentation::routeSummaryText(load->meters, load->seconds);
  loading_ = false;
  // The checks run in this order so that fitOrder() is called just for an order not yet fitted.
  // When it returns false the id is not stored, and a later load tries again. The camera is fitted
  // to the two end points, not to the line.
  if (load->orderId && fittedOrderId_ != load->orderId && hooks_.fitOrder(load->request))
    fittedOrderId_ = load->orderId;
  syncChip();
  hooks_.rebuild();
}

// Leaves points_ and legs_ alone, so a refresh that fails keeps the last line on the map with the
// error in the chip.
void CourierRoute::failed(int generation, const std::exception_ptr& error) {
  if (disposed_ || generation != generation_) return;
  error_ = api::friendlyError(error);
  loading_ = false;
  syncChip();
  hooks_.rebuild();
}

void CourierRoute::syncChip() {
  const bool shown = summary_ || error_;
  if (!shown) {
    if (chip_) chip_->hide();
    return;
  }
  if (!chip_) {
    chip_ = new QFrame(host_);
    chip_->setObjectName(QStringLiteral("map-route-chip"));
    theme::setRole(chip_, "map-card");
    auto* row = new QHBoxLayout(chip_);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    chipIcon_ = new QLabel(chip_);
    chipIcon_->setFixedSize(15, 15);
    chipText_ = new QLabel(chip_);
    chipText_->setObjectName(QStringLiteral("map-route-text"));
    // The text may come from the service's reply, so it is shown literally and not read as rich
    // text.
    chipText_->setTextFormat(Qt::PlainText);
    QFont f(QString::fromLatin1(theme::fontFamily));
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    chipText_->setFont(f);
    row->addWidget(chipIcon_);
    row->addWidget(chipText_);
  }
  // An error wins over a summary, which may still be there from the load before a failed refresh.
  if (error_) {
    chipIcon_->setPixmap(theme::iconPixmap(QStringLiteral("error"), theme::color(theme::danger), 15));
    theme::setRole(chipText_, "danger");
    chipText_->setText(*error_);
  } else {
    chipIcon_->setPixmap(theme::iconPixmap(QStringLiteral("map"), theme::color(theme::routeBlue), 15));
    theme::setRole(chipText_, "ink");
    chipText_->setText(*summary_);
  }
  // The size must be settled before the move, because the position counts up from the bottom: a
  // chip 30 high in a host of 600 stands at y = 542.
  chip_->adjustSize();
  chip_->move(12, host_->height() - 28 - chip_->height());
  chip_->setVisible(hooks_.chipShown());
  chip_->raise();
}

}  // namespace map
