// Reads arbitrary bytes as a list reply body two ways: whole, as the parser reads it, and
// split into its rows by the scanner, the frame and each row parsed on their own. Whatever
// the bytes, the scanner refuses them or the two readings agree: both fail, or both give
// the same value and the scanner's rows are the list's elements.
#include "core/json_rows.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > 256 * 1024) return 0;
  const std::string_view body(reinterpret_cast<const char*>(bytes), size);
  const std::optional<json_rows::Split> split = json_rows::split(body);
  if (!split) return 0;
  if (split->open >= split->close || split->close >= size || body[split->open] != '[' || body[split->close] != ']')
    std::abort();
  boost::system::error_code ec;
  boost::json::value whole = boost::json::parse(boost::json::string_view(body.data(), body.size()), ec);
  const std::optional<boost::json::value> joined = json_rows::assemble(
      body, *split, {}, [](std::size_t, const json_rows::Row& row) { return json_rows::parseRow(row, {}); });
  if (ec.failed() != !joined.has_value()) std::abort();
  if (!joined) return 0;
  if (whole != *joined) std::abort();
  const boost::json::array* list = json_rows::listOf(whole);
  if (!list || list->size() != split->rows.size()) std::abort();
  for (std::size_t i = 0; i < list->size(); ++i) {
    // Each row's text reads alone as its element does in the list.
    if (json_rows::parseRow(split->rows[i], {}) != std::optional((*list)[i])) std::abort();
  }
  return 0;
}
