#pragma once
// The operations set-up wizard: the centre's main service area, automatic assignment and
// the courier pool, ending in a review. One wizard per run of
// operations_setup::configureServiceArea; it closes with the saved record (result())
// after a successful save and without one when it is left.

#include "core/async.h"
#include "features/setup/setup_model.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Workspace;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

namespace operations_setup {

// What the wizard borrows from the zone and dispatch screens: by default their own
// dialogs (the zone editor in its set-up form, the sub-zone offer, the settings' help);
// tests replace them.
struct SetupSeams {
  // The zone editor in its set-up form: edits the given main area (none for a new one)
  // and closes with the drawn area (no id, never saved), or none when left.
  std::function<Task<std::optional<boost::json::object>>(QWidget*, Workspace&, std::optional<boost::json::object>)>
      editArea;
  // After a first set-up: the offer to add a sub-zone ("Kurulum Tamamlandı").
  std::function<Task<void>(QWidget*, Workspace&)> offerSubzone;
  // The illustrated help of one automatic-dispatch setting: whether there is one, and
  // how to show it.
  std::function<bool(const QString& key)> hasHelp;
  std::function<void(QWidget*, const QString& key, const QString& label)> showHelp;
};
SetupSeams& setupSeams();

class OperationsSetupWizard : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kRailFrom = 860;
  OperationsSetupWizard(Workspace& workspace, boost::json::object setup, QWidget* parent = nullptr);
  ~OperationsSetupWizard() override;

  // ---- state (read by tests) ----
  int step() const { return step_; }
  int firstOpen() const;
  bool stepDone(int index) const;
  bool saving() const { return saving_; }
  bool conflict() const { return conflict_; }
  const std::optional<QString>& error() const { return error_; }
  const SetupWizardAnswers& answers() const { return answers_; }
  const boost::json::object& area() const { return area_; }
  const boost::json::object& view() const { return view_; }
  bool firstRun() const { return firstRun_; }
  const std::optional<boost::json::object>& result() const { return result_; }
  bool railShown() const;

  // ---- actions ----
  void showStep(int index);
  void choose(const QString& name, bool value);
  void setValue(const QString& key, const QString& text);
  void setArea(boost::json::object area);
  void next();
  void back();
  void submit();
  void reloadSetup();
  // Leaves the wizard (asks first when something was changed).
  void leave();
  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  QWidget* buildAreaStep();
  QWidget* buildChoiceStep(int index);
  QWidget* buildReviewStep();
  QWidget* choiceRow(const QString& name, const QString& title, const QString& falseLabel, const QString& trueLabel,
                     bool falseFirst);
  QWidget* fieldsCard(const QString& step);
  void editArea();
  void setError(std::optional<QString> error);
  void sync();
  void syncRail();
  void syncChoices();
  void syncFields();
  void syncArea();
  void syncReview();
  void syncFooter();
  void finishWith(boost::json::object result);

  Workspace& workspace_;
  boost::json::object setup_;
  boost::json::object view_;
  bool firstRun_ = false;
  SetupWizardAnswers answers_;
  QString initialSignature_;
  boost::json::object area_;
  int step_ = 0;
  bool saving_ = false;
  bool conflict_ = false;
  std::optional<QString> error_;
  std::optional<QString> savedSignature_;
  std::optional<boost::json::object> result_;
  bool leaving_ = false;

  QWidget* rail_ = nullptr;
  QLabel* railTitle_ = nullptr;
  QList<QPushButton*> railEntries_;
  QList<QLabel*> railCircles_;
  QList<QLabel*> railLabels_;
  QProgressBar* progress_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QList<QScrollArea*> pages_;
  components::InlineBanner* banner_ = nullptr;
  QPushButton* reloadButton_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  components::BusyLabel* nextLabel_ = nullptr;
  // Area step.
  QWidget* areaCard_ = nullptr;
  QLabel* areaIcon_ = nullptr;
  QLabel* areaTitle_ = nullptr;
  QLabel* areaSize_ = nullptr;
  QLabel* areaNames_ = nullptr;
  QPushButton* editArea_ = nullptr;
  // Choices: name -> (false tile, true tile); rows shown by answer.
  QHash<QString, QPair<QPushButton*, QPushButton*>> tiles_;
  QWidget* customRow_ = nullptr;
  QWidget* automaticFields_ = nullptr;
  QWidget* poolFields_ = nullptr;
  QHash<QString, QLineEdit*> inputs_;
  QHash<QString, QLabel*> fieldErrors_;
  // Review.
  QLabel* reviewArea_ = nullptr;
  QHash<QString, QVBoxLayout*> reviewLines_;
  QList<QPushButton*> reviewChange_;
};

}  // namespace operations_setup
