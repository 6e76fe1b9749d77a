#pragma once
// The vector tile decoder's reading of protocol buffer data (internal to the decoder): the
// wire reader of core/wire_reader.h, failing with MvtFormatError and the reader's texts.

#include "tilvex/core/wire_reader.h"

namespace tilvex::mvt_decoder {

struct FormatErrors {
  // Throws MvtFormatError(message).
  [[noreturn]] static void fail(const char* message);
  static constexpr int kMaxVarintBytes = 10;
  static constexpr const char* kTruncatedVarint = "truncated varint";
  static constexpr const char* kVarintTooLong = "varint too long";
};

using Reader = wire::Reader<FormatErrors>;
using wire::Range;

}  // namespace tilvex::mvt_decoder
