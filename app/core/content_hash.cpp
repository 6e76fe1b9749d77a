/*
 * Folds a JSON value into a running 64-bit hash by walking it depth first. Each kind mixes in a
 * tag of its own before its content, so the order of members and elements changes the result.
 */
#include "core/content_hash.h"

#include <bit>
#include <string_view>

// The hash's code is compiled in here (no call into the library per hash).
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace content_hash {

std::size_t bytes(std::string_view text) { return std::size_t(XXH3_64bits(text.data(), text.size())); }

namespace {

quint64 bytesHash(boost::json::string_view text) { return XXH3_64bits(text.data(), text.size()); }

}  // namespace

quint64 mixed(quint64 h, quint64 v) {
  h = (h ^ v) * 0xff51afd7ed558ccdULL;
  return h ^ (h >> 32);
}

quint64 of(const boost::json::object& o, quint64 h) {
  // The tag fills the low byte and the count starts at bit 8, so an object of 2 members mixes in 9
  // + 512 = 521.
  h = mixed(h, 9 + (quint64(o.size()) << 8));
  for (const auto& m : o) h = of(m.value(), mixed(h, bytesHash(m.key())));
  return h;
}

quint64 of(const boost::json::value& v, quint64 h) {
  switch (v.kind()) {
    case boost::json::kind::null: return mixed(h, 1);
    case boost::json::kind::bool_: return mixed(h, v.get_bool() ? 3 : 2);
    // Signed and unsigned integers take different tags, so an int64 1 and a uint64 1 give
    // different results.
    case boost::json::kind::int64: return mixed(mixed(h, 4), quint64(v.get_int64()));
    case boost::json::kind::uint64: return mixed(mixed(h, 5), v.get_uint64());
    case boost::json::kind::double_: return mixed(mixed(h, 6), std::bit_cast<quint64>(v.get_double()));
    case boost::json::kind::string: {
      const auto& s = v.get_string();
      return mixed(mixed(h, 7 + (quint64(s.size()) << 8)), bytesHash(s));
    }
    case boost::json::kind::array: {
      const auto& a = v.get_array();
      h = mixed(h, 8 + (quint64(a.size()) << 8));
      for (const auto& e : a) h = of(e, h);
      return h;
    }
    case boost::json::kind::object: return of(v.get_object(), h);
  }
  return h;
}

}  // namespace content_hash
