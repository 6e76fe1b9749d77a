#pragma once
// The reader of the live event stream's body (server-sent events): strict UTF-8 across
// chunk boundaries, lines split at LF, CR or CR LF, "event:" and "data:" fields, one
// event per empty line. Each complete event is handed over as a JSON object whose
// `type` is the event name unless the data object carries its own.

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace realtime {

class EventStreamParser {
 public:
  using Handler = std::function<void(const boost::json::object& event)>;
  explicit EventStreamParser(Handler handler) : handler_(std::move(handler)) {}

  // The most characters one event may hold, its unfinished line included.
  static constexpr qsizetype kMaxEventChars = 1024 * 1024;

  // Feeds a chunk of the body. Returns false when the connection must end: the bytes
  // are not valid UTF-8, or one event grew past kMaxEventChars (a line that never ends
  // would otherwise grow without bound). Complete events before that point were
  // delivered; after it the parser takes nothing more.
  bool feed(const QByteArray& chunk);
  // One decoded line (without its line end).
  void line(const QString& text);

 private:
  bool decode(const QByteArray& bytes, QString& out);
  void dispatch();

  Handler handler_;
  QByteArray pendingBytes_;  // an incomplete UTF-8 sequence from the previous chunk
  QString partialLine_;
  bool lastWasCr_ = false;
  QString eventName_;
  QStringList dataLines_;
  qsizetype dataChars_ = 0;  // characters in dataLines_
  bool broken_ = false;
};

}  // namespace realtime
