#include "core/realtime_stream.h"

namespace realtime {

namespace {

// Length of the UTF-8 sequence that starts with b, or 0 when b cannot start one.
int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool validContinuation(unsigned char lead, int index, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (index == 1) {
    if (lead == 0xE0 && b < 0xA0) return false;  // overlong
    if (lead == 0xED && b > 0x9F) return false;  // surrogates
    if (lead == 0xF0 && b < 0x90) return false;  // overlong
    if (lead == 0xF4 && b > 0x8F) return false;  // beyond U+10FFFF
  }
  return true;
}

}  // namespace

bool EventStreamParser::decode(const QByteArray& chunk, QString& out) {
  QByteArray bytes = pendingBytes_ + chunk;
  pendingBytes_.clear();
  const int size = int(bytes.size());
  int i = 0;
  int validEnd = 0;
  bool valid = true;
  while (i < size && valid) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = sequenceLength(lead);
    if (length == 0) {
      valid = false;
      break;
    }
    if (i + length > size) {
      // Check what we have of the tail; keep it for the next chunk.
      for (int k = 1; i + k < size && valid; ++k) {
        valid = validContinuation(lead, k, static_cast<unsigned char>(bytes[i + k]));
      }
      if (valid) pendingBytes_ = bytes.mid(i);
      break;
    }
    for (int k = 1; k < length && valid; ++k) {
      valid = validContinuation(lead, k, static_cast<unsigned char>(bytes[i + k]));
    }
    if (!valid) break;
    i += length;
    validEnd = i;
  }
  // The text before a bad byte is still handed over, so the events it completes count.
  out = QString::fromUtf8(bytes.constData(), validEnd);
  return valid;
}

bool EventStreamParser::feed(const QByteArray& chunk) {
  if (broken_) return false;
  QString text;
  const bool valid = decode(chunk, text);
  for (const QChar c : text) {
    if (partialLine_.size() + dataChars_ >= kMaxEventChars) {
      broken_ = true;
      partialLine_.clear();
      dataLines_.clear();
      dataChars_ = 0;
      pendingBytes_.clear();
      return false;
    }
    if (c == QLatin1Char('\n')) {
      if (lastWasCr_) {
        lastWasCr_ = false;  // the LF of a CR LF pair
        continue;
      }
      line(partialLine_);
      partialLine_.clear();
    } else if (c == QLatin1Char('\r')) {
      lastWasCr_ = true;
      line(partialLine_);
      partialLine_.clear();
    } else {
      lastWasCr_ = false;
      partialLine_.append(c);
    }
  }
  if (!valid) broken_ = true;
  return valid;
}

void EventStreamParser::line(const QString& text) {
  if (text.isEmpty()) {
    if (!dataLines_.isEmpty()) dispatch();
    return;
  }
  if (text.startsWith(QLatin1String("event:"))) {
    eventName_ = text.mid(6).trimmed();
  } else if (text.startsWith(QLatin1String("data:"))) {
    QString rest = text.mid(5);
    qsizetype start = 0;
    while (start < rest.size() && rest.at(start).isSpace()) ++start;
    dataLines_.append(rest.mid(start));
    dataChars_ += dataLines_.last().size() + 1;
  }
  // Comments, id, retry and unknown fields are ignored: the cursor comes from the data.
}

void EventStreamParser::dispatch() {
  boost::json::object event;
  event["type"] = eventName_.toStdString();
  const QByteArray data = dataLines_.join(QLatin1Char('\n')).toUtf8();
  dataLines_.clear();
  dataChars_ = 0;
  eventName_.clear();
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(std::string_view(data.constData(), size_t(data.size())), ec);
  if (ec) return;  // not JSON: the event is dropped, the stream goes on
  if (value.is_object()) {
    for (const auto& member : value.as_object()) {
      // The event's type stays a text: a data member may restate it, never replace it
      // with another kind of value.
      if (member.key() == "type" && !member.value().is_string()) continue;
      event[member.key()] = member.value();
    }
  }
  try {
    handler_(event);
  } catch (...) {
    // A failing listener drops this event only.
  }
}

}  // namespace realtime
