/*
 * Turns a compiled expression into a plain C++ value for one evaluation context. Each eval() first
 * takes a shortcut where the property has one (a stored constant, then the value cached for the
 * current zoom) and otherwise runs _eval(), which calls the expression, converts its result and
 * falls back to defaultValue when the result cannot be used. The cache fields are written from
 * const methods, so evaluating a property can change it.
 */
#include "tilvex/style/typed_props.h"

namespace tilvex {

namespace {

// The one-entry zoom cache shared by every property type.
template <class Prop, class Compute>
auto cachedEval(const Prop& p, const EvalContext& c, Compute compute) -> decltype(compute()) {
  // Without zoomOnly the value may depend on the feature in the context, so nothing is stored.
  // With it, evaluating at zoom 12, 12, 13 and 12 runs compute three times: the single entry for
  // 12 is overwritten by 13.
  if (p.zoomOnly) {
    if (c.zoom == p.cachedZoom) return *&p.cachedValue;
    p.cachedZoom = c.zoom;
    p.cachedValue = compute();
    return p.cachedValue;
  }
  return compute();
}

}  // namespace

bool BoolProp::_eval(const EvalContext& c) const {
  const StyleValue v = expr(c);
  return v.isNull() ? defaultValue : expression::toBoolean(v);
}

bool BoolProp::eval(const EvalContext& c) const {
  return cachedEval(*this, c, [&] { return _eval(c); });
}

DoubleProp DoubleProp::constant(double v) {
  DoubleProp p(expression::constExpr(StyleValue::real(v)), v, false);
  p.isConstant = true;
  return p;
}

double DoubleProp::_eval(const EvalContext& c) const {
  const auto n = expression::toNumber(expr(c));
  return n ? *n : defaultValue;
}

double DoubleProp::eval(const EvalContext& c) const {
  // defaultValue doubles as the constant: constant() stores v there, so this skips both the
  // expression and the cache.
  if (isConstant) return defaultValue;
  return cachedEval(*this, c, [&] { return _eval(c); });
}

ColorProp ColorProp::constant(ColorValue v) {
  ColorProp p(expression::constExpr(StyleValue::color(v)), v, false);
  p.isConstant = true;
  return p;
}

ColorValue ColorProp::_eval(const EvalContext& c) const {
  const auto col = expression::toColor(expr(c));
  return col ? *col : defaultValue;
}

ColorValue ColorProp::eval(const EvalContext& c) const {
  if (isConstant) return defaultValue;
  return cachedEval(*this, c, [&] { return _eval(c); });
}

QString StringProp::_eval(const EvalContext& c) const {
  const StyleValue v = expr(c);
  return v.isNull() ? defaultValue : expression::toStringValue(v);
}

QString StringProp::eval(const EvalContext& c) const {
  return cachedEval(*this, c, [&] { return _eval(c); });
}

StringListProp StringListProp::constant(const QStringList& v) {
  StyleList items;
  for (const QString& s : v) items.push_back(StyleValue::string(s));
  StringListProp p(expression::constExpr(StyleValue::list(std::move(items))), v, false);
  p.constantValue = v;
  return p;
}

QStringList StringListProp::_eval(const EvalContext& c) const {
  const StyleValue v = expr(c);
  // An empty list is a valid result and comes back empty, not as the default. A lone string counts
  // as a list of one.
  if (v.isList()) {
    QStringList out;
    out.reserve(qsizetype(v.asList()->size()));
    for (const StyleValue& e : *v.asList()) out.append(expression::toStringValue(e));
    return out;
  }
  if (v.isString()) return QStringList{v.asString()};
  return defaultValue;
}

QStringList StringListProp::eval(const EvalContext& c) const {
  if (constantValue) return *constantValue;
  if (zoomOnly) {
    if (c.zoom == cachedZoom && cachedValue) return *cachedValue;
    cachedZoom = c.zoom;
    cachedValue = _eval(c);
    return *cachedValue;
  }
  return _eval(c);
}

NumListProp NumListProp::constant(const QList<double>& v) {
  StyleList items;
  for (double d : v) items.push_back(StyleValue::real(d));
  NumListProp p(expression::constExpr(StyleValue::list(std::move(items))), v, false);
  p.constantValue = v;
  return p;
}

QList<double> NumListProp::_eval(const EvalContext& c) const {
  const StyleValue v = expr(c);
  if (!v.isList()) return defaultValue;
  QList<double> out;
  out.reserve(qsizetype(v.asList()->size()));
  for (const StyleValue& e : *v.asList()) {
    const auto n = expression::toNumber(e);
    // One element without a number rejects the whole list: the default is returned rather than a
    // shorter list, whose later entries would have moved to other positions.
    if (!n) return defaultValue;
    out.append(*n);
  }
  return out;
}

QList<double> NumListProp::eval(const EvalContext& c) const {
  if (constantValue) return *constantValue;
  if (zoomOnly) {
    if (c.zoom == cachedZoom && cachedValue) return *cachedValue;
    cachedZoom = c.zoom;
    cachedValue = _eval(c);
    return *cachedValue;
  }
  return _eval(c);
}

}  // namespace tilvex
