#pragma once
// "Simülatör": the centre's test couriers and test restaurants, placed on the map and
// removed all at once, and the test scenario card with its inputs, points and progress.
// The page polls its test view every 5 s only while the scenario runs.

#include "features/couriers/test_couriers.h"

#include <QFrame>
#include <QWidget>

#include <functional>

#include <map>

class Workspace;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace components {
class ErrorLine;
class InlineBanner;
}  // namespace components

// One list of the simulator ("Test kuryeleri", "Test restoranları"): its heading (a toggle
// while it has rows), the add and remove-all buttons, the note when full and the rows,
// which are kept by id and updated in place.
class TestFleetSection : public QFrame {
  Q_OBJECT
 public:
  struct Row {
    QString id;
    QString name;
    QString trailing;  // empty: none
  };
  TestFleetSection(const QString& prefix, const QString& rowPrefix, const QString& addText, std::function<void()> onAdd,
                   std::function<void()> onRemove, QWidget* parent = nullptr);
  struct State {
    QString heading;
    std::vector<Row> rows;
    bool canAdd = false;
    bool canRemove = false;
    QString fullNote;  // empty: not full
  };
  void setState(const State& state);
  bool isOpen() const { return open_; }
  void setOpen(bool open);
  QWidget* rowWidget(const QString& id) const;
  int rowCount() const { return static_cast<int>(order_.size()); }

 private:
  void syncHeading();
  struct RowWidgets {
    QWidget* row;
    QFrame* line;
    QLabel* name;
    QLabel* trailing;
  };
  QString prefix_;
  QString rowPrefix_;
  QString heading_;
  bool open_ = false;
  QPushButton* toggle_;
  QLabel* title_;
  QPushButton* add_;
  QPushButton* remove_;
  QLabel* full_;
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  std::map<QString, RowWidgets> rows_;
  std::vector<QString> order_;
};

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
  // Points chosen outside the map dialog (kept in step with the inputs from then on).
  void setScenarioPoints(test_couriers::ScenarioPoints points);
  const std::optional<boost::json::object>& view() const { return view_; }
  std::optional<boost::json::object> body() const;
  const test_couriers::ScenarioPoints& points() const { return points_; }
  const TestScenarioPoll& poll() const { return *poll_; }
  QLineEdit* input(const QString& key) const;
  const QString& actionError() const { return actionError_; }
  bool busy() const { return busy_; }
  TestFleetSection* couriersSection() const { return couriers_; }
  TestFleetSection* restaurantsSection() const { return restaurants_; }

 private:
  void adopt(const boost::json::object& view);
  void run(const QString& path, const boost::json::object& body, bool replyHoldsView = false);
  bool areaReady();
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

  components::ErrorLine* errorLine_;
  components::InlineBanner* unavailable_;
  components::InlineBanner* actionErrorBanner_;
  QWidget* content_;
  std::map<QString, QLineEdit*> inputs_;
  std::map<QString, QLabel*> hints_;
  QPushButton* start_;
  QPushButton* dropoffs_;
  QPushButton* starts_;
  QLabel* progress_;
  QLabel* end_;
  QLabel* limits_;
  TestFleetSection* couriers_;
  TestFleetSection* restaurants_;
};
