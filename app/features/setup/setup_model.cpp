/*
 * Turns the service's set-up record into wizard answers, and answers back into what is sent,
 * holding no state between calls. The first answers and the settings compared on save both start
 * from setupH3Of, so they rest on the same reading of the record. Typed text stays text until
 * h3::parseField reads it, for the errors that hold a step open and for the values in
 * setupTargetH3. That target feeds two bodies: buildOperationsSetupPayload takes the package
 * capacity from it, and setupH3Changes lists the other settings that differ. Check setupStepDone
 * before building, because text that does not parse is passed over there without an error.
 */
#include "features/setup/setup_model.h"

#include "core/api.h"
#include "core/data.h"
#include "core/schema.h"
#include "domain/zone_records.h"

#include <cmath>

namespace operations_setup {

namespace {

// An unanswered choice has its own word, so picking "off" on a first run already moves the
// signature from null to false.
QString flag(const std::optional<bool>& b) {
  if (!b) return QStringLiteral("null");
  return *b ? QStringLiteral("true") : QStringLiteral("false");
}

// The lenient reader, used to fill the inputs. A double loses its fraction (12.7 gives 12), text
// is trimmed and parsed, and a non-finite double or text that is no number gives 0.
std::int64_t wholeOrText(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64()) return std::int64_t(v.get_uint64());
  if (v.is_double()) {
    const double d = v.get_double();
    return std::isfinite(d) ? std::int64_t(d) : 0;
  }
  bool ok = false;
  const qlonglong n = data::textOf(v).trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

// The strict reader, used where a wrong kind must fall back to something else: 5.0 gives 5, while
// 5.5, text and null give nothing.
std::optional<std::int64_t> wholeNumber(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= std::uint64_t(INT64_MAX)) return std::int64_t(v.get_uint64());
  if (v.is_double()) {
    const double d = v.get_double();
    // Below 9e15 a double still holds every whole number exactly (the limit is 2^53, about
    // 9.007e15), so the cast cannot land on a neighbouring value.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15) return std::int64_t(d);
  }
  return std::nullopt;
}

// Both tests want a real boolean. A missing member is neither true nor false, which lets callers
// tell "switched off" from "not stated".
bool isTrue(const json::value& v) { return v.is_bool() && v.get_bool(); }
bool isFalse(const json::value& v) { return v.is_bool() && !v.get_bool(); }

std::int64_t storedOf(const json::object& h3, const char* key) { return data::integer(data::member(h3, key)); }

}  // namespace

// ---- answers ---------------------------------------------------------------------------

QString SetupWizardAnswers::value(const QString& key) const {
  for (const auto& [k, v] : values_) {
    if (k == key) return v;
  }
  return {};
}

// Tells a key with empty text from a key that is absent; value() gives an empty string for both.
bool SetupWizardAnswers::hasValue(const QString& key) const {
  for (const auto& entry : values_) {
    if (entry.first == key) return true;
  }
  return false;
}

// The order here is automatic, custom, pool, while the constructor takes automatic, pool, custom.
// All three parameters have the same type, so a swapped argument compiles and changes the wrong
// answer.
SetupWizardAnswers SetupWizardAnswers::copyWith(std::optional<bool> automatic, std::optional<bool> custom,
                                                std::optional<bool> pool, std::optional<Values> values) const {
  return SetupWizardAnswers(automatic ? automatic : automatic_, pool ? pool : pool_, custom ? *custom : custom_,
                            values ? std::move(*values) : values_);
}

// The entry is replaced where it stands because signature() joins the values in order. Typing 6
// over 5 and then 5 again brings back the first signature, and the wizard sees no change.
SetupWizardAnswers SetupWizardAnswers::withValue(const QString& key, const QString& text) const {
  Values next = values_;
  bool found = false;
  for (auto& entry : next) {
    if (entry.first == key) {
      entry.second = text;
      found = true;
    }
  }
  if (!found) next.emplace_back(key, text);
  return copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(next));
}

// Uses the raw typed text, so "5" and "05" count as different answers even if they parse to the
// same number.
QString SetupWizardAnswers::signature() const {
  QStringList entries;
  for (const auto& [k, v] : values_) entries << k + QLatin1Char('=') + v;
  return flag(automatic_) + QLatin1Char('|') + flag(pool_) + QLatin1Char('|') +
         (custom_ ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
         entries.join(QLatin1Char(','));
}

// ---- fields ----------------------------------------------------------------------------

const std::vector<QString>& automaticKeys() {
  // Takes the first ten descriptors by position, so the order of h3::fields() decides what the
  // automatic step shows. setupUsesDefaults counts the same ten; change both together.
  static const std::vector<QString> keys = [] {
    std::vector<QString> out;
    for (std::size_t i = 0; i < 10; ++i) out.push_back(QLatin1String(h3::fields()[i].key));
    return out;
  }();
  return keys;
}

const std::vector<QString>& poolKeys() {
  static const std::vector<QString> keys{QStringLiteral("courierPoolAutoPublishDelayMinutes"),
                                         QStringLiteral("poolReachSeconds")};
  return keys;
}

const h3::Field* _field(const QString& key) { return h3::fieldOf(key); }

std::vector<h3::Field> setupFields(const QString& step) {
  std::vector<h3::Field> out;
  // The pointer is used unchecked: a key added to either list must also be known to h3::fieldOf,
  // or this dereferences null. A step name other than "automatic" gets the pool fields.
  for (const auto& key : step == QLatin1String("automatic") ? automaticKeys() : poolKeys()) out.push_back(*_field(key));
  return out;
}

// Nothing comes back both for an unknown key and for text the field's rules refuse, so callers
// cannot tell the two apart here.
std::optional<std::int64_t> _parsed(const SetupWizardAnswers& answers, const QString& key) {
  const auto* field = _field(key);
  if (!field) return std::nullopt;
  return h3::parseField(*field, answers.value(key)).value;
}

// ---- reading the record ------------------------------------------------------------------

json::object setupH3Of(const json::object& view) {
  json::object h3 = h3::settingsOf(view);
  const json::object stored = data::obj(data::member(view, "h3DispatchSettings"));
  // settingsOf has already put a default in place, so only the raw stored object shows whether a
  // capacity was ever saved. If not, the older place in automaticOfferSettings is used when it
  // holds a whole number from 1 to 50; 51 leaves the default standing.
  if (!stored.contains("courierCapacityPackages")) {
    const auto capacity =
        wholeNumber(data::member(data::obj(data::member(view, "automaticOfferSettings")), "maxPackagesPerCourier"));
    if (capacity && *capacity >= 1 && *capacity <= 50) h3["courierCapacityPackages"] = *capacity;
  }
  return h3;
}

// True only when all ten automatic settings hold a whole number equal to their default. The
// eleventh setting plays no part, so changing it alone does not make the values count as
// customised.
bool setupUsesDefaults(const json::object& h3) {
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& f = h3::fields()[i];
    const auto n = wholeNumber(data::member(h3, f.key));
    if (!n || *n != f.defaultStored) return false;
  }
  return true;
}

SetupWizardAnswers setupInitialAnswers(const json::object& view, bool firstRun) {
  const json::object h3 = setupH3Of(view);
  SetupWizardAnswers::Values values;
  for (const auto& f : h3::fields()) {
    std::int64_t n = wholeOrText(data::member(h3, f.key));
    // Seconds become whole minutes, with halves rounded away from zero: 150 / 60 is 2.5 and is
    // shown as 3.
    if (f.minutes) n = std::llround(double(n) / 60.0);
    values.emplace_back(QLatin1String(f.key), QString::number(n));
  }
  const auto delay = h3::poolDelayOf(view);
  // An empty text stands for "no timed publishing", as poolDelayOf gives nothing when that is
  // switched off.
  values.emplace_back(QLatin1String(h3::poolDelayField().key), delay ? QString::number(*delay) : QString());
  std::optional<bool> automatic;
  std::optional<bool> pool;
  // On a first run both choices stay unset, which keeps their steps open until the user picks
  // something. Later runs start from the saved choices.
  if (!firstRun) {
    automatic = isTrue(data::member(h3, "enabled"));
    pool = isTrue(data::member(data::obj(data::member(view, "manualDispatchActionSettings")), "courierPoolEnabled"));
  }
  return SetupWizardAnswers(automatic, pool, !setupUsesDefaults(h3), std::move(values));
}

// ---- checks ------------------------------------------------------------------------------

std::vector<h3::Field> setupVisibleFields(const SetupWizardAnswers& answers) {
  std::vector<h3::Field> out;
  // Fields count only while the wizard shows them, so bad text left behind in a hidden field
  // cannot block a step.
  if (answers.automatic().value_or(false) && answers.custom()) {
    for (const auto& f : setupFields(QStringLiteral("automatic"))) out.push_back(f);
  }
  if (answers.pool().value_or(false)) {
    for (const auto& f : setupFields(QStringLiteral("pool"))) out.push_back(f);
  }
  return out;
}

QHash<QString, QString> setupFieldErrors(const SetupWizardAnswers& answers, const json::object& view) {
  QHash<QString, QString> errors;
  for (const auto& f : setupVisibleFields(answers)) {
    const QString key = QLatin1String(f.key);
    const QString text = answers.value(key);
    // A blank delay passes without an error only if the record explicitly has publishing switched
    // off. Otherwise the blank text goes through parseField like the rest.
    if (key == QLatin1String(h3::poolDelayField().key) && text.trimmed().isEmpty() &&
        isFalse(data::member(view, "courierPoolAutoPublishEnabled"))) {
      continue;
    }
    const auto parsed = h3::parseField(f, text);
    if (parsed.error) errors.insert(key, *parsed.error);
  }
  return errors;
}

bool setupStepDone(const QString& step, const SetupWizardAnswers& answers, const json::object& view, bool areaReady) {
  if (step == QLatin1String("area")) return areaReady;
  if (step == QLatin1String("automatic") || step == QLatin1String("pool")) {
    const bool automatic = step == QLatin1String("automatic");
    // Either answer completes the choice; only an unset one keeps the step open.
    if (!(automatic ? answers.automatic() : answers.pool())) return false;
    const auto errors = setupFieldErrors(answers, view);
    for (const auto& key : automatic ? automaticKeys() : poolKeys()) {
      if (errors.contains(key)) return false;
    }
    return true;
  }
  // The review step, like any other id, has nothing of its own to fill in and counts as done.
  return true;
}

// ---- what is sent ----------------------------------------------------------------------

json::object setupTargetH3(const SetupWizardAnswers& answers, const json::object& view) {
  json::object target = setupH3Of(view);
  // With automatic dispatch off, only the switch changes and the ten numbers keep the record's
  // values. With it on, custom answers overwrite what parses, and the standard choice writes the
  // defaults over earlier custom values.
  const bool automatic = answers.automatic().value_or(false);
  target["enabled"] = automatic;
  if (automatic) {
    for (const auto& key : automaticKeys()) {
      const auto* f = _field(key);
      if (answers.custom()) {
        if (const auto v = _parsed(answers, key)) target[f->key] = *v;
      } else {
        target[f->key] = f->defaultStored;
      }
    }
  }
  // The reach is written only while the pool is on; turning the pool off leaves the stored
  // distance alone.
  if (answers.pool().value_or(false)) {
    if (const auto v = _parsed(answers, QStringLiteral("poolReachSeconds"))) target["poolReachSeconds"] = *v;
  }
  return target;
}

json::object setupH3Changes(const SetupWizardAnswers& answers, const json::object& view) {
  const json::object current = setupH3Of(view);
  const json::object target = setupTargetH3(answers, view);
  json::object changes;
  if (data::member(target, "enabled") != data::member(current, "enabled")) changes["enabled"] = target.at("enabled");
  for (const auto& f : h3::fields()) {
    // The capacity travels in the main body as maxPackagesPerCourier, so it is left out of this
    // change list.
    if (QLatin1String(f.key) == QLatin1String("courierCapacityPackages")) continue;
    if (storedOf(target, f.key) != storedOf(current, f.key)) changes[f.key] = storedOf(target, f.key);
  }
  return changes;
}

json::object buildOperationsSetupPayload(const SetupWizardAnswers& answers, const json::object& area,
                                         const json::object& view) {
  const json::object target = setupTargetH3(answers, view);
  json::object body;
  QString name = data::textOf(data::member(area, "name"));
  if (!area.contains("name") || data::member(area, "name").is_null()) name = QStringLiteral("Ana çalışma alanı");
  body["mainServiceArea"] = operation_zones::zoneMutationInput(
      area, QStringLiteral("MAIN_SERVICE_AREA"), name, data::integer(data::member(area, "overflowLimit"), 0));

  // Starts from the stored object so that members not set here survive. The three that are set do
  // not depend on the switch answers, apart from the capacity that comes through the target.
  json::object offer = data::obj(data::member(view, "automaticOfferSettings"));
  offer["enabled"] = false;
  offer["automaticAction"] = "FORCE_ASSIGN";
  offer["maxPackagesPerCourier"] = storedOf(target, "courierCapacityPackages");
  body["automaticOfferSettings"] = std::move(offer);

  const auto& mode = data::member(view, "zoneMatchMode");
  body["zoneMatchMode"] = mode.is_string() && !mode.get_string().empty() ? json::value(mode)
                                                                         : json::value("PICKUP_AND_DROPOFF");

  const bool pool = answers.pool().value_or(false);
  const QString delayKey = QLatin1String(h3::poolDelayField().key);
  // With the pool on, a typed delay turns timed publishing on and a blank one turns it off. With
  // the pool off the record's setting is kept, and a record that does not say counts as on.
  std::optional<std::int64_t> delay;
  if (pool && !answers.value(delayKey).trimmed().isEmpty()) delay = _parsed(answers, delayKey);
  bool publish;
  if (delay) publish = true;
  else if (pool) publish = false;
  else publish = !isFalse(data::member(view, "courierPoolAutoPublishEnabled"));
  body["courierPoolAutoPublishEnabled"] = publish;
  if (delay) {
    body["courierPoolAutoPublishDelayMinutes"] = *delay;
  } else {
    // Without a new delay the stored minutes go back unchanged, or 10 when the record holds no
    // whole number.
    const auto& stored = data::member(view, "courierPoolAutoPublishDelayMinutes");
    body["courierPoolAutoPublishDelayMinutes"] = wholeNumber(stored).value_or(10);
  }
  body["launchMode"] = "OFF";
  body["dispatchActions"] = json::object{{"offerEnabled", false}, {"forceAssignmentEnabled", true}, {"courierPoolEnabled", pool}};
  // The stamps go back exactly as read; one of another kind throws api::unreadableReply().
  const json::object main = data::obj(data::member(view, "mainServiceArea"));
  if (json::value version = api::stampAsRead(data::member(main, "version"), api::Stamp::version); !version.is_null())
    body["expectedMainServiceAreaVersion"] = std::move(version);
  // Unlike the version above, this member is present even when the stamp read is null.
  body["expectedUpdatedAt"] = api::stampAsRead(data::member(view, "updatedAt"), api::Stamp::text);
  return body;
}

std::pair<json::object, std::optional<QString>> prepareOperationsSetupPayload(const json::object& schema,
                                                                             const json::object& payload) {
  // Without a schema there is nothing to project on or check against, so the body passes unchanged
  // and without an error.
  if (schema.empty()) return {payload, std::nullopt};
  json::value projected = contracts::projectInput(schema, payload);
  contracts::ValidateOptions options;
  options.path = QStringLiteral("Kurulum");
  auto error = contracts::validateInput(schema, projected, options);
  return {projected.is_object() ? projected.get_object() : json::object(), error};
}

// ---- review and summary --------------------------------------------------------------------

namespace {
QString answerWord(const std::optional<bool>& b) {
  if (!b) return QStringLiteral("Seçilmedi");
  return *b ? QStringLiteral("Açık") : QStringLiteral("Kapalı");
}
}  // namespace

// Gives at most two automatic lines and three pool lines, which is what the wizard's review cards
// have rows for. A further line would not be drawn until buildReviewStep adds a row.
std::vector<ReviewLine> setupReviewLines(const SetupWizardAnswers& answers) {
  std::vector<ReviewLine> lines;
  const QString automatic = QStringLiteral("automatic");
  const QString pool = QStringLiteral("pool");
  lines.push_back({automatic, QStringLiteral("Otomatik Atama"), answerWord(answers.automatic())});
  if (answers.automatic().value_or(false)) {
    lines.push_back({automatic, QStringLiteral("Değerler"),
                     answers.custom() ? QStringLiteral("Özelleştirildi") : QStringLiteral("Varsayılan")});
  }
  lines.push_back({pool, QStringLiteral("Kurye Havuzu"), answerWord(answers.pool())});
  if (answers.pool().value_or(false)) {
    const QString delay = answers.value(QStringLiteral("courierPoolAutoPublishDelayMinutes")).trimmed();
    lines.push_back({pool, QStringLiteral("Süreyle havuza açma"),
                     delay.isEmpty() ? QStringLiteral("Kapalı") : delay + QStringLiteral(" dk")});
    lines.push_back({pool, QStringLiteral("Havuzu görecek kuryelerin restorana uzaklığı"),
                     answers.value(QStringLiteral("poolReachSeconds")).trimmed() + QStringLiteral(" dk")});
  }
  return lines;
}

// Reads the saved record, not the wizard's answers. The area row appears only for an area that
// zoneHasArea accepts, and the delay row only while the pool is on.
std::vector<std::pair<QString, QString>> setupSummaryRows(const json::object& center,
                                                          const std::optional<json::object>& mainArea) {
  std::vector<std::pair<QString, QString>> rows;
  if (mainArea && operation_zones::zoneHasArea(*mainArea)) {
    rows.emplace_back(QStringLiteral("Çalışma Alanı"), operation_zones::zoneSizeLabel(*mainArea));
  }
  const json::object h3 = h3::settingsOf(center);
  rows.emplace_back(QStringLiteral("Otomatik Atama"),
                    isTrue(data::member(h3, "enabled")) ? QStringLiteral("Açık") : QStringLiteral("Kapalı"));
  rows.emplace_back(QStringLiteral("Değerler"),
                    setupUsesDefaults(h3) ? QStringLiteral("Varsayılan") : QStringLiteral("Özelleştirildi"));
  const bool pool =
      isTrue(data::member(data::obj(data::member(center, "manualDispatchActionSettings")), "courierPoolEnabled"));
  rows.emplace_back(QStringLiteral("Kurye Havuzu"), pool ? QStringLiteral("Açık") : QStringLiteral("Kapalı"));
  if (pool) {
    const auto delay = h3::poolDelayOf(center);
    rows.emplace_back(QStringLiteral("Süreyle havuza açma"),
                      delay ? h3::display(h3::poolDelayField(), *delay) : QStringLiteral("Kapalı"));
  }
  return rows;
}

QString saveIdentity(const SetupWizardAnswers& answers, const json::object& payload) {
  return answers.signature() + QLatin1Char('|') +
         QString::fromStdString(json::serialize(data::member(payload, "mainServiceArea")));
}

}  // namespace operations_setup
