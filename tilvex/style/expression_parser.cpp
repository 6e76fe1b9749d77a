/*
 * Compiles the JSON form of style expressions into Expr closures that are later run against an
 * EvalContext with the zoom, the feature's properties and the variables. parse sorts a value by
 * its JSON kind; arrays with a text head go to _parseOp, which calls parse again for the operands
 * and leaves the larger forms to helpers. Meanwhile the parser gathers errors, the property keys
 * read and whether the feature matters, so those fields are complete only after parsing. Most
 * unsupported input adds an error and yields an empty expression, so the rest can still be
 * compiled. At run time, operands that do not fit mostly give null.
 */
#include "tilvex/style/expression_parser.h"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cmath>

#include "tilvex/style/number_text.h"

namespace tilvex {

namespace json = boost::json;

namespace {

QString qstr(const json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool isNumberJson(const json::value& v) { return v.is_int64() || v.is_uint64() || v.is_double(); }

// Call this for values that passed isNumberJson; the last line assumes a double. Integers beyond
// 2^53 may lose their lowest digits.
double jsonNumber(const json::value& v) {
  if (v.is_int64()) return double(v.get_int64());
  if (v.is_uint64()) return double(v.get_uint64());
  return v.get_double();
}

// Keeps infinities and NaN out of style values: the logarithm of 0 and the root of -1 both become
// null.
StyleValue realOrNull(double v) { return std::isfinite(v) ? StyleValue::real(v) : StyleValue(); }

// Code-unit order of two UTF-16 texts: negative, zero or positive.
int compareUtf16(const QString& a, const QString& b) {
  // Compares unsigned 16-bit units, not code points, so a character stored as a surrogate pair
  // sorts before one such as U+FF5E.
  const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16());
  const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16());
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  // With an equal beginning the shorter text comes first: "road" before "roads".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Restores the depth on every way out of parse, including a StyleError thrown while a legacy
// function is read. It holds a reference, so the counter must outlive it.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

// Lists the names _parseOp has a branch for. Being listed does not mean being supported: "within"
// is here, yet its branch records an error. A new operator needs an entry here as well as a branch
// there.
const QSet<QString>& ExpressionParser::operatorNames() {
  static const QSet<QString> names = {
      "literal", "get", "has", "properties", "id", "geometry-type", "zoom", "let", "var", "!", "==", "!=", "<",
      "<=", ">", ">=", "all", "any", "case", "match", "coalesce", "within", "step", "interpolate",
      "interpolate-hcl", "interpolate-lab", "in", "index-of", "at", "slice", "length", "to-string", "to-number",
      "to-boolean", "to-color", "typeof", "string", "number", "boolean", "object", "array", "image", "format",
      "concat", "upcase", "downcase", "is-supported-script", "resolved-locale", "collator", "rgb", "rgba",
      "to-rgba", "+", "*", "-", "/", "%", "^", "abs", "ceil", "floor", "round", "sqrt", "ln", "log2", "log10",
      "sin", "cos", "tan", "asin", "acos", "atan", "min", "max", "e", "pi", "ln2", "feature-state",
      "heatmap-density", "line-progress", "accumulated"};
  return names;
}

bool ExpressionParser::isOperatorName(const QString& name) { return operatorNames().contains(name); }

// --- shared rules ---

bool ExpressionParser::_looseEquals(const StyleValue& a, const StyleValue& b) {
  // Integers and reals compare by value, so 1 equals 1.0; strictEquals decides every other pair.
  if (a.isNumber() && b.isNumber()) return a.number() == b.number();
  return strictEquals(a, b);
}

// Two texts are compared as texts, so "10" is less than "9". Any other pair is compared as
// numbers, and if either side has no number the answer is false for each operator, which means
// that "<" and ">=" can both be false for the same pair.
bool ExpressionParser::_compare(const QString& op, const StyleValue& a, const StyleValue& b) {
  int cmp = 0;
  if (a.isString() && b.isString()) {
    cmp = compareUtf16(a.asString(), b.asString());
  } else {
    const auto x = expression::toNumber(a);
    const auto y = expression::toNumber(b);
    if (!x || !y) return false;
    if (*x < *y) cmp = -1;
    else if (*x > *y) cmp = 1;
    else if (*x == *y) cmp = 0;
    else return false;  // an unordered pair (cannot happen with finite numbers)
  }
  if (op == QLatin1String("<")) return cmp < 0;
  if (op == QLatin1String("<=")) return cmp <= 0;
  if (op == QLatin1String(">")) return cmp > 0;
  if (op == QLatin1String(">=")) return cmp >= 0;
  return false;
}

// Brings numbers to one form for hashing: 3.0 becomes the integer 3, while 3.5 stays real. Tables
// and sets must be filled and queried through this function, or an integer property would miss a
// literal, which parse compiles as a real.
StyleValue ExpressionParser::_matchKey(const StyleValue& v) {
  if (v.isReal()) {
    const double d = v.asReal();
    // The bounds are -2^63 inclusive and 2^63 exclusive. The upper one is itself a double but does
    // not fit into 64 signed bits, so converting it would be undefined.
    if (std::isfinite(d) && d == std::round(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
      return StyleValue::integer(static_cast<std::int64_t>(d));
  }
  return v;
}

// Records that a feature property is read. A key known at parse time goes into usedKeys; any other
// means that all properties may be needed.
void ExpressionParser::_refProp(const StyleValue& key) {
  featureDependent = true;
  if (key.isString()) usedKeys.insert(key.asString());
  else readsAllProperties = true;
}

Expr ExpressionParser::_unsupported(const QString& message) {
  errors.append(message);
  return Expr();
}

// --- entry points ---

Expr ExpressionParser::parse(const json::value& v) {
  // Tested before the guard counts this level, so at most kMaxDepth levels are open at once and a
  // deeply nested style ends in an error and not in a stack overflow.
  if (depth_ >= kMaxDepth) return _unsupported(QStringLiteral("expression nested too deeply"));
  DepthGuard guard(depth_);
  switch (v.kind()) {
    case json::kind::null: return Expr();
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return expression::constExpr(StyleValue::real(jsonNumber(v)));
    case json::kind::bool_: return expression::constExpr(StyleValue::boolean(v.get_bool()));
    case json::kind::string: return expression::constExpr(StyleValue::string(qstr(v.get_string())));
    case json::kind::object: return _parseLegacyFunction(v.get_object());
    case json::kind::array: {
      const json::array& a = v.get_array();
      if (a.empty()) return _unsupported(QStringLiteral("empty expression"));
      if (a[0].is_string()) return _parseOp(qstr(a[0].get_string()), a);
      // An array whose head is not text, such as [1, 2], is a constant list; its items are read as
      // data and not compiled.
      return expression::constExpr(expression::fromJson(v));
    }
  }
  return _unsupported(QStringLiteral("unrecognized expression ") + QString::fromStdString(json::serialize(v)));
}

// Measures the dependence of one expression on its own. The flag is cleared for the parse and
// merged back afterwards, so an earlier feature-dependent expression does not spoil the answer for
// this one, nor does this one erase the earlier mark. Constants count as zoom-only too.
ExpressionParser::PropertyExpr ExpressionParser::parseForProperty(const json::value& v) {
  const bool saved = featureDependent;
  featureDependent = false;
  PropertyExpr out;
  out.expr = parse(v);
  out.zoomOnly = !featureDependent;
  featureDependent = saved || featureDependent;
  return out;
}

// A missing operand gives an empty expression, so operators can ask for a fixed position without
// checking the array's length.
Expr ExpressionParser::_arg(const json::array& a, size_t k) { return k < a.size() ? parse(a[k]) : Expr(); }

// --- operators ---

Expr ExpressionParser::_parseOp(const QString& name, const json::array& a) {
  using expression::toBoolean;
  using expression::toNumber;
  using expression::toStringValue;
  // Counts the operator name too: operands stand at 1 to n - 1, and n == 2 means one operand.
  const size_t n = a.size();

  // Lookups and context.
  if (name == QLatin1String("literal")) return n > 1 ? expression::constExpr(expression::fromJson(a[1])) : Expr();
  if (name == QLatin1String("get") || name == QLatin1String("has")) {
    const bool has = name == QLatin1String("has");
    // Without a third item the key is looked up in the feature; with one, the lookup goes to the
    // object which that item yields.
    if (n < 3) {
      // A key written as plain text is recorded by name, which keeps the set of needed properties
      // small.
      if (n > 1 && a[1].is_string()) {
        const QString key = qstr(a[1].get_string());
        _refProp(key);
        if (has) return Expr::fn([key](const EvalContext& c) { return StyleValue::boolean(c.properties->contains(key)); });
        return Expr::fn([key](const EvalContext& c) {
          const StyleValue* p = c.properties->find(key);
          return p ? *p : StyleValue();
        });
      }
      _refProp(StyleValue());  // a computed or missing key: any property may be read
      Expr k = _arg(a, 1);
      return Expr::fn([k, has](const EvalContext& c) {
        const QString key = toStringValue(k(c));
        if (has) return StyleValue::boolean(c.properties->contains(key));
        const StyleValue* p = c.properties->find(key);
        return p ? *p : StyleValue();
      });
    }
    // No property is marked here, since the object may come from anywhere; compiling the two
    // operands marks what they read themselves.
    Expr k = _arg(a, 1);
    Expr o = _arg(a, 2);
    return Expr::fn([k, o, has](const EvalContext& c) {
      const StyleValue obj = o(c);
      if (!obj.isObject()) return has ? StyleValue::boolean(false) : StyleValue();
      const StyleValue* p = obj.asObject()->find(toStringValue(k(c)));
      if (has) return StyleValue::boolean(p != nullptr);
      return p ? *p : StyleValue();
    });
  }
  if (name == QLatin1String("properties")) {
    // The whole property object escapes into the expression, so no list of single keys would be
    // enough.
    featureDependent = true;
    readsAllProperties = true;
    return Expr::fn([](const EvalContext& c) { return StyleValue::object(c.properties); });
  }
  if (name == QLatin1String("id")) {
    featureDependent = true;
    return Expr::fn([](const EvalContext& c) { return c.id ? StyleValue::integer(*c.id) : StyleValue(); });
  }
  if (name == QLatin1String("geometry-type")) {
    featureDependent = true;
    return Expr::fn([](const EvalContext& c) { return StyleValue::string(c.geometryType); });
  }
  // Leaves featureDependent alone; this is what allows a zoom expression to count as zoom-only.
  if (name == QLatin1String("zoom")) return Expr::fn([](const EvalContext& c) { return StyleValue::real(c.zoom); });

  // Variables.
  if (name == QLatin1String("let")) return _parseLet(a);
  if (name == QLatin1String("var")) {
    // The name is read as data at parse time, so it cannot be computed. Whether it is bound shows
    // at evaluation, where an unknown name gives null without an error.
    const QString var = n > 1 ? toStringValue(expression::fromJson(a[1])) : QString();
    return Expr::fn([var](const EvalContext& c) {
      if (!c.vars) return StyleValue();
      const StyleValue* v = c.vars->find(var);
      return v ? *v : StyleValue();
    });
  }

  // Logic and comparison.
  if (name == QLatin1String("!")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) { return StyleValue::boolean(!toBoolean(v(c))); });
  }
  if (name == QLatin1String("==") || name == QLatin1String("!=") || name == QLatin1String("<") || name == QLatin1String("<=") || name == QLatin1String(">") || name == QLatin1String(">="))
    return _parseComparison(name, a);
  if (name == QLatin1String("all") || name == QLatin1String("any")) {
    // Operands are evaluated in order and the rest are skipped once the answer is known. Without
    // operands "all" is true and "any" is false.
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) items.push_back(parse(a[i]));
    if (name == QLatin1String("all"))
      return Expr::fn([items](const EvalContext& c) {
        for (const Expr& e : items)
          if (!toBoolean(e(c))) return StyleValue::boolean(false);
        return StyleValue::boolean(true);
      });
    return Expr::fn([items](const EvalContext& c) {
      for (const Expr& e : items)
        if (toBoolean(e(c))) return StyleValue::boolean(true);
      return StyleValue::boolean(false);
    });
  }

  // Decisions.
  if (name == QLatin1String("case")) return _parseCase(a);
  if (name == QLatin1String("match")) return _parseMatch(a);
  // Returns the first operand that is not null and leaves those after it unevaluated.
  if (name == QLatin1String("coalesce")) {
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) items.push_back(parse(a[i]));
    return Expr::fn([items](const EvalContext& c) {
      for (const Expr& e : items) {
        StyleValue v = e(c);
        if (!v.isNull()) return v;
      }
      return StyleValue();
    });
  }
  if (name == QLatin1String("within")) return _unsupported(QStringLiteral("within is not supported"));

  // Ramps.
  if (name == QLatin1String("step")) return _parseStep(a);
  // All three names share one reader, which gets the whole array and can tell them apart by its
  // first item.
  if (name == QLatin1String("interpolate") || name == QLatin1String("interpolate-hcl") || name == QLatin1String("interpolate-lab")) return _parseInterpolate(a);

  // Lists and strings.
  if (name == QLatin1String("in") || name == QLatin1String("index-of")) {
    const bool indexOf = name == QLatin1String("index-of");
    Expr needle = _arg(a, 1);
    if (!indexOf) {
      // A haystack written as a literal list is turned into a hash set once, at parse time, so the
      // test costs one lookup per feature however long the list is. "index-of" cannot use this, as
      // a set has no positions.
      if (auto set = _literalList(n > 2 ? &a[2] : nullptr)) {
        return Expr::fn([needle, keys = std::move(*set)](const EvalContext& c) {
          return StyleValue::boolean(keys.contains(_matchKey(needle(c))));
        });
      }
    }
    Expr hay = _arg(a, 2);
    return Expr::fn([needle, hay, indexOf](const EvalContext& c) {
      const StyleValue nv = needle(c);
      const StyleValue hv = hay(c);
      // Stays -1 when nothing is found or the haystack is neither list nor text; "in" then gives
      // false.
      std::int64_t index = -1;
      if (hv.isList()) {
        const StyleList& l = *hv.asList();
        for (size_t i = 0; i < l.size(); ++i)
          if (_looseEquals(l[i], nv)) {
            index = std::int64_t(i);
            break;
          }
      } else if (hv.isString()) {
        // In a text the needle is converted to text and searched as a substring.
        index = hv.asString().indexOf(toStringValue(nv));
      }
      return indexOf ? StyleValue::integer(index) : StyleValue::boolean(index >= 0);
    });
  }
  if (name == QLatin1String("at")) {
    Expr idx = _arg(a, 1);
    Expr list = _arg(a, 2);
    return Expr::fn([idx, list](const EvalContext& c) {
      const auto i = toNumber(idx(c));
      const StyleValue l = list(c);
      if (!i || !l.isList()) return StyleValue();
      // Fractions are cut off, so index 1.9 reads item 1.
      const double t = std::trunc(*i);
      // Tested while still a double, as converting a negative or huge value to size_t would not
      // give a usable index. The negated form also refuses NaN.
      if (!(t >= 0) || t >= double(l.asList()->size())) return StyleValue();
      return (*l.asList())[size_t(t)];
    });
  }
  if (name == QLatin1String("slice")) {
    Expr input = _arg(a, 1);
    Expr start = _arg(a, 2);
    Expr end = _arg(a, 3);
    return Expr::fn([input, start, end](const EvalContext& c) {
      const StyleValue v = input(c);
      if (!v.isString() && !v.isList()) return StyleValue();
      // A text is measured in UTF-16 units, as in "length", so a character outside the basic plane
      // counts as two.
      const double length = v.isString() ? double(v.asString().size()) : double(v.asList()->size());
      const auto s = toNumber(start(c));
      // Without a usable start the slice begins at 0, and without a usable end it runs to the full
      // length.
      const double from = s ? std::trunc(*s) : 0.0;
      const auto e = toNumber(end(c));
      double to = e ? std::trunc(*e) : length;
      const bool inRange = from >= 0 && from <= length;
      // std::clamp needs its lower bound not above the upper one, which holds only for a start
      // within 0..length. Slicing "motorway" from 5 to 99 clamps the end to 8 and gives "way"; an
      // end before the start gives an empty result.
      if (inRange) to = std::clamp(std::isnan(to) ? from : to, from, length);
      if (v.isString()) {
        if (!inRange) return StyleValue::string(QString());
        return StyleValue::string(v.asString().mid(qsizetype(from), qsizetype(to - from)));
      }
      // A start out of range gives an empty value of the input's own kind, not null.
      if (!inRange) return StyleValue::list(StyleList());
      const StyleList& l = *v.asList();
      return StyleValue::list(StyleList(l.begin() + std::ptrdiff_t(from), l.begin() + std::ptrdiff_t(to)));
    });
  }
  if (name == QLatin1String("length")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) {
      const StyleValue x = v(c);
      if (x.isString()) return StyleValue::integer(x.asString().size());
      if (x.isList()) return StyleValue::integer(std::int64_t(x.asList()->size()));
      return StyleValue();
    });
  }

  // Conversions and types.
  if (name == QLatin1String("to-string")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) { return StyleValue::string(toStringValue(v(c))); });
  }
  if (name == QLatin1String("to-boolean")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) { return StyleValue::boolean(toBoolean(v(c))); });
  }
  if (name == QLatin1String("typeof")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) { return StyleValue::string(expression::typeName(v(c))); });
  }
  if (name == QLatin1String("to-number") || name == QLatin1String("to-color") || name == QLatin1String("string") || name == QLatin1String("number") ||
      name == QLatin1String("boolean") || name == QLatin1String("object") || name == QLatin1String("array")) {
    // These operators take any number of candidates and return the first that fits. The
    // conversions change the value; the type assertions below return it unaltered.
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) items.push_back(parse(a[i]));
    if (name == QLatin1String("to-number"))
      return Expr::fn([items](const EvalContext& c) {
        for (const Expr& e : items)
          if (const auto x = toNumber(e(c))) return StyleValue::real(*x);
        // Ends in 0 where "to-color" and the assertions end in null, so arithmetic on the result
        // goes on.
        return StyleValue::real(0);
      });
    if (name == QLatin1String("to-color"))
      return Expr::fn([items](const EvalContext& c) {
        for (const Expr& e : items)
          if (const auto col = expression::toColor(e(c))) return StyleValue::color(*col);
        return StyleValue();
      });
    StyleValue::Kind kind = StyleValue::Kind::String;
    if (name == QLatin1String("number")) kind = StyleValue::Kind::Real;
    else if (name == QLatin1String("boolean")) kind = StyleValue::Kind::Bool;
    else if (name == QLatin1String("object")) kind = StyleValue::Kind::Object;
    else if (name == QLatin1String("array")) kind = StyleValue::Kind::List;
    return Expr::fn([items, kind](const EvalContext& c) {
      for (const Expr& e : items) {
        StyleValue v = e(c);
        // "number" has to accept integers as well as reals, which the plain comparison of kinds
        // would refuse. For "array", a leading item type or length compiles to a text or number
        // constant, is not a list and is therefore passed over.
        const bool ok = kind == StyleValue::Kind::Real ? v.isNumber() : v.kind() == kind;
        if (ok) return v;
      }
      return StyleValue();
    });
  }

  // Text.
  if (name == QLatin1String("concat")) return _concatExpr(a, false);
  if (name == QLatin1String("format")) return _concatExpr(a, true);
  if (name == QLatin1String("upcase") || name == QLatin1String("downcase")) {
    Expr v = _arg(a, 1);
    const bool up = name == QLatin1String("upcase");
    // The plain Unicode mapping, the same in every locale: a filter compares codes such as
    // "primary" with "PRIMARY", which a Turkish dotted capital would never match. Only the label
    // shown is cased the Turkish way (text-transform).
    return Expr::fn([v, up](const EvalContext& c) {
      const QString s = toStringValue(v(c));
      return StyleValue::string(up ? s.toUpper() : s.toLower());
    });
  }
  // Yields the image's name as text; looking the image up is left to whoever uses the value.
  if (name == QLatin1String("image")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) { return StyleValue::string(toStringValue(v(c))); });
  }
  if (name == QLatin1String("is-supported-script")) return expression::constExpr(StyleValue::boolean(true));
  if (name == QLatin1String("resolved-locale")) return expression::constExpr(StyleValue::string(QStringLiteral("en")));
  // Gives an empty expression without recording an error.
  if (name == QLatin1String("collator")) return Expr();

  // Colours.
  if (name == QLatin1String("rgb") || name == QLatin1String("rgba")) {
    if (n < 4) return Expr();
    // Tracks whether every channel is a bare number, in which case the colour can be worked out
    // here once.
    bool allNumbers = true;
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) {
      allNumbers = allNumbers && isNumberJson(a[i]);
      items.push_back(parse(a[i]));
    }
    auto build = [items](const EvalContext& c) {
      StyleList values;
      values.reserve(items.size());
      for (const Expr& e : items) values.push_back(e(c));
      // Builds a list in the order written and leaves channel ranges and the optional alpha to
      // toColor; a list it refuses gives null.
      const auto col = expression::toColor(StyleValue::list(std::move(values)));
      return col ? StyleValue::color(*col) : StyleValue();
    };
    // Number constants read nothing from the context, so the zoom passed here has no effect on the
    // colour.
    if (allNumbers) return expression::constExpr(build(EvalContext::layer(0)));
    return Expr::fn(build);
  }
  if (name == QLatin1String("to-rgba")) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) {
      const auto col = expression::toColor(v(c));
      if (!col) return StyleValue();
      // Red, green and blue go back to 0..255 while alpha stays in 0..1, so an opaque red gives
      // 255, 0, 0, 1.
      return StyleValue::list(StyleList{StyleValue::real(col->red * 255), StyleValue::real(col->green * 255),
                                        StyleValue::real(col->blue * 255), StyleValue::real(col->alpha)});
    });
  }

  // Arithmetic.
  if (name == QLatin1String("+") || name == QLatin1String("*")) {
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) items.push_back(parse(a[i]));
    const bool sum = name == QLatin1String("+");
    return Expr::fn([items, sum](const EvalContext& c) {
      // Starts from the neutral value, so an empty sum is 0 and an empty product 1. One operand
      // without a number makes the whole result null.
      double acc = sum ? 0 : 1;
      for (const Expr& e : items) {
        const auto x = toNumber(e(c));
        if (!x) return StyleValue();
        acc = sum ? acc + *x : acc * *x;
      }
      return StyleValue::real(acc);
    });
  }
  // Must come before the two-operand branch below, which would take the missing right side for an
  // operand and give no negation.
  if (name == QLatin1String("-") && n == 2) {
    Expr v = _arg(a, 1);
    return Expr::fn([v](const EvalContext& c) {
      const auto x = toNumber(v(c));
      return x ? StyleValue::real(-*x) : StyleValue();
    });
  }
  if (name == QLatin1String("-") || name == QLatin1String("/") || name == QLatin1String("%") || name == QLatin1String("^")) return _binaryMath(name, a);
  if (name == QLatin1String("min") || name == QLatin1String("max")) {
    std::vector<Expr> items;
    for (size_t i = 1; i < n; ++i) items.push_back(parse(a[i]));
    const bool isMin = name == QLatin1String("min");
    return Expr::fn([items, isMin](const EvalContext& c) {
      if (items.empty()) return StyleValue();
      double acc = 0;
      // The first operand replaces acc instead of being compared with it; otherwise the 0 it
      // starts from would win, and the maximum of -5 and -3 would be 0.
      bool first = true;
      for (const Expr& e : items) {
        const auto x = toNumber(e(c));
        if (!x) return StyleValue();
        if (first) acc = *x;
        else acc = isMin ? std::min(acc, *x) : std::max(acc, *x);
        first = false;
      }
      return StyleValue::real(acc);
    });
  }
  if (name == QLatin1String("e")) return expression::constExpr(StyleValue::real(2.718281828459045));
  if (name == QLatin1String("pi")) return expression::constExpr(StyleValue::real(3.141592653589793));
  if (name == QLatin1String("ln2")) return expression::constExpr(StyleValue::real(0.6931471805599453));
  // Must agree with the chain in _unaryMath, whose last branch takes any name it does not know as
  // "atan".
  static const QSet<QString> unary = {"abs", "ceil", "floor", "round", "sqrt", "ln", "log2",
                                      "log10", "sin", "cos", "tan", "asin", "acos", "atan"};
  if (unary.contains(name)) return _unaryMath(name, a);

  // Not supported.
  if (name == QLatin1String("feature-state")) return Expr();
  // These inputs are not available here and read as a constant 0, with no error recorded.
  if (name == QLatin1String("heatmap-density") || name == QLatin1String("line-progress") || name == QLatin1String("accumulated"))
    return expression::constExpr(StyleValue::real(0));
  return _unsupported(QStringLiteral("unsupported operator \"") + name + u'"');
}

Expr ExpressionParser::_unaryMath(const QString& name, const json::array& a) {
  using Fn = double (*)(double);
  // The function is picked once at parse time. The lambdas capture nothing, so they convert to a
  // plain pointer and evaluation needs no comparison of names.
  Fn f = nullptr;
  if (name == QLatin1String("abs")) f = [](double x) { return std::fabs(x); };
  else if (name == QLatin1String("ceil")) f = [](double x) { return std::ceil(x); };
  else if (name == QLatin1String("floor")) f = [](double x) { return std::floor(x); };
  else if (name == QLatin1String("round")) f = [](double x) { return std::round(x); };
  else if (name == QLatin1String("sqrt")) f = [](double x) { return std::sqrt(x); };
  else if (name == QLatin1String("ln")) f = [](double x) { return std::log(x); };
  else if (name == QLatin1String("log2")) f = [](double x) { return std::log(x) / 0.6931471805599453; };
  else if (name == QLatin1String("log10")) f = [](double x) { return std::log(x) / 2.302585092994046; };
  else if (name == QLatin1String("sin")) f = [](double x) { return std::sin(x); };
  else if (name == QLatin1String("cos")) f = [](double x) { return std::cos(x); };
  else if (name == QLatin1String("tan")) f = [](double x) { return std::tan(x); };
  else if (name == QLatin1String("asin")) f = [](double x) { return std::asin(x); };
  else if (name == QLatin1String("acos")) f = [](double x) { return std::acos(x); };
  else f = [](double x) { return std::atan(x); };
  Expr v = _arg(a, 1);
  return Expr::fn([v, f](const EvalContext& c) {
    const auto x = expression::toNumber(v(c));
    // Results outside a function's domain, such as the arcsine of 2, turn into null through
    // realOrNull.
    return x ? realOrNull(f(*x)) : StyleValue();
  });
}

Expr ExpressionParser::_binaryMath(const QString& name, const json::array& a) {
  // Reduces the name to one character for the switch; "^" is what remains, so the caller must pass
  // one of the four names.
  const char op = name == QLatin1String("-") ? '-' : name == QLatin1String("/") ? '/' : name == QLatin1String("%") ? '%' : '^';
  Expr l = _arg(a, 1);
  Expr r = _arg(a, 2);
  return Expr::fn([l, r, op](const EvalContext& c) {
    const auto x = expression::toNumber(l(c));
    const auto y = expression::toNumber(r(c));
    if (!x || !y) return StyleValue();
    switch (op) {
      case '-': return realOrNull(*x - *y);
      // Division by zero gives null, also for 0 / 0.
      case '/': return *y == 0 ? StyleValue() : realOrNull(*x / *y);
      case '%': {
        if (*y == 0) return StyleValue();
        double m = std::fmod(*x, *y);
        if (m == 0) m = 0;  // drop the sign of a zero remainder
        else if (m < 0) m += std::fabs(*y);
        return realOrNull(m);
      }
      default: return realOrNull(std::pow(*x, *y));
    }
  });
}

// Joins the operands as text for "concat" and "format". With dropObjects the objects between the
// sections of a "format" are left out; without it an object is compiled as a legacy function like
// anywhere else.
Expr ExpressionParser::_concatExpr(const json::array& a, bool dropObjects) {
  std::vector<Expr> items;
  bool plain = true;
  for (size_t i = 1; i < a.size(); ++i) {
    if (dropObjects && a[i].is_object()) continue;
    const json::kind k = a[i].kind();
    // Holds while every operand kept is a scalar. An array may be an expression and so rules out
    // joining at parse time.
    plain = plain && (k == json::kind::null || k == json::kind::bool_ || k == json::kind::string ||
                      k == json::kind::int64 || k == json::kind::uint64 || k == json::kind::double_);
    items.push_back(parse(a[i]));
  }
  auto join = [items](const EvalContext& c) {
    QString out;
    for (const Expr& e : items) out += expression::toStringValue(e(c));
    return StyleValue::string(out);
  };
  // Scalars do not depend on the context, so the text is joined once and kept as a constant.
  if (plain) return expression::constExpr(join(EvalContext::layer(0)));
  return Expr::fn(join);
}

// Recognises exactly the form ["literal", [...]] and returns its items as lookup keys. Anything
// else gives no set, and the caller then compiles the operand in the usual way.
std::optional<QSet<StyleValue>> ExpressionParser::_literalList(const json::value* v) {
  if (!v || !v->is_array()) return std::nullopt;
  const json::array& a = v->get_array();
  if (a.size() < 2 || !a[0].is_string() || a[0].get_string() != "literal" || !a[1].is_array()) return std::nullopt;
  QSet<StyleValue> keys;
  for (const json::value& e : a[1].get_array()) keys.insert(_matchKey(expression::fromJson(e)));
  return keys;
}

// Expects the input, then pairs of label and output, then the fallback. Labels are read as data
// and hashed into indexes of outputs, so choosing a branch takes one lookup however many labels
// there are.
Expr ExpressionParser::_parseMatch(const json::array& a) {
  const size_t n = a.size();
  if (n < 4) return _unsupported(QStringLiteral("match needs input and fallback"));
  Expr input = parse(a[1]);
  const size_t last = n - 1;
  std::vector<Expr> outputs;
  QHash<StyleValue, int> table;
  // Stops before the fallback: with seven items last is 6, pairs start at 2 and 4, and item 6 is
  // the fallback.
  for (size_t i = 2; i + 1 < last; i += 2) {
    const int index = int(outputs.size());
    outputs.push_back(parse(a[i + 1]));
    const json::value& label = a[i];
    if (label.is_array()) {
      // A list of labels shares one output, which is compiled once. Where a label occurs twice,
      // the later insert replaces the earlier one.
      for (const json::value& e : label.get_array()) table.insert(_matchKey(expression::fromJson(e)), index);
    } else {
      table.insert(_matchKey(expression::fromJson(label)), index);
    }
  }
  Expr fallback = parse(a[last]);
  return Expr::fn([input, outputs = std::move(outputs), table = std::move(table), fallback](const EvalContext& c) {
    const auto it = table.constFind(_matchKey(input(c)));
    if (it == table.constEnd()) return fallback(c);
    return outputs[size_t(it.value())](c);
  });
}

Expr ExpressionParser::_parseCase(const json::array& a) {
  const size_t n = a.size();
  std::vector<std::pair<Expr, Expr>> branches;
  size_t i = 1;
  // Takes pairs while an output follows the condition. With six items the pairs start at 1 and 3
  // and item 5 is the fallback; with five items none is left and the fallback is an empty
  // expression.
  for (; i + 1 < n; i += 2) {
    Expr cond = parse(a[i]);
    Expr out = parse(a[i + 1]);
    branches.emplace_back(std::move(cond), std::move(out));
  }
  Expr fallback = i < n ? parse(a[i]) : Expr();
  return Expr::fn([branches = std::move(branches), fallback](const EvalContext& c) {
    // Conditions are tried in order, and only the output of the first true one is evaluated.
    for (const auto& [cond, out] : branches)
      if (expression::toBoolean(cond(c))) return out(c);
    return fallback(c);
  });
}

// Equality accepts values of any kinds, while the four order operators go through _compare and are
// false for pairs that cannot be ordered. Items after the second operand are not read.
Expr ExpressionParser::_parseComparison(const QString& op, const json::array& a) {
  Expr l = _arg(a, 1);
  Expr r = _arg(a, 2);
  if (op == QLatin1String("==")) return Expr::fn([l, r](const EvalContext& c) { return StyleValue::boolean(_looseEquals(l(c), r(c))); });
  if (op == QLatin1String("!=")) return Expr::fn([l, r](const EvalContext& c) { return StyleValue::boolean(!_looseEquals(l(c), r(c))); });
  return Expr::fn([l, r, op](const EvalContext& c) { return StyleValue::boolean(_compare(op, l(c), r(c))); });
}

// Compiles name and value pairs followed by a body. In ["let", "w", 2, ["*", ["var", "w"], 3]] the
// loop binds w at 1, stops at 3 because no item follows, and takes item 3 as the body, which gives
// 6.
Expr ExpressionParser::_parseLet(const json::array& a) {
  const size_t n = a.size();
  std::vector<std::pair<QString, Expr>> bindings;
  size_t i = 1;
  // Requiring a following item keeps a body that is itself plain text from being taken for another
  // name.
  while (i + 1 < n && a[i].is_string()) {
    const QString name = qstr(a[i].get_string());
    bindings.emplace_back(name, parse(a[i + 1]));
    i += 2;
  }
  Expr body = i < n ? parse(a[i]) : Expr();
  // With nothing bound the body is returned as it is, which spares a closure and keeps a constant
  // body constant.
  if (bindings.empty()) return body;
  return Expr::fn([bindings = std::move(bindings), body](const EvalContext& c) {
    StyleObject values;
    // Each value is evaluated in the outer context, so a binding cannot see the others of the same
    // "let"; nested ones are needed for that. The values are worked out anew at every evaluation,
    // whether or not the body uses them.
    for (const auto& [name, e] : bindings) values.insert(name, e(c));
    return body(c.withVars(values));
  });
}

}  // namespace tilvex
