#pragma once
// Compiles style values into evaluators: expressions (JSON arrays), literals, legacy
// property functions (JSON objects with "stops") and legacy filters. One parser serves
// one style layer and collects which feature properties the layer reads, whether the
// last property read feature data at all, and the texts of the errors it met.
//
// Compiling an expression never throws: a malformed or unsupported part becomes an
// evaluator that yields null and its error text is recorded. The one exception is a
// legacy function object whose "property" (or, with stops, "type") is not text: that
// throws StyleError, which fails the whole layer.

#include <QSet>
#include <QString>
#include <QStringList>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tilvex/style/style_value.h"

namespace tilvex {

class StyleError : public std::runtime_error {
 public:
  explicit StyleError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class ExpressionParser {
 public:
  struct PropertyExpr {
    Expr expr;
    bool zoomOnly = false;
  };

  ExpressionParser() = default;

  // Any style value: null, scalar constant, expression array or legacy function object.
  Expr parse(const boost::json::value& json);
  // For one typed property: the evaluator and whether it reads no feature data.
  PropertyExpr parseForProperty(const boost::json::value& json);
  // A layer filter (absent = nullptr): expression or legacy form; yields a boolean.
  Expr parseFilter(const boost::json::value* json);

  // The 81 operator names of the expression language.
  static const QSet<QString>& operatorNames();
  static bool isOperatorName(const QString& name);

  // Shared rules.
  static bool _looseEquals(const StyleValue& a, const StyleValue& b);
  static bool _compare(const QString& op, const StyleValue& a, const StyleValue& b);
  static StyleValue _matchKey(const StyleValue& v);
  void _refProp(const StyleValue& key);
  void _refProp(const QString& key) { _refProp(StyleValue::string(key)); }

  // Ramps, shared with legacy functions.
  static std::vector<double> _inverseDenominators(const std::vector<double>& stops, double base);
  static double _intervalFactor(const std::vector<double>& stops, size_t index, const std::vector<double>* inverseDenominators,
                                double x, double base);
  static StyleValue _interpolateValues(const StyleValue& a, const StyleValue& b, double t);
  // The cubic Bézier easing from (0,0) to (1,1); terminates for any t, not-a-number included.
  static double _cubicBezier(double x1, double y1, double x2, double y2, double t);

  // Legacy forms.
  bool _isExpressionFilter(const boost::json::array& list) const;
  Expr _parseLegacyFilter(const boost::json::array& list);
  Expr _parseLegacyFunction(const boost::json::object& object);
  static QString _legacyKey(const boost::json::array& list);
  static StyleValue _legacyValue(const EvalContext& context, const QString& key);
  void _refLegacyKey(const QString& key);

  // Nesting deeper than this compiles to null with an error.
  static constexpr int kMaxDepth = 200;

  QSet<QString> usedKeys;
  bool readsAllProperties = false;
  QStringList errors;
  bool featureDependent = false;

 private:
  Expr _unsupported(const QString& message);
  Expr _arg(const boost::json::array& a, size_t k);
  Expr _parseOp(const QString& name, const boost::json::array& a);
  Expr _unaryMath(const QString& name, const boost::json::array& a);
  Expr _binaryMath(const QString& name, const boost::json::array& a);
  Expr _concatExpr(const boost::json::array& a, bool dropObjects);
  std::optional<QSet<StyleValue>> _literalList(const boost::json::value* json);
  Expr _parseMatch(const boost::json::array& a);
  Expr _parseCase(const boost::json::array& a);
  Expr _parseComparison(const QString& op, const boost::json::array& a);
  Expr _parseLet(const boost::json::array& a);
  Expr _parseInterpolate(const boost::json::array& a);
  Expr _parseStep(const boost::json::array& a);
  Expr _parseFilterAt(const boost::json::value* json);

  int depth_ = 0;
};

}  // namespace tilvex
