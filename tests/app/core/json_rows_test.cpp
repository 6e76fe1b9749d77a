#include "core/json_rows.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace json = boost::json;

std::optional<json::value> parsed(std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(json::string_view(text.data(), text.size()), ec);
  if (ec) return std::nullopt;
  return v;
}

std::optional<json::value> assembled(std::string_view body, const json_rows::Split& split) {
  return json_rows::assemble(body, split, {},
                             [](std::size_t, const json_rows::Row& row) { return json_rows::parseRow(row, {}); });
}

std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

}  // namespace

// The scanner finds the rows of the list the service layer reads from a body (the body, its
// "data" member or their "items"), each row's text as it stands, strings with brackets,
// commas and escapes in them kept whole; the body put together from them is the body parsed
// whole.
TEST(JsonRows, SplitsTheListTheServiceLayerReads) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> rows;
    int depth;
  };
  const std::vector<Case> cases = {
      {"a bare list", R"( [ {"id":"a"} , 7,"s" ,null] )", {R"({"id":"a"})", "7", R"("s")", "null"}, 1},
      {"items in data",
       R"({"data":{"items":[{"a":"x\"]},"},[1,[2,{"b":"]"}]]],"total":2}})",
       {R"({"a":"x\"]},"})", R"([1,[2,{"b":"]"}]])"},
       3},
      {"items alone",
       "{\"total\":1,\"items\":[{\"id\":\"ç\",\"t\":\"\\u00e7\\\\\"}]}",
       {"{\"id\":\"ç\",\"t\":\"\\u00e7\\\\\"}"},
       2},
      {"a list in data", R"({"meta":{"items":[9]},"data":[1,2]})", {"1", "2"}, 2},
      {"data before items", R"({"items":[1],"data":{"items":[2]}})", {"2"}, 3},
      {"an empty list", R"({"data":{"items":[ ],"total":0}})", {}, 3},
      {"escapes at the end of strings", R"(["a\\",  "\\\"" ,"\""])", {R"("a\\")", R"("\\\"")", R"("\"")"}, 1},
      {"blanks of every kind", "\r\n\t[\n{\"id\" :\t\"a\" }\r\n,\t1\n]\n", {"{\"id\" :\t\"a\" }", "1"}, 1},
      {"a row as deep as allowed", R"({"data":{"items":[)" + nested(29) + "]}}", {nested(29)}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<json_rows::Split> split = json_rows::split(c.body);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->depth, c.depth);
    EXPECT_EQ(c.body[split->open], '[');
    EXPECT_EQ(c.body[split->close], ']');
    std::vector<std::string> rows;
    for (const json_rows::Row& row : split->rows) rows.emplace_back(row.text);
    EXPECT_EQ(rows, c.rows);
    const std::optional<json::value> whole = parsed(c.body);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(assembled(c.body, *split), whole);
  }
}

// The parser reads a long number a last bit apart when few bytes follow it in its buffer: a
// row read alone ends its buffer early, yet every number comes out as in the body read whole,
// wherever it stands in its row and the row in the body.
TEST(JsonRows, LongNumbersReadAsInTheWholeBody) {
  const std::vector<std::string> numbers = {"52.7242686717776032488834718e143", "-93.782455376519262019057357e-140",
                                            "-38.3639321722417359612700469e236"};
  for (const std::string& n : numbers) {
    for (const std::string& after :
         {std::string(), std::string(" "), std::string(40, ' '), std::string(R"(,"tail")")}) {
      const std::string body = R"({"data":[)" + n + "," + R"({"a":)" + n + "}," + "[" + n + "]," + n + after + "]}";
      SCOPED_TRACE(body);
      const std::optional<json_rows::Split> split = json_rows::split(body);
      ASSERT_TRUE(split.has_value());
      const std::optional<json::value> whole = parsed(body);
      ASSERT_TRUE(whole.has_value());
      EXPECT_EQ(assembled(body, *split), whole);
      const json::array& list = whole->at("data").as_array();
      ASSERT_EQ(list.size(), split->rows.size());
      for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(json_rows::parseRow(split->rows[i], {}), list[i]);
    }
  }
}

// The scan reads a list in blocks of bytes and carries what a block ends in (a string, an
// escaping backslash, brackets open in a row) into the next: the same rows are found, and the
// same broken lists refused, wherever the blocks cut the body.
TEST(JsonRows, FindsTheSameRowsWhereverTheBlocksCut) {
  const std::vector<std::string> rows = {
      R"({"id":"o1","note":"a \"quoted\" [text], {b} \\","n":[1,[2,{"c":"}"}]]})",
      R"("\\\\\"\\")",
      R"({"k":"\\"})",
      R"([[[[{"deep":[[["x"]]]}]]]])",
      R"({"t":"çağrı, \u00e7 ]]] }}} ,,, \\\"","e":{}})",
      "7",
      R"({"long":")" + std::string(150, 'x') + R"(\"", "after":[]})",
  };
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) list += (i ? " ,\n" : "") + rows[i];
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"a string never closed", R"([{"a":"b},{"c":1}])"},
      {"an escaped closing quote", R"([{"a":"b\"},{"c":1}])"},
      {"brackets that do not pair", R"([{"a":[1,{"b":2]}},3])"},
      {"a row left empty", R"([{"a":1},  ,{"b":2}])"},
      {"a row too deep", "[" + nested(33) + "]"},
  };
  for (int shift = 0; shift < 130; ++shift) {
    SCOPED_TRACE(shift);
    const std::string body = R"({"data":{"items":[)" + std::string(size_t(shift), ' ') + list + R"(],"total":7}})";
    const std::optional<json_rows::Split> split = json_rows::split(body);
    ASSERT_TRUE(split.has_value());
    std::vector<std::string> found;
    for (const json_rows::Row& row : split->rows) found.emplace_back(row.text);
    EXPECT_EQ(found, rows);
    EXPECT_EQ(split->rows[3].depth, 8);
    EXPECT_EQ(assembled(body, *split), parsed(body));
    for (const auto& [name, text] : broken) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(json_rows::split("[" + std::string(size_t(shift), ' ') + text.substr(1)).has_value());
    }
  }
}

// Whatever the scanner does not take on it refuses, and a body it splits that is no JSON
// (a row or the frame around the list) does not come together: the parser has the last word.
TEST(JsonRows, RefusesWhatItDoesNotTakeOnAndNeverMakesJsonOfBrokenBytes) {
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"empty", ""},
      {"a row left empty", R"({"data":{"items":[1,]}})"},
      {"a leading comma", "[,1]"},
      {"data twice", R"({"data":[1],"data":[2]})"},
      {"items twice", R"({"items":[1],"items":[2]})"},
      {"an escaped key", R"({"d\u0061ta":[1]})"},
      {"a list never closed", "[1,2"},
      {"brackets that do not pair", R"([{"a":[1}])"},
      {"a string never closed", R"(["abc])"},
      {"an escape at the very end", "[\"abc\\"},
      {"anything after the value", "[1] x"},
      {"no list", R"({"data":{"total":1}})"},
      {"data that is a number", R"({"data":7,"items":[1]})"},
      {"items that are a record", R"({"items":{"0":1}})"},
      {"plain text", "Service Unavailable"},
      {"a byte order mark", "\xEF\xBB\xBF[1]"},
  };
  for (const auto& [name, body] : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(json_rows::split(body).has_value());
  }
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"a row that is two values", "[1 2]"},
      {"a row with a trailing comma inside", R"({"data":{"items":[{"id":"o1","centerId":"c1",}]}})"},
      {"a frame member that is two values", R"({"total":1 2,"items":[1]})"},
      {"a control character in a string", "[\"a\x01\"]"},
      {"bytes that are not UTF-8", "[\"\xC3\x28\"]"},
      {"a row too deep for its list", R"({"data":{"items":[)" + nested(30) + "]}}"},
  };
  for (const auto& [name, body] : broken) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parsed(body).has_value());
    const std::optional<json_rows::Split> split = json_rows::split(body);
    ASSERT_TRUE(split.has_value());
    EXPECT_FALSE(assembled(body, *split).has_value());
  }
}

// A row may be made some other way than parsing its text (a reader that has read those bytes
// before); it lands where its text stood, in the body's memory.
TEST(JsonRows, RowsMadeByTheReaderLandInTheirPlaces) {
  const std::string body = R"({"data":{"items":[{"id":"a","n":1},{"id":"b","n":2}],"total":2}})";
  const std::optional<json_rows::Split> split = json_rows::split(body);
  ASSERT_TRUE(split.has_value());
  const json::storage_ptr arena = json::make_shared_resource<json::monotonic_resource>();
  const std::optional<json::value> page =
      json_rows::assemble(body, *split, arena, [&](std::size_t index, const json_rows::Row& row) {
        if (index == 0) return std::optional<json::value>(json::object({{"id", "a"}}, arena));
        return json_rows::parseRow(row, arena);
      });
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(json::serialize(*page), R"({"data":{"items":[{"id":"a"},{"id":"b","n":2}],"total":2}})");
  EXPECT_EQ(page->storage().get(), arena.get());
  json::value copy = *page;
  const json::array* list = json_rows::listOf(copy);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  // A row the reader cannot make fails the body.
  EXPECT_FALSE(json_rows::assemble(body, *split, {}, [](std::size_t, const json_rows::Row&) {
                 return std::optional<json::value>();
               }).has_value());
}
