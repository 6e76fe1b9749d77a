// Fuzzes the input-schema interpreter with a schema and a value taken from the input:
// the bytes before the first NUL are the schema, the rest is the value. Neither may
// crash, hang or change the interpreter's arguments.

#include "core/schema.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

boost::json::value parseLoose(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = 256;  // deeper than the interpreter follows
  options.allow_comments = true;
  options.allow_trailing_commas = true;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec, {}, options);
  if (ec) return nullptr;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view schemaText = input.substr(0, split);
  const std::string_view valueText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const boost::json::value schemaValue = parseLoose(schemaText);
  if (!schemaValue.is_object()) return 0;
  const boost::json::object& schema = schemaValue.get_object();
  const boost::json::value value = parseLoose(valueText);

  const std::string schemaBefore = boost::json::serialize(schema);
  const std::string valueBefore = boost::json::serialize(value);

  (void)contracts::validateInput(schema, value);
  (void)contracts::validateInput(schema, value, {.field = QStringLiteral("amountKurus"), .path = QStringLiteral("İşlem")});
  const boost::json::value projected = contracts::projectInput(schema, value);
  (void)contracts::validateInput(schema, projected);
  (void)contracts::selectVariant(schema, value);
  const boost::json::object start =
      contracts::inputDefaults(schema, value.is_object() ? value.get_object() : boost::json::object());
  (void)contracts::projectInput(schema, start);
  if (const boost::json::value* min = schema.if_contains("min")) {
    (void)contracts::_limit(*min, QStringLiteral("x"));
    (void)contracts::_limit(*min, QStringLiteral("feeKurus"));
  }

  if (boost::json::serialize(schema) != schemaBefore || boost::json::serialize(value) != valueBefore) std::abort();
  return 0;
}
