#pragma once
// Preparation times of one restaurant's products: their save and help, and the panel and
// edit dialog that show and change them (the rules in restaurant_prep_times_rules.h). The
// panel keeps its own copy of the view; a change never refreshes the Workspace.

#include "core/async.h"
#include "features/restaurants/restaurant_prep_times_rules.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Api;
class Workspace;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace operation_zone_help {
struct OperationZoneHelp;
}

namespace restaurant_prep_times {

namespace json = boost::json;

// PATCHes the change through Api::mutate; the reply's data as an object.
Task<json::object> saveRestaurantPrepTimes(Api& api, const QString& restaurantId, const json::object& body);

std::optional<operation_zone_help::OperationZoneHelp> prepTimesHelp();

// Opens the panel in a modal dialog; settles when it closes.
Task<void> showRestaurantPrepTimes(QWidget* context, Workspace& workspace, const QString& restaurantId);

}  // namespace restaurant_prep_times

// The form of one edit target. The submit action sends change or reset parts and answers
// an error text, or none on success (the dialog then closes with Accepted).
class PrepTimeEditDialog : public QDialog {
  Q_OBJECT
 public:
  using Submit = std::function<Task<std::optional<QString>>(const boost::json::object& parts)>;
  PrepTimeEditDialog(restaurant_prep_times::PrepTimeEditTarget target, Submit submit, QWidget* parent = nullptr);

  void save();
  void reset();
  const restaurant_prep_times::PrepTimeEditPlan& plan() const { return plan_; }
  QString errorText() const;
  QString busy() const { return busy_; }
  QLineEdit* field(const QString& name) const;

 private:
  void run(const QString& action, const boost::json::object& parts);
  void setBusy(const QString& busy);
  void showError(const QString& error);

  restaurant_prep_times::PrepTimeEditTarget target_;
  restaurant_prep_times::PrepTimeEditPlan plan_;
  Submit submit_;
  QString busy_;
  QLineEdit* minutes_;
  QLineEdit* seconds_;
  QLineEdit* extra_;
  QLineEdit* load_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* reset_ = nullptr;
  QPushButton* save_;
};

// The panel of one restaurant's preparation times.
class RestaurantPrepTimesPanel : public QWidget {
  Q_OBJECT
 public:
  RestaurantPrepTimesPanel(Workspace& workspace, QString restaurantId, std::function<void()> onClose,
                           QWidget* parent = nullptr);
  ~RestaurantPrepTimesPanel() override;

  void load();
  // Sends change or reset parts; answers an error text or none.
  Task<std::optional<QString>> submit(const boost::json::object& parts);
  void setSelecting(bool selecting);
  void toggleCategory(const QString& category);
  void toggleExpanded(const QString& category);
  void pressProduct(const QString& productId);
  void editCategoryDefault(const QString& category);
  void editCategoryAll(const QString& category);
  void applySelection();

  const std::optional<boost::json::object>& view() const { return view_; }
  const QSet<QString>& selectedIds() const { return selected_; }
  const QSet<QString>& expanded() const { return expanded_; }
  bool selecting() const { return selecting_; }
  QString errorText() const { return error_; }

 signals:
  void changed();

 private:
  struct Card;
  void applyView(const std::optional<boost::json::object>& reply);
  void syncCards();
  std::unique_ptr<Card> makeCard(const restaurant_prep_times::PrepTimeCategoryGroup& group);
  void refresh();
  void edit(const restaurant_prep_times::PrepTimeEditTarget& target);
  std::optional<boost::json::object> categoryView(const QString& category) const;
  std::optional<boost::json::object> productView(const QString& productId) const;

  Workspace& workspace_;
  QString restaurantId_;
  std::function<void()> onClose_;
  std::optional<boost::json::object> view_;
  QString builtFor_;
  QString error_;
  QSet<QString> expanded_;
  QSet<QString> selected_;
  bool selecting_ = false;
  bool autoExpanded_ = false;

  QWidget* header_;
  QPushButton* select_;
  QWidget* loader_;
  QWidget* errorLine_;
  QLabel* empty_;
  QWidget* list_;
  QVBoxLayout* cards_;
  QWidget* footer_;
  QLabel* footerText_;
  QPushButton* apply_;
  std::vector<std::unique_ptr<Card>> cardParts_;
};

// The settings row "Hazırlık Süreleri" of a restaurant's detail.
class RestaurantPrepTimesEntry : public QWidget {
  Q_OBJECT
 public:
  RestaurantPrepTimesEntry(Workspace& workspace, QString restaurantId, QWidget* parent = nullptr);
};
