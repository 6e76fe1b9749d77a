#pragma once
// The test points map: the centre's main service area on a map of its own (the shared
// base map, not the operations map), where the operator either moves given test points
// inside the area one by one or draws them anew at random ("editing"), or picks a spot and
// adds a test record there through the caller's callback ("placing"), as the caller's
// limit allows. Opened only through test_points::showTestPointsMap.

#include "core/async.h"
#include "core/data.h"
#include "features/zones/test_points.h"
#include "tilvex/style/style_reader.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class Api;
class QLabel;
class QPushButton;
class QStackedLayout;
namespace components {
class ErrorLine;
}
namespace tilvex {
class MapView;
class OverlayLayer;
struct MarkerOverlay;
}  // namespace tilvex

// What the test-courier simulator hands the dialog in placing mode.
struct TestPlaceMode {
  test_points::TestPinKind kind = test_points::TestPinKind::courier;
  boost::json::object view;  // the simulator's test view at opening
  // Creates the record at the point and gives the reloaded test view; fails with an exception.
  std::function<Task<boost::json::object>(const data::Point&)> place;
  std::function<QString(const boost::json::object&)> header;
  std::function<bool(const boost::json::object&)> isFull;
};

namespace test_points {

// The simulator's mode for couriers or restaurants: place() posts {point} to the centre's
// "test-couriers" or testRestaurantsPath, hands the reply object to `adopt` and returns
// it; header and isFull read the view's counts and limits (20 of each by default).
TestPlaceMode simulatorPlaceMode(TestPinKind kind, boost::json::object view, Api& api, const QString& centerId,
                                 std::function<void(const boost::json::object&)> adopt = {});

struct TestPointsMapOptions {
  TestPinKind editKind = TestPinKind::dropoff;
  std::vector<TestPin> fixed;
  std::optional<std::vector<data::Point>> points;
  std::optional<TestPlaceMode> place;
};

// Settles with the edited points after "Tamam", none otherwise (always none when placing).
Task<std::optional<std::vector<data::Point>>> showTestPointsMap(QWidget* context, const boost::json::array& coverage,
                                                                const QString& title, TestPointsMapOptions options = {});

}  // namespace test_points

class TestPointsMapDialog : public QDialog {
  Q_OBJECT
 public:
  TestPointsMapDialog(boost::json::array coverage, const QString& title, test_points::TestPointsMapOptions options,
                      QWidget* parent = nullptr);
  ~TestPointsMapDialog() override;

  bool placing() const { return options_.place.has_value(); }
  const std::vector<data::Point>& points() const { return points_; }
  const std::optional<data::Point>& candidate() const { return candidate_; }
  const std::optional<QString>& message() const { return message_; }
  bool busy() const { return busy_; }
  const std::optional<boost::json::object>& view() const { return view_; }
  const std::optional<std::vector<data::Point>>& result() const { return result_; }
  tilvex::MapView* mapView() const { return map_; }

  std::vector<test_points::TestPin> fixed() const;
  std::optional<std::pair<data::Point, data::Point>> bounds() const;  // south-west, north-east
  std::vector<tilvex::MarkerOverlay> markers() const;

  void tapMap(const data::Point& point);
  void tapMarker(int index);
  void add();
  void randomize();

 private:
  void loadStyle(bool retry);
  void buildMap(const tilvex::StylePtr& style);
  void sync();
  bool eventFilter(QObject* watched, QEvent* event) override;
  static bool tappablePin(const QString& markerId);

  boost::json::array coverage_;
  test_points::TestPointsMapOptions options_;
  std::vector<data::Point> points_;
  std::optional<boost::json::object> view_;
  std::optional<data::Point> candidate_;
  std::optional<int> selectedIndex_;
  std::optional<QString> message_;
  bool busy_ = false;
  bool disposed_ = false;
  std::optional<std::vector<data::Point>> result_;
  Task<tilvex::StylePtr> style_;
  int styleSerial_ = 0;
  QPointF lastRelease_;

  QStackedLayout* mapStack_ = nullptr;
  QWidget* loading_ = nullptr;
  components::ErrorLine* error_ = nullptr;
  tilvex::MapView* map_ = nullptr;
  tilvex::OverlayLayer* polygons_ = nullptr;
  tilvex::OverlayLayer* markers_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* random_ = nullptr;
  QPushButton* done_ = nullptr;
  QPushButton* add_ = nullptr;
};
