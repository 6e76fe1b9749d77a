#include "core/json_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What a list's bytes are, 64 at a time: one bit per byte for each kind the scan minds.
struct Block {
  std::uint64_t quotes = 0, backslashes = 0, opens = 0, closes = 0, commas = 0;
};

#if defined(__SSE2__)
std::uint64_t bitsOf(__m128i bytes, char c) {
  return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

Block classify(const char* p) {
  Block b;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // '[' and '{' (and ']' and '}') differ in the 0x20 bit alone.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const int shift = 16 * k;
    b.quotes |= bitsOf(bytes, '"') << shift;
    b.backslashes |= bitsOf(bytes, '\\') << shift;
    b.commas |= bitsOf(bytes, ',') << shift;
    b.opens |= bitsOf(folded, '{') << shift;
    b.closes |= bitsOf(folded, '}') << shift;
  }
  return b;
}
#else
Block classify(const char* p) {
  Block b;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t(1) << i;
    switch (p[i]) {
      case '"': b.quotes |= bit; break;
      case '\\': b.backslashes |= bit; break;
      case ',': b.commas |= bit; break;
      case '[':
      case '{': b.opens |= bit; break;
      case ']':
      case '}': b.closes |= bit; break;
      default: break;
    }
  }
  return b;
}
#endif

// Each bit the xor of the bits up to it: set from an opening quote up to its closing one.
std::uint64_t prefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The rows of a list from just after its '[' (at `from`) to its ']', read 64 bytes at a
// time: first which bytes are quotes, backslashes, brackets and commas, then which of them
// lie in strings (a quote after an odd run of backslashes is escaped), and then only the
// brackets and commas outside strings are walked, one by one, and only the commas of the
// list itself. A row has its strings closed, its brackets paired and at most kMaxDepth
// deep, and is not empty. (A backslash outside a string, which no JSON holds, may end up in
// a row's text: the parser refuses that row.) Answers where the ']' is, or npos.
std::size_t scanRows(std::string_view body, std::size_t from, std::vector<Row>& rows) {
  const char* const data = body.data();
  const std::size_t size = body.size();
  std::uint64_t inStringBefore = 0;  // all ones when the block before ended in a string
  std::uint64_t escapedFirst = 0;    // 1 when the block before ended in an escaping backslash
  int depth = 0, deepest = 0;        // the brackets open in the row, and the most it had
  std::uint64_t braces = 0;          // the open brackets, innermost lowest: 1 for '{'
  std::uint64_t unpaired = 0;        // 1 once a bracket closed another kind
  std::size_t rowFrom = from;        // where the row under way may start
  bool afterComma = false;
  char tail[64];
  for (std::size_t base = from; base < size; base += 64) {
    const char* p = data + base;
    if (size - base < 64) {
      std::memset(tail, ' ', sizeof tail);
      std::memcpy(tail, p, size - base);
      p = tail;
    }
    const Block b = classify(p);
    std::uint64_t escaped = escapedFirst;
    escapedFirst = 0;
    for (std::uint64_t runs = b.backslashes; runs; runs &= runs - 1) {
      const int at = std::countr_zero(runs);
      if (escaped >> at & 1) continue;
      if (at == 63)
        escapedFirst = 1;
      else
        escaped |= std::uint64_t(2) << at;
    }
    const std::uint64_t inString = prefixXor(b.quotes & ~escaped) ^ inStringBefore;
    inStringBefore = std::uint64_t(std::int64_t(inString) >> 63);
    const std::uint64_t brackets = (b.opens | b.closes) & ~inString;
    std::uint64_t pending = brackets | (b.commas & ~inString);
    for (;;) {
      if (depth) {
        // Inside a row only its brackets count, taken without a branch on their kind:
        // a ']' or '}' that does not close its own kind is noted and refused at the row's end.
        const std::uint64_t next = pending & brackets;
        if (!next) break;
        const int at = std::countr_zero(next);
        pending &= ~(~std::uint64_t(0) >> (63 - at));  // this one and the commas before it
        const std::uint64_t opens = b.opens >> at & 1, brace = std::uint64_t(p[at]) >> 5 & 1;
        unpaired |= ~opens & (braces ^ brace) & 1;
        braces = opens ? braces << 1 | brace : braces >> 1;
        depth += int(opens) * 2 - 1;
        deepest = std::max(deepest, depth);
        continue;
      }
      // (a row deeper than the parser allows is refused as it ends, however deep it went)
      if (unpaired || deepest > kMaxDepth) return std::string_view::npos;
      if (!pending) break;
      const int at = std::countr_zero(pending);
      pending &= ~(~std::uint64_t(0) >> (63 - at));
      const char c = p[at];
      if (c == '[' || c == '{') {
        braces = c == '{';
        depth = 1;
        deepest = std::max(deepest, depth);
        continue;
      }
      if (c == '}') return std::string_view::npos;
      const std::size_t end = base + std::size_t(at);
      std::size_t first = rowFrom, last = end;
      while (first < last && blank(data[first])) ++first;
      while (last > first && blank(data[last - 1])) --last;
      if (first < last) {
        rows.push_back({std::string_view(data + first, last - first), deepest, size - last});
      } else if (afterComma || c != ']') {
        return std::string_view::npos;  // a row left empty
      }
      deepest = 0;
      if (c == ']') return end;
      rowFrom = end + 1;
      afterComma = true;
    }
  }
  return std::string_view::npos;
}

// Walks a body once; every step answers false rather than guess.
class Scanner {
 public:
  Scanner(std::string_view body, std::size_t expectedRows) : body_(body), expectedRows_(expectedRows) {}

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

  // One value of the frame, up to a ',', ']' or '}' outside it or the end of the body: only
  // its strings and brackets are checked (a value nested deeper than the parser allows is
  // refused).
  bool skipValue() {
    skipBlanks();
    const char* const begin = body_.data();
    const char* const end = begin + body_.size();
    const char* const from = begin + at_;
    const char* p = from;
    char open[kMaxDepth];  // the brackets open, innermost last
    int depth = 0;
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
    return true;
  }

  // A list from its '[' to past its ']', its rows held by `depth` arrays and objects.
  bool rows(int depth, Split& list) {
    list.open = at_;
    list.depth = depth;
    list.rows.reserve(expectedRows_);
    list.close = scanRows(body_, at_ + 1, list.rows);
    if (list.close == std::string_view::npos) return false;
    at_ = list.close + 1;
    return true;
  }

  std::string_view body_;
  std::size_t expectedRows_ = 0;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Split> split(std::string_view body, std::size_t expectedRows) {
  Scanner scanner(body, expectedRows);
  std::optional<Split> list;
  if (!scanner.find(0, true, list) || !scanner.atEnd()) return std::nullopt;
  return list;
}

std::optional<boost::json::value> parseRow(const Row& row, const boost::json::storage_ptr& storage) {
  // As json::parse does it, but the parser stops after the row's value: what follows the
  // text is there only so that the buffer ends where the body does.
  unsigned char scratch[BOOST_JSON_STACK_BUFFER_SIZE];
  json::parser parser(json::storage_ptr(), {}, scratch);
  parser.reset(storage);
  boost::system::error_code ec;
  const std::size_t read = parser.write_some(row.text.data(), row.text.size() + row.after, ec);
  // The value ends with the text, or it is not one value (as "1 2" is not).
  if (ec || read < row.text.size()) return std::nullopt;
  for (std::size_t i = row.text.size(); i < read; ++i) {
    if (!blank(row.text.data()[i])) return std::nullopt;
  }
  return parser.release();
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
