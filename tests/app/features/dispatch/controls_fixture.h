#pragma once
// A scripted service for the screens of the automatic-dispatch controls: the workspace
// reads are answered at once by a fake centre; everything else stays in flight until the
// test answers it.

#include "core/data.h"
#include "core/workspace.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <memory>

class ControlsFixture : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  boost::json::array& orders = centre.orders;
  boost::json::array& couriers = centre.couriers;
  boost::json::array& restaurants = centre.restaurants;
  boost::json::array& zones = centre.zones;
  boost::json::object& center = centre.center;
  const char* staffRole = "OWNER";
  // Leaves the centre list of a refresh in flight (so a local write can be seen before it).
  bool holdCenters = false;
  std::unique_ptr<Workspace> ws;

  void SetUp() override {
    ApiFixture::SetUp();
    center["updatedAt"] = "v1";
    centre.on("GET", QStringLiteral("/centers"), [this](const http::Request&) -> std::optional<http::Response> {
      if (holdCenters) return std::nullopt;
      return velmora::test::FakeCentre::reply(boost::json::array{center});
    });
    centre.serve(*http);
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
