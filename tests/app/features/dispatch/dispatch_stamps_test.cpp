// The dispatch panel's force-assignment sends each order's version exactly as read: a
// version of another kind sends nothing, shows that the reply could not be read and reads
// the orders again.

#include "dispatch_fixture.h"

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;

class DispatchStamps : public ScriptedDispatch {};

TEST_F(DispatchStamps, AssignSendsTheVersionsAsReadOrNothing) {
  struct Kind {
    const char* what;
    const char* stored;  // the member's JSON; none when missing
    bool readable;
  };
  const Kind kinds[] = {
      {"a whole number", "7", true},     {"missing", nullptr, true},   {"null", "null", true},
      {"a text", "\"7\"", false},        {"a fraction", "1.5", false}, {"true", "true", false},
      {"an object", "{\"v\":7}", false}, {"a list", "[7]", false},
  };
  for (const bool bundle : {false, true}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(bundle ? "bundle, " : "one order, ") + kind.what);
      orders.clear();
      couriers.clear();
      restaurants.clear();
      seed(2);
      // the order with the odd version is the last one selected
      json::object& odd = orders[1].as_object();
      odd.erase("version");
      if (kind.stored) odd["version"] = json::parse(kind.stored);
      start();
      dc->selectCourier(courierRecord("k1"));
      if (bundle) dc->toggle(orderRecord("o00"));
      dc->toggle(orderRecord("o01"));
      const int before = http->size();
      const int orderReads = int(http->matching("GET", "/orders").size());
      auto submitted = dc->submit(DispatchAction::assign);
      spinEvents();
      std::vector<int> sent = pending(bundle ? "/bundle-force-assign" : "/o01/force-assign");
      if (kind.readable) {
        ASSERT_EQ(sent.size(), 1u);
        const json::object body = bodyOf(sent[0]);
        const json::value expected = kind.stored ? json::parse(kind.stored) : json::value(nullptr);
        const json::value& stamp = bundle ? body.at("orderVersions").at("o01") : body.at("expectedOrderVersion");
        EXPECT_EQ(json::serialize(stamp), json::serialize(expected));
        if (bundle) EXPECT_EQ(body.at("orderVersions").at("o00"), 3);
        answer(sent[0], json::object{});
        await(submitted);
        EXPECT_TRUE(submitted.get());
      } else {
        await(submitted);
        ASSERT_TRUE(submitted.isOk());
        EXPECT_FALSE(submitted.get());
        for (int i = before; i < http->size(); ++i)
          EXPECT_NE(http->at(i).request.method, "POST") << http->at(i).target().toStdString();
        EXPECT_EQ(dc->error(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
        // the refresh before the request is built, then the read after the refusal
        EXPECT_EQ(int(http->matching("GET", "/orders").size()), orderReads + 2) << "the orders are read again";
      }
      dc.reset();
      ws.reset();
    }
  }
}

}  // namespace
