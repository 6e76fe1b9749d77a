// Ramps of the expression language: "interpolate" (and its -hcl / -lab spellings,
// which blend in sRGB like the plain form) and "step".

#include <cmath>

#include "tilvex/style/expression_parser.h"

namespace tilvex {

namespace json = boost::json;

namespace {

// NaN fails both tests and passes through, so it is not turned into an end of the range here.
double clamp01KeepNaN(double f) { return f < 0 ? 0 : (f > 1 ? 1 : f); }

// Stops are constants read while compiling, not expressions evaluated per feature; one that does
// not convert to a number counts as 0.
double stopNumber(const json::value& v) {
  const auto n = expression::toNumber(expression::fromJson(v, 1));
  return n ? *n : 0.0;
}

// Without bezier the factor comes back unchanged, which serves linear and exponential ramps alike,
// since the base is already applied in _intervalFactor.
struct Curve {
  bool bezier = false;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  double operator()(double t) const { return bezier ? ExpressionParser::_cubicBezier(x1, y1, x2, y2, t) : t; }
};

}  // namespace

// Precomputes 1 / (base^gap - 1) per interval, so evaluation needs one pow call. The result has
// one entry fewer than stops.
std::vector<double> ExpressionParser::_inverseDenominators(const std::vector<double>& stops, double base) {
  std::vector<double> out;
  if (stops.size() < 2) return out;
  out.reserve(stops.size() - 1);
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const double p = std::pow(base, stops[i + 1] - stops[i]);
    // For base 2 and stops 10 and 12, p is 4 and 1/3 is stored. A gap of zero makes p equal 1; the
    // stored 0 avoids dividing by zero and marks the interval for _intervalFactor.
    out.push_back(p == 1 ? 0.0 : 1.0 / (p - 1));
  }
  return out;
}

// Here i is the lower stop of the interval, and a null inverseDenominators selects the linear
// formula.
double ExpressionParser::_intervalFactor(const std::vector<double>& stops, size_t i,
                                         const std::vector<double>* inverseDenominators, double x, double base) {
  if (!inverseDenominators) {
    const double d = stops[i + 1] - stops[i];
    if (d > 0 || std::isnan(d)) return (x - stops[i]) / d;
    return 0;
  }
  const double k = (*inverseDenominators)[i];
  if (k == 0) return 0;
  // With base 2, stops 10 and 12 and x = 11 this gives (2 - 1) * 1/3 = 1/3, where the linear
  // formula gives 1/2.
  return (std::pow(base, x - stops[i]) - 1) * k;
}

StyleValue ExpressionParser::_interpolateValues(const StyleValue& a, const StyleValue& b, double t) {
  const auto na = expression::toNumber(a);
  const auto nb = expression::toNumber(b);
  // t is not clamped: a Bézier curve may overshoot, so 10 to 20 at t = 1.1 gives 21. Colour
  // channels below are held to 0..1 instead.
  if (na && nb) return StyleValue::real(*na + (*nb - *na) * t);
  const auto ca = expression::toColor(a);
  if (ca) {
    if (const auto cb = expression::toColor(b)) {
      auto mix = [t](double x, double y) {
        const double v = x * (1 - t) + y * t;
        return v < 0 ? 0.0 : (v > 1 ? 1.0 : (std::isnan(v) ? 0.0 : v));
      };
      return StyleValue::color(ColorValue(mix(ca->alpha, cb->alpha), mix(ca->red, cb->red), mix(ca->green, cb->green),
                                          mix(ca->blue, cb->blue)));
    }
  }
  // Lists blend element by element through recursion; lists of unequal length fall through to the
  // switch at the halfway point.
  if (a.isList() && b.isList() && a.asList()->size() == b.asList()->size()) {
    const StyleList& la = *a.asList();
    const StyleList& lb = *b.asList();
    StyleList out;
    out.reserve(la.size());
    for (size_t i = 0; i < la.size(); ++i) out.push_back(_interpolateValues(la[i], lb[i], t));
    return StyleValue::list(std::move(out));
  }
  return t < 0.5 ? a : b;
}

double ExpressionParser::_cubicBezier(double x1, double y1, double x2, double y2, double t) {
  if (t == 0 || t == 1) return t;
  // NaN would never meet the tolerance tests below, so it is returned at once.
  if (std::isnan(t)) return t;
  // Polynomial coefficients of x(s) and y(s) for s in 0..1.
  const double cx = 3 * x1, bx = 3 * (x2 - x1) - cx, ax = 1 - cx - bx;
  const double cy = 3 * y1, by = 3 * (y2 - y1) - cy, ay = 1 - cy - by;
  auto sampleX = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
  auto sampleY = [&](double s) { return ((ay * s + by) * s + cy) * s; };
  auto slopeX = [&](double s) { return (3 * ax * s + 2 * bx) * s + cx; };
  constexpr double kEpsilon = 1e-7;
  // Newton steps first; they converge in a few steps on well-behaved curves.
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double err = sampleX(s) - t;
    if (std::fabs(err) < kEpsilon) return sampleY(s);
    const double d = slopeX(s);
    // A nearly flat or non-finite slope would throw the next step far off, so bisection takes
    // over.
    if (std::fabs(d) < 1e-6 || !std::isfinite(d)) break;
    s -= err / d;
  }
  // Bisection over the whole parameter range: always terminates.
  double lo = 0, hi = 1;
  // Halving relies on x(s) rising with s, which holds while x1 and x2 lie in 0..1.
  s = t < 0 ? 0 : (t > 1 ? 1 : t);
  for (int i = 0; i < 60; ++i) {
    const double x = sampleX(s);
    if (std::fabs(x - t) < kEpsilon) break;
    if (x < t) lo = s;
    else hi = s;
    s = (lo + hi) / 2;
  }
  return sampleY(s);
}

// Layout is type at 1, input at 2, then stop and output pairs from 3. A type not handled here
// leaves base 1 and no curve, hence a linear ramp.
Expr ExpressionParser::_parseInterpolate(const json::array& a) {
  const size_t n = a.size();
  if (n < 5) return _unsupported(QStringLiteral("interpolate needs stops"));
  Curve curve;
  double base = 1;
  const json::value& type = a[1];
  if (type.is_array() && !type.get_array().empty() && type.get_array()[0].is_string()) {
    const json::array& ta = type.get_array();
    const json::string& kind = ta[0].get_string();
    if (kind == "exponential") {
      if (ta.size() >= 2) {
        const auto b = expression::toNumber(expression::fromJson(ta[1], 1));
        base = b ? *b : 1;
      }
    } else if (kind == "cubic-bezier" && ta.size() >= 5) {
      double p[4] = {0, 0, 1, 1};
      for (int i = 0; i < 4; ++i) {
        if (const auto v = expression::toNumber(expression::fromJson(ta[size_t(i) + 1], 1))) p[i] = *v;
      }
      curve.bezier = true;
      curve.x1 = p[0];
      curve.y1 = p[1];
      curve.x2 = p[2];
      curve.y2 = p[3];
    }
  }
  Expr input = parse(a[2]);
  std::vector<double> stops;
  std::vector<Expr> outputs;
  for (size_t i = 3; i + 1 < n; i += 2) {
    stops.push_back(stopNumber(a[i]));
    outputs.push_back(parse(a[i + 1]));
  }
  std::optional<std::vector<double>> inv;
  // Base 1 would make every power 1 and every factor 0, so it takes the linear path.
  if (base != 1) inv = _inverseDenominators(stops, base);
  return Expr::fn([input, stops = std::move(stops), outputs = std::move(outputs), inv = std::move(inv), base,
                   curve](const EvalContext& c) {
    const auto xv = expression::toNumber(input(c));
    if (!xv || stops.empty()) return StyleValue();
    const double x = *xv;
    if (x <= stops.front()) return outputs.front()(c);
    if (x >= stops.back()) return outputs.back()(c);
    size_t i = 1;
    while (i < stops.size() && !(stops[i] >= x)) ++i;
    // A NaN input fails both end tests and runs past the last stop; this keeps outputs[i] in
    // range.
    if (i >= stops.size()) return outputs.back()(c);
    const double f = clamp01KeepNaN(_intervalFactor(stops, i - 1, inv ? &*inv : nullptr, x, base));
    const double t = curve(f);
    return _interpolateValues(outputs[i - 1](c), outputs[i](c), t);
  });
}

// outputs holds one entry more than stops, so k may equal stops.size(). With base output A, then
// 10, B, 20, C, an input of 9 gives A, 10 gives B and 25 gives C.
Expr ExpressionParser::_parseStep(const json::array& a) {
  const size_t n = a.size();
  if (n < 3) return _unsupported(QStringLiteral("step needs input and base output"));
  Expr input = parse(a[1]);
  std::vector<Expr> outputs{parse(a[2])};
  std::vector<double> stops;
  for (size_t i = 3; i + 1 < n; i += 2) {
    stops.push_back(stopNumber(a[i]));
    outputs.push_back(parse(a[i + 1]));
  }
  return Expr::fn([input, stops = std::move(stops), outputs = std::move(outputs)](const EvalContext& c) {
    const auto x = expression::toNumber(input(c));
    // A non-numeric input takes the base output, whereas interpolate yields null.
    if (!x) return outputs.front()(c);
    size_t k = 0;
    while (k < stops.size() && *x >= stops[k]) ++k;
    return outputs[k](c);
  });
}

}  // namespace tilvex
