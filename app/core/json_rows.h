#pragma once
// The rows of a list reply found in its bytes without reading them: a small strict scanner
// that tells where each element of the list lies (minding strings, escapes and nesting),
// so a reader may parse only the rows whose bytes it has not read before. The reply is
// then put together from its frame (the body with the list emptied, read by the parser)
// and its rows; what it gives is what the parser gives for the whole body.

#include <boost/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace json_rows {

// What the parser allows at most of arrays and objects held one in another.
inline constexpr int kMaxDepth = 32;

struct Row {
  std::string_view text;  // the element as it stands in the body, without the blanks around it
  int depth = 0;          // the arrays and objects nested in it (0 for a plain value)
  // The body's bytes after the text. The parser reads a long number one way when enough
  // bytes follow it in its buffer and another, a last bit apart, near the buffer's end; a
  // row is read with the body's end as its buffer's end, so its numbers come out as in the
  // body read whole.
  std::size_t after = 0;
};

struct Split {
  std::size_t open = 0, close = 0;  // where the list's '[' and ']' are in the body
  int depth = 0;                    // the arrays and objects that hold each row (the list too)
  std::vector<Row> rows;
};

// Where the rows lie of the list a reply body holds as the service layer reads it: the body
// when it is a list; else, of an object, its "data" member when it has one, else the object
// itself; that when it is a list, else its "items" member when that is a list. None for any
// other body and for what the scanner does not take on (a key with an escape, a "data" or
// "items" member given twice, a row left empty, brackets that do not pair or nest deeper
// than the parser allows, anything after the value). A row's own text is checked only for
// its strings and nesting: the parser checks the rest when the row is read.
// `expectedRows`: the rows the list is thought to hold, room made for them at once (a list
// grown row by row moves its rows a dozen times, each move a large allocation that sweeps
// the allocator's freed small blocks).
std::optional<Split> split(std::string_view body, std::size_t expectedRows = 0);

// Makes the value of one row from its text: none when it does not read.
using RowReader = std::function<std::optional<boost::json::value>(std::size_t index, const Row& row)>;

// The row's text read by the parser into `storage`, as it reads it inside its list (the
// `after` bytes that follow it in view, not read); none when it does not read.
std::optional<boost::json::value> parseRow(const Row& row, const boost::json::storage_ptr& storage);

// The body read as the parser reads it (into `storage`), the frame parsed and each row made
// by `readRow`; none when the frame or a row does not read or nests too deep.
std::optional<boost::json::value> assemble(std::string_view body, const Split& split,
                                           const boost::json::storage_ptr& storage, const RowReader& readRow);

// The list of a body read whole, found as split() finds it (none when there is none).
boost::json::array* listOf(boost::json::value& body);

}  // namespace json_rows
