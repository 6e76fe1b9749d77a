#include "core/json_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace json_rows {

namespace {

namespace json = boost::json;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a value is skipped over without a look: all but quotes, brackets and commas.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const char c : {'"', '[', ']', '{', '}', ','}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

// Walks a body once; every step answers false rather than guess.
class Scanner {
 public:
  explicit Scanner(std::string_view body) : body_(body) {}

  bool atEnd() {
    skipBlanks();
    return at_ >= body_.size();
  }

  // The list the value here holds as the service layer reads it (see split()), the value
  // scanned whole. `depth`: the arrays and objects that hold the value; `unwrap`: whether
  // an object's "data" member stands for it.
  bool find(int depth, bool unwrap, std::optional<Split>& list) {
    list.reset();
    skipBlanks();
    if (at_ >= body_.size()) return false;
    if (body_[at_] == '[') return rows(depth + 1, list.emplace());
    if (body_[at_] != '{') return skipValue();
    ++at_;
    if (take('}')) return true;
    std::optional<Split> data, items;
    bool hasData = false, hasItems = false;
    do {
      skipBlanks();
      std::string_view key;
      if (!string(key) || key.find('\\') != std::string_view::npos || !take(':')) return false;
      skipBlanks();
      if (unwrap && key == "data") {
        if (std::exchange(hasData, true) || !find(depth + 1, false, data)) return false;
      } else if (key == "items") {
        if (std::exchange(hasItems, true)) return false;
        if (at_ < body_.size() && body_[at_] == '[') {
          if (!find(depth + 1, false, items)) return false;
        } else if (!skipValue()) {
          return false;
        }
      } else if (!skipValue()) {
        return false;
      }
    } while (take(','));
    if (!take('}')) return false;
    list = hasData ? std::move(data) : std::move(items);
    return true;
  }

 private:
  void skipBlanks() {
    while (at_ < body_.size() && blank(body_[at_])) ++at_;
  }

  bool take(char c) {
    skipBlanks();
    if (at_ >= body_.size() || body_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A string from its opening quote; its text (escapes as they stand) in `text`.
  bool string(std::string_view& text) {
    if (at_ >= body_.size() || body_[at_] != '"') return false;
    const std::size_t from = at_ + 1;
    const char* close = closingQuote(body_.data() + from);
    if (!close) return false;
    at_ = std::size_t(close - body_.data()) + 1;
    text = body_.substr(from, at_ - 1 - from);
    return true;
  }

  // The quote that closes a string whose text starts at `p`, or none: the first quote not
  // escaped, that is with no odd run of backslashes before it.
  const char* closingQuote(const char* p) const {
    const char* const end = body_.data() + body_.size();
    const char* const start = p;
    while (p < end) {
      const auto* quote = static_cast<const char*>(std::memchr(p, '"', std::size_t(end - p)));
      if (!quote) return nullptr;
      const char* run = quote;
      while (run > start && run[-1] == '\\') --run;
      if ((quote - run) % 2 == 0) return quote;
      p = quote + 1;
    }
    return nullptr;
  }

  // One value, up to a ',', ']' or '}' outside it or the end of the body: only its strings
  // and brackets are checked (a value nested deeper than the parser allows is refused).
  // `row` gets its text (without the blanks after it) and nesting.
  bool skipValue(Row* row = nullptr) {
    skipBlanks();
    const char* const begin = body_.data();
    const char* const end = begin + body_.size();
    const char* const from = begin + at_;
    const char* p = from;
    char open[kMaxDepth];  // the brackets open, innermost last
    int depth = 0, deepest = 0;
    while (p < end) {
      while (p < end && kPlain[static_cast<unsigned char>(*p)]) ++p;
      if (p == end) break;
      const char c = *p;
      if (c == '"') {
        p = closingQuote(p + 1);
        if (!p) return false;
      } else if (c == '[' || c == '{') {
        if (depth == kMaxDepth) return false;
        open[depth++] = c;
        deepest = std::max(deepest, depth);
      } else if (depth == 0) {
        break;  // the ',', ']' or '}' after the value
      } else if (c == ']' || c == '}') {
        if (open[--depth] != (c == ']' ? '[' : '{')) return false;
      }
      ++p;
    }
    if (depth) return false;
    const char* last = p;
    while (last > from && blank(last[-1])) --last;
    if (last == from) return false;
    at_ = std::size_t(p - begin);
    if (row) *row = {std::string_view(from, std::size_t(last - from)), deepest};
    return true;
  }

  // A list from its '[' to past its ']', its rows held by `depth` arrays and objects.
  bool rows(int depth, Split& list) {
    list.open = at_++;
    list.depth = depth;
    if (!take(']')) {
      do {
        if (!skipValue(&list.rows.emplace_back())) return false;
      } while (take(','));
      if (!take(']')) return false;
    }
    list.close = at_ - 1;
    return true;
  }

  std::string_view body_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Split> split(std::string_view body) {
  Scanner scanner(body);
  std::optional<Split> list;
  if (!scanner.find(0, true, list) || !scanner.atEnd()) return std::nullopt;
  return list;
}

std::optional<boost::json::value> parseRow(const Row& row, const boost::json::storage_ptr& storage) {
  boost::system::error_code ec;
  json::value value = json::parse(json::string_view(row.text.data(), row.text.size()), ec, storage);
  if (ec) return std::nullopt;
  return value;
}

std::optional<boost::json::value> assemble(std::string_view body, const Split& split,
                                           const boost::json::storage_ptr& storage, const RowReader& readRow) {
  for (const Row& row : split.rows) {
    if (split.depth + row.depth > kMaxDepth) return std::nullopt;
  }
  std::string frame;
  frame.reserve(split.open + 1 + body.size() - split.close);
  frame.append(body.substr(0, split.open + 1));
  frame.append(body.substr(split.close));
  boost::system::error_code ec;
  json::value value = json::parse(frame, ec, storage);
  if (ec) return std::nullopt;
  json::array* list = listOf(value);
  if (!list || !list->empty()) return std::nullopt;
  list->reserve(split.rows.size());
  for (std::size_t i = 0; i < split.rows.size(); ++i) {
    std::optional<json::value> row = readRow(i, split.rows[i]);
    if (!row) return std::nullopt;
    list->push_back(std::move(*row));
  }
  return value;
}

boost::json::array* listOf(boost::json::value& body) {
  json::value* value = &body;
  if (json::object* o = value->if_object()) {
    if (json::value* data = o->if_contains("data")) value = data;
  }
  if (json::array* list = value->if_array()) return list;
  json::value* items = value->is_object() ? value->get_object().if_contains("items") : nullptr;
  return items ? items->if_array() : nullptr;
}

}  // namespace json_rows
