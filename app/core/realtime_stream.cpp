#include "core/realtime_stream.h"

#include <QChar>

#include <cstring>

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

bool validContinuation(unsigned char lead, size_t index, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (index == 1) {
    if (lead == 0xE0 && b < 0xA0) return false;  // overlong
    if (lead == 0xED && b > 0x9F) return false;  // surrogates
    if (lead == 0xF0 && b < 0x90) return false;  // overlong
    if (lead == 0xF4 && b > 0x8F) return false;  // beyond U+10FFFF
  }
  return true;
}

struct Checked {
  size_t end;       // the end of the complete, valid text
  bool valid;       // false: a bad byte at `end`
  bool incomplete;  // a sequence, valid so far, starts at `end` and runs past the bytes
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
Checked checkUtf8(const char* text, size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t length = size_t(sequenceLength(lead));
    if (length == 0) return {.end = i, .valid = false, .incomplete = false};
    const size_t available = std::min(length, size - i);
    for (size_t k = 1; k < available; ++k) {
      if (!validContinuation(lead, k, s[i + k])) return {.end = i, .valid = false, .incomplete = false};
    }
    if (available < length) return {.end = i, .valid = true, .incomplete = true};
    i += length;
  }
  return {.end = size, .valid = true, .incomplete = false};
}

// UTF-16 code units of valid UTF-8 text: one per sequence, two for those past U+FFFF.
qsizetype charsOf(const char* text, size_t size) {
  qsizetype units = 0;
  for (size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
  }
  return units;
}

// The byte length of the character at text[i] when it is white space as QChar::isSpace
// reads a UTF-16 unit (none past U+FFFF is), else 0.
size_t spaceAt(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const size_t length = size_t(sequenceLength(lead));
  if (length == 1) return QChar::isSpace(char32_t(lead)) ? 1 : 0;
  if (length < 2 || length > 3 || i + length > text.size()) return 0;
  char32_t code = lead & (length == 2 ? 0x1F : 0x0F);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return QChar::isSpace(code) ? length : 0;
}

std::string_view withoutLeadingSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t length = spaceAt(text, start);
    if (length == 0) break;
    start += length;
  }
  return text.substr(start);
}

// Trimmed at both ends, as QString::trimmed trims.
std::string_view trimmed(std::string_view text) {
  text = withoutLeadingSpace(text);
  while (!text.empty()) {
    size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    if (spaceAt(text, last) != text.size() - last) break;
    text.remove_suffix(text.size() - last);
  }
  return text;
}

}  // namespace

bool EventStreamParser::refuse() {
  broken_ = true;
  partialLine_.clear();
  partialCounted_ = partialChars_ = 0;
  data_.clear();
  dataLines_ = 0;
  dataCounted_ = dataChars_ = 0;
  pendingBytes_.clear();
  return false;
}

bool EventStreamParser::feed(const QByteArray& chunk) {
  if (broken_) return false;
  const char* bytes = chunk.constData();
  const size_t size = size_t(chunk.size());
  size_t from = 0;
  if (!pendingBytes_.empty()) {
    // The sequence the previous chunk ended in, completed from this one's first bytes.
    const size_t length = size_t(sequenceLength(static_cast<unsigned char>(pendingBytes_[0])));
    from = std::min(length - pendingBytes_.size(), size);
    std::string joined = pendingBytes_;
    joined.append(bytes, from);
    pendingBytes_.clear();
    const Checked c = checkUtf8(joined.data(), joined.size());
    if (!c.valid) return refuse();
    if (c.incomplete) {
      pendingBytes_ = std::move(joined);
      return true;
    }
    if (!take(joined.data(), joined.size())) return false;
  }
  const Checked c = checkUtf8(bytes + from, size - from);
  if (c.incomplete) pendingBytes_.assign(bytes + from + c.end, size - from - c.end);
  // The text before a bad byte is still read, so the events it completes count.
  if (!take(bytes + from, c.end)) return false;
  if (!c.valid) return refuse();
  return true;
}

qsizetype EventStreamParser::heldChars() {
  // counted from where the last count stopped: a long line is counted once
  partialChars_ += charsOf(partialLine_.data() + partialCounted_, partialLine_.size() - partialCounted_);
  partialCounted_ = partialLine_.size();
  if (dataLines_ > 0) {
    dataChars_ += charsOf(data_.data() + dataCounted_, data_.size() - dataCounted_);
    dataCounted_ = data_.size();
  }
  // each data line counts one more (its line end; the joins in data_ are one less)
  return partialChars_ + (dataLines_ > 0 ? dataChars_ + 1 : 0);
}

bool EventStreamParser::take(const char* text, size_t size) {
  if (size == 0) return true;
  if (!started_) {
    started_ = true;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
      text += 3;
      size -= 3;
    }
  }
  size_t at = 0;
  while (at < size) {
    const auto* lf = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
    const size_t stop = lf ? size_t(lf - text) : size;
    const auto* cr = static_cast<const char*>(std::memchr(text + at, '\r', stop - at));
    const size_t end = cr ? size_t(cr - text) : stop;
    const bool ended = end < size;
    // The event's size is checked before each character is taken, its line end included.
    // A byte is at most one character, so the characters are counted only when the bytes
    // held could pass the limit.
    const size_t bytes = end - at;
    const size_t held = partialLine_.size() + (dataLines_ > 0 ? data_.size() + 1 : 0);
    if (bytes + (ended ? 1 : 0) > 0 && held + bytes + (ended ? 1 : 0) - 1 >= size_t(kMaxEventChars)) {
      const qsizetype checks = charsOf(text + at, bytes) + (ended ? 1 : 0);
      if (checks > 0 && heldChars() + checks - 1 >= kMaxEventChars) return refuse();
    }
    if (bytes > 0) lastWasCr_ = false;
    if (!ended) {
      partialLine_.append(text + at, bytes);
      break;
    }
    if (text[end] == '\n' && lastWasCr_) {
      lastWasCr_ = false;  // the LF of a CR LF pair
    } else {
      lastWasCr_ = text[end] == '\r';
      if (partialLine_.empty()) {
        line(std::string_view(text + at, bytes));  // read where it lies
      } else {
        partialLine_.append(text + at, bytes);
        line(partialLine_);
        partialLine_.clear();
        partialCounted_ = partialChars_ = 0;
      }
    }
    at = end + 1;
  }
  return true;
}

void EventStreamParser::line(std::string_view text) {
  if (text.empty()) {
    if (dataLines_ > 0) dispatch();
    return;
  }
  if (text.starts_with("event:")) {
    eventName_.assign(trimmed(text.substr(6)));
  } else if (text.starts_with("data:")) {
    const std::string_view rest = withoutLeadingSpace(text.substr(5));
    if (dataLines_ > 0) data_ += '\n';
    data_.append(rest);
    ++dataLines_;
  }
  // Comments, id, retry and unknown fields are ignored: the cursor comes from the data.
}

void EventStreamParser::dispatch() {
  // The buffers keep their room for the next event.
  boost::system::error_code ec;
  json_.reset();
  json_.write(data_.data(), data_.size(), ec);
  boost::json::value value;
  if (!ec) value = json_.release();
  data_.clear();
  dataLines_ = 0;
  dataCounted_ = dataChars_ = 0;
  if (ec) {
    eventName_.clear();
    return;  // not JSON: the event is dropped, the stream goes on
  }
  // The data object becomes the event: its type stays a text, the event name unless the
  // data restates it as a text.
  boost::json::object event = value.is_object() ? std::move(value.get_object()) : boost::json::object(value.storage());
  if (boost::json::value* type = event.if_contains("type")) {
    if (!type->is_string()) *type = boost::json::string(eventName_, event.storage());
  } else {
    event.emplace("type", boost::json::string(eventName_, event.storage()));
  }
  eventName_.clear();
  try {
    handler_(event);
  } catch (...) {
    // A failing listener drops this event only.
  }
}

}  // namespace realtime
