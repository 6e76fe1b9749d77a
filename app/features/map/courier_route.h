#pragma once
// The route a map draws: a focused order's (pick-up to drop-off), a courier's projected
// route with its legs, or a courier's way to a restaurant; estimated by the service in
// chunks, refreshed every 15 s while it follows a courier, and summed up (or its failure
// told) in a chip at the map's bottom left.

#include "core/clock.h"
#include "core/data.h"
#include "features/map/map_presentation.h"

#include <boost/json.hpp>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QWidget;
class Workspace;
struct OperationsMapParams;

namespace map {

struct RouteLoad;

class CourierRoute : public QObject {
 public:
  using Record = boost::json::object;
  // What the route asks of its map.
  struct Hooks {
    std::function<void()> redraw;   // the route's lines changed
    std::function<void()> rebuild;  // the map's markers read the route (its projection)
    // A focused order's route is loaded: fits the camera to these points; false when the
    // map cannot yet (it is fitted at a later load then).
    std::function<bool(const std::vector<data::Point>&)> fitOrder;
    std::function<bool()> chipShown;  // the map view is shown (so is the chip)
  };
  // `params` and `host` are the map's (the chip is a child of `host`); both outlive it.
  CourierRoute(Workspace& workspace, Clock& clock, const OperationsMapParams& params, QWidget* host, Hooks hooks);
  ~CourierRoute() override;

  // What the route is made from (the centre, the focused order, the courier and its
  // route's revision, the restaurant); a route loaded for another key is loaded again.
  QString currentKey() const;
  bool stale() const { return currentKey() != key_.value_or(QString()); }
  void load(bool clear = true);
  // The map's parameters changed: a new focused order's route fits the camera again.
  void followParams();

  const std::vector<data::Point>& points() const { return points_; }
  const std::vector<map_presentation::RouteLeg>& legs() const { return legs_; }
  const std::optional<QString>& summary() const { return summary_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<Record>& projection() const { return projection_; }
  bool loading() const { return loading_; }
  int generation() const { return generation_; }
  QWidget* chip() const { return chip_; }

 private:
  void tick();
  // Shows the summary or the failure in the chip (made on first use), or hides it.
  void syncChip();
  void estimateChunk(std::shared_ptr<RouteLoad> load, size_t chunk);
  void finish(const std::shared_ptr<RouteLoad>& load);
  void failed(int generation, const std::exception_ptr& error);

  Workspace& workspace_;
  const OperationsMapParams& params_;
  QWidget* host_;
  Hooks hooks_;
  std::vector<data::Point> points_;
  std::vector<map_presentation::RouteLeg> legs_;
  std::optional<QString> summary_;
  std::optional<QString> error_;
  std::optional<Record> projection_;
  std::optional<QString> key_;
  int generation_ = 0;
  bool loading_ = false;
  bool disposed_ = false;
  std::optional<QString> fittedOrderId_;
  Timer* timer_ = nullptr;
  QWidget* chip_ = nullptr;
  QLabel* chipIcon_ = nullptr;
  QLabel* chipText_ = nullptr;
};

}  // namespace map
