/*
 * Makes, compares, hashes and converts the values of the style language, and builds the contexts
 * and constant evaluators that work on them. JSON enters through fromJson, and the conversion
 * functions then read the resulting values as numbers, booleans, colours or text. Objects are
 * filled through insert, which keeps the entry vector and the hash index in step, and they are
 * shared as const pointers afterwards. The empty object and the node that yields null are
 * function-local statics, each made on first use and shared from then on.
 */
#include "tilvex/style/style_value.h"

#include <boost/json/serialize.hpp>

#include <cmath>

#include "tilvex/style/css_color.h"
#include "tilvex/style/number_text.h"

namespace tilvex {

StyleValue StyleValue::list(StyleListPtr l) {
  // A null pointer is replaced so that asList() can be dereferenced without a check. Each such
  // call makes a new list, and since lists compare by identity, two values made from null pointers
  // are not equal.
  if (!l) l = std::make_shared<const StyleList>();
  return StyleValue(Storage(std::in_place_index<6>, std::move(l)));
}

StyleValue StyleValue::object(StyleObjectPtr o) {
  // Unlike list(), null maps to the one shared empty object, so two values made from null pointers
  // are equal.
  if (!o) o = StyleObject::empty();
  return StyleValue(Storage(std::in_place_index<7>, std::move(o)));
}

bool strictEquals(const StyleValue& a, const StyleValue& b) {
  // Checking the kinds first also guards the accessors below: std::get throws when the variant
  // holds another alternative.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case StyleValue::Kind::Null: return true;
    case StyleValue::Kind::Bool: return a.asBool() == b.asBool();
    case StyleValue::Kind::Int: return a.asInt() == b.asInt();
    case StyleValue::Kind::Real: return a.asReal() == b.asReal();
    case StyleValue::Kind::String: return a.asString() == b.asString();
    case StyleValue::Kind::Color: return a.asColor() == b.asColor();
    case StyleValue::Kind::List: return a.asList() == b.asList();
    case StyleValue::Kind::Object: return a.asObject() == b.asObject();
  }
  return false;
}

// Must agree with strictEquals: values that are equal there need the same hash here, or lookups in
// a hash table miss them. A change to one function usually needs a change to the other.
size_t qHash(const StyleValue& v, size_t seed) noexcept {
  switch (v.kind()) {
    case StyleValue::Kind::Null: return seed ^ 0x9e3779b9u;
    case StyleValue::Kind::Bool: return ::qHash(v.asBool(), seed);
    case StyleValue::Kind::Int: return ::qHash(qint64(v.asInt()), seed);
    // -0.0 and 0.0 compare equal, so both are hashed as 0.0.
    case StyleValue::Kind::Real: return ::qHash(v.asReal() == 0 ? 0.0 : v.asReal(), seed);
    case StyleValue::Kind::String: return ::qHash(v.asString(), seed);
    // Colours that pack to the same 32 bits but differ in a channel merely collide; strictEquals
    // still tells them apart.
    case StyleValue::Kind::Color: return ::qHash(v.asColor().toArgb32(), seed);
    // The address is hashed, not the elements, because equality is by identity too.
    case StyleValue::Kind::List: return ::qHash(quintptr(v.asList().get()), seed);
    case StyleValue::Kind::Object: return ::qHash(quintptr(v.asObject().get()), seed);
  }
  return seed;
}

// --- StyleObject ---

namespace {
// Up to this many entries a linear search is used; the ninth entry brings in the index.
constexpr int kIndexThreshold = 8;
}

// Going through insert merges duplicate keys: a=1, b=2, a=3 becomes a=3, b=2, with a keeping its
// first position.
StyleObject::StyleObject(std::vector<Entry> entries) {
  entries_.reserve(entries.size());
  for (auto& e : entries) insert(e.first, std::move(e.second));
}

void StyleObject::index(int from) {
  for (int i = from; i < int(entries_.size()); ++i) index_.insert(entries_[size_t(i)].first, i);
}

// The pointer returned points into entries_, so a later insert that grows the vector invalidates
// it.
const StyleValue* StyleObject::find(const QString& key) const {
  // An empty index means that the object is still small, not that it has no entries.
  if (!index_.isEmpty()) {
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &entries_[size_t(it.value())].second;
  }
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

void StyleObject::insert(const QString& key, StyleValue value) {
  // The cast is sound because this method is not const, so the entry found belongs to a modifiable
  // object. Replacing in place leaves all positions, and so the index, unchanged.
  if (StyleValue* existing = const_cast<StyleValue*>(find(key))) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(key, std::move(value));
  // Sizes 1 to 8 have no index. At size 9 all nine entries are indexed at once, and the tenth then
  // adds only itself, at position 9.
  if (!index_.isEmpty()) index_.insert(key, int(entries_.size()) - 1);
  else if (int(entries_.size()) > kIndexThreshold) index(0);
}

const StyleObjectPtr& StyleObject::empty() {
  static const StyleObjectPtr e = std::make_shared<const StyleObject>();
  return e;
}

// --- EvalContext ---

EvalContext::EvalContext(double z, StyleObjectPtr props, QString geometry, std::optional<std::int64_t> featureId,
                         StyleObjectPtr variables)
    : zoom(z),
      properties(props ? std::move(props) : StyleObject::empty()),
      geometryType(std::move(geometry)),
      id(featureId),
      vars(std::move(variables)) {}

EvalContext EvalContext::layer(double zoom) { return EvalContext(zoom, StyleObject::empty(), QString(), std::nullopt); }

EvalContext EvalContext::feature(double zoom, StyleObjectPtr properties, QString geometryType,
                                 std::optional<std::int64_t> id) {
  return EvalContext(zoom, std::move(properties), std::move(geometryType), id);
}

// Outer variables go in first so that the bindings overwrite them: x=1, y=2 with the binding x=5
// gives x=5, y=2. The merge goes into a new object, so this context and others sharing its
// variables are not affected.
EvalContext EvalContext::withVars(const StyleObject& bindings) const {
  auto merged = std::make_shared<StyleObject>();
  if (vars)
    for (const auto& e : vars->entries()) merged->insert(e.first, e.second);
  for (const auto& e : bindings.entries()) merged->insert(e.first, e.second);
  return EvalContext(zoom, properties, geometryType, id, std::move(merged));
}

// --- Expr ---

namespace {

// Expr keeps a raw pointer to value, so the value has to live inside the node that the Expr owns.
struct ConstNode final : ExprNode {
  explicit ConstNode(StyleValue v) : value(std::move(v)) {}
  StyleValue eval(const EvalContext&) const override { return value; }
  StyleValue value;
};

}  // namespace

// All default evaluators share one static node. They count as constant, and constantValue() gives
// a pointer to a null value, not a null pointer.
Expr::Expr() {
  static const std::shared_ptr<const ConstNode> nullNode = std::make_shared<const ConstNode>(StyleValue());
  node_ = nullNode;
  constant_ = &nullNode->value;
}

namespace expression {

Expr constExpr(StyleValue v) {
  auto node = std::make_shared<const ConstNode>(std::move(v));
  // Taken before the node is moved, since the order in which the arguments below are evaluated is
  // not fixed. The address stays valid because moving the shared pointer does not move the node.
  const StyleValue* c = &node->value;
  return Expr(std::move(node), c);
}

std::optional<double> toNumber(const StyleValue& v) {
  switch (v.kind()) {
    case StyleValue::Kind::Int: return double(v.asInt());
    case StyleValue::Kind::Real:
      if (!std::isfinite(v.asReal())) return std::nullopt;
      return v.asReal();
    case StyleValue::Kind::String: return number_text::parseDecimal(v.asString());
    case StyleValue::Kind::Bool: return v.asBool() ? 1.0 : 0.0;
    // Null is no number here, rather than 0; nor are colours, lists and objects.
    default: return std::nullopt;
  }
}

bool toBoolean(const StyleValue& v) {
  switch (v.kind()) {
    case StyleValue::Kind::Null: return false;
    case StyleValue::Kind::Bool: return v.asBool();
    case StyleValue::Kind::Int: return v.asInt() != 0;
    // Not-a-number needs its own test, as comparing it with 0 gives false.
    case StyleValue::Kind::Real: return !(v.asReal() == 0 || std::isnan(v.asReal()));
    // Only emptiness counts, so the texts "false" and "0" are true.
    case StyleValue::Kind::String: return !v.asString().isEmpty();
    default: return true;
  }
}

namespace {
double clampChannel(double v, double lo, double hi) {
  // Both comparisons below are false for not-a-number, which would then reach the callers'
  // conversion to an integer, where the result is undefined.
  if (std::isnan(v)) return lo;
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

std::optional<ColorValue> toColor(const StyleValue& v) {
  if (v.isColor()) return v.asColor();
  if (v.isString()) return css_color::parseCssColor(v.asString());
  if (v.isList()) {
    const StyleList& l = *v.asList();
    if (l.size() < 3) return std::nullopt;
    const auto r = toNumber(l[0]);
    const auto g = toNumber(l[1]);
    const auto b = toNumber(l[2]);
    if (!r || !g || !b) return std::nullopt;
    double a = 1;
    if (l.size() >= 4) {
      // An alpha that is not a number leaves the colour opaque, while a bad red, green or blue
      // rejects the whole list.
      if (const auto a4 = toNumber(l[3])) a = *a4;
    }
    // Clamping comes before the cast so that huge or infinite values fit an int: 127.5 gives 128,
    // 300 gives 255 and -4 gives 0.
    auto ch = [](double x) { return int(clampChannel(std::round(x), 0, 255)); };
    const int a8 = int(std::round(clampChannel(a, 0, 1) * 255));
    return ColorValue::fromArgb8(a8, ch(*r), ch(*g), ch(*b));
  }
  return std::nullopt;
}

namespace {

// Recurses with toStringValue without looping: that function passes only lists and objects here,
// and only other kinds are passed back. Text inside a container is quoted, so a list of 1 and a
// prints as [1,"a"].
QString diagnostic(const StyleValue& v, int depth) {
  // The outermost container has depth 0, so nine nested levels are written out and whatever is
  // passed on from the ninth becomes an ellipsis. Text elements are written by their container and
  // escape this limit.
  if (depth > 8) return QStringLiteral("…");
  if (v.isList()) {
    QString out = QStringLiteral("[");
    bool first = true;
    for (const StyleValue& e : *v.asList()) {
      if (!first) out += u',';
      first = false;
      out += e.isString() ? u'"' + e.asString() + u'"' : diagnostic(e, depth + 1);
    }
    return out + u']';
  }
  if (v.isObject()) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [k, e] : v.asObject()->entries()) {
      if (!first) out += u',';
      first = false;
      out += u'"' + k + QStringLiteral("\":") + (e.isString() ? u'"' + e.asString() + u'"' : diagnostic(e, depth + 1));
    }
    return out + u'}';
  }
  return toStringValue(v);
}

}  // namespace

QString toStringValue(const StyleValue& v) {
  switch (v.kind()) {
    case StyleValue::Kind::Null: return QString();
    case StyleValue::Kind::String: return v.asString();
    case StyleValue::Kind::Bool: return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case StyleValue::Kind::Int: return QString::number(qlonglong(v.asInt()));
    case StyleValue::Kind::Real: return number_text::formatNumber(v.asReal());
    case StyleValue::Kind::Color: {
      const ColorValue& c = v.asColor();
      // Channels are held as 0..1 and written as 0..255, so 0.5 becomes 128. Alpha is written
      // unscaled.
      auto ch = [](double x) { return QString::number(qlonglong(std::round(clampChannel(x, 0, 1) * 255))); };
      return QStringLiteral("rgba(") + ch(c.red) + u',' + ch(c.green) + u',' + ch(c.blue) + u',' +
             number_text::formatReal(c.alpha) + u')';
    }
    case StyleValue::Kind::List:
    case StyleValue::Kind::Object: return diagnostic(v, 0);
  }
  return QString();
}

StyleValue fromJson(const boost::json::value& json, int maxDepth) {
  switch (json.kind()) {
    case boost::json::kind::null: return StyleValue();
    case boost::json::kind::bool_: return StyleValue::boolean(json.get_bool());
    case boost::json::kind::int64: return StyleValue::integer(json.get_int64());
    case boost::json::kind::uint64: {
      const std::uint64_t u = json.get_uint64();
      // Unsigned numbers that fit stay integers; from 9223372036854775808 on they become reals and
      // may lose low digits.
      if (u <= std::uint64_t(INT64_MAX)) return StyleValue::integer(std::int64_t(u));
      return StyleValue::real(double(u));
    }
    case boost::json::kind::double_: return StyleValue::real(json.get_double());
    case boost::json::kind::string: {
      const auto& s = json.get_string();
      return StyleValue::string(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    case boost::json::kind::array: {
      // The depth falls by one per container, so with maxDepth 1 the array [1,[2]] reads as
      // [1,null]. Scalars convert at any depth.
      if (maxDepth <= 0) return StyleValue();
      StyleList items;
      items.reserve(json.get_array().size());
      for (const auto& e : json.get_array()) items.push_back(fromJson(e, maxDepth - 1));
      return StyleValue::list(std::move(items));
    }
    case boost::json::kind::object: {
      if (maxDepth <= 0) return StyleValue();
      auto obj = std::make_shared<StyleObject>();
      for (const auto& kv : json.get_object())
        obj->insert(QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())), fromJson(kv.value(), maxDepth - 1));
      return StyleValue::object(std::move(obj));
    }
  }
  return StyleValue();
}

QString typeName(const StyleValue& v) {
  switch (v.kind()) {
    case StyleValue::Kind::Null: return QStringLiteral("null");
    case StyleValue::Kind::Bool: return QStringLiteral("boolean");
    case StyleValue::Kind::Int:
    case StyleValue::Kind::Real: return QStringLiteral("number");
    case StyleValue::Kind::String: return QStringLiteral("string");
    case StyleValue::Kind::Color: return QStringLiteral("color");
    case StyleValue::Kind::List: return QStringLiteral("array");
    case StyleValue::Kind::Object: return QStringLiteral("object");
  }
  return QString();
}

}  // namespace expression
}  // namespace tilvex
