// Reads arbitrary bytes as the service's dispatch-decision record and the drop-off change
// records and lays them out, as the order detail does: the wording never throws or
// crashes whatever the members hold (huge numbers, NaN-free reals, odd names).
#include "features/addresses/dropoff_address.h"
#include "features/dispatch/dispatch_decision.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  boost::system::error_code ec;
  const boost::json::value record =
      boost::json::parse(std::string_view(reinterpret_cast<const char*>(bytes), size), ec);
  if (ec) return 0;
  (void)dispatch_decision::orderDispatchDecisionLayout(record);
  (void)dispatch_decision::orderDispatchMoveEntries(record);
  if (record.is_object())
    for (const auto& [key, value] : record.as_object())
      if (value.is_string()) (void)dispatch_decision::turkishDative(QString::fromUtf8(value.as_string().data(), int(value.as_string().size())));
  (void)dropoff_address::dropoffActivityDetails(record, true);
  (void)dropoff_address::dropoffChangeNotice(record, true);
  (void)dropoff_address::dropoffAddressChangeable(record);
  return 0;
}
