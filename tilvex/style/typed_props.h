/*
 * Six value types share one pattern: the constructor or a constant() factory fills the expression,
 * the default and the zoomOnly flag, and eval() then answers for a given context. Whoever builds a
 * property decides zoomOnly, and the cache relies on that being right, since its key is the zoom
 * alone. Copies carry their cached entry with them, and changing a public field does not clear it.
 */
#pragma once
// Typed style properties: a compiled expression, the property's default, and a
// one-entry cache for expressions that read no feature data (zoom-only). Constant
// numbers, colours and lists answer without calling any evaluator. eval() never fails:
// a null or unusable result gives the default. UI thread only (the cache is unlocked).

#include <QList>
#include <QStringList>
#include <limits>
#include <optional>

#include "tilvex/style/style_value.h"

namespace tilvex {

class BoolProp {
 public:
  BoolProp() = default;
  // zoomOnly must be true only for an expression that reads no feature data. Otherwise two
  // features evaluated one after the other at zoom 10 would both get the first one's value.
  BoolProp(Expr e, bool defaultValue, bool zoomOnly) : expr(std::move(e)), defaultValue(defaultValue), zoomOnly(zoomOnly) {}
  // There is no constant flag here: zoomOnly is false, so eval() runs the constant expression on
  // each call.
  static BoolProp constant(bool v) { return BoolProp(expression::constExpr(StyleValue::boolean(v)), v, false); }
  bool eval(const EvalContext& context) const;

  Expr expr;
  bool defaultValue = false;
  bool zoomOnly = false;
  // NaN equals no number, itself included, so the first eval() misses the cache even at zoom 0.
  mutable double cachedZoom = std::numeric_limits<double>::quiet_NaN();
  mutable bool cachedValue = false;

 private:
  bool _eval(const EvalContext& context) const;
};

class DoubleProp {
 public:
  DoubleProp() = default;
  DoubleProp(Expr e, double defaultValue, bool zoomOnly) : expr(std::move(e)), defaultValue(defaultValue), zoomOnly(zoomOnly) {}
  static DoubleProp constant(double v);
  double eval(const EvalContext& context) const;

  Expr expr;
  double defaultValue = 0;
  // Set by constant(), which also puts the constant into defaultValue; eval() then reads neither
  // the expression nor the cache.
  bool isConstant = false;
  bool zoomOnly = false;
  mutable double cachedZoom = std::numeric_limits<double>::quiet_NaN();
  mutable double cachedValue = 0;

 private:
  double _eval(const EvalContext& context) const;
};

class ColorProp {
 public:
  ColorProp() = default;
  ColorProp(Expr e, ColorValue defaultValue, bool zoomOnly) : expr(std::move(e)), defaultValue(defaultValue), zoomOnly(zoomOnly) {}
  static ColorProp constant(ColorValue v);
  ColorValue eval(const EvalContext& context) const;

  Expr expr;
  ColorValue defaultValue;
  bool isConstant = false;
  bool zoomOnly = false;
  mutable double cachedZoom = std::numeric_limits<double>::quiet_NaN();
  mutable ColorValue cachedValue;

 private:
  ColorValue _eval(const EvalContext& context) const;
};

class StringProp {
 public:
  StringProp() = default;
  StringProp(Expr e, QString defaultValue, bool zoomOnly) : expr(std::move(e)), defaultValue(std::move(defaultValue)), zoomOnly(zoomOnly) {}
  static StringProp constant(const QString& v) { return StringProp(expression::constExpr(StyleValue::string(v)), v, false); }
  QString eval(const EvalContext& context) const;
  // The value without the cache.
  QString _eval(const EvalContext& context) const;

  Expr expr;
  QString defaultValue;
  bool zoomOnly = false;
  mutable double cachedZoom = std::numeric_limits<double>::quiet_NaN();
  mutable QString cachedValue;
};

class StringListProp {
 public:
  StringListProp() = default;
  StringListProp(Expr e, QStringList defaultValue, bool zoomOnly) : expr(std::move(e)), defaultValue(std::move(defaultValue)), zoomOnly(zoomOnly) {}
  static StringListProp constant(const QStringList& v);
  // A list property the style does not set: always the default.
  static StringListProp unset(const QStringList& defaultValue) { return StringListProp(Expr(), defaultValue, false); }
  QStringList eval(const EvalContext& context) const;
  QStringList _eval(const EvalContext& context) const;

  Expr expr;
  QStringList defaultValue;
  // When set, eval() returns a copy of it before looking at zoomOnly or the expression; an empty
  // list counts as set.
  std::optional<QStringList> constantValue;
  bool zoomOnly = false;
  mutable double cachedZoom = std::numeric_limits<double>::quiet_NaN();
  // None until the first zoom-only evaluation. A cached empty list is still a hit, because the
  // test is for a value being present, not for its contents.
  mutable std::optional<QStringList> cachedValue;
};

class NumListProp {
 public:
  NumListProp() = default;
  NumListProp(Expr e, QList<double> defaultValue, bool zoomOnly) : expr(std::move(e)), defaultValue(std::move(defaultValue)), zoomOnly(zoomOnly) {}
  static NumListProp constant(const QList<double>& v);
  static NumListProp unset(const QList<double>& defaultValue) { return NumListProp(Expr(), defaultValue, false); }
  QList<double> eval(const EvalContext& context) const;
  QList<double> _eval(const EvalContext& context) const;

  Expr expr;
  QList<double> defaultValue;
  std::optional<QList<double>> constantValue;
  bool zoomOnly = false;
  mutable double cachedZoom = std::numeric_limits<double>::quiet_NaN();
  mutable std::optional<QList<double>> cachedValue;
};

}  // namespace tilvex
