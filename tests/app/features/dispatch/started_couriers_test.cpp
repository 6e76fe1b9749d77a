/*
 * Checks how the list of started couriers is built from two inputs. Orders are first counted into
 * a load per courier id, and that map then decides who stays on the list and in which order. The
 * search text narrows the same list, and the load also feeds the status text. Results are compared
 * as id lists, so one check covers both membership and order.
 */
#include "features/dispatch/started_couriers.h"

#include "core/data.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace started_couriers;

namespace {

json::object courier(const char* id, const char* name, const char* phone, int member, json::object extra = {}) {
  json::object c{{"id", id}, {"fullName", name}, {"phone", phone}, {"memberNumber", member}, {"status", "ACTIVE"},
                 {"availability", "ONLINE"}, {"currentLocation", json::object{{"latitude", 40.99}, {"longitude", 29.03}}}};
  // Written last, so an extra replaces a default of the same key and a case spells out just what
  // differs.
  for (const auto& [k, v] : extra) c[k] = v;
  return c;
}

json::object order(const char* courierId) {
  json::object o{{"id", "o"}};
  // Null leaves the key out, while "" stores an empty id; the loads must skip both.
  if (courierId) o["activeCourierId"] = courierId;
  return o;
}

QStringList ids(const std::vector<const json::object*>& list) {
  QStringList out;
  for (const auto* c : list) out << data::textOf(data::member(*c, "id"));
  return out;
}

}  // namespace

TEST(StartedCouriers, LoadsOrderAndSearch) {
  const std::vector<json::object> orders{order("k2"), order("k2"), order("k4"), order(nullptr), order("")};
  const auto loads = courierActiveLoads(orders);
  EXPECT_EQ(loads.value(QStringLiteral("k2")), 2);
  EXPECT_EQ(loads.value(QStringLiteral("k4")), 1);
  EXPECT_FALSE(loads.contains(QString()));
  // Finished orders carry no load.
  auto delivered = order("k2");
  delivered["status"] = "DELIVERED";
  EXPECT_EQ(activeCourierLoads({order("k2"), delivered}).value(QStringLiteral("k2")), 1);

  // k4 and k7 both asked to end the shift, but k4 still has load 1 and stays while k7 has none and
  // goes. k5 is offline and k6 has no location, so neither is listed.
  const std::vector<json::object> couriers{
      courier("k1", "Şeyma Ak", "0532 111 22 33", 7),
      courier("k2", "Zeki Su", "0533 444 55 66", 12),
      courier("k3", "Cem Ok", "0534 777 88 99", 31),
      courier("k4", "Bora Er", "0535 000 11 22", 40, json::object{{"finishShiftRequestedAt", "2026-03-10T08:00:00Z"}}),
      courier("k5", "Ali Offline", "0536", 50, json::object{{"availability", "OFFLINE"}}),
      courier("k6", "Ece Yok", "0537", 60, json::object{{"currentLocation", nullptr}}),
      courier("k7", "Çınar Bitti", "0538", 70, json::object{{"finishShiftRequestedAt", "2026-03-10T08:00:00Z"}}),
  };
  // Busiest first, then names with Turkish letters folded (Ç as C, Ş as S), then ids.
  EXPECT_EQ(ids(startedCouriers(couriers, loads, QString())), (QStringList{"k2", "k4", "k3", "k1"}));
  EXPECT_EQ(ids(startedCouriers(couriers, loads, QStringLiteral("  seyma "))), QStringList{"k1"});
  EXPECT_EQ(ids(startedCouriers(couriers, loads, QStringLiteral("444 55"))), QStringList{"k2"});
  // Matches the member number; no name or phone here contains 31.
  EXPECT_EQ(ids(startedCouriers(couriers, loads, QStringLiteral("31"))), QStringList{"k3"});
  EXPECT_TRUE(startedCouriers(couriers, loads, QStringLiteral("xyz")).empty());
  // The one asking to end the shift drops off once its load reaches 0.
  EXPECT_FALSE(ids(startedCouriers(couriers, {}, QString())).contains(QStringLiteral("k4")));

  // With no load the second argument changes nothing; it adds the bag note once there are
  // packages.
  EXPECT_EQ(startedCourierStatus(0, true), QStringLiteral("Boşta"));
  EXPECT_EQ(startedCourierStatus(2, false), QStringLiteral("2 paket"));
  EXPECT_EQ(startedCourierStatus(3, true), QStringLiteral("3 paket · Çanta dolu"));
}
