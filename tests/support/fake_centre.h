#pragma once
// A scripted centre behind a FakeHttpClient. The reads a signed-in workspace makes are
// answered at once from the records below (the centre "c1" with no couriers, restaurants,
// zones, orders, support threads, requests, reports or unread messages until a test adds
// them). A test adds answers of its own with on() (by method and path suffix, an empty
// suffix matching every path, optionally narrowed by a filter on the request), which come
// before the defaults and before earlier ones, and leaves requests in flight with hold()
// (holdWhile(): while a flag of the test is set). Every other request stays in flight
// until the test answers it, unless `otherwise` answers it. The requests sent are the
// FakeHttpClient's exchanges.

#include "core/http_client.h"
#include "support/fake_http_client.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::test {

class FakeCentre {
 public:
  using Answer = std::function<std::optional<http::Response>(const http::Request&)>;

  boost::json::object center{{"id", "c1"}, {"name", "Kadıköy"}};
  boost::json::object user{{"id", "u1"}, {"role", "CENTER_STAFF"}};  // signed in to `center`
  boost::json::array couriers;
  boost::json::array restaurants;
  boost::json::array zones;
  boost::json::array orders;  // the active orders
  boost::json::array supportThreads;      // the courier-support threads
  boost::json::array membershipRequests;  // the membership requests
  boost::json::array safetyReports;       // the communication-safety reports
  qint64 unreadMessages = 0;              // unread messages of the order conversations
  // Answers what neither a test's answer nor a default answers.
  Answer otherwise;

  // `data` in the service's envelope.
  static http::Response reply(const boost::json::value& data, int status = 200) {
    return FakeHttpClient::json(status,
                                QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"data", data}})));
  }

  using Filter = std::function<bool(const http::Request&)>;

  // Answers requests of `method` whose path ends with `suffix` (an empty method: any) and,
  // when `when` is given, that it accepts; an empty answer leaves the request in flight.
  void on(const char* method, const QString& suffix, Answer answer, Filter when = {}) {
    rules_.push_back({QByteArray(method), suffix, std::move(answer), std::move(when)});
  }
  // The same with one reply: `data` in the envelope, status 200.
  void on(const char* method, const QString& suffix, const boost::json::value& data) {
    on(method, suffix, [data](const http::Request&) { return std::optional<http::Response>(reply(data)); });
  }
  // Leaves requests of `method` whose path ends with `suffix` (and that `when` accepts) in flight.
  void hold(const char* method, const QString& suffix, Filter when = {}) {
    on(
        method, suffix, [](const http::Request&) { return std::optional<http::Response>(); }, std::move(when));
  }
  // Leaves them in flight while `flag` returns true; else they are answered as without it.
  void holdWhile(const char* method, const QString& suffix, std::function<bool()> flag) {
    hold(method, suffix, [flag = std::move(flag)](const http::Request&) { return flag(); });
  }
  // Drops the test's answers and holds (the records stay).
  void clearAnswers() { rules_.clear(); }

  // Makes `http` answer through this centre.
  void serve(FakeHttpClient& http) {
    http.autoRespond = [this](const http::Request& r) { return answer(r); };
  }

  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
      if ((it->method.isEmpty() || it->method == r.method) && path.endsWith(it->suffix) && (!it->when || it->when(r)))
        return it->answer(r);
    }
    if (auto found = defaults(r)) return found;
    return otherwise ? otherwise(r) : std::nullopt;
  }

 private:
  struct Rule {
    QByteArray method;
    QString suffix;
    Answer answer;
    Filter when;
  };

  std::optional<http::Response> defaults(const http::Request& r) const {
    if (r.method != "GET") return std::nullopt;
    const QString path = r.url.path();
    auto ends = [&](const char* suffix) { return path.endsWith(QLatin1String(suffix)); };
    if (ends("/auth/me")) {
      boost::json::object me = user;
      me["centerId"] = center.at("id");
      return reply(me);
    }
    if (ends("/centers")) return reply(boost::json::array{center});
    if (ends("/couriers")) return reply(couriers);
    if (ends("/restaurants")) return reply(restaurants);
    if (ends("/operation-zones")) return reply(boost::json::object{{"zones", zones}});
    if (path.contains(QLatin1String("/courier-support"))) return reply(supportThreads);
    if (path.contains(QLatin1String("unread-summary")))
      return reply(boost::json::object{{"unreadMessageCount", unreadMessages}});
    if (path.contains(QLatin1String("membership-requests"))) return reply(membershipRequests);
    if (path.contains(QLatin1String("/reports"))) return reply(safetyReports);
    if (ends("/orders") && r.url.query().contains(QLatin1String("scope=ACTIVE")))
      return reply(boost::json::object{{"items", orders}, {"total", orders.size()}});
    return std::nullopt;
  }

  std::vector<Rule> rules_;
};

}  // namespace velmora::test
