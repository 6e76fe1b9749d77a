#pragma once
// A signed-in Api over a scripted service and a loaded Workspace (one centre with two
// couriers, two restaurants and an active order), for the form and money view tests;
// plus pickers that answer as a user would.

#include "app/core/api_fixture.h"
#include "core/contracts.h"
#include "core/workspace.h"
#include "kit/forms/pickers.h"
#include "support/fake_centre.h"

#include <QWidget>

#include <deque>

namespace forms_test {

namespace json = boost::json;

// Answers the pickers from queues; an empty queue answers "closed without a choice".
class FakePickers : public forms::Pickers {
 public:
  std::deque<std::optional<QDate>> dates;
  std::deque<std::optional<QTime>> times;
  std::deque<std::optional<forms::DateRange>> ranges;
  std::deque<std::optional<data::Point>> points;
  std::vector<forms::DateRangeOptions> rangeAsks;
  std::vector<QDate> dateAsks;

  Task<std::optional<QDate>> pickDate(QWidget*, QDate initial, QDate, QDate) override {
    dateAsks.push_back(initial);
    return resolvedTask(take(dates));
  }
  Task<std::optional<QTime>> pickTime(QWidget*, QTime) override { return resolvedTask(take(times)); }
  Task<std::optional<forms::DateRange>> pickDateRange(QWidget*, const forms::DateRangeOptions& options) override {
    rangeAsks.push_back(options);
    return resolvedTask(take(ranges));
  }
  Task<std::optional<data::Point>> pickMapPoint(QWidget*, Workspace*, std::optional<data::Point>,
                                                const QString&) override {
    return resolvedTask(take(points));
  }

 private:
  template <class T>
  static std::optional<T> take(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto v = queue.front();
    queue.pop_front();
    return v;
  }
};

class FormsFixture : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  bool holdReads = false;
  // Answers for changes (method, path) when set; default: {"data": {"id": "x1"}}.
  std::function<std::optional<http::Response>(const http::Request&)> onChange;
  FakePickers pickers;

  // The centre "c1" with two restaurants, two couriers and one order; a read no default
  // answers gets an empty list.
  velmora::test::FakeCentre centre;

  void fillCentre() {
    centre.center["updatedAt"] = "2026-03-01T10:00:00Z";
    centre.restaurants = json::array{json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Lezzet"}},
                                     json::object{{"id", "r2"}, {"centerId", "c1"}, {"name", "Moda Balık"}}};
    centre.couriers = json::array{json::object{{"id", "k1"}, {"centerId", "c1"}, {"fullName", "Ayşe Kaya"}},
                                  json::object{{"id", "k2"}, {"centerId", "c1"}, {"fullName", "Mehmet Yıldız"}}};
    centre.on("GET", QStringLiteral("/orders"),
              json::object{{"items", json::array{json::object{{"id", "o1"},
                                                              {"centerId", "c1"},
                                                              {"status", "CREATED"},
                                                              {"version", 4},
                                                              {"createdAt", "2026-03-10T08:00:00Z"}}}},
                           {"total", 1}});
    centre.otherwise = [this](const http::Request& r) -> std::optional<http::Response> {
      if (r.method == "GET") return velmora::test::FakeCentre::reply(json::array{});
      if (onChange) return onChange(r);
      return velmora::test::FakeCentre::reply(json::object{{"id", "x1"}});
    };
  }

  std::optional<http::Response> answer(const http::Request& r) {
    if (holdReads && r.method == "GET") return std::nullopt;
    return centre.answer(r);
  }

  void SetUp() override {
    ApiFixture::SetUp();
    fillCentre();
    http->autoRespond = [this](const http::Request& r) { return answer(r); };
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
    ASSERT_EQ(ws->centerId(), QStringLiteral("c1"));
    forms::setPickers(&pickers);
  }

  void TearDown() override {
    forms::setPickers(nullptr);
    ws.reset();
  }

  // Answers every held read as the script would.
  // Answers every read held so far (reads that these answers start stay held).
  void answerHeld() {
    const int n = http->size();
    for (int i = 0; i < n; ++i) {
      if (!http->at(i).pending()) continue;
      const bool held = holdReads;
      holdReads = false;
      auto r = answer(http->at(i).request);
      holdReads = held;
      if (r) http->reply(i, r->status, r->body);
    }
    spinEvents();
  }

  // The changes sent so far (every request other than GET).
  std::vector<int> changes() const {
    std::vector<int> out;
    for (int i = 0; i < http->size(); ++i) {
      if (http->at(i).request.method != "GET") out.push_back(i);
    }
    return out;
  }
  json::value bodyOf(int index) const { return json::parse(http->at(index).request.body.toStdString()); }
  int reads(const QString& suffix) const { return int(http->matching(QStringLiteral("GET"), suffix).size()); }
};

}  // namespace forms_test
