#include "core/json_rows.h"

#include <algorithm>
#include <string>
#include <utility>

namespace json_rows {

namespace {

namespace json = boost::json;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    const std::size_t from = ++at_;
    while (at_ < body_.size()) {
      const char c = body_[at_];
      if (c == '"') {
        text = body_.substr(from, at_ - from);
        ++at_;
        return true;
      }
      at_ += c == '\\' ? 2 : 1;
    }
    return false;
  }

  // One value, up to a ',', ']' or '}' outside it or the end of the body: only its strings
  // and brackets are checked. `row` gets its text (without the blanks after it) and nesting.
  bool skipValue(Row* row = nullptr) {
    skipBlanks();
    const std::size_t from = at_;
    std::size_t end = at_;
    int depth = 0;
    open_.clear();
    while (at_ < body_.size()) {
      const char c = body_[at_];
      if (c == '"') {
        std::string_view text;
        if (!string(text)) return false;
        end = at_;
        continue;
      }
      if (c == '[' || c == '{') {
        open_.push_back(c);
        depth = std::max(depth, int(open_.size()));
      } else if (c == ']' || c == '}') {
        if (open_.empty()) break;
        if (open_.back() != (c == ']' ? '[' : '{')) return false;
        open_.pop_back();
      } else if (c == ',' && open_.empty()) {
        break;
      }
      ++at_;
      if (!blank(c)) end = at_;
    }
    if (!open_.empty() || end == from) return false;
    if (row) *row = {body_.substr(from, end - from), depth};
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
  std::string open_;  // the brackets open in the value being skipped, innermost last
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
