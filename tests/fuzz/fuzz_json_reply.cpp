// Reads arbitrary bytes as a service reply body and runs every record reader of data::
// over its members, as the screens do with orders, couriers and restaurants. Readers
// never throw and never crash, whatever the types.
#include "core/data.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void readRecord(const boost::json::value& record) {
  static const char* const kMembers[] = {"id", "status", "createdAt", "totalKurus", "amountKurus", "centerId",
                                         "currentLocation", "dropoff", "pickupAddress", "items", "total", "name",
                                         "capacity", "marketplaceDeliveryType", "cashReturn", "version"};
  for (const char* key : kMembers) {
    const boost::json::value& v = data::member(record, key);
    (void)data::textOf(v, QStringLiteral("—"));
    (void)data::integer(v, -1);
    (void)data::number(v, -1.0);
    (void)data::obj(v);
    (void)data::rows(v);
    (void)data::point(v);
    (void)data::money(v);
    (void)data::dateLabel(v);
    (void)data::dateLabel(v, true);
    (void)data::label(data::textOf(v));
  }
  (void)data::address(record, "dropoff");
  (void)data::address(record, "pickupAddress");
  (void)data::orderLabel(record);
  (void)data::activeOrder(record);
  (void)data::marketplaceFulfilled(record);
  (void)data::courierBagFull(record);
  (void)data::automaticCourierCapacity(record);
  (void)data::marketplaceOutboundIssue(record);
  (void)data::cashReturnLine(record);
  (void)data::cashReturnStatusLabel(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > 256 * 1024) return 0;
  boost::json::parse_options options;
  options.max_depth = 64;
  boost::system::error_code ec;
  const boost::json::value reply =
      boost::json::parse(std::string_view(reinterpret_cast<const char*>(bytes), size), ec, {}, options);
  if (ec) return 0;
  // Unwrapped as the service layer does: {"data": ...} gives its member.
  const boost::json::value& value = reply.is_object() && reply.as_object().contains("data") ? reply.as_object().at("data") : reply;
  readRecord(value);
  const boost::json::value& items = data::member(value, "items");
  for (const auto& row : data::rows(items.is_null() ? value : items)) readRecord(row);
  if (const auto* list = value.if_array()) {
    for (const auto& row : *list) readRecord(row);
  }
  (void)data::parseMoney(data::textOf(value));
  (void)data::searchKey(data::textOf(value));
  return 0;
}
