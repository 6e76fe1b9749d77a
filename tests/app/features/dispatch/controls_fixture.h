#pragma once
// A scripted service for the screens of the automatic-dispatch controls: the workspace
// reads are answered at once from the records below; everything else stays in flight
// until the test answers it.

#include "core/data.h"
#include "core/workspace.h"

#include "app/core/api_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <memory>

class ControlsFixture : public ApiFixture {
 protected:
  boost::json::array orders;
  boost::json::array couriers;
  boost::json::array restaurants;
  boost::json::array zones;
  boost::json::object center{{"id", "c1"}, {"name", "Kadıköy"}, {"updatedAt", "v1"}};
  const char* staffRole = "OWNER";
  // Leaves the centre list of a refresh in flight (so a local write can be seen before it).
  bool holdCenters = false;
  std::unique_ptr<Workspace> ws;

  std::optional<http::Response> answer(const http::Request& r) {
    if (r.method != "GET") return std::nullopt;
    if (holdCenters && r.url.path().endsWith(QLatin1String("/centers"))) return std::nullopt;
    const QString path = r.url.path();
    using FH = FakeHttpClient;
    if (path.endsWith(QLatin1String("/auth/me")))
      return FH::json(200, wrap(boost::json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", center.at("id")}}));
    if (path.endsWith(QLatin1String("/centers"))) return FH::json(200, wrap(boost::json::array{center}));
    if (path.endsWith(QLatin1String("/couriers"))) return FH::json(200, wrap(couriers));
    if (path.endsWith(QLatin1String("/restaurants"))) return FH::json(200, wrap(restaurants));
    if (path.endsWith(QLatin1String("/operation-zones"))) return FH::json(200, wrap(boost::json::object{{"zones", zones}}));
    if (path.contains(QLatin1String("/courier-support")) || path.contains(QLatin1String("unread-summary")) ||
        path.contains(QLatin1String("membership-requests")) || path.contains(QLatin1String("/reports")))
      return FH::json(200, wrap(boost::json::array{}));
    if (path.endsWith(QLatin1String("/orders")) && r.url.query().contains(QLatin1String("scope=ACTIVE")))
      return FH::json(200, wrap(boost::json::object{{"items", orders}, {"total", orders.size()}}));
    return std::nullopt;
  }

  void SetUp() override {
    ApiFixture::SetUp();
    http->autoRespond = [this](const http::Request& r) { return answer(r); };
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->deleteLater();
    spinEvents();
    ws.reset();
  }

  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }

  // Requests of a method whose path ends with the suffix, oldest first.
  std::vector<int> sent(const char* method, const char* suffix) const {
    spinEvents();
    return http->matching(QString::fromLatin1(method), QString::fromUtf8(suffix));
  }
  // Lets the request go out first (a change gets its token and key before it is sent).
  int last(const char* method, const char* suffix) const {
    spinEvents();
    const auto all = sent(method, suffix);
    return all.empty() ? -1 : all.back();
  }
  boost::json::object bodyOf(int index) const {
    return boost::json::parse(http->at(index).request.body.toStdString()).as_object();
  }
  void answer(int index, const boost::json::value& data) {
    http->reply(index, 200, wrap(data));
    spinEvents();
  }
  void refuse(int index, int status, const char* message, const char* code = "CONFLICT") {
    http->reply(index, status,
                QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"message", message}, {"code", code}})));
    spinEvents();
  }
  // The open dialog of that object name, or null.
  static QDialog* dialog(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && (name.isEmpty() || d->objectName() == name)) return d;
    return nullptr;
  }
  static boost::json::object courier(const char* id, const char* name, const char* phone = "0532 000 00 00") {
    return boost::json::object{{"id", id}, {"centerId", "c1"}, {"status", "ACTIVE"}, {"availability", "ONLINE"}, {"fullName", name},
                               {"phone", phone}, {"currentLocation", boost::json::object{{"latitude", 40.99}, {"longitude", 29.03}}}};
  }
};
