#pragma once
// A fingerprint of a JSON value's content: its kinds, member names and order, texts and
// numbers. Values that read the same give the same number within a run of the program
// (std::hash of the texts' bytes), so a record read again can be told unchanged without
// comparing it member by member.

#include <QtGlobal>

#include <boost/json.hpp>

namespace content_hash {

// One step of the fingerprint: `v` mixed into `h`.
quint64 mixed(quint64 h, quint64 v);
// The value's content mixed into `h`.
quint64 of(const boost::json::value& v, quint64 h);
quint64 of(const boost::json::object& o, quint64 h);

}  // namespace content_hash
