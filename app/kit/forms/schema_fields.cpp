/*
 * Builds a form from a JSON schema and writes each edit straight into a JSON object of values.
 * relayout walks the schema's properties into a fresh body, and buildField chooses the control for
 * each member; controls find their place in values_ by an address plus a key. Text fields and
 * combos are carried from one layout to the next under an identity made of path and revision_, so
 * raising revision_ forces new ones that reread the values. Each layout also refills validators_,
 * the pairs of check and error label that validate and changed run.
 */
#include "kit/forms/schema_fields.h"

#include "core/clock.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/field_label.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/flow_layout.h"
#include "kit/forms/forms_help.h"
#include "kit/forms/pickers.h"
#include "kit/forms/setting_help_text.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace forms {

namespace {

using theme::TextStyle;

// A member whose name ends this way is an amount: typed and shown as money, stored and compared in
// kurus, whatever type the schema gives it.
const QString kKurus = QStringLiteral("Kurus");

// A missing key or a value that is not a boolean counts as false.
bool isTrue(const json::object& schema, std::string_view key) {
  const auto* v = schema.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

QString typeOf(const json::object& schema) { return data::textOf(data::member(schema, "type")); }

json::object schemaOf(const json::value& entry) { return entry.is_object() ? entry.get_object() : json::object{}; }

std::string key8(const QString& key) { return key.toStdString(); }

// Under "address" the member "city" gets the path "address.city"; a top-level member keeps its
// bare name. Object names, collapsed sections, custom views and omissions go by these paths.
QString childPath(const QString& prefix, const QString& name) {
  return prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name;
}

QTimeZone istanbul() { return QTimeZone(QByteArrayLiteral("Europe/Istanbul")); }

// A muted small heading over chips and list editors.
QLabel* smallHeading(const QString& text, QWidget* parent) {
  return components::makeLabel(text, TextStyle::label, parent, theme::color(theme::mutedInk));
}

QPushButton* iconTextButton(const QString& text, const QString& icon, const QString& variant, QWidget* parent) {
  auto* button = components::makeButton(text, variant, parent);
  button->setIcon(theme::icon(icon, theme::color(variant == QLatin1String("filled") ? theme::white : theme::brand)));
  return button;
}

// Takes digits with an optional sign, so "12" and "-3" pass while "12.0" and "" give none. Digits
// too long for 64 bits pass the pattern but fail the conversion, and give none as well.
std::optional<std::int64_t> wholeNumber(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
  const QString t = text.trimmed();
  if (!re.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// The comma is read as a decimal point: "1,5" gives 1.5, while "1.234,5" turns into "1.234.5" and
// gives none. The pattern also keeps out forms such as "1e3" or "nan" that the conversion might
// accept.
std::optional<double> decimalNumber(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (!re.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double n = t.toDouble(&ok);
  if (!ok || !std::isfinite(n)) return std::nullopt;
  return n;
}

// Numeric constants are shown as whole percentages: 0.25 reads "25%", and 0.125 is rounded to
// "13%". The stored constant itself is not changed.
QString constText(const json::value& value) {
  if (value.is_number()) {
    const double n = data::number(value);
    return QString::number(static_cast<qint64>(std::llround(n * 100))) + QLatin1Char('%');
  }
  return data::label(data::textOf(value));
}

// The choice a stored value selects: records are matched by their id as text, schema
// values as JSON scalars.
int indexOfValue(const std::vector<FieldChoice>& choices, const json::value* current, bool byText) {
  // No value yet, or null, selects no entry; the combo then stands at -1, which the checks of
  // required choices look for.
  if (!current || current->is_null()) return -1;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const bool same = byText ? data::textOf(choices[i].value) == data::textOf(*current)
                             : contracts::sameValue(choices[i].value, *current);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

QComboBox* makeCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setMinimumHeight(38);
  // Sized by a fixed minimum length instead of the longest entry, so one long name cannot widen
  // the whole form.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(12);
  combo->setPlaceholderText(QString());
  return combo;
}

}  // namespace

// ---- names ----------------------------------------------------------------------------

bool passThroughName(const QString& name) {
  // buildField leaves these out before it looks at the custom views, so not even a custom view is
  // made for them and whatever the values hold stays as it is.
  static const QSet<QString> names{QStringLiteral("waitingPerMinuteKurus"), QStringLiteral("cancellationFeeKurus"),
                                   QStringLiteral("settlementTermDays"),    QStringLiteral("deliveryFeeDistanceBands"),
                                   QStringLiteral("distanceBands"),         QStringLiteral("blockedRestaurantIds"),
                                   QStringLiteral("applyToAllCouriers")};
  return names.contains(name);
}

// Asked after the custom views, so a view registered for the path can still show such a member.
// The prefix test takes in every name that starts with "expected".
bool unseenName(const QString& name) {
  static const QSet<QString> names{QStringLiteral("centerId"), QStringLiteral("userId"),
                                   QStringLiteral("recommendationSnapshot"), QStringLiteral("orderVersions")};
  return name.startsWith(QLatin1String("expected")) || names.contains(name);
}

// textField follows this just for plain text; a numeric or money member stays on one line whatever
// its name.
bool multilineName(const QString& name) {
  static const QSet<QString> names{QStringLiteral("body"),  QStringLiteral("reason"),      QStringLiteral("note"),
                                   QStringLiteral("notes"), QStringLiteral("description"), QStringLiteral("fullText")};
  return names.contains(name);
}

std::optional<std::vector<FieldChoice>> choicesFor(const QString& name, const Workspace* workspace) {
  const Workspace::Records* records = nullptr;
  const char* textMember = "name";
  // Static, because records may point to it until the loop below is done.
  static const Workspace::Records none;
  if (name == QLatin1String("courierId") || name == QLatin1String("targetCourierId") ||
      name == QLatin1String("courierIds")) {
    records = workspace ? &workspace->couriers() : &none;
    textMember = "fullName";
  } else if (name == QLatin1String("restaurantId") || name == QLatin1String("restaurantIds")) {
    records = workspace ? &workspace->restaurants() : &none;
  } else if (name == QLatin1String("zoneIds") || name == QLatin1String("parentZoneId")) {
    records = workspace ? &workspace->zones() : &none;
  } else {
    // None means the name refers to no records, and buildField goes on to another kind of control.
    // An empty list is different: the field does choose among records, but there are none to
    // offer, as when there is no workspace.
    return std::nullopt;
  }
  std::vector<FieldChoice> out;
  out.reserve(records->size());
  for (const auto& record : *records) {
    // The id goes in as the record's own JSON value, so a choice stores it unconverted; just the
    // shown text differs by kind of record.
    out.push_back({data::member(record, "id"), data::textOf(data::member(record, textMember))});
  }
  return out;
}

// Seconds are dropped and the day and time are read as Istanbul time. At UTC+3, 01:30 on the 5th
// becomes 22:30 on the 4th, ending in Z, so the stored day can differ from the picked one.
QString istanbulToUtcText(QDate day, QTime time) {
  return QDateTime(day, QTime(time.hour(), time.minute()), istanbul()).toUTC().toString(Qt::ISODate);
}

// ---- SchemaFields -----------------------------------------------------------------------

SchemaFields::SchemaFields(Workspace* workspace, json::object& values, QWidget* parent)
    : QWidget(parent), workspace_(workspace), values_(values) {
  setObjectName(QStringLiteral("schema-fields"));
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
}

SchemaFields::~SchemaFields() = default;

// With newRevision every identity changes, so the controls are made anew from the values. Without
// it the kept controls stay as the user left them and do not reread values_; pass true when the
// values were replaced from outside.
void SchemaFields::setSchema(const json::object& schema, bool newRevision) {
  schema_ = schema;
  if (newRevision) ++revision_;
  relayout();
}

void SchemaFields::setBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
}

// Queued, so the handler that asks for it returns before its own control is deleted. Several
// requests before the event loop turns make one relayout.
void SchemaFields::scheduleRelayout() {
  if (relayoutPending_) return;
  relayoutPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A direct relayout() in the meantime has cleared the flag, and the queued call then has
        // nothing left to do.
        if (relayoutPending_) relayout();
      },
      Qt::QueuedConnection);
}

void SchemaFields::relayout() {
  relayoutPending_ = false;
  // The controls of the last layout wait in previous_; keep() moves those that are still wanted
  // back to kept_ while the body is built.
  previous_ = std::move(kept_);
  kept_.clear();
  // These entries hold labels of the old body. keep() and remember() add them again for the fields
  // that are laid out this time, so a field that has gone is no longer checked.
  validators_.clear();
  QWidget* old = body_;
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("schema-fields-body"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // The new body must be complete before the old one is deleted: adding a kept control to a new
  // layout gives it a new parent, which saves it from going down with the old body. skipped_
  // applies to top-level names alone; nested calls pass an empty set.
  buildMembers(column, schema_, {}, QString(), skipped_);
  if (old) {
    // Relayouts never run inside a handler of the old body's controls (those schedule
    // one), so the old controls can go at once and no stale twin remains findable.
    outer_->removeWidget(old);
    delete old;
  }
  // Kept controls not laid out again go with the old body.
  previous_.clear();
  outer_->addWidget(body);
  body_ = body;
}

// Callers write to values_ first and then call this, so whoever listens to edited() finds the new
// value in place.
void SchemaFields::changed() {
  // A sentence under a field speaks of what the field holds now: once shown, it follows the
  // edits (another sentence, or none once the value fits). Fields without one stay quiet
  // until the next submission.
  for (auto& [validator, label] : validators_)
    if (label && !label->isHidden()) showError(label, validator ? validator() : std::nullopt);
  emit edited();
}

// Keeps the sentence and the mark on its control together; the control is the one errorLabel tied
// to the label. An empty optional clears both.
void SchemaFields::showError(QLabel* label, const std::optional<QString>& error) {
  label->setText(error.value_or(QString()));
  label->setVisible(error.has_value());
  theme::markFieldError(formErrorControl(label), error.has_value());
}

// Runs every check instead of stopping at the first failure, so all the sentences appear at once.
// Fields in collapsed sections are checked too, because collapsing only hides them.
bool SchemaFields::validate() {
  bool ok = true;
  for (auto& [validator, label] : validators_) {
    const std::optional<QString> error = validator ? validator() : std::nullopt;
    if (label) showError(label, error);
    if (error) ok = false;
  }
  return ok;
}

QStringList SchemaFields::errors() const {
  QStringList out;
  for (const auto& entry : validators_) {
    // isHidden asks about the label itself, not its parents, so a sentence inside a collapsed
    // section is still listed; isVisible would miss it.
    if (entry.second && !entry.second->isHidden() && !entry.second->text().isEmpty()) out << entry.second->text();
  }
  return out;
}

namespace {
constexpr char kFormErrorProperty[] = "velmoraFormError";
constexpr char kFormErrorControlProperty[] = "velmoraFormErrorControl";
}  // namespace

void markFormError(QWidget* sentence, QWidget* control) {
  if (!sentence) return;
  sentence->setProperty(kFormErrorProperty, true);
  // A QPointer, because the control may be destroyed before its sentence; formErrorControl then
  // returns null instead of a dangling pointer.
  sentence->setProperty(kFormErrorControlProperty, QVariant::fromValue(QPointer<QWidget>(control)));
}

bool isFormError(const QWidget* widget) { return widget && widget->property(kFormErrorProperty).toBool(); }

QWidget* formErrorControl(const QWidget* sentence) {
  if (!sentence) return nullptr;
  return sentence->property(kFormErrorControlProperty).value<QPointer<QWidget>>().data();
}

// ---- addressing -------------------------------------------------------------------------

json::value* SchemaFields::resolve(const Address& address) {
  // The root is the values object itself; a null address means the root.
  json::object* object = &values_;
  json::value* value = nullptr;
  // Walks one segment at a time: value is the node reached, object the same node when it is an
  // object, else null. For "bands", 1, "fee" it takes the array, its second element, then that
  // element's member. A name below a non-object, or an index below a non-array, ends the walk with
  // null.
  for (const Segment& segment : address) {
    if (const auto* name = std::get_if<std::string>(&segment)) {
      if (!object) return nullptr;
      value = object->if_contains(*name);
    } else {
      const std::size_t index = std::get<std::size_t>(segment);
      // A control can hold an index that an edit of the list has since removed, so the range is
      // checked on each walk.
      if (!value || !value->is_array() || index >= value->get_array().size()) return nullptr;
      value = &value->get_array()[index];
    }
    if (!value) return nullptr;
    object = value->is_object() ? &value->get_object() : nullptr;
  }
  // Null for an empty address too, since the root is an object and not a value; container()
  // answers that case itself. The pointer reaches into values_ and must not be held across a
  // write.
  return value;
}

json::object* SchemaFields::container(const Address& address) {
  if (address.empty()) return &values_;
  json::value* v = resolve(address);
  return v && v->is_object() ? &v->get_object() : nullptr;
}

// Null when the key is absent and also when its container is; a stored JSON null comes back as a
// non-null pointer, so callers test both.
const json::value* SchemaFields::read(const Address& c, const QString& key) {
  json::object* object = container(c);
  return object ? object->if_contains(key8(key)) : nullptr;
}

// Adds the key or replaces its value. If the container does not exist or is no object, the write
// is dropped without a sign, which is why the builders create objects and arrays before the fields
// inside them.
void SchemaFields::write(const Address& c, const QString& key, json::value value) {
  if (json::object* object = container(c)) (*object)[key8(key)] = std::move(value);
}

// Takes the key out altogether. Optional members are cleared this way, nullable ones by writing
// null.
void SchemaFields::erase(const Address& c, const QString& key) {
  if (json::object* object = container(c)) object->erase(key8(key));
}

// Claims a control from the last layout, at most once per layout since the entry moves to kept_.
// Its check is registered again because relayout emptied validators_. The returned pointer is for
// immediate use: a later insert into kept_ may move the entry.
SchemaFields::Kept* SchemaFields::keep(const QString& identity) {
  auto it = previous_.find(identity);
  if (it == previous_.end() || !it->widget) return nullptr;
  Kept kept = *it;
  previous_.erase(it);
  kept_.insert(identity, kept);
  if (kept.validate) validators_.push_back({kept.validate, kept.error});
  return &kept_[identity];
}

// For a control made in this layout. Checks are appended as fields are built, so errors() lists
// the sentences in the order of the form.
SchemaFields::Kept& SchemaFields::remember(const QString& identity, QWidget* widget, Validator validate,
                                           QLabel* error) {
  kept_.insert(identity, Kept{widget, validate, error});
  if (validate) validators_.push_back({validate, error});
  return kept_[identity];
}

QLabel* SchemaFields::errorLabel(const QString& path, QWidget* parent, QWidget* control) {
  auto* label = components::makeLabel(QString(), TextStyle::small, parent, theme::color(theme::danger));
  label->setObjectName(QStringLiteral("field-%1-error").arg(path));
  label->setWordWrap(true);
  // Hidden from the start, and changed() passes over hidden labels, so a field stays quiet until
  // validate() shows its sentence.
  label->hide();
  markFormError(label, control);
  return label;
}

// ---- building ---------------------------------------------------------------------------

void SchemaFields::buildMembers(QVBoxLayout* into, const json::object& schema, const Address& c, const QString& prefix,
                                const QSet<QString>& skip) {
  const json::object properties = data::obj(data::member(schema, "properties"));
  for (const auto& entry : properties) {
    const QString name = QString::fromUtf8(entry.key().data(), static_cast<int>(entry.key().size()));
    if (skip.contains(name)) continue;
    buildField(into, name, schemaOf(entry.value()), c, childPath(prefix, name));
  }
}

void SchemaFields::buildField(QVBoxLayout* into, const QString& key, const json::object& schema, const Address& c,
                              const QString& path) {
  // The order of the tests matters: omitted paths and pass-through names go first, then custom
  // views, which may replace anything below, then unseen names. After that the special shapes
  // (variants, point, date, constant) come before the general types they would otherwise fall
  // under.
  if (omit_.contains(path)) return;
  if (passThroughName(key)) return;
  if (auto it = custom_.constFind(path); it != custom_.constEnd()) {
    // An empty function registered for a path hides the field: no view is added and no standard
    // control takes its place. Custom views are made again on each relayout.
    if (*it) {
      if (QWidget* view = (*it)(this, ContractFormScope{values_, busy_})) into->addWidget(view);
    }
    return;
  }
  if (unseenName(key)) return;

  const QString type = typeOf(schema);
  // Variants that are all constants need just one combo. If even one lacks "const", they are
  // treated as object variants, with fields under the combo. Each variant must itself be a JSON
  // object.
  if (!contracts::variantsOf(schema).empty()) {
    bool allConst = true;
    for (const auto& v : contracts::variantsOf(schema)) allConst = allConst && v.get_object().contains("const");
    if (allConst) {
      into->addWidget(constChoice(key, schema, c, path));
    } else {
      variantChoice(into, key, schema, c, path);
    }
    return;
  }
  // Has to come before the object branch, which would lay out the coordinates as separate fields.
  if (key == QLatin1String("point") && type == QLatin1String("object")) {
    into->addWidget(pointButton(key, c, path));
    return;
  }
  if (data::textOf(data::member(schema, "format")) == QLatin1String("datetime")) {
    into->addWidget(dateTimeButton(key, schema, c, path));
    return;
  }
  if (schema.contains("const")) {
    const json::value& constant = schema.at("const");
    // An optional constant true is a real choice, present or absent, so it gets a switch. Other
    // constants leave nothing to choose and are written at once without a control, so that the
    // values contain them.
    if (isTrue(schema, "optional") && constant.is_bool() && constant.get_bool()) {
      into->addWidget(switchField(key, c, path, true));
    } else {
      write(c, key, constant);
    }
    return;
  }

  const bool optional = isTrue(schema, "optional");
  const bool nullable = isTrue(schema, "nullable");
  const std::optional<SettingHelp> help =
      type == QLatin1String("object") ? std::nullopt : settingHelpFor(key, path);
  // A field chooses among the schema's fixed values, else among the centre's records it names.
  const bool fixed = schema.contains("enum") && schema.at("enum").is_array();
  std::optional<std::vector<FieldChoice>> choices;
  if (fixed) {
    choices.emplace();
    for (const auto& v : schema.at("enum").get_array()) choices->push_back({v, data::label(data::textOf(v))});
  } else {
    choices = choicesFor(key, workspace_);
  }
  QWidget* control = nullptr;
  if (type == QLatin1String("object")) {
    into->addWidget(objectSection(key, schema, c, path));
    return;
  } else if (type == QLatin1String("boolean")) {
    // A plain switch has two states; an optional or nullable boolean needs a third for "not set".
    control = optional || nullable ? triState(key, schema, c, path) : switchField(key, c, path, false);
  } else if (choices && (fixed || type != QLatin1String("array"))) {
    control = dropdown(key, schema, *choices, c, path);
  } else if (type == QLatin1String("array") && choices) {
    control = chips(key, *choices, c, path);
  } else if (type == QLatin1String("array")) {
    control = listEditor(key, schema, c, path);
  } else {
    control = textField(key, schema, c, path, help ? help->unit : QString());
  }
  if (!control) return;
  if (help) {
    // This frame and the help are new in each layout, while the control inside may be a kept one
    // that moves over from the old frame.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(control);
    column->addWidget(new SettingHelpText(*help, box));
    into->addWidget(box);
  } else {
    into->addWidget(control);
  }
}

// Rule: a choice of fixed values.
QWidget* SchemaFields::constChoice(const QString& key, const json::object& schema, const Address& c,
                                   const QString& path) {
  // Path "status" at revision 3 gives "status3". After the revision rises the old entry is no
  // longer found, and a new control is made from the stored value.
  const QString identity = path + QString::number(revision_);
  if (Kept* kept = keep(identity)) return kept->widget;
  std::vector<FieldChoice> items;
  for (const auto& v : contracts::variantsOf(schema)) {
    const json::value& constant = v.get_object().at("const");
    items.push_back({constant, constText(constant)});
  }
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* combo = makeCombo(box);
  combo->setObjectName(QStringLiteral("field-%1").arg(path));
  for (const auto& item : items) combo->addItem(item.text);
  combo->setCurrentIndex(indexOfValue(items, read(c, key), false));
  auto* error = errorLabel(path, box, combo);
  column->addWidget(new components::FieldLabel(data::label(key), combo));
  column->addWidget(error);
  // activated fires for the user's choice and not for setCurrentIndex, so building the combo
  // writes nothing. Entries are captured by value because a kept control outlives this call; the
  // index fits them since the combo was filled in the same order.
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this, items, c, key](int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    write(c, key, items[static_cast<std::size_t>(index)].value);
    changed();
  });
  const bool optional = isTrue(schema, "optional");
  // The check is stored apart from the combo and may outlast it; a combo that is gone raises no
  // error.
  QPointer<QComboBox> guard(combo);
  remember(identity, box,
           [guard, optional]() -> std::optional<QString> {
             if (!optional && guard && guard->currentIndex() < 0) return QStringLiteral("Bir seçim yapın.");
             return std::nullopt;
           },
           error);
  return box;
}

// Rule: a choice between object variants, with the chosen variant's fields under it.
QWidget* SchemaFields::variantChoice(QVBoxLayout* into, const QString& key, const json::object& schema,
                                     const Address& c, const QString& path) {
  // Names the member whose constant tells the variants apart; "action" when the schema does not
  // say.
  const QString discriminator = data::textOf(data::member(schema, "discriminator"), QStringLiteral("action"));
  const json::value* current = read(c, key);
  const json::object chosen = contracts::selectVariant(schema, current ? data::obj(*current) : json::object{});
  const json::array variants = contracts::variantsOf(schema);
  const QString identity = path + QString::number(revision_);
  // Just the combo is kept. The nested fields are walked again below in either case, and each
  // claims its own kept control.
  if (Kept* kept = keep(identity)) {
    into->addWidget(kept->widget);
  } else {
    auto* combo = makeCombo(nullptr);
    combo->setObjectName(QStringLiteral("field-%1").arg(path));
    int selected = -1;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const json::object& variant = variants[i].get_object();
      const json::object member = data::obj(data::member(data::member(variant, "properties"), key8(discriminator)));
      combo->addItem(data::label(data::textOf(data::member(member, "const"))));
      // selectVariant hands back an object, not a position, so the entry is found by comparing the
      // serialized schemas; the first match wins.
      if (selected < 0 && json::serialize(variant) == json::serialize(chosen)) selected = static_cast<int>(i);
    }
    combo->setCurrentIndex(selected);
    auto* field = new components::FieldLabel(data::label(key), combo);
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this, variants, c, key](int index) {
      if (index < 0 || index >= static_cast<int>(variants.size())) return;
      // Replaces the whole value with the new variant's defaults, so no members of the former
      // variant are left behind.
      write(c, key, contracts::inputDefaults(variants[static_cast<std::size_t>(index)].get_object(), {}));
      changed();
      // Two variants may have a member at the same path; without a new revision its control would
      // be kept, still showing the former variant's text.
      ++revision_;
      scheduleRelayout();
    });
    remember(identity, field, {}, nullptr);
    into->addWidget(field);
  }
  // The nested fields write into this object, and their writes would be dropped if it did not
  // exist.
  if (!current || !current->is_object()) write(c, key, contracts::inputDefaults(chosen, {}));
  Address inner = c;
  inner.emplace_back(key8(key));
  auto* nested = new QWidget;
  auto* column = new QVBoxLayout(nested);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  buildMembers(column, chosen, inner, path, {});
  into->addWidget(nested);
  // The widgets are already in the layout; null says there is nothing more to add.
  return nullptr;
}

QWidget* SchemaFields::pointButton(const QString& key, const Address& c, const QString& path) {
  const json::value* current = read(c, key);
  const std::optional<data::Point> point = current ? data::point(*current) : std::nullopt;
  auto* button = iconTextButton(point ? QStringLiteral("Konum seçildi · Değiştir") : QStringLiteral("Haritadan konum seç"),
                                QStringLiteral("pin"), QStringLiteral("outlined"), nullptr);
  button->setObjectName(QStringLiteral("field-%1").arg(path));
  connect(button, &QPushButton::clicked, this, [this, c, key, point] {
    pickers().pickMapPoint(this, workspace_, point).then(this, [this, c, key](const Task<std::optional<data::Point>>& t) {
      // A closed picker or a failed task leaves the stored point alone.
      if (!t.isOk() || !t.get()) return;
      write(c, key, data::pointJson(*t.get()));
      changed();
      // The button's text and the captured start point are fixed when it is built, so both need a
      // new layout. The revision stays as it is, and the other fields keep their typed text.
      relayout();
    });
  });
  return button;
}

QWidget* SchemaFields::dateTimeButton(const QString& key, const json::object& schema, const Address& c,
                                      const QString& path) {
  const json::value* current = read(c, key);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const QString shown = current && !current->is_null() ? data::dateLabel(*current) : QStringLiteral("—");
  auto* button = iconTextButton(data::label(key) + QStringLiteral(": ") + shown, QStringLiteral("calendar"),
                                QStringLiteral("outlined"), row);
  button->setObjectName(QStringLiteral("field-%1").arg(path));
  layout->addWidget(button, 1);
  const bool optional = isTrue(schema, "optional");
  const bool nullable = isTrue(schema, "nullable");
  if (optional || nullable) {
    auto* clear = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Tarihi temizle"), std::nullopt,
                                                {}, QColor(), 32, row);
    clear->setObjectName(QStringLiteral("field-%1-clear").arg(path));
    clear->setOnPressed([this, c, key, nullable] {
      // Null where the schema allows it, else the key is removed; a field that is both optional
      // and nullable gets null.
      if (nullable) {
        write(c, key, nullptr);
      } else {
        erase(c, key);
      }
      changed();
      scheduleRelayout();
    });
    layout->addWidget(clear);
  }
  const QString text = current ? data::textOf(*current) : QString();
  connect(button, &QPushButton::clicked, this, [this, c, key, text] {
    // Tried first with milliseconds, then without. A missing or unreadable value opens the pickers
    // at the current moment.
    QDateTime start = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!start.isValid()) start = QDateTime::fromString(text, Qt::ISODate);
    const QDateTime now = workspace_ ? workspace_->clock().now() : QDateTime::currentDateTimeUtc();
    // The stored text is usually UTC, but the user picks in Istanbul time; converting first makes
    // the pickers open on the local day and hour, which can fall on the next day.
    start = (start.isValid() ? start : now).toTimeZone(istanbul());
    const QTime startTime = start.time();
    pickers()
        .pickDate(this, start.date(), QDate(2020, 1, 1), QDate(2100, 1, 1))
        .then(this, [this, c, key, startTime](const Task<std::optional<QDate>>& day) {
          // The time is asked for only after a day was chosen, and nothing is written until both
          // are there, so closing either picker keeps the old value whole.
          if (!day.isOk() || !day.get()) return;
          const QDate chosenDay = *day.get();
          pickers().pickTime(this, startTime).then(this, [this, c, key, chosenDay](const Task<std::optional<QTime>>& time) {
            if (!time.isOk() || !time.get()) return;
            write(c, key, json::string(istanbulToUtcText(chosenDay, *time.get()).toStdString()));
            changed();
            relayout();
          });
        });
  });
  return row;
}

QWidget* SchemaFields::objectSection(const QString& key, const json::object& schema, const Address& c,
                                     const QString& path) {
  const bool optional = isTrue(schema, "optional");
  const bool nullable = isTrue(schema, "nullable");
  const json::value* current = read(c, key);
  // An optional object that is absent or null shows just a button; its fields appear once the
  // button has written the defaults.
  if ((!current || current->is_null()) && optional) {
    auto* add = iconTextButton(data::label(key) + QStringLiteral(" ekle"), QStringLiteral("plus"),
                               QStringLiteral("outlined"), nullptr);
    add->setObjectName(QStringLiteral("field-%1-add").arg(path));
    connect(add, &QPushButton::clicked, this, [this, c, key, schema] {
      write(c, key, contracts::inputDefaults(schema, {}));
      changed();
      scheduleRelayout();
    });
    return add;
  }
  // Turns an absent or null member into an object before its fields are built, since their writes
  // need a container. changed() is not called: laying out the form does not count as an edit.
  write(c, key, current ? data::obj(*current) : json::object{});
  auto* section = new QFrame;
  section->setObjectName(QStringLiteral("field-%1-section").arg(path));
  theme::setRole(section, "box");
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(10);
  auto* header = new QToolButton(section);
  header->setObjectName(QStringLiteral("field-%1-toggle").arg(path));
  header->setText(data::label(key));
  header->setFont(theme::font(TextStyle::bodyStrong));
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setAutoRaise(true);
  header->setCursor(Qt::PointingHandCursor);
  // Sections start open. The state is kept by path outside the widgets, so it survives relayouts,
  // which build each section anew.
  const bool open = !collapsed_.value(path, false);
  header->setIcon(theme::icon(open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                              theme::color(theme::mutedInk)));
  column->addWidget(header);
  auto* body = new QWidget(section);
  auto* fields = new QVBoxLayout(body);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(14);
  Address inner = c;
  inner.emplace_back(key8(key));
  buildMembers(fields, schema, inner, path, {});
  if (optional && nullable) {
    auto* reset = iconTextButton(QStringLiteral("Merkez varsayılanını kullan"), QStringLiteral("restart"),
                                 QStringLiteral("text"), body);
    reset->setObjectName(QStringLiteral("field-%1-reset").arg(path));
    reset->setToolTip(QStringLiteral("Merkez varsayılanını kullan"));
    connect(reset, &QPushButton::clicked, this, [this, c, key] {
      // Null sends the section back to its add button in the next layout.
      write(c, key, nullptr);
      changed();
      scheduleRelayout();
    });
    fields->addWidget(reset, 0, Qt::AlignRight);
  }
  body->setVisible(open);
  column->addWidget(body);
  connect(header, &QToolButton::clicked, this, [this, path, body, header] {
    // Opening and closing needs no relayout: the fields stay built and keep their text while
    // hidden.
    const bool nowOpen = body->isHidden();
    collapsed_[path] = !nowOpen;
    body->setVisible(nowOpen);
    header->setIcon(theme::icon(nowOpen ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                theme::color(theme::mutedInk)));
  });
  return section;
}

QWidget* SchemaFields::triState(const QString& key, const json::object& schema, const Address& c,
                                const QString& path) {
  const QString identity = path + QString::number(revision_);
  if (Kept* kept = keep(identity)) return kept->widget;
  const bool nullable = isTrue(schema, "nullable");
  auto* combo = makeCombo(nullptr);
  combo->setObjectName(QStringLiteral("field-%1").arg(path));
  combo->addItems({QStringLiteral("Varsayılanı kullan"), QStringLiteral("Açık"), QStringLiteral("Kapalı")});
  const json::value* current = read(c, key);
  // Absent and null both mean "use the default". A stored value that is neither null nor true
  // shows as off.
  combo->setCurrentIndex(!current || current->is_null() ? 0 : (current->is_bool() && current->get_bool() ? 1 : 2));
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this, c, key, nullable](int index) {
    if (index == 0) {
      if (nullable) {
        write(c, key, nullptr);
      } else {
        erase(c, key);
      }
    } else {
      write(c, key, index == 1);
    }
    changed();
  });
  auto* field = new components::FieldLabel(data::label(key), combo);
  // No check is needed, as each of the three entries is an acceptable answer.
  remember(identity, field, {}, nullptr);
  return field;
}

QWidget* SchemaFields::switchField(const QString& key, const Address& c, const QString& path, bool constTrue) {
  auto* box = new QCheckBox(data::label(key));
  box->setObjectName(QStringLiteral("field-%1").arg(path));
  box->setProperty("variant", QStringLiteral("switch"));
  box->setFont(theme::font(TextStyle::bodyStrong));
  box->setCursor(Qt::PointingHandCursor);
  const json::value* current = read(c, key);
  // Set before toggled is connected, because that signal also fires for setChecked; in the other
  // order, laying out a true value would write it back and report an edit.
  box->setChecked(current && current->is_bool() && current->get_bool());
  connect(box, &QCheckBox::toggled, this, [this, c, key, constTrue](bool on) {
    // Where true is the only value the schema allows, off cannot be stored as false, so the member
    // is removed.
    if (constTrue && !on) {
      erase(c, key);
    } else {
      write(c, key, on);
    }
    changed();
  });
  return box;
}

QWidget* SchemaFields::dropdown(const QString& key, const json::object& schema, const std::vector<FieldChoice>& choices,
                                const Address& c, const QString& path) {
  const QString identity = path + QString::number(revision_);
  // A kept combo also keeps the choices it was made with; a new revision is what brings in a
  // changed record list.
  if (Kept* kept = keep(identity)) return kept->widget;
  const bool records = !schema.contains("enum");
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* combo = makeCombo(box);
  combo->setObjectName(QStringLiteral("field-%1").arg(path));
  combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (const auto& choice : choices) combo->addItem(choice.text);
  combo->setCurrentIndex(indexOfValue(choices, read(c, key), records));
  auto* error = errorLabel(path, box, combo);
  column->addWidget(new components::FieldLabel(data::label(key), combo));
  column->addWidget(error);
  // The choice's own value is stored (a numeric code stays a number, an id stays as the
  // record holds it), so the final check of the schema accepts it.
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this, choices, c, key](int index) {
    if (index < 0 || index >= static_cast<int>(choices.size())) return;
    write(c, key, choices[static_cast<std::size_t>(index)].value);
    changed();
  });
  const bool optional = isTrue(schema, "optional");
  QPointer<QComboBox> guard(combo);
  remember(identity, box,
           [guard, optional, choices]() -> std::optional<QString> {
             if (optional || !guard) return std::nullopt;
             const int i = guard->currentIndex();
             // A record without a readable id has an empty text here and counts as no choice,
             // although an entry is selected.
             if (i < 0 || i >= static_cast<int>(choices.size()) ||
                 data::textOf(choices[static_cast<std::size_t>(i)].value).isEmpty()) {
               return QStringLiteral("Bir seçim yapın.");
             }
             return std::nullopt;
           },
           error);
  return box;
}

QWidget* SchemaFields::chips(const QString& key, const std::vector<FieldChoice>& choices, const Address& c,
                             const QString& path) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(smallHeading(data::label(key), box));
  auto* flow = new QWidget(box);
  auto* grid = new FlowLayout(flow, 6, 6);
  const json::value* current = read(c, key);
  const json::array list = current && current->is_array() ? current->get_array() : json::array{};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const FieldChoice& choice = choices[i];
    auto* chip = new QToolButton(flow);
    chip->setObjectName(QStringLiteral("field-%1-chip-%2").arg(path).arg(i));
    chip->setText(choice.text);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    theme::setRole(chip, "choice");
    bool selected = false;
    for (const auto& item : list) selected = selected || data::textOf(item) == data::textOf(choice.value);
    chip->setChecked(selected);
    connect(chip, &QToolButton::toggled, this, [this, c, key, choice](bool on) {
      // Read again at each click, since other chips may have changed the list after this one was
      // built.
      const json::value* now = read(c, key);
      json::array next = now && now->is_array() ? now->get_array() : json::array{};
      json::array out;
      for (const auto& item : next) {
        // Removing the value first prevents duplicates and puts a new choice last: from [1, 2],
        // turning 1 off and on again gives [2, 1]. Ids that match no chip stay in the list.
        if (data::textOf(item) != data::textOf(choice.value)) out.push_back(item);
      }
      if (on) out.push_back(choice.value);
      write(c, key, std::move(out));
      changed();
    });
    grid->addWidget(chip);
  }
  column->addWidget(flow);
  // Stores an array even if the member was absent or of another type, so that a form nobody
  // touched holds an empty list.
  write(c, key, list);
  return box;
}

QWidget* SchemaFields::listEditor(const QString& key, const json::object& schema, const Address& c,
                                  const QString& path) {
  const json::value* current = read(c, key);
  json::array list = current && current->is_array() ? current->get_array() : json::array{};
  // The rows below address their items inside this array, so it has to be in values_ before they
  // are built.
  write(c, key, list);
  const json::object itemSchema = data::obj(data::member(schema, "items"));
  const bool objects = typeOf(itemSchema) == QLatin1String("object");
  // A schema without "max" allows 100 items; at the limit the add button does nothing.
  const std::int64_t limit = data::integer(data::member(schema, "max"), 100);

  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = new QHBoxLayout;
  heading->addWidget(smallHeading(data::label(key), box), 1);
  auto* add = iconTextButton(QStringLiteral("Ekle"), QStringLiteral("plus"), QStringLiteral("text"), box);
  add->setObjectName(QStringLiteral("field-%1-add").arg(path));
  heading->addWidget(add);
  column->addLayout(heading);
  connect(add, &QPushButton::clicked, this, [this, c, key, itemSchema, objects, limit] {
    const json::value* now = read(c, key);
    json::array next = now && now->is_array() ? now->get_array() : json::array{};
    if (static_cast<std::int64_t>(next.size()) >= limit) return;
    if (objects) {
      next.push_back(contracts::inputDefaults(itemSchema, {}));
    } else {
      next.push_back(json::string());
    }
    write(c, key, std::move(next));
    changed();
    // Without a new revision the text rows would be matched by index to the controls they had
    // before.
    ++revision_;
    scheduleRelayout();
  });

  Address listAddress = c;
  listAddress.emplace_back(key8(key));
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto* row = new QWidget(box);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    const QString itemPath = path + QLatin1Char('.') + QString::number(i);
    if (objects) {
      auto* fields = new QWidget(row);
      auto* fieldsLayout = new QVBoxLayout(fields);
      fieldsLayout->setContentsMargins(0, 0, 0, 0);
      fieldsLayout->setSpacing(10);
      Address itemAddress = listAddress;
      itemAddress.emplace_back(i);
      if (!list[i].is_object()) {
        // list is a copy, so the repair is made in values_ itself; an item that is no object could
        // not take its fields' writes.
        if (json::value* v = resolve(itemAddress)) *v = json::object{};
      }
      buildMembers(fieldsLayout, itemSchema, itemAddress, itemPath, {});
      rowLayout->addWidget(fields, 1);
    } else {
      // The slash keeps index and revision apart: without it, index 1 at revision 12 and index 11
      // at revision 2 would both end in "112" and share one control.
      const QString identity = path + QString::number(i) + QLatin1Char('/') + QString::number(revision_);
      QWidget* edit = nullptr;
      if (Kept* kept = keep(identity)) {
        edit = kept->widget;
      } else {
        auto* line = new QLineEdit;
        line->setObjectName(QStringLiteral("field-%1").arg(itemPath));
        line->setMinimumHeight(38);
        line->setText(data::textOf(list[i]));
        connect(line, &QLineEdit::textEdited, this, [this, listAddress, i](const QString& text) {
          json::value* v = resolve(listAddress);
          // Looked up again on each keystroke, because the list may have been shortened or
          // replaced since the row was built. The edited item is stored as text.
          if (!v || !v->is_array() || i >= v->get_array().size()) return;
          v->get_array()[i] = json::string(text.toStdString());
          changed();
        });
        remember(identity, line, {}, nullptr);
        edit = line;
      }
      rowLayout->addWidget(edit, 1);
    }
    auto* remove = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kaldır"), std::nullopt, {},
                                                 QColor(), 32, row);
    remove->setObjectName(QStringLiteral("field-%1-remove").arg(itemPath));
    remove->setOnPressed([this, c, key, i] {
      const json::value* now = read(c, key);
      if (!now || !now->is_array() || i >= now->get_array().size()) return;
      json::array next = now->get_array();
      next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
      write(c, key, std::move(next));
      changed();
      // Rows are known by index. After removing row 0, the former row 1 takes its place, and a
      // kept control would go on showing the removed text there.
      ++revision_;
      scheduleRelayout();
    });
    rowLayout->addWidget(remove, 0, Qt::AlignTop);
    column->addWidget(row);
  }
  return box;
}

QWidget* SchemaFields::textField(const QString& key, const json::object& schema, const Address& c, const QString& path,
                                 const QString& unit) {
  const QString identity = path + QString::number(revision_);
  if (Kept* kept = keep(identity)) return kept->widget;
  const QString type = typeOf(schema);
  // Decided by the name alone and asked before the schema's type, both when storing and when
  // checking.
  const bool money = key.endsWith(kKurus);
  const bool numeric = type == QLatin1String("integer") || type == QLatin1String("number");
  const bool optional = isTrue(schema, "optional");
  const bool nullable = isTrue(schema, "nullable");
  const json::value* current = read(c, key);
  QString start;
  // A stored amount that cannot be read opens empty with its note, never as a made-up 0,00,
  // and the form is not sent until an amount is typed in its place.
  std::optional<QString> unreadable;
  if (current && !current->is_null()) {
    if (!money) {
      start = data::textOf(*current);
    } else if (const kurus::Amount amount = kurus::of(*current)) {
      start = data::moneyInput(*amount);
    } else {
      unreadable = all_settings::unreadableAmountNote();
    }
  }

  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  std::function<QString()> text;
  QWidget* input = nullptr;
  QWidget* focus = nullptr;
  // Runs on every edit. Text that does not parse as a number is stored as null instead of leaving
  // the last good value: typing "12" and then "12x" ends in null while the field still shows
  // "12x". Emptying an optional or nullable field clears the member; an empty required text is
  // stored as an empty string.
  auto store = [this, c, key, money, type, optional, nullable](const QString& typed) {
    if (typed.trimmed().isEmpty() && (optional || nullable)) {
      if (nullable) {
        write(c, key, nullptr);
      } else {
        erase(c, key);
      }
    } else if (money) {
      const auto kurus = data::parseMoney(typed);
      write(c, key, kurus ? json::value(*kurus) : json::value(nullptr));
    } else if (type == QLatin1String("integer")) {
      const auto n = wholeNumber(typed);
      write(c, key, n ? json::value(*n) : json::value(nullptr));
    } else if (type == QLatin1String("number")) {
      const auto n = decimalNumber(typed);
      write(c, key, n ? json::value(*n) : json::value(nullptr));
    } else {
      write(c, key, json::string(typed.toStdString()));
    }
    changed();
  };
  if (multilineName(key) && !numeric && !money) {
    auto* edit = new QPlainTextEdit(box);
    edit->setObjectName(QStringLiteral("field-%1").arg(path));
    edit->setPlainText(start);
    // Tab moves on to the next field instead of typing a tab.
    edit->setTabChangesFocus(true);
    const int line = QFontMetrics(edit->font()).lineSpacing();
    // Between two and four lines of text, plus 20 pixels around them: with a line spacing of 16
    // the field is 52 to 84 pixels high.
    edit->setMinimumHeight(line * 2 + 20);
    edit->setMaximumHeight(line * 4 + 20);
    // textChanged fires for setPlainText as well, so it is connected after the start text is in;
    // otherwise building the field would count as an edit.
    connect(edit, &QPlainTextEdit::textChanged, this, [edit, store] { store(edit->toPlainText()); });
    QPointer<QPlainTextEdit> guard(edit);
    text = [guard] { return guard ? guard->toPlainText() : QString(); };
    input = edit;
    focus = edit;
  } else {
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("field-%1").arg(path));
    edit->setMinimumHeight(38);
    edit->setText(start);
    if (key.contains(QLatin1String("password"), Qt::CaseInsensitive)) edit->setEchoMode(QLineEdit::Password);
    // Just a hint for on-screen keyboards; letters can still be typed, so the check below has to
    // catch them.
    if (numeric) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const QString suffix = money ? QStringLiteral("₺") : unit;
    QWidget* shown = edit;
    if (!suffix.isEmpty()) {
      auto* row = new QWidget(box);
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 0, 0, 0);
      rowLayout->setSpacing(8);
      rowLayout->addWidget(edit, 1);
      auto* suffixLabel = components::makeLabel(suffix, TextStyle::body, row, theme::color(theme::mutedInk));
      suffixLabel->setObjectName(QStringLiteral("field-%1-suffix").arg(path));
      rowLayout->addWidget(suffixLabel);
      shown = row;
    }
    connect(edit, &QLineEdit::textEdited, this, store);
    QPointer<QLineEdit> guard(edit);
    text = [guard] { return guard ? guard->text() : QString(); };
    // The label is given the whole row with its suffix, while the error mark goes to the edit
    // itself through focus.
    input = shown;
    focus = edit;
  }
  auto* error = errorLabel(path, box, focus);
  column->addWidget(new components::FieldLabel(data::label(key), input));
  column->addWidget(error);

  const json::value minimum = schema.contains("min") ? schema.at("min") : json::value(nullptr);
  const json::value maximum = schema.contains("max") ? schema.at("max") : json::value(nullptr);
  const bool email = data::textOf(data::member(schema, "format")) == QLatin1String("email");
  Validator validator = [text, optional, nullable, numeric, money, type, minimum, maximum, email,
                         unreadable]() -> std::optional<QString> {
    const QString typed = text().trimmed();
    // Comes before the optional test, so even an optional amount that could not be read blocks the
    // form until something is typed.
    if (typed.isEmpty() && unreadable) return unreadable;
    if (typed.isEmpty()) {
      if (optional || nullable) return std::nullopt;
      return QStringLiteral("Bu alan gerekli.");
    }
    if (numeric || money) {
      std::optional<double> n;
      if (money) {
        // In kurus, like the schema's bounds, so the comparisons below need no conversion.
        if (auto k = data::parseMoney(typed)) n = static_cast<double>(*k);
      } else {
        n = decimalNumber(typed);
      }
      if (!n) return QStringLiteral("Geçerli bir sayı girin.");
      // "12,5" is read as 12.5, whose floor is 12, so it is refused for an integer.
      if (type == QLatin1String("integer") && std::floor(*n) != *n) return QStringLiteral("Tam sayı girin.");
      auto bound = [money](const json::value& b) {
        // Money bounds are in kurus but the user types lira: a minimum of 5000 is divided by 100
        // and named as 50.
        return money ? data::textOf(json::value(data::number(b) / 100.0)) : data::textOf(b);
      };
      if (!minimum.is_null() && *n < data::number(minimum)) {
        return QStringLiteral("En az ") + bound(minimum) + QStringLiteral(" olmalı.");
      }
      if (!maximum.is_null() && *n > data::number(maximum)) {
        return QStringLiteral("En fazla ") + bound(maximum) + QStringLiteral(" olabilir.");
      }
      return std::nullopt;
    }
    // For text, "min" and "max" limit the length. It is counted without surrounding spaces and in
    // UTF-16 units, so an emoji outside the basic plane counts as two.
    const qsizetype length = typed.length();
    if (!minimum.is_null() && length < data::integer(minimum)) {
      return QStringLiteral("En az ") + data::textOf(minimum) + QStringLiteral(" karakter girin.");
    }
    if (!maximum.is_null() && length > data::integer(maximum)) {
      return QStringLiteral("En fazla ") + data::textOf(maximum) + QStringLiteral(" karakter girin.");
    }
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (email && !pattern.match(typed).hasMatch()) return QStringLiteral("Geçerli bir e-posta girin.");
    return std::nullopt;
  };
  remember(identity, box, validator, error);
  // Shown at once, unlike other errors, because an empty field would otherwise look as if no
  // amount had been stored.
  if (unreadable) showError(error, unreadable);
  return box;
}

}  // namespace forms
