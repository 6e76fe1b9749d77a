// Compiles arbitrary JSON as a style expression, filter and layer list, and evaluates
// the results against a few contexts. Compilation must not crash or hang; the only
// exception allowed is StyleError from a malformed legacy function.

#include <boost/json/parse.hpp>

#include <cstddef>
#include <cstdint>

#include "tilvex/core/logger.h"
#include "tilvex/style/expression_parser.h"
#include "tilvex/style/theme.h"

using namespace tilvex;

namespace {

const EvalContext& contextAt(int i) {
  static const EvalContext contexts[] = {
      EvalContext::layer(0),
      EvalContext::layer(14.37),
      [] {
        auto props = std::make_shared<StyleObject>();
        props->insert("class", StyleValue::string("primary"));
        props->insert("name", StyleValue::string("Bağdat Caddesi"));
        props->insert("rank", StyleValue::integer(3));
        props->insert("width", StyleValue::real(2.5));
        props->insert("a", StyleValue::list(StyleList{StyleValue::integer(1), StyleValue::string("x")}));
        return EvalContext::feature(12.5, props, "LineString", 42);
      }(),
  };
  return contexts[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::json::parse_options options;
  options.max_depth = 4096;
  options.allow_invalid_utf8 = true;
  boost::system::error_code ec;
  const boost::json::value v =
      boost::json::parse(boost::json::string_view(reinterpret_cast<const char*>(data), size), ec, {}, options);
  if (ec) return 0;

  ExpressionParser parser;
  try {
    const Expr e = parser.parse(v);
    const Expr f = parser.parseFilter(&v);
    const auto p = parser.parseForProperty(v);
    DoubleProp d(p.expr, 1, p.zoomOnly);
    ColorProp c(p.expr, ColorValue::black(), p.zoomOnly);
    StringListProp s(p.expr, {}, p.zoomOnly);
    NumListProp n(p.expr, {}, p.zoomOnly);
    for (int i = 0; i < 3; ++i) {
      const EvalContext& ctx = contextAt(i);
      (void)expression::toStringValue(e(ctx));
      (void)f(ctx);
      (void)d.eval(ctx);
      (void)c.eval(ctx);
      (void)s.eval(ctx);
      (void)n.eval(ctx);
    }
  } catch (const StyleError&) {
  }

  // The same value as a layer list and as a single layer.
  MemoryLogger log;
  ThemeReader reader(&log);
  boost::json::object doc;
  doc["layers"] = v.is_array() ? v : boost::json::array{v};
  const Theme theme = reader.read(doc);
  for (const auto& layer : theme.layers) (void)layer->filter(contextAt(2));
  (void)theme.backgroundColor(10);
  return 0;
}
