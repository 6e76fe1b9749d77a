// The live stream's body reader (line ends, fields, UTF-8 across chunks, bad data) and
// the resume cursor.

#include "core/data.h"
#include "core/realtime_cursor.h"
#include "core/realtime_stream.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// Collects every event the parser hands over.
struct Collector {
  std::vector<json::object> events;
  realtime::EventStreamParser parser{[this](const json::object& e) { events.push_back(e); }};

  // Feeds the chunks in order; false as soon as one is refused.
  bool feed(const std::vector<QByteArray>& chunks) {
    for (const QByteArray& c : chunks) {
      if (!parser.feed(c)) return false;
    }
    return true;
  }
  QString type(size_t i) const { return data::textOf(data::member(events.at(i), "type")); }
  QString text(size_t i, std::string_view key) const { return data::textOf(data::member(events.at(i), key)); }
};

struct ChunkCase {
  const char* name;
  std::vector<QByteArray> chunks;
};

}  // namespace

// Every way of ending lines and of cutting the body into chunks gives the same two events.
TEST(EventStreamParser, LineEndsAndChunkBoundaries) {
  const std::vector<ChunkCase> cases = {
      {"LF", {"event: a\ndata: {\"id\":\"1\"}\n\nevent: b\ndata: {\"id\":\"2\"}\n\n"}},
      {"CR", {"event: a\rdata: {\"id\":\"1\"}\r\revent: b\rdata: {\"id\":\"2\"}\r\r"}},
      {"CRLF", {"event: a\r\ndata: {\"id\":\"1\"}\r\n\r\nevent: b\r\ndata: {\"id\":\"2\"}\r\n\r\n"}},
      {"mixed", {"event: a\r\ndata: {\"id\":\"1\"}\n\revent: b\rdata: {\"id\":\"2\"}\r\n\n"}},
      // A CR ends one chunk and its LF starts the next: still one line end, not two.
      {"CR | LF across chunks",
       {"event: a\r", "\ndata: {\"id\":\"1\"}\r", "\n\r", "\nevent: b\r\ndata: {\"id\":\"2\"}\r\n\r", "\n"}},
      {"byte by byte", {}},
  };
  const QByteArray whole = "event: a\r\ndata: {\"id\":\"1\"}\r\n\r\nevent: b\r\ndata: {\"id\":\"2\"}\r\n\r\n";
  for (ChunkCase c : cases) {
    if (c.chunks.empty()) {
      for (char ch : whole) c.chunks.push_back(QByteArray(1, ch));
    }
    Collector s;
    ASSERT_TRUE(s.feed(c.chunks)) << c.name;
    ASSERT_EQ(s.events.size(), 2u) << c.name;
    EXPECT_EQ(s.type(0), QStringLiteral("a")) << c.name;
    EXPECT_EQ(s.text(0, "id"), QStringLiteral("1")) << c.name;
    EXPECT_EQ(s.type(1), QStringLiteral("b")) << c.name;
    EXPECT_EQ(s.text(1, "id"), QStringLiteral("2")) << c.name;
  }
}

TEST(EventStreamParser, FieldsCommentsAndEventNames) {
  Collector s;
  ASSERT_TRUE(s.feed({
      // A comment, the standard id and retry fields and an unknown field are ignored.
      ": velmora live stream\n"
      "id: 99\nretry: 1000\nfoo: bar\n"
      // JSON written over two data lines forms one event.
      "event: order.status.updated\n"
      "data: {\"id\":\"7\",\n"
      "data:\t\"note\":\"a b\"}\n"
      "\n"
      // The lines are joined by a line break, not glued: a number cut in two is no JSON.
      "event: cut\n"
      "data: {\"n\":1\n"
      "data: 2}\n"
      "\n"
      // An empty line without data keeps the event name for the next event.
      "event:   courier.shift.updated  \n"
      "\n"
      "data: {\"id\":\"8\"}\n"
      "\n"
      // The data's own type wins over the event line; the name does not leak to the next event.
      "event: ignored.name\n"
      "data: {\"id\":\"9\",\"type\":\"dispatch.intervention.updated\"}\n"
      "\n"
      "data: {\"id\":\"10\"}\n"
      "\n"
      // Data that is not an object gives an event of the named kind with nothing added.
      "event: bare\n"
      "data: [1,2]\n"
      "\n",
  }));
  ASSERT_EQ(s.events.size(), 5u);
  EXPECT_EQ(s.type(0), QStringLiteral("order.status.updated"));
  EXPECT_EQ(s.text(0, "note"), QStringLiteral("a b"));
  EXPECT_FALSE(s.events[0].contains("foo")) << "unknown fields add nothing";
  EXPECT_EQ(s.text(0, "id"), QStringLiteral("7")) << "the id comes from the data, not the id line";
  EXPECT_EQ(s.type(1), QStringLiteral("courier.shift.updated")) << "name kept across an empty line, and trimmed";
  EXPECT_EQ(s.text(1, "id"), QStringLiteral("8"));
  EXPECT_EQ(s.type(2), QStringLiteral("dispatch.intervention.updated"));
  EXPECT_EQ(s.type(3), QString()) << "the event name ends with its event";
  ASSERT_TRUE(s.events[3].contains("type"));
  EXPECT_EQ(s.type(4), QStringLiteral("bare"));
  EXPECT_EQ(s.events[4].size(), 1u);
}

TEST(EventStreamParser, InvalidJsonAndFailingListenersDropOneEventOnly) {
  Collector s;
  ASSERT_TRUE(s.feed({"event: a\ndata: {\"id\":\n\n", "event: b\ndata: {\"id\":\"2\"}\n\n"}));
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.type(0), QStringLiteral("b")) << "the bad event's name does not carry over";

  int calls = 0;
  realtime::EventStreamParser throwing([&](const json::object& e) {
    ++calls;
    if (data::textOf(data::member(e, "id")) == QLatin1String("1")) throw std::runtime_error("listener");
  });
  EXPECT_TRUE(throwing.feed("data: {\"id\":\"1\"}\n\ndata: {\"id\":\"2\"}\n\n"));
  EXPECT_EQ(calls, 2);
}

// A data member may restate the event's type as a text, never turn it into another kind
// of value (every listener reads the type as text).
TEST(EventStreamParser, TheTypeStaysAText) {
  Collector s;
  ASSERT_TRUE(s.feed({"event: a\ndata: {\"type\":5,\"id\":\"1\"}\n\n", "event: b\ndata: {\"type\":\"c\"}\n\n",
                      "data: {\"type\":null}\n\n"}));
  ASSERT_EQ(s.events.size(), 3u);
  for (const json::object& e : s.events) EXPECT_TRUE(e.at("type").is_string());
  EXPECT_EQ(s.type(0), QStringLiteral("a"));
  EXPECT_EQ(s.text(0, "id"), QStringLiteral("1"));
  EXPECT_EQ(s.type(1), QStringLiteral("c"));
  EXPECT_EQ(s.type(2), QString());
}

// UTF-8 sequences cut by chunk boundaries are joined before decoding.
TEST(EventStreamParser, Utf8SplitAcrossChunks) {
  const QByteArray g = "\xC4\x9F";                  // ğ
  const QByteArray emoji = "\xF0\x9F\x9B\xB5";      // a 4-byte emoji (motor scooter)
  const QByteArray body = "data: {\"name\":\"Do" + g + "an " + emoji + "\"}\n\n";
  const QString expected = QStringLiteral("Doğan ") + QString::fromUtf8(emoji);
  const int gAt = int(body.indexOf(g));
  const int emojiAt = int(body.indexOf(emoji));
  // Every cut inside either sequence.
  std::vector<int> cuts = {gAt + 1, emojiAt + 1, emojiAt + 2, emojiAt + 3};
  for (int cut : cuts) {
    Collector s;
    ASSERT_TRUE(s.feed({body.left(cut), body.mid(cut)})) << cut;
    ASSERT_EQ(s.events.size(), 1u) << cut;
    EXPECT_EQ(s.text(0, "name"), expected) << cut;
  }
  // The emoji in four single-byte chunks, after a chunk that ends in the middle of ğ.
  Collector s;
  std::vector<QByteArray> chunks = {body.left(gAt + 1), body.mid(gAt + 1, emojiAt - gAt - 1)};
  for (int k = 0; k < 4; ++k) chunks.push_back(body.mid(emojiAt + k, 1));
  chunks.push_back(body.mid(emojiAt + 4));
  ASSERT_TRUE(s.feed(chunks));
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.text(0, "name"), expected);
}

TEST(EventStreamParser, MalformedUtf8IsRefused) {
  const std::vector<ChunkCase> cases = {
      {"stray continuation byte", {"data: {\"a\":\"\x80\"}\n"}},
      {"overlong two-byte form", {"data: {\"a\":\"\xC0\xAF\"}\n"}},
      {"overlong three-byte form", {"data: {\"a\":\"\xE0\x80\xAF\"}\n"}},
      {"overlong four-byte form", {"data: {\"a\":\"\xF0\x8F\xBF\xBF\"}\n"}},
      {"surrogate", {"data: {\"a\":\"\xED\xA0\x80\"}\n"}},
      {"surrogate cut by a chunk boundary", {"data: {\"a\":\"\xED", "\xA0\x80\"}\n"}},
      {"beyond U+10FFFF", {"data: {\"a\":\"\xF4\x90\x80\x80\"}\n"}},
      {"invalid lead byte", {"data: {\"a\":\"\xFF\"}\n"}},
      {"truncated sequence then ASCII", {"data: {\"a\":\"\xC4", "x\"}\n"}},
      {"broken continuation", {"data: {\"a\":\"\xE2\x82\x28\"}\n"}},
  };
  for (const ChunkCase& c : cases) {
    Collector s;
    EXPECT_FALSE(s.feed(c.chunks)) << c.name;
    EXPECT_TRUE(s.events.empty()) << c.name;
  }
}

// The bad byte ends the connection, but the complete events before it in the same chunk
// have been handed over.
TEST(EventStreamParser, EventsBeforeABadByteAreDelivered) {
  Collector s;
  EXPECT_FALSE(s.feed({"data: {\"id\":\"1\"}\n\ndata: {\"id\":\"2\"}\n\ndata: {\"a\":\"\xC3\x28\"}\n\n"}));
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.text(1, "id"), QStringLiteral("2"));
}

// A line that never ends, or an event of endless data lines, ends the connection once
// the event passes its limit; the parser keeps no more than that.
TEST(EventStreamParser, OneEventIsCappedInSize) {
  const QByteArray piece(64 * 1024, 'a');
  {
    Collector s;
    int accepted = 0;
    bool refused = false;
    for (int i = 0; i < 40 * 16 && !refused; ++i) {  // up to 40 MB on one line
      if (s.parser.feed(i == 0 ? "data: " + piece : piece)) {
        ++accepted;
      } else {
        refused = true;
      }
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(qint64(accepted) * piece.size(), realtime::EventStreamParser::kMaxEventChars + piece.size());
    EXPECT_FALSE(s.parser.feed("\n\n")) << "a refused stream stays refused";
    EXPECT_TRUE(s.events.empty());
  }
  {
    Collector s;
    bool refused = false;
    for (int i = 0; i < 40 && !refused; ++i) refused = !s.parser.feed("data: \"" + piece + "\"\n");
    EXPECT_TRUE(refused);
  }
  // An event just under the limit is delivered.
  Collector s;
  const QByteArray text(realtime::EventStreamParser::kMaxEventChars - 64, 'b');
  EXPECT_TRUE(s.feed({"event: big\ndata: {\"id\":\"1\",", "\"t\":\"" + text + "\"}\n\n"}));
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.text(0, "t").size(), text.size());
}

// The limit counts characters as text holds them (a two-byte letter is one, a four-byte
// emoji two), not bytes.
TEST(EventStreamParser, TheLimitCountsCharacters) {
  const qsizetype limit = realtime::EventStreamParser::kMaxEventChars;
  QByteArray letters;
  for (qsizetype i = 0; i < limit - 64; ++i) letters += "\xC4\x9F";  // ğ: two bytes, one character
  Collector s;
  EXPECT_TRUE(s.feed({"data: {\"t\":\"" + letters.left(letters.size() / 2 + 1), letters.mid(letters.size() / 2 + 1) + "\"}\n\n"}));
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.text(0, "t").size(), limit - 64);

  QByteArray emoji;
  for (qsizetype i = 0; i < limit / 2; ++i) emoji += "\xF0\x9F\x9B\xB5";  // two characters each
  Collector refused;
  EXPECT_FALSE(refused.feed({"data: {\"t\":\"" + emoji + "\"}\n\n"}));
  EXPECT_TRUE(refused.events.empty());
}

// A byte order mark opening the stream is skipped, even cut by a chunk boundary; one
// further on is a character like any other (a line it opens is no field).
TEST(EventStreamParser, OnlyTheStreamsFirstByteOrderMarkIsSkipped) {
  const QByteArray bom = "\xEF\xBB\xBF";
  for (const std::vector<QByteArray>& chunks :
       {std::vector<QByteArray>{bom + "data: {\"id\":\"1\"}\n\n"}, std::vector<QByteArray>{"\xEF", "\xBB", "\xBF" "data: {\"id\":\"1\"}\n\n"}}) {
    Collector s;
    ASSERT_TRUE(s.feed(chunks));
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.text(0, "id"), QStringLiteral("1"));
  }
  Collector s;
  ASSERT_TRUE(s.feed({"data: {\"id\":\"1\"}\n\n", bom + "data: {\"id\":\"2\"}\n\n", "data: {\"id\":\"3\"}\n\n"}));
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.text(1, "id"), QStringLiteral("3"));
}

// White space is that of the toolkit's text: a no-break or ideographic space is trimmed
// from an event name and taken off the front of a data line.
TEST(EventStreamParser, WhiteSpaceBeyondAscii) {
  Collector s;
  ASSERT_TRUE(s.feed({"event:\xC2\xA0 courier.shift.updated\xE3\x80\x80\t\ndata:\xC2\xA0\t{\"id\":\"1\"}\n\n"
                      "event: b\xC4\x9F\ndata: {\"id\":\"2\"}\n\n"}));
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.type(0), QStringLiteral("courier.shift.updated"));
  EXPECT_EQ(s.text(0, "id"), QStringLiteral("1"));
  EXPECT_EQ(s.type(1), QStringLiteral("bğ"));
}

// However a body is cut into chunks, the same events come out.
TEST(EventStreamParser, AnyChunkingGivesTheSameEvents) {
  QByteArray body = "\xEF\xBB\xBF: hello\r\n";
  for (int i = 0; i < 30; ++i) {
    const QByteArray end = i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
    body += "id: " + QByteArray::number(i) + end + "event: kind.\xC4\x9F" + QByteArray::number(i) + end;
    body += "data: {\"id\":\"" + QByteArray::number(i) + "\",\"name\":\"Do\xC4\x9F" "an \xF0\x9F\x9B\xB5\"," + end;
    body += "data:  \"n\":" + QByteArray::number(i) + "}" + end + end;
  }
  Collector whole;
  ASSERT_TRUE(whole.feed({body}));
  ASSERT_EQ(whole.events.size(), 30u);
  std::vector<std::string> expected;
  for (const auto& e : whole.events) expected.push_back(json::serialize(e));
  EXPECT_EQ(whole.type(29), QStringLiteral("kind.ğ29"));
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < body.size();) {
      const qsizetype size = std::uniform_int_distribution<qsizetype>(1, round < 20 ? 4 : 64)(rng);
      chunks.push_back(body.mid(at, size));
      at += size;
    }
    Collector s;
    ASSERT_TRUE(s.feed(chunks)) << round;
    std::vector<std::string> got;
    for (const auto& e : s.events) got.push_back(json::serialize(e));
    EXPECT_EQ(got, expected) << round;
  }
}

// ---- cursor --------------------------------------------------------------------------

TEST(RealtimeCursor, NextCursorTable) {
  const std::optional<QString> none;
  const std::optional<QString> c5 = QStringLiteral("5");
  struct Case {
    const char* name;
    std::optional<QString> current;
    json::object event;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases = {
      {"an event with a text id moves the cursor", c5, {{"type", "order.status.updated"}, {"id", "6"}}, QStringLiteral("6")},
      {"the first event sets the cursor", none, {{"type", "courier.location.updated"}, {"id", "1"}}, QStringLiteral("1")},
      {"snapshot-required drops the cursor", c5, {{"type", "realtime.snapshot-required"}, {"id", "9"}}, none},
      {"snapshot-required without a cursor", none, {{"type", "realtime.snapshot-required"}}, none},
      {"connected keeps it", c5, {{"type", "connected"}, {"id", "9"}}, c5},
      {"session.ended keeps it", c5, {{"type", "session.ended"}, {"id", "9"}}, c5},
      {"heartbeat keeps it", c5, {{"type", "heartbeat"}, {"id", "9"}}, c5},
      {"any case of heartbeat keeps it", c5, {{"type", "system.HeartBeat"}, {"id", "9"}}, c5},
      {"a type that is not text keeps it", c5, {{"type", 3}, {"id", "9"}}, c5},
      {"no type keeps it", c5, {{"id", "9"}}, c5},
      {"a null type keeps it", c5, {{"type", nullptr}, {"id", "9"}}, c5},
      {"an empty id keeps it", c5, {{"type", "order.status.updated"}, {"id", ""}}, c5},
      {"a numeric id keeps it", c5, {{"type", "order.status.updated"}, {"id", 9}}, c5},
      {"no id keeps it", c5, {{"type", "order.status.updated"}}, c5},
      {"no id and no cursor", none, {{"type", "order.status.updated"}}, none},
      {"an empty type with an id counts", c5, {{"type", ""}, {"id", "7"}}, QStringLiteral("7")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(realtime_cursor::nextRealtimeCursor(c.current, c.event), c.expected) << c.name;
  }
}
