// Feeds arbitrary bytes to the reader of JSON DNS answers.
#include "core/resilient_dns.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto addresses =
      resilient_dns::parseDohAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& address : addresses) {
    if (address.isNull()) __builtin_trap();
  }
  return 0;
}
