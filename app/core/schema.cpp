/*
 * Walks a JSON schema and a value side by side to report the first misfit, cut a value down to its
 * declared members, or build starting values. The recursive workers carry a depth counter that the
 * public functions start at 0. Missing or ill-typed subschemas become one shared empty object, so
 * the walk needs no special case for them. Projection and defaults settle on one `oneOf` variant
 * through pick(), while validation tries the variants in turn. sameValue() decides every `const`,
 * `enum` and discriminator match.
 */
#include "core/schema.h"

#include "core/data.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace contracts {

namespace {

// A static object, because asSchema() and pickFor() pass on references that must outlive the call.
const json::object& emptyObject() {
  static const json::object empty;
  return empty;
}

// Stands in for an absent member where a reference is needed; validate() then treats the absent
// member like an explicit null.
const json::value& nullValue() {
  static const json::value null;
  return null;
}

// The member as a schema: the object itself, or the empty schema.
const json::object& asSchema(const json::value* v) {
  if (v != nullptr && v->is_object()) return v->get_object();
  return emptyObject();
}

const json::value* find(const json::object& o, std::string_view key) { return o.if_contains(key); }

// A keyword is "on" only with the value true (`optional: false` has no effect).
bool isTrue(const json::object& schema, std::string_view key) {
  const json::value* v = find(schema, key);
  return v != nullptr && v->is_bool() && v->get_bool();
}

// Present and not null ("given").
bool given(const json::object& schema, std::string_view key) {
  const json::value* v = find(schema, key);
  return v != nullptr && !v->is_null();
}

QString typeOf(const json::object& schema) { return data::textOf(data::member(schema, "type")); }

QString qkey(json::string_view k) { return QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())); }

bool isNumber(const json::value& v) { return v.is_int64() || v.is_uint64() || v.is_double(); }

// Integers beyond 2^53 can lose digits here, so sameValue() compares integer pairs before it falls
// back to doubles. Callers check isNumber() first, which keeps the final 0.0 from passing for a
// real value.
double asDouble(const json::value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  if (v.is_double()) return v.get_double();
  return 0.0;
}

// Characters as the user sees them: code points, not UTF-16 units.
qsizetype codePoints(const QString& s) {
  qsizetype n = 0;
  for (QChar c : s) {
    // A character outside the basic plane is a high and a low surrogate; skipping the low half
    // counts it once, so "a😀" has three units but gives 2.
    if (!c.isLowSurrogate()) ++n;
  }
  return n;
}

// The object variants of `oneOf`, in order, as pointers into the schema.
std::vector<const json::object*> variants(const json::object& schema) {
  // The pointers hold only while the schema lives unchanged. Entries that are not objects are
  // skipped.
  std::vector<const json::object*> out;
  const json::value* list = find(schema, "oneOf");
  if (list == nullptr || !list->is_array()) return out;
  for (const json::value& v : list->get_array()) {
    if (v.is_object()) out.push_back(&v.get_object());
  }
  return out;
}

// Variant selection on references: `value` is what a fixed-value variant must equal
// (nullptr for an object, which equals no const), `asObj` the value read as an object
// (empty when it is not one).
const json::object& pick(const json::object& schema, const json::value* value, const json::object& asObj) {
  const std::vector<const json::object*> vs = variants(schema);
  if (vs.empty()) return schema;
  // One variant without `const` is enough to switch the whole choice to the discriminator.
  bool allConst = true;
  for (const json::object* v : vs) {
    if (find(*v, "const") == nullptr) {
      allConst = false;
      break;
    }
  }
  if (allConst) {
    // Without a value no fixed variant can match, so the first variant is taken at the end.
    if (value != nullptr) {
      for (const json::object* v : vs) {
        if (sameValue(*find(*v, "const"), *value)) return *v;
      }
    }
  } else {
    const std::string d = data::textOf(data::member(schema, "discriminator"), QStringLiteral("action")).toStdString();
    const json::value& actual = data::member(asObj, d);
    for (const json::object* v : vs) {
      const json::object& entry = asSchema(find(asSchema(find(*v, "properties")), d));
      const json::value* c = find(entry, "const");
      // A variant that sets no `const` for the discriminator counts as null here, so it matches a
      // null discriminator. The first match in schema order wins.
      if (sameValue(c != nullptr ? *c : nullValue(), actual)) return *v;
    }
  }
  return *vs.front();
}

// The result refers into `schema` or is `schema` itself, never into `value`, so it stays valid as
// long as the schema does.
const json::object& pickFor(const json::object& schema, const json::value& value) {
  return pick(schema, &value, value.is_object() ? value.get_object() : emptyObject());
}

bool isIsoDateTime(const QString& text) {
  const QString t = text.trimmed();
  // Comparing with the trimmed copy refuses text with surrounding blanks instead of quietly
  // accepting it.
  if (t.isEmpty() || t != text) return false;
  return QDateTime::fromString(t, Qt::ISODateWithMs).isValid();
}

// Returns nothing for a fit, else `label` plus the complaint. The checks run in the order null,
// `oneOf`, `const`, `enum`, `type`, and the first failure ends them. Object members bring their
// own label and field name, so a message names the innermost member; list items keep those of
// their list.
std::optional<QString> validate(const json::object& schema, const json::value& value, const QString& label,
                                const QString& field, int depth) {
  auto fail = [&label](const QString& text) { return std::optional<QString>(label + text); };
  if (depth > kMaxDepth) return fail(QStringLiteral(": Değer geçersiz."));

  // Null is settled before all other keywords, so a null listed in `enum` does not admit null
  // unless the schema is also `nullable` or `optional`.
  if (value.is_null()) {
    if (isTrue(schema, "nullable") || isTrue(schema, "optional")) return std::nullopt;
    return fail(QStringLiteral(": Bu alan gerekli."));
  }

  // Once `oneOf` is given, the `const`, `enum` and `type` beside it are not looked at.
  if (given(schema, "oneOf")) {
    // A choice: the first variant that fits ends the check. A choice without object
    // variants has nothing that could fit.
    for (const json::object* v : variants(schema)) {
      // The variant's own message is dropped; if none fits, the user sees only the general one
      // below.
      if (!validate(*v, value, label, field, depth + 1)) return std::nullopt;
    }
    return fail(QStringLiteral(": Seçilen değer geçersiz."));
  }

  if (const json::value* c = find(schema, "const"); c != nullptr && !sameValue(*c, value)) {
    return fail(QStringLiteral(": Değer geçersiz."));
  }
  // An empty list refuses every value that gets here, while an `enum` that is not a list is
  // ignored.
  if (const json::value* e = find(schema, "enum"); e != nullptr && e->is_array()) {
    bool held = false;
    for (const json::value& option : e->get_array()) {
      if (sameValue(option, value)) {
        held = true;
        break;
      }
    }
    if (!held) return fail(QStringLiteral(": Bir seçim yapın."));
  }

  const QString type = typeOf(schema);
  if (type == QLatin1String("object")) {
    if (!value.is_object()) return fail(QStringLiteral(": Bilgileri tamamlayın."));
    const json::object& obj = value.get_object();
    // The loop follows the schema, not the value, so undeclared members raise no problem;
    // projectInput() is what drops them.
    for (const auto& entry : asSchema(find(schema, "properties"))) {
      const json::object& memberSchema = asSchema(&entry.value());
      const json::value* memberValue = obj.if_contains(entry.key());
      // An absent optional member is skipped. Any other absent member is checked as null below,
      // which gives the "required" message unless it is `nullable`.
      if (memberValue == nullptr && isTrue(memberSchema, "optional")) continue;
      const QString name = qkey(entry.key());
      if (auto problem = validate(memberSchema, memberValue != nullptr ? *memberValue : nullValue(), data::label(name),
                                  name, depth + 1)) {
        return problem;
      }
    }
    return std::nullopt;
  }

  if (type == QLatin1String("array")) {
    if (!value.is_array()) return fail(QStringLiteral(": Liste geçersiz."));
    const json::array& list = value.get_array();
    const auto size = static_cast<std::int64_t>(list.size());
    if (given(schema, "min") && size < data::integer(schema.at("min"))) {
      return fail(QStringLiteral(": En az ") + data::textOf(schema.at("min")) + QStringLiteral(" kayıt gerekli."));
    }
    if (given(schema, "max") && size > data::integer(schema.at("max"))) {
      return fail(QStringLiteral(": En fazla ") + data::textOf(schema.at("max")) + QStringLiteral(" kayıt olabilir."));
    }
    // Without `items` the empty schema applies: it takes any item except null, which is still
    // reported as missing.
    const json::object& items = asSchema(find(schema, "items"));
    for (const json::value& item : list) {
      if (auto problem = validate(items, item, label, field, depth + 1)) return problem;
    }
    return std::nullopt;
  }

  if (type == QLatin1String("number") || type == QLatin1String("integer")) {
    if (!isNumber(value)) return fail(QStringLiteral(": Geçerli bir sayı girin."));
    const double n = asDouble(value);
    // NaN compares false with everything, so without this test it would pass both bounds below.
    if (!std::isfinite(n)) return fail(QStringLiteral(": Geçerli bir sayı girin."));
    // A whole number held as a double is accepted: 5.0 passes, while 5.5 truncates to 5 and is
    // refused.
    if (type == QLatin1String("integer") && value.is_double() && std::trunc(n) != n) {
      return fail(QStringLiteral(": Tam sayı girin."));
    }
    if (given(schema, "min")) {
      const double lo = data::number(schema.at("min"));
      const bool exclusive = isTrue(schema, "exclusiveMin");
      // With `min` 0, the value 0 passes, but not when `exclusiveMin` is true. That keyword is
      // read only when `min` is given.
      if (n < lo || (exclusive && n == lo)) {
        const QString bound = _limit(schema.at("min"), field);
        if (exclusive) return fail(QStringLiteral(": ") + bound + QStringLiteral(" değerinden büyük olmalı."));
        return fail(QStringLiteral(": En az ") + bound + QStringLiteral(" olmalı."));
      }
    }
    if (given(schema, "max") && n > data::number(schema.at("max"))) {
      return fail(QStringLiteral(": En fazla ") + _limit(schema.at("max"), field) + QStringLiteral(" olabilir."));
    }
    return std::nullopt;
  }

  if (type == QLatin1String("boolean")) {
    if (!value.is_bool()) return fail(QStringLiteral(": Açık veya kapalı seçin."));
    return std::nullopt;
  }

  if (type == QLatin1String("string")) {
    if (!value.is_string()) return fail(QStringLiteral(": Metin girin."));
    const QString text = data::textOf(value);
    // The minimum counts trimmed text and the maximum below counts all of it, so blanks cannot
    // fill a minimum but do use up the maximum: "  a " counts 1 here and 4 there.
    if (given(schema, "min") && codePoints(text.trimmed()) < data::integer(schema.at("min"))) {
      return fail(QStringLiteral(": En az ") + data::textOf(schema.at("min")) + QStringLiteral(" karakter gerekli."));
    }
    if (given(schema, "max") && codePoints(text) > data::integer(schema.at("max"))) {
      return fail(QStringLiteral(": En fazla ") + data::textOf(schema.at("max")) +
                  QStringLiteral(" karakter olabilir."));
    }
    if (data::textOf(data::member(schema, "format")) == QLatin1String("datetime") && !isIsoDateTime(text)) {
      return fail(QStringLiteral(": Geçerli tarih seçin."));
    }
    return std::nullopt;
  }

  return std::nullopt;
}

json::value project(const json::object& schema, const json::value& value, int depth) {
  // Below the depth limit the value is replaced by null, which also ends the recursion.
  if (value.is_null() || depth > kMaxDepth) return nullptr;
  const json::object& s = pickFor(schema, value);
  const QString type = typeOf(s);
  if (type == QLatin1String("object")) {
    json::object out;
    // A value of the wrong kind becomes an empty object here, whereas a non-list under an "array"
    // schema is returned as it is.
    if (!value.is_object()) return out;
    const json::object& obj = value.get_object();
    for (const auto& entry : asSchema(find(s, "properties"))) {
      // Members absent from the value stay absent; filling them in is the job of defaults().
      if (const json::value* memberValue = obj.if_contains(entry.key())) {
        out.insert_or_assign(entry.key(), project(asSchema(&entry.value()), *memberValue, depth + 1));
      }
    }
    return out;
  }
  if (type == QLatin1String("array")) {
    if (!value.is_array()) return value;
    const json::object& items = asSchema(find(s, "items"));
    json::array out;
    out.reserve(value.get_array().size());
    for (const json::value& item : value.get_array()) out.push_back(project(items, item, depth + 1));
    return out;
  }
  return value;
}

// Each member takes the first source that applies: the initial value, `default`, nothing if
// optional, `const`, null if nullable, then a start derived from its type or first variant. A
// member with none of these is left out.
json::object defaults(const json::object& schema, const json::object& initial, int depth) {
  json::object out;
  if (depth > kMaxDepth) return out;
  // With no value to compare, a choice of fixed values yields its first variant; otherwise
  // `initial` supplies the discriminator.
  const json::object& s = pick(schema, nullptr, initial);
  for (const auto& entry : asSchema(find(s, "properties"))) {
    const json::object& m = asSchema(&entry.value());
    const json::value* start = initial.if_contains(entry.key());
    const bool optional = isTrue(m, "optional");
    if (start != nullptr) {
      // A blank text for an optional member counts as not given, so the member is left out and its
      // `default` is not used either.
      if (optional && start->is_string() && data::textOf(*start).trimmed().isEmpty()) continue;
      out.insert_or_assign(entry.key(), project(m, *start, depth + 1));
      continue;
    }
    // Tested before `optional`, so an optional member with a `default` is still filled.
    if (const json::value* d = find(m, "default")) {
      out.insert_or_assign(entry.key(), *d);
      continue;
    }
    if (optional) continue;
    if (const json::value* c = find(m, "const")) {
      out.insert_or_assign(entry.key(), *c);
      continue;
    }
    if (isTrue(m, "nullable")) {
      out.insert_or_assign(entry.key(), nullptr);
      continue;
    }
    if (!given(m, "oneOf")) {
      const QString type = typeOf(m);
      std::optional<json::value> v;
      if (type == QLatin1String("object")) {
        v = defaults(m, emptyObject(), depth + 1);
      } else if (type == QLatin1String("array")) {
        v = json::array();
      } else if (type == QLatin1String("boolean")) {
        v = false;
      }
      // The first `enum` entry replaces the start derived from the type. Texts and numbers without
      // an `enum` leave `v` empty, and the member stays out.
      if (const json::value* e = find(m, "enum"); e != nullptr && e->is_array() && !e->get_array().empty()) {
        v = e->get_array().front();
      }
      if (v) out.insert_or_assign(entry.key(), std::move(*v));
      continue;
    }
    // Among fixed values, null selects a variant whose `const` is null, else the first: for "a"
    // and "b" the member starts as "a".
    const json::object& variant = pickFor(m, nullValue());
    if (const json::value* c = find(variant, "const")) {
      out.insert_or_assign(entry.key(), *c);
    } else {
      out.insert_or_assign(entry.key(), defaults(variant, emptyObject(), depth + 1));
    }
  }
  return out;
}

}  // namespace

bool sameValue(const json::value& a, const json::value& b) {
  // Each of these tests also settles the mixed case, so a pair of different kinds ends as unequal
  // before any getter is called on the wrong kind.
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  if (a.is_bool() || b.is_bool()) return a.is_bool() && b.is_bool() && a.get_bool() == b.get_bool();
  if (a.is_string() || b.is_string()) return a.is_string() && b.is_string() && a.get_string() == b.get_string();
  if (isNumber(a) && isNumber(b)) {
    if (a.is_int64() && b.is_int64()) return a.get_int64() == b.get_int64();
    if (a.is_uint64() && b.is_uint64()) return a.get_uint64() == b.get_uint64();
    // The sign is tested before the cast, since -1 would turn into 18446744073709551615 and equal
    // that unsigned value.
    if (a.is_int64() && b.is_uint64()) return a.get_int64() >= 0 && static_cast<std::uint64_t>(a.get_int64()) == b.get_uint64();
    if (a.is_uint64() && b.is_int64()) return b.get_int64() >= 0 && static_cast<std::uint64_t>(b.get_int64()) == a.get_uint64();
    return asDouble(a) == asDouble(b);
  }
  return false;  // objects and lists never equal anything here
}

// Copies the variants, so the result does not depend on the schema's lifetime as the pointers from
// variants() do.
json::array variantsOf(const json::object& schema) {
  json::array out;
  for (const json::object* v : variants(schema)) out.push_back(*v);
  return out;
}

std::optional<QString> validateInput(const json::object& schema, const json::value& value,
                                     const ValidateOptions& options) {
  return validate(schema, value, options.path, options.field, 0);
}

json::value projectInput(const json::object& schema, const json::value& value) { return project(schema, value, 0); }

json::object selectVariant(const json::object& schema, const json::value& value) {
  return pickFor(schema, value);
}

json::object inputDefaults(const json::object& schema, const json::object& initial) {
  return defaults(schema, initial, 0);
}

QString _limit(const json::value& bound, const QString& memberName) {
  if (memberName.endsWith(QLatin1String("Kurus"))) return data::money(bound);
  const double n = data::number(bound);
  if (!std::isfinite(n)) return data::textOf(bound);
  if (std::trunc(n) == n) {
    // Negative zero also compares equal to 0, so it is shown without a sign.
    if (n == 0) return QStringLiteral("0");
    return QString::number(n, 'f', 0);
  }
  char buf[512];
  // Without a precision, to_chars writes the shortest digits that read back as the same double, so
  // 0.1 gives "0.1" and then "0,1". Fixed notation can need over 300 characters for tiny values,
  // hence the large buffer.
  const auto res = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
  if (res.ec != std::errc()) return QString::number(n, 'g', 17).replace(QLatin1Char('.'), QLatin1Char(','));
  return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf)).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace contracts
