#pragma once
// Small helpers for the style language tests.

#include <boost/json/parse.hpp>

#include <QString>

#include "tilvex/style/expression_parser.h"
#include "tilvex/style/style_value.h"

#include <ostream>

// Readable QString output in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace style_test {

inline boost::json::value J(const char* text) { return boost::json::parse(text); }

// Properties from a JSON object text.
inline tilvex::StyleObjectPtr props(const char* jsonObject) {
  const tilvex::StyleValue v = tilvex::expression::fromJson(J(jsonObject));
  return v.asObject();
}

inline tilvex::EvalContext feature(const char* jsonObject, double zoom = 10, const char* geometry = "Point",
                                   std::optional<std::int64_t> id = std::nullopt) {
  return tilvex::EvalContext::feature(zoom, props(jsonObject), QString::fromUtf8(geometry), id);
}

// Compiles `expression` with a fresh parser and evaluates it.
inline tilvex::StyleValue run(const char* expression, const tilvex::EvalContext& context = tilvex::EvalContext::layer(10),
                              tilvex::ExpressionParser* parserOut = nullptr) {
  tilvex::ExpressionParser local;
  tilvex::ExpressionParser& p = parserOut ? *parserOut : local;
  return p.parse(J(expression))(context);
}

inline QString text(const tilvex::StyleValue& v) { return tilvex::expression::toStringValue(v); }

}  // namespace style_test
