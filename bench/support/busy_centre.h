// What the benches over a signed-in workspace share: an in-process client that answers at
// once, the reply helpers, a signed-in Api with the Workspace of centre "c1", and the plain
// busy centre (one restaurant, online couriers, waiting and assigned active orders).
#pragma once

#include "core/api.h"
#include "core/async.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

namespace json = boost::json;

// An http::Client that answers through a responder at once, or keeps the exchange open
// (the live stream) when the responder has no answer.
class InstantClient : public http::Client {
 public:
  using Responder = std::function<std::optional<http::Response>(const http::Request&)>;
  explicit InstantClient(Responder responder = {}) : responder_(std::move(responder)) {}

  http::Call send(http::Request request) override;
  void close() override;
  // The open exchanges (the stream requests).
  std::vector<std::pair<http::Request, Promise<http::Response>>>& open() { return open_; }

 private:
  Responder responder_;
  std::vector<std::pair<http::Request, Promise<http::Response>>> open_;
};

// A 200 reply carrying the JSON bytes.
http::Response jsonReply(const QByteArray& body);
// The service's envelope {"data": v}, serialised.
QByteArray wrap(const json::value& v);
// A time on the bench day (2026-03-10), minutesBefore 09:00 UTC, with salt for the seconds.
std::string benchTime(int minutesBefore, int salt);
// The page of `items` a list request asks for by its offset and limit, with the total.
http::Response pageReply(const json::array& items, const http::Request& request);
// A page's offset and limit as a list request asks for them.
std::pair<std::size_t, std::size_t> pageAsked(const http::Request& request);

// Runs the event loop until the task settles, then drains what it posted (and what the
// background thread still held). It waits for
// events rather than spinning, so while the background thread reads replies the UI
// thread is idle: the benches' CPU time is the UI thread's work.
inline void drain() {
  for (int i = 0; i < 4; ++i) {
    // What the background thread holds (replies being read) is delivered first.
    const Task<void> flushed = offThread(background::worker(), [] {});
    while (!flushed.isSettled()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
  }
}
template <class T>
void settle(const Task<T>& t) {
  while (!t.isSettled()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  drain();
}

// The Api of centre "c1"'s owner, signed in with a session kept in `vault`, over `client`
// on `clock` with the service at `base`: its replies read on the background thread, as the
// desktop client's are, and the session restored before it returns.
std::unique_ptr<Api> signedInOwner(std::shared_ptr<http::Client> client, std::shared_ptr<MemorySecureVault> vault,
                                   Clock& clock, const QString& base = QStringLiteral("https://svc.test/v1"));

// A signed-in owner's Api (signedInOwner) over an InstantClient answering with `answer`, and
// a Workspace of centre "c1" whose live stream is another InstantClient with the same
// answers (kept in `stream` once the workspace opens it). Refreshed at once unless told
// otherwise.
struct SignedInCentre {
  enum class Load { refreshed, signedInOnly };

  explicit SignedInCentre(InstantClient::Responder answer, Load load = Load::refreshed);
  ~SignedInCentre();
  SignedInCentre(const SignedInCentre&) = delete;
  SignedInCentre& operator=(const SignedInCentre&) = delete;

  InstantClient::Responder answer;
  ManualClock clock;
  std::shared_ptr<InstantClient> client;
  std::shared_ptr<MemorySecureVault> vault = std::make_shared<MemorySecureVault>();
  std::shared_ptr<InstantClient> stream;
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;

  template <class T>
  static void settle(const Task<T>& t) {
    bench::settle(t);
  }
  static void drain() { bench::drain(); }
};

// Reply bytes of the plain busy centre "c1" in Kadıköy: restaurant "r1" (or restaurants
// "r0" … when there are several, the orders spread round them), `couriers` online couriers
// "cur_<i>" and 2 × `ordersPerState` active orders, the first half waiting (CREATED), the
// second assigned round the couriers. The orders are answered page by page; the dispatch
// reads and the live stream stay open.
struct BusyCentreData {
  QByteArray me, centers, restaurants, couriers, empty;
  json::array restaurantList, courierList, orders;
  // The order pages' bodies, serialised once per offset and limit: making a reply is the
  // service's work, not the program's, and stays out of what the benches time.
  mutable std::map<std::pair<std::size_t, std::size_t>, QByteArray> pages;

  BusyCentreData(int ordersPerState, int courierCount, int restaurantCount = 1);
  std::optional<http::Response> answer(const http::Request& r) const;
  // What the service tells the next refresh after some time has passed: `orderShare` of
  // the orders (spread over the list, others each round) move one state on or back, and
  // `courierShare` of the couriers move; with `everything`, every restaurant, courier and
  // order reads differently. The replies are made again.
  void change(int round, double orderShare, double courierShare, bool everything = false);
};

// The busy centre built once per size.
const BusyCentreData& busyCentreData(int ordersPerState, int courierCount, int restaurantCount = 1);

// A centre ten times the demo's: 8,000 active orders (4,000 waiting, 4,000 assigned),
// 2,000 online couriers and 300 restaurants, built as the busy centre is.
constexpr int kLargeOrdersPerState = 4000;
constexpr int kLargeCouriers = 2000;
constexpr int kLargeRestaurants = 300;
inline const BusyCentreData& largeCentreData() {
  return busyCentreData(kLargeOrdersPerState, kLargeCouriers, kLargeRestaurants);
}

}  // namespace bench
