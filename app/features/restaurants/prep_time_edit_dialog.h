#pragma once
// The edit dialog of one restaurant's preparation times (the rules in
// restaurant_prep_times_rules.h).

#include "core/async.h"
#include "features/restaurants/restaurant_prep_times_rules.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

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
