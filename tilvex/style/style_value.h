#pragma once
// Values, contexts and compiled evaluators of the style language.
//
// A StyleValue is null, a boolean, a number (integer or real; both are numbers and
// compare by value), a string (UTF-16), a colour, a list or an object. Lists and
// objects are immutable, shared between evaluators and results, and equal only to
// themselves (identity, never element by element).

#include <boost/json/value.hpp>

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "tilvex/style/color_value.h"

namespace tilvex {

class StyleValue;
class StyleObject;
using StyleList = std::vector<StyleValue>;
using StyleListPtr = std::shared_ptr<const StyleList>;
using StyleObjectPtr = std::shared_ptr<const StyleObject>;

class StyleValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, Real, String, Color, List, Object };

  StyleValue() = default;
  StyleValue(std::nullptr_t) {}

  static StyleValue boolean(bool b) { return StyleValue(Storage(std::in_place_index<1>, b)); }
  static StyleValue integer(std::int64_t i) { return StyleValue(Storage(std::in_place_index<2>, i)); }
  static StyleValue real(double d) { return StyleValue(Storage(std::in_place_index<3>, d)); }
  static StyleValue string(QString s) { return StyleValue(Storage(std::in_place_index<4>, std::move(s))); }
  static StyleValue color(ColorValue c) { return StyleValue(Storage(std::in_place_index<5>, c)); }
  static StyleValue list(StyleListPtr l);
  static StyleValue list(StyleList l) { return list(std::make_shared<const StyleList>(std::move(l))); }
  static StyleValue object(StyleObjectPtr o);

  Kind kind() const { return Kind(v_.index()); }
  bool isNull() const { return v_.index() == 0; }
  bool isBool() const { return v_.index() == 1; }
  bool isInt() const { return v_.index() == 2; }
  bool isReal() const { return v_.index() == 3; }
  bool isNumber() const { return v_.index() == 2 || v_.index() == 3; }
  bool isString() const { return v_.index() == 4; }
  bool isColor() const { return v_.index() == 5; }
  bool isList() const { return v_.index() == 6; }
  bool isObject() const { return v_.index() == 7; }

  bool asBool() const { return std::get<1>(v_); }
  std::int64_t asInt() const { return std::get<2>(v_); }
  double asReal() const { return std::get<3>(v_); }
  // The real value of a number (integer or real).
  double number() const { return isInt() ? double(std::get<2>(v_)) : std::get<3>(v_); }
  const QString& asString() const { return std::get<4>(v_); }
  const ColorValue& asColor() const { return std::get<5>(v_); }
  const StyleListPtr& asList() const { return std::get<6>(v_); }
  const StyleObjectPtr& asObject() const { return std::get<7>(v_); }

  // Same kind and same content: integers with integers, reals with reals (so 1 and 1.0
  // differ, and not-a-number equals nothing), strings by content, colours by channel,
  // lists and objects by identity. The equality of match labels and "in" sets.
  friend bool strictEquals(const StyleValue& a, const StyleValue& b);
  // Hash-table equality: strictEquals.
  friend bool operator==(const StyleValue& a, const StyleValue& b) { return strictEquals(a, b); }

 private:
  using Storage =
      std::variant<std::monostate, bool, std::int64_t, double, QString, ColorValue, StyleListPtr, StyleObjectPtr>;
  explicit StyleValue(Storage s) : v_(std::move(s)) {}
  Storage v_;
};

bool strictEquals(const StyleValue& a, const StyleValue& b);
size_t qHash(const StyleValue& v, size_t seed = 0) noexcept;

// A string-keyed map of values, in insertion order; a key given twice keeps the later
// value. Immutable once shared.
class StyleObject {
 public:
  using Entry = std::pair<QString, StyleValue>;

  StyleObject() = default;
  explicit StyleObject(std::vector<Entry> entries);

  const StyleValue* find(const QString& key) const;
  bool contains(const QString& key) const { return find(key) != nullptr; }
  int size() const { return int(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Adds or replaces; only while the object is being built.
  void insert(const QString& key, StyleValue value);

  // The one shared empty object.
  static const StyleObjectPtr& empty();

 private:
  void index(int from);
  std::vector<Entry> entries_;
  QHash<QString, int> index_;  // built once the object has more than a few entries
};

// What an evaluation sees. Made by the caller per evaluation.
struct EvalContext {
  double zoom = 0;
  StyleObjectPtr properties = StyleObject::empty();  // never null
  QString geometryType;                               // "Point", "LineString", "Polygon" or ""
  std::optional<std::int64_t> id;
  StyleObjectPtr vars;  // null when no variable is bound

  EvalContext() = default;
  EvalContext(double z, StyleObjectPtr props, QString geometry, std::optional<std::int64_t> featureId,
              StyleObjectPtr variables = nullptr);

  // Layer-wide context: no properties, no geometry type, no id.
  static EvalContext layer(double zoom);
  // Context of one feature.
  static EvalContext feature(double zoom, StyleObjectPtr properties, QString geometryType,
                             std::optional<std::int64_t> id = std::nullopt);

  // Same context with `bindings` added to (and shadowing) the current variables.
  EvalContext withVars(const StyleObject& bindings) const;
};

// One compiled node.
class ExprNode {
 public:
  virtual ~ExprNode() = default;
  virtual StyleValue eval(const EvalContext& context) const = 0;
};

// A compiled expression: context in, value out; no side effects. Copies share the node.
class Expr {
 public:
  Expr();  // the evaluator that yields null
  explicit Expr(std::shared_ptr<const ExprNode> node, const StyleValue* constant = nullptr)
      : node_(std::move(node)), constant_(constant) {}

  StyleValue operator()(const EvalContext& context) const { return node_->eval(context); }

  // The value of an evaluator that ignores its context, or null.
  const StyleValue* constantValue() const { return constant_; }
  bool isConstant() const { return constant_ != nullptr; }

  template <class F>
  static Expr fn(F f) {
    struct Node final : ExprNode {
      explicit Node(F g) : f(std::move(g)) {}
      StyleValue eval(const EvalContext& c) const override { return f(c); }
      F f;
    };
    return Expr(std::make_shared<const Node>(std::move(f)));
  }

 private:
  std::shared_ptr<const ExprNode> node_;
  const StyleValue* constant_ = nullptr;
};

namespace expression {

// The real value of a finite number, numeric text (the parsed value, even when it is
// infinite), 1/0 for booleans; null otherwise.
std::optional<double> toNumber(const StyleValue& v);
// Truthiness: null, false, zero, not-a-number and the empty string are false.
bool toBoolean(const StyleValue& v);
// A colour, CSS colour text, or a list [r, g, b] / [r, g, b, a] of 0..255 channels
// (alpha 0..1); null otherwise.
std::optional<ColorValue> toColor(const StyleValue& v);
// Text form: "" for null, shortest round-trip numbers, "rgba(r,g,b,a)" for colours.
QString toStringValue(const StyleValue& v);

Expr constExpr(StyleValue v);

// A JSON value as a style value: integers stay integers, arrays become lists and
// objects become objects in document order. Nesting deeper than `maxDepth` reads as null.
StyleValue fromJson(const boost::json::value& json, int maxDepth = 256);

// The name of a value's kind as "typeof" gives it.
QString typeName(const StyleValue& v);

}  // namespace expression
}  // namespace tilvex
