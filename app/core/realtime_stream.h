#pragma once
// The reader of the live event stream's body (server-sent events): strict UTF-8 across
// chunk boundaries, lines split at LF, CR or CR LF, "event:" and "data:" fields, one
// event per empty line. Each complete event is handed over as a JSON object whose
// `type` is the event name unless the data object carries its own.
//
// The body is read as bytes: lines are found and fields read without making text
// objects, so a burst of thousands of events costs little more than parsing their JSON.

#include <boost/json.hpp>

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <string>
#include <string_view>

namespace realtime {

class EventStreamParser {
 public:
  using Handler = std::function<void(const boost::json::object& event)>;
  explicit EventStreamParser(Handler handler) : handler_(std::move(handler)) {}

  // The most characters (UTF-16 code units) one event may hold, its unfinished line
  // included.
  static constexpr qsizetype kMaxEventChars = 1024 * 1024;

  // Feeds a chunk of the body. Returns false when the connection must end: the bytes
  // are not valid UTF-8, or one event grew past kMaxEventChars (a line that never ends
  // would otherwise grow without bound). Complete events before that point were
  // delivered; after it the parser takes nothing more. A byte order mark that opens the
  // stream is skipped.
  bool feed(const QByteArray& chunk);
  // One line of valid UTF-8 (without its line end).
  void line(std::string_view text);

 private:
  // Splits valid text into lines.
  bool take(const char* text, size_t size);
  void dispatch();
  bool refuse();
  // The characters the event holds so far (its unfinished line included).
  qsizetype heldChars();

  Handler handler_;
  std::string pendingBytes_;  // an incomplete UTF-8 sequence from the previous chunk
  std::string partialLine_;
  // Characters are counted only near the limit: partialChars_ characters in the first
  // partialCounted_ bytes of partialLine_, dataChars_ in the first dataCounted_ of data_.
  size_t partialCounted_ = 0;
  qsizetype partialChars_ = 0;
  bool lastWasCr_ = false;
  bool started_ = false;  // the stream's first character has been read
  std::string eventName_;
  std::string data_;  // the data lines, joined by line breaks
  int dataLines_ = 0;
  size_t dataCounted_ = 0;
  qsizetype dataChars_ = 0;
  boost::json::parser json_;  // kept, with its working room, from event to event
  bool broken_ = false;
};

}  // namespace realtime
