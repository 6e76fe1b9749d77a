#pragma once
// "Simülatör": the centre's test couriers and test restaurants, placed on the map and
// removed all at once, and the test scenario card with its inputs, points and progress.
// The page polls its test view every 5 s only while the scenario runs.

#include "features/couriers/test_couriers.h"

#include <QWidget>

#include <map>

class Workspace;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class TestCouriersSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TestCouriersSettings(Workspace& workspace, QWidget* parent = nullptr);

  void load();
  void startScenario();
  // An edit of a scenario input as the user types it (the cap applies).
  void typeInput(const QString& key, const QString& text);
  void editPoints(bool dropoffs);
  void place(bool courier);
  void removeAll();
  void removeTestRestaurants();
  const std::optional<boost::json::object>& view() const { return view_; }
  std::optional<boost::json::object> body() const;
  const test_couriers::ScenarioPoints& points() const { return points_; }
  const TestScenarioPoll& poll() const { return *poll_; }
  QLineEdit* input(const QString& key) const;

 private:
  void adopt(const boost::json::object& view);
  void run(const QString& path, const boost::json::object& body);
  void refresh();
  void fit();
  boost::json::array coverage() const;

  Workspace& workspace_;
  std::optional<boost::json::object> view_;
  QString loadError_;
  QString actionError_;
  bool busy_ = false;
  test_couriers::ScenarioPoints points_;
  TestScenarioPoll* poll_;

  QWidget* errorLine_;
  QLabel* unavailable_;
  QLabel* actionErrorLabel_;
  QWidget* content_;
  std::map<QString, QLineEdit*> inputs_;
  QPushButton* start_;
  QPushButton* dropoffs_;
  QPushButton* starts_;
  QLabel* progress_;
  QLabel* limits_;
  QLabel* couriersHeading_;
  QPushButton* addCourier_;
  QPushButton* removeCouriers_;
  QLabel* couriersFull_;
  QLabel* restaurantsHeading_;
  QPushButton* addRestaurant_;
  QPushButton* removeRestaurants_;
  QLabel* restaurantsFull_;
};
