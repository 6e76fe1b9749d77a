#pragma once
// Allocation-free readers of record members for rules that run over thousands of
// records on every repaint (the order lists, dispatch). They follow the same conventions as the
// tolerant readers of core/data.h: a missing or mistyped member reads as its default,
// codes match only when stored as that exact text, and a member is present when its
// text is not blank.

#include "core/data.h"

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace record_fields {

namespace json = boost::json;

inline const json::value* find(const json::object& record, std::string_view key) { return record.if_contains(key); }

// The stored text of a string member; empty for anything else.
inline std::string_view code(const json::object& record, std::string_view key) {
  if (const json::value* v = record.if_contains(key))
    if (const json::string* s = v->if_string()) return std::string_view(s->data(), s->size());
  return {};
}

inline bool is(const json::object& record, std::string_view key, std::string_view value) {
  if (const json::value* v = record.if_contains(key))
    if (const json::string* s = v->if_string()) return std::string_view(s->data(), s->size()) == value;
  return false;
}

// The value's text (data::textOf) is not empty after trimming.
inline bool presentValue(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null:
      return false;
    case json::kind::string: {
      const json::string& s = v.get_string();
      for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return !QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed().isEmpty();
        if (u != ' ' && u != '\t' && u != '\n' && u != '\r' && u != '\v' && u != '\f') return true;
      }
      return false;
    }
    default:
      return true;
  }
}

inline bool present(const json::object& record, std::string_view key) {
  const json::value* v = record.if_contains(key);
  return v && presentValue(*v);
}

inline QString text(const json::object& record, std::string_view key) { return data::textOf(data::member(record, key)); }

inline const json::object& object(const json::object& record, std::string_view key) {
  static const json::object kEmpty;
  if (const json::value* v = record.if_contains(key))
    if (const json::object* o = v->if_object()) return *o;
  return kEmpty;
}

// The identifier text of a record ("" when missing).
inline QString id(const json::object& record) { return data::textOf(data::member(record, "id")); }

// The same stored value (two missing members count as equal).
inline bool sameStored(const json::object& a, const json::object& b, std::string_view key) {
  const json::value* x = a.if_contains(key);
  const json::value* y = b.if_contains(key);
  if (!x || x->is_null()) return !y || y->is_null();
  if (!y) return false;
  return *x == *y;
}

}  // namespace record_fields
