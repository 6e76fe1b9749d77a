#pragma once
// The rules of the operations set-up without any view: the answers of the set-up wizard,
// the first answers read from the service's set-up record, the checks of typed values,
// when a step counts as done, the body that completes or changes the set-up, the
// automatic-dispatch settings that change with it, the review lines and the summary rows
// of the settings page. Pure functions over string-keyed JSON maps.

#include "features/setup/setup_h3_fields.h"

#include <boost/json.hpp>

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace operations_setup {

namespace json = boost::json;

// The answers of the wizard; immutable, changed through copyWith.
class SetupWizardAnswers {
 public:
  using Values = std::vector<std::pair<QString, QString>>;
  SetupWizardAnswers() = default;
  SetupWizardAnswers(std::optional<bool> automatic, std::optional<bool> pool, bool custom, Values values)
      : automatic_(automatic), pool_(pool), custom_(custom), values_(std::move(values)) {}

  const std::optional<bool>& automatic() const { return automatic_; }
  const std::optional<bool>& pool() const { return pool_; }
  bool custom() const { return custom_; }
  const Values& values() const { return values_; }
  // The typed text of a key ("" when there is none).
  QString value(const QString& key) const;
  bool hasValue(const QString& key) const;

  // Arguments not given keep the current member (an answer never goes back to unset).
  SetupWizardAnswers copyWith(std::optional<bool> automatic = std::nullopt, std::optional<bool> custom = std::nullopt,
                              std::optional<bool> pool = std::nullopt,
                              std::optional<Values> values = std::nullopt) const;
  // A copy with one text replaced (or added at the end).
  SetupWizardAnswers withValue(const QString& key, const QString& text) const;
  // "automatic|pool|custom|k=v,k=v": equal signatures are equal answers.
  QString signature() const;

 private:
  std::optional<bool> automatic_;
  std::optional<bool> pool_;
  bool custom_ = false;
  Values values_;
};

// The step ids of the wizard, in order.
inline const char* const kStepIds[4] = {"area", "automatic", "pool", "review"};

// The automatic keys (ten) and the pool keys (delay, then reach).
const std::vector<QString>& automaticKeys();
const std::vector<QString>& poolKeys();

json::object setupH3Of(const json::object& view);
SetupWizardAnswers setupInitialAnswers(const json::object& view, bool firstRun);
bool setupUsesDefaults(const json::object& h3);
// The descriptors of the "automatic" step, else of the pool step.
std::vector<h3::Field> setupFields(const QString& step);
const h3::Field* _field(const QString& key);
std::optional<std::int64_t> _parsed(const SetupWizardAnswers& answers, const QString& key);
std::vector<h3::Field> setupVisibleFields(const SetupWizardAnswers& answers);
QHash<QString, QString> setupFieldErrors(const SetupWizardAnswers& answers, const json::object& view);
bool setupStepDone(const QString& step, const SetupWizardAnswers& answers, const json::object& view, bool areaReady);
json::object setupTargetH3(const SetupWizardAnswers& answers, const json::object& view);
json::object setupH3Changes(const SetupWizardAnswers& answers, const json::object& view);
json::object buildOperationsSetupPayload(const SetupWizardAnswers& answers, const json::object& area,
                                         const json::object& view);
// The body projected on the schema (unchanged when the schema is empty) and the first
// problem's sentence under "Kurulum".
std::pair<json::object, std::optional<QString>> prepareOperationsSetupPayload(const json::object& schema,
                                                                             const json::object& payload);

struct ReviewLine {
  QString step;
  QString label;
  QString value;
};
std::vector<ReviewLine> setupReviewLines(const SetupWizardAnswers& answers);
std::vector<std::pair<QString, QString>> setupSummaryRows(const json::object& center,
                                                          const std::optional<json::object>& mainArea);

// What a save sends, for telling whether the service already accepted it: the answers'
// signature and the body's main area as sent (the area's geometry and name, never the
// record stamps that change with every accepted save).
QString saveIdentity(const SetupWizardAnswers& answers, const json::object& payload);

}  // namespace operations_setup
