#pragma once
// A fingerprint of a JSON value's content: its kinds, member names and order, texts and
// numbers. Values that read the same give the same number within a run of the program
// (the texts' bytes hashed by bytes()), so a record read again can be told unchanged without
// comparing it member by member.

#include <QtGlobal>

#include <boost/json.hpp>

#include <cstddef>
#include <string_view>

namespace content_hash {

// The hash of a run of bytes (XXH3, 64 bits): several times faster than std::hash over the
// megabytes a refresh reads, and no slower on short ids.
std::size_t bytes(std::string_view text);

// One step of the fingerprint: `v` mixed into `h`.
quint64 mixed(quint64 h, quint64 v);
// The value's content mixed into `h`.
quint64 of(const boost::json::value& v, quint64 h);
quint64 of(const boost::json::object& o, quint64 h);

}  // namespace content_hash
