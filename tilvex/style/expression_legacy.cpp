// The pre-expression forms: legacy filter arrays (["==", key, value], ["in", key, ...],
// ["has", key], ...) and legacy property functions ({"stops": [...], "base": ...}).

#include <boost/json/serialize.hpp>

#include <cmath>

#include "tilvex/style/expression_parser.h"

namespace tilvex {

namespace json = boost::json;

namespace {

// Passes the stored length along, so a text with a NUL inside is not cut short.
QString qstr(const json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

Expr constBool(bool b) { return expression::constExpr(StyleValue::boolean(b)); }

}  // namespace

// Shares depth_ with parse, so nested filters and the expressions inside them draw on one limit. A
// filter compiled as an expression counts twice, once here and once in parse. Past the limit the
// error is recorded and the filter lets everything through.
Expr ExpressionParser::parseFilter(const json::value* v) {
  if (depth_ >= kMaxDepth) {
    errors.append(QStringLiteral("expression nested too deeply"));
    return constBool(true);
  }
  ++depth_;
  Expr out = _parseFilterAt(v);
  --depth_;
  return out;
}

// An absent filter, an empty array and any value that is neither a boolean nor an array accept
// every feature. Arrays are sorted into one of the two syntaxes before anything is compiled,
// because the same operator name means different things in each.
Expr ExpressionParser::_parseFilterAt(const json::value* v) {
  if (!v) return constBool(true);
  if (v->is_bool()) return constBool(v->get_bool());
  if (!v->is_array() || v->get_array().empty()) return constBool(true);
  const json::array& list = v->get_array();
  if (_isExpressionFilter(list)) {
    Expr e = parse(*v);
    // A constant expression is reduced to a constant boolean at once, which keeps the filter
    // recognisable as constant; others are converted to a boolean at each evaluation.
    if (const StyleValue* c = e.constantValue()) return constBool(expression::toBoolean(*c));
    return Expr::fn([e](const EvalContext& c) { return StyleValue::boolean(expression::toBoolean(e(c))); });
  }
  return _parseLegacyFilter(list);
}

namespace {
bool isExpressionFilterAt(const json::array& list, int depth);
}

// Counts depth from 0 for this walk and leaves depth_ alone, since nothing is compiled here.
bool ExpressionParser::_isExpressionFilter(const json::array& list) const { return isExpressionFilterAt(list, 0); }

namespace {
// Decides by shape whether a filter array is a modern expression. A legacy filter names its
// property as bare text: ["==", "kind", "road"] is legacy, while ["==", ["get", "kind"], "road"]
// is an expression. A head that is not text, or an operator not listed below, also counts as an
// expression.
bool isExpressionFilterAt(const json::array& list, int depth) {
  if (list.empty()) return false;
  // Past the nesting limit the list is handed to the expression compiler, whose own
  // depth guard turns it into an error.
  if (depth >= ExpressionParser::kMaxDepth) return true;
  if (!list[0].is_string()) return true;
  const json::string& op = list[0].get_string();
  const size_t n = list.size();
  if (op == "has") {
    if (n < 2) return false;
    // "$id" and "$type" are legacy pseudo-keys, so testing for them selects the legacy reading.
    return !(list[1].is_string() && (list[1].get_string() == "$id" || list[1].get_string() == "$type"));
  }
  // ["in", "kind", "a", "b"] lists its values inline and is legacy; a computed needle or an array
  // as the haystack marks the expression form.
  if (op == "in") return n >= 3 && (!list[1].is_string() || list[2].is_array());
  if (op == "!in" || op == "!has" || op == "none") return false;
  if (op == "==" || op == "!=" || op == ">" || op == ">=" || op == "<" || op == "<=")
    return n != 3 || list[1].is_array() || list[2].is_array();
  if (op == "any" || op == "all") {
    // A single legacy child makes the whole group legacy. Expression children are not lost by
    // that, as the legacy reader passes each child through parseFilter, which classifies it anew.
    // Booleans fit both forms and decide nothing.
    for (size_t i = 1; i < n; ++i) {
      const json::value& item = list[i];
      if (item.is_bool()) continue;
      if (item.is_array() && isExpressionFilterAt(item.get_array(), depth + 1)) continue;
      return false;
    }
    return true;
  }
  return true;
}
}  // namespace

QString ExpressionParser::_legacyKey(const json::array& list) {
  if (list.size() >= 2 && list[1].is_string()) return qstr(list[1].get_string());
  return QString();
}

// Resolves a legacy key at evaluation time. A missing id or property gives null; c.properties must
// be set, as it is read without a test.
StyleValue ExpressionParser::_legacyValue(const EvalContext& c, const QString& key) {
  if (key == QLatin1String("$type")) return StyleValue::string(c.geometryType);
  if (key == QLatin1String("$id")) return c.id ? StyleValue::integer(*c.id) : StyleValue();
  const StyleValue* p = c.properties->find(key);
  return p ? *p : StyleValue();
}

// The two pseudo-keys depend on the feature but are not properties, so they raise the flag without
// being added to usedKeys.
void ExpressionParser::_refLegacyKey(const QString& key) {
  featureDependent = true;
  if (key != QLatin1String("$type") && key != QLatin1String("$id")) _refProp(key);
}

Expr ExpressionParser::_parseLegacyFilter(const json::array& list) {
  const QString op = list[0].is_string() ? qstr(list[0].get_string())
                                         : QString::fromStdString(json::serialize(list[0]));
  const size_t n = list.size();
  if (op == QLatin1String("all") || op == QLatin1String("any") || op == QLatin1String("none")) {
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) items.push_back(parseFilter(&list[i]));
    const int mode = op == QLatin1String("all") ? 0 : (op == QLatin1String("any") ? 1 : 2);
    return Expr::fn([items = std::move(items), mode](const EvalContext& c) {
      // Stops at the first child that settles the answer: a false one for "all", a true one for
      // "any" and "none".
      for (const Expr& e : items) {
        const bool b = expression::toBoolean(e(c));
        if (mode == 0 && !b) return StyleValue::boolean(false);
        if (mode == 1 && b) return StyleValue::boolean(true);
        if (mode == 2 && b) return StyleValue::boolean(false);
      }
      // Reached when no child settled it, so "all" and "none" give true and "any" gives false. The
      // same holds for a group without children.
      return StyleValue::boolean(mode != 1);
    });
  }
  const QString key = _legacyKey(list);
  const StyleValue value = n >= 3 ? expression::fromJson(list[2]) : StyleValue();
  if (op == QLatin1String("has") || op == QLatin1String("!has")) {
    const bool negate = op == QLatin1String("!has");
    // Every feature has a geometry type, so the answer is fixed and no feature dependence is
    // recorded.
    if (key == QLatin1String("$type")) return constBool(!negate);
    if (key == QLatin1String("$id")) {
      featureDependent = true;
      // Comparing with negate flips the answer for "!has" and leaves it as it is for "has".
      return Expr::fn([negate](const EvalContext& c) { return StyleValue::boolean(c.id.has_value() != negate); });
    }
    _refProp(key);
    return Expr::fn([key, negate](const EvalContext& c) {
      return StyleValue::boolean(c.properties->contains(key) != negate);
    });
  }
  if (op == QLatin1String("==") || op == QLatin1String("!=")) {
    _refLegacyKey(key);
    const bool negate = op == QLatin1String("!=");
    return Expr::fn([key, value, negate](const EvalContext& c) {
      return StyleValue::boolean(_looseEquals(_legacyValue(c, key), value) != negate);
    });
  }
  if (op == QLatin1String("<") || op == QLatin1String("<=") || op == QLatin1String(">") || op == QLatin1String(">=")) {
    _refLegacyKey(key);
    return Expr::fn([key, value, op](const EvalContext& c) {
      return StyleValue::boolean(_compare(op, _legacyValue(c, key), value));
    });
  }
  if (op == QLatin1String("in") || op == QLatin1String("!in")) {
    _refLegacyKey(key);
    // Both the listed values and the feature's value go through _matchKey, so a listed 3.0 finds
    // an integer 3. Without listed values the set is empty: "in" is then false and "!in" true.
    QSet<StyleValue> set;
    for (size_t i = 2; i < n; ++i) set.insert(_matchKey(expression::fromJson(list[i])));
    const bool negate = op == QLatin1String("!in");
    return Expr::fn([key, set = std::move(set), negate](const EvalContext& c) {
      return StyleValue::boolean(set.contains(_matchKey(_legacyValue(c, key))) != negate);
    });
  }
  errors.append(QStringLiteral("unsupported legacy filter \"") + op + u'"');
  return constBool(true);
}

// Compiles {"stops": ...} and identity functions, driven by a property if one is named and by zoom
// otherwise. A "property", or a "type" beside stops, that is not text throws StyleError, unlike
// other unsupported input, which is recorded in errors.
Expr ExpressionParser::_parseLegacyFunction(const json::object& object) {
  const json::value* propertyJson = object.if_contains("property");
  std::optional<QString> property;
  if (propertyJson) {
    if (!propertyJson->is_string())
      throw StyleError(QStringLiteral("legacy function \"property\" is not text: ") +
                       QString::fromStdString(json::serialize(*propertyJson)));
    property = qstr(propertyJson->get_string());
  }
  const json::value* defaultJson = object.if_contains("default");
  const StyleValue defaultValue = defaultJson ? expression::fromJson(*defaultJson) : StyleValue();
  const json::value* stopsJson = object.if_contains("stops");

  if (stopsJson && stopsJson->is_array() && !stopsJson->get_array().empty()) {
    double base = 1;
    if (const json::value* b = object.if_contains("base")) {
      if (const auto n = expression::toNumber(expression::fromJson(*b, 1))) base = *n;
    }
    QString type = QStringLiteral("exponential");
    if (const json::value* t = object.if_contains("type")) {
      if (!t->is_string())
        throw StyleError(QStringLiteral("legacy function \"type\" is not text: ") +
                         QString::fromStdString(json::serialize(*t)));
      type = qstr(t->get_string());
    }
    // Without a property nothing is marked, which lets parseForProperty report the function as
    // zoom-only.
    if (property) _refProp(*property);

    // Three parallel lists, where one index means one stop. The categorical form looks up inputs,
    // the ramps search numeric; a text input has no number and holds 0 there.
    std::vector<StyleValue> inputs;
    std::vector<double> numeric;
    std::vector<StyleValue> outputs;
    for (const json::value& stop : stopsJson->get_array()) {
      // A malformed stop is skipped as a whole so that the lists stay aligned.
      if (!stop.is_array() || stop.get_array().size() < 2) continue;
      const StyleValue in = expression::fromJson(stop.get_array()[0]);
      const auto num = expression::toNumber(in);
      inputs.push_back(in);
      numeric.push_back(num ? *num : 0.0);
      outputs.push_back(expression::fromJson(stop.get_array()[1]));
    }
    // Also guarantees that front() and back() below have an element.
    if (outputs.empty()) return expression::constExpr(defaultValue);

    auto inputOf = [property](const EvalContext& c) -> StyleValue {
      if (!property) return StyleValue::real(c.zoom);
      const StyleValue* p = c.properties->find(*property);
      return p ? *p : StyleValue();
    };

    if (type == QLatin1String("categorical")) {
      QHash<StyleValue, StyleValue> table;
      for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].isObject() || inputs[i].isList()) continue;  // such inputs never match
        const StyleValue k = _matchKey(inputs[i]);
        // The first of two equal inputs wins, so stops for 1 and 1.0 keep the output of the first.
        if (!table.contains(k)) table.insert(k, outputs[i]);
      }
      return Expr::fn([inputOf, table = std::move(table), defaultValue](const EvalContext& c) {
        const auto it = table.constFind(_matchKey(inputOf(c)));
        return it == table.constEnd() ? defaultValue : it.value();
      });
    }

    const bool interval = type == QLatin1String("interval");
    std::optional<std::vector<double>> inv;
    // Computed once at parse time from numeric, and so placed before numeric is moved into the
    // closure. Interval functions and base 1 do without it.
    if (!interval && base != 1) inv = _inverseDenominators(numeric, base);
    return Expr::fn([inputOf, numeric = std::move(numeric), outputs = std::move(outputs), defaultValue, interval,
                     inv = std::move(inv), base](const EvalContext& c) {
      const auto nv = expression::toNumber(inputOf(c));
      if (!nv) return defaultValue;
      const double x = *nv;
      // Inputs outside the range take the nearest end's output. This also settles a list with one
      // stop, so the search below has at least two.
      if (x <= numeric.front()) return outputs.front();
      if (x >= numeric.back()) return outputs.back();
      // Finds the first stop above x. With inputs 0, 10, 20 and x = 10, i ends at 2, so an
      // interval function returns the output of stop 10, and a ramp blends from that stop towards
      // 20.
      size_t i = 1;
      while (i < numeric.size() && !(numeric[i] > x)) ++i;
      // An x below the last input stops the search in time; this covers values that do not order,
      // such as NaN, which would otherwise index past the end.
      if (i >= numeric.size()) return outputs.back();
      if (interval) return outputs[i - 1];
      double t = _intervalFactor(numeric, i - 1, inv ? &*inv : nullptr, x, base);
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      return _interpolateValues(outputs[i - 1], outputs[i], t);
    });
  }

  const json::value* typeJson = object.if_contains("type");
  if (typeJson && typeJson->is_string() && typeJson->get_string() == "identity") {
    if (!property) return Expr::fn([](const EvalContext& c) { return StyleValue::real(c.zoom); });
    _refProp(*property);
    const QString key = *property;
    return Expr::fn([key, defaultValue](const EvalContext& c) {
      const StyleValue* p = c.properties->find(key);
      // An explicit null counts as missing and gives the default too.
      return p && !p->isNull() ? *p : defaultValue;
    });
  }
  // With none of the function's own keys the object is taken as plain data and becomes a constant.
  if (!typeJson && !propertyJson && !defaultJson) return expression::constExpr(expression::fromJson(object));
  return _unsupported(QStringLiteral("unsupported legacy function ") + QString::fromStdString(json::serialize(object)));
}

}  // namespace tilvex
