/*
 * Test support that drives a whole desktop shell without a network or a real clock. SetUp only
 * registers the answers, so a test first fills the record arrays and flags, then calls start or
 * show, which stores a session, restores it through the Api and builds the shell on top. From
 * there the helpers act on the window and end in settle, so queued work has run before the test
 * looks at the result. Reads and the live stream use separate fake clients, which lets a test fail
 * or open the stream while ordinary requests go on being answered.
 */
#pragma once
// A signed-in desktop shell over a fake centre: the workspace's reads are answered from
// its records, the order lists from `orders`, every other read with an empty list; the
// live stream stays open until a test answers it.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "features/directory/accounts_view.h"
#include "kit/notice_host.h"
#include "kit/side_panel.h"
#include "shell/desktop_shell.h"
#include "support/fake_centre.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include <memory>

namespace json = boost::json;

// Creates the output directory with any missing parents on each call, then returns the path for
// `name` inside it. The file itself is not created.
inline QString testOutput(const QString& name) {
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  return QStringLiteral(VELMORA_TEST_OUTPUT_DIR) + QLatin1Char('/') + name;
}

class ShellFixture : public ::testing::Test {
 protected:
  // Declared ahead of the Api and the shell, which are both handed this clock, so it is destroyed
  // after them.
  ManualClock clock;
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<FakeHttpClient> stream = std::make_shared<FakeHttpClient>();
  std::shared_ptr<MemorySecureVault> vault = std::make_shared<MemorySecureVault>();
  std::unique_ptr<Api> api;
  MemoryPreferences prefs;
  std::unique_ptr<DesktopShell> shell;
  // While this is left invalid, every confirmation is answered with false.
  Task<bool> nextAnswer;
  int confirms = 0;

  // The service's records.
  velmora::test::FakeCentre centre;
  // These references alias the centre's own records, so editing them changes the centre directly;
  // `centre` has to be declared before them.
  json::object& me = centre.user;
  json::array centers{json::object{{"id", "c1"}, {"name", "Kadıköy Merkez"}, {"operationsSetupStatus", "COMPLETED"}}};
  json::array& restaurants = centre.restaurants;
  json::array& couriers = centre.couriers;
  json::array& orders = centre.orders;
  qint64& orderUnread = centre.unreadMessages;
  // The handlers look at this on each request, so a test can start the shell normally and set it
  // afterwards to hold only the later reads.
  bool holdRefresh = false;  // leave the workspace's reads unanswered

  void SetUp() override {
    using velmora::test::FakeCentre;
    api = std::make_unique<Api>(http, vault, clock, QStringLiteral("https://svc.test/v1"));
    me["fullName"] = "Ayşe Yılmaz";
    centre.on("GET", QStringLiteral("/centers"),
              [this](const http::Request&) { return std::optional(FakeCentre::reply(centers)); });
    // Echoes the posted type and amount under a fixed id: a body with amountKurus 12500 comes back
    // as e1 with 12500. A body that is not JSON, or lacks either key, throws.
    centre.on("POST", QStringLiteral("/balance-entries"), [](const http::Request& r) {
      const json::value body = json::parse(r.body.toStdString());
      return std::optional(FakeCentre::reply(
          json::object{{"id", "e1"}, {"type", body.at("type")}, {"amountKurus", body.at("amountKurus")}}));
    });
    for (const char* read : {"/auth/me", "/centers", "/restaurants", "/couriers"})
      centre.holdWhile("GET", QString::fromLatin1(read), [this] { return holdRefresh; });
    centre.on("GET", QStringLiteral("/orders"), [this](const http::Request& r) -> std::optional<http::Response> {
      // Only the ACTIVE list is held; order reads with another scope are still answered, which is
      // why orders are not in the holdWhile list above.
      if (holdRefresh && r.url.query().contains(QLatin1String("scope=ACTIVE"))) return std::nullopt;
      // The query is not applied: with three records, every order read gets all three and a total
      // of 3.
      return FakeCentre::reply(json::object{{"items", orders}, {"total", orders.size()}});
    });
    // A restaurant's account record, as the service gives it (a list there would be a failed
    // read of the detail).
    centre.on(
        "GET", QString(),
        [this](const http::Request& r) {
          // The last path segment is the id, so ".../center/accounts/restaurants/r1" looks up
          // "r1".
          const QString id = r.url.path().section(QLatin1Char('/'), -1);
          for (const auto& record : restaurants)
            if (data::sameId(data::member(record, "id"), id))
              return std::optional(FakeCentre::reply(json::object{{"restaurant", record}}));
          return std::optional(FakeCentre::reply(json::object{}));
        },
        [](const http::Request& r) { return r.url.path().contains(QLatin1String("/center/accounts/restaurants/")); });
    // Writes without a handler get no answer and stay in flight until the test settles them.
    centre.otherwise = [](const http::Request& r) -> std::optional<http::Response> {
      if (r.method == "GET") return FakeCentre::reply(json::array());
      return std::nullopt;
    };
    centre.serve(*http);
  }

  void TearDown() override {
    // The shell goes first, while the clock, Api and preferences it uses still exist; the spin
    // then handles leftover events before the other members are destroyed.
    shell.reset();
    spinEvents();
  }

  QString sessionJson(const QString& role, const char* staffRole) const {
    json::object user{{"id", "u1"}, {"role", role.toStdString()}, {"fullName", "Ayşe Yılmaz"}};
    // A null staffRole is written as JSON null, so the key is present either way and no string is
    // built from a null pointer.
    user["centerStaffRole"] = staffRole ? json::value(staffRole) : json::value(nullptr);
    // Expiry counts from the manual clock: at 08:00 the access token lasts until 09:00 and the
    // refresh token until 08:00 the next day.
    json::object tokens{{"accessToken", "a1"},
                        {"refreshToken", "r1"},
                        {"accessTokenExpiresAt", clock.now().addSecs(3600).toString(Qt::ISODateWithMs).toStdString()},
                        {"refreshTokenExpiresAt", clock.now().addDays(1).toString(Qt::ISODateWithMs).toStdString()}};
    return QString::fromStdString(json::serialize(json::object{{"user", user}, {"tokens", tokens}}));
  }

  // Signs in (OWNER staff by default, who holds the finance right) and builds the shell.
  void start(const QString& role = QStringLiteral("CENTER_STAFF"), const char* staffRole = "OWNER",
             int width = 1400, int height = 860) {
    me["role"] = role.toStdString();
    // The session must be in the vault before restore reads it.
    vault->put(QString::fromLatin1(SecureVault::kSessionKey), sessionJson(role, staffRole));
    auto restored = api->restore();
    // The wait is bounded, so a restore that never settles ends at the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 50 && !restored.isSettled(); ++i) spinEvents(1);
    ASSERT_TRUE(api->session().has_value());
    DesktopShellOptions options;
    options.clock = &clock;
    // Every connection gets the same client, so reconnects add up in its list of exchanges.
    options.streamClient = [this] { return stream; };
    options.setupOpener = [this](QWidget*, Workspace&) {
      ++setupOpens;
      return setupResult.task();
    };
    options.confirm = [this](QWidget*, const QString&, const QString&, const QString&) {
      ++confirms;
      // The answer is not cleared after use; it serves later confirmations until the test replaces
      // it.
      return nextAnswer.isValid() ? nextAnswer : resolvedTask(false);
    };
    shell = std::make_unique<DesktopShell>(*api, nullptr, prefs, options);
    new components::NoticeHost(shell.get(), clock);
    shell->resize(width, height);
    shell->show();
    QApplication::setActiveWindow(shell.get());
    shell->setFocus();
    settle();
  }

  int setupOpens = 0;
  Promise<void> setupResult;

  void settle() {
    // Event spins alternate with a zero advance, so work queued by one can be picked up by the
    // other while the test's time stands still.
    for (int i = 0; i < 6; ++i) {
      spinEvents(5);
      clock.advance(0);
    }
  }

  // Rejects every dialog still open, through as many rounds as dialogs open others.
  void closeDialogs() {
    // Each round closes what is visible and settles so that follow-up dialogs can appear. A chain
    // of four is closed; a fifth would remain.
    for (int round = 0; round < 4; ++round) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->done(QDialog::Rejected);
      settle();
    }
  }
  // The owner's window at this size, exposed at the screen's corner, with the stream live.
  void show(QSize size) {
    // The owner's session is used only if no shell exists yet; an earlier start keeps its role and
    // is just resized.
    if (!shell) start(QStringLiteral("CENTER_STAFF"), "OWNER", size.width(), size.height());
    shell->resize(size);
    shell->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    goLive();
  }

  // Answers the pending stream connection with 200 (the pill turns "Canlı").
  void goLive() {
    // Settling first gives the shell time to open its connection; otherwise the loop could find
    // nothing to answer.
    settle();
    for (int i = 0; i < stream->size(); ++i) {
      if (stream->at(i).pending() && stream->at(i).request.onHeaders) {
        http::Response head;
        head.status = 200;
        // Only the headers callback runs; the response is not completed here, as a live stream has
        // to stay open.
        stream->exchanges()[size_t(i)].request.onHeaders(head);
      }
    }
    settle();
  }
  void dropStream() {
    // The size is read again on each pass, so a connection opened while another is being failed is
    // visited too.
    for (int i = 0; i < stream->size(); ++i) {
      if (stream->at(i).pending()) stream->fail(i, http::ErrorKind::Network);
    }
    settle();
  }

  // What the centre answers to `r` (nothing: it stays in flight).
  std::optional<http::Response> answer(const http::Request& r) const { return centre.answer(r); }

  // Builds a record without adding it; the test puts it in `orders`. `restaurant` is an id, not a
  // name, and other fields can be set on the returned object.
  static json::object order(const std::string& id, int number, const std::string& restaurant, const std::string& address,
                            const std::string& createdAt = "2026-03-10T08:00:00.000Z") {
    return json::object{{"id", id},
                        {"centerId", "c1"},
                        {"dailyNumber", number},
                        {"status", "PENDING"},
                        {"restaurantId", restaurant},
                        {"createdAt", createdAt},
                        {"dropoff", json::object{{"fullText", address}}}};
  }
  static json::object courier(const std::string& id, const std::string& name, const std::string& phone) {
    return json::object{{"id", id}, {"centerId", "c1"}, {"fullName", name}, {"phone", phone}, {"availability", "ONLINE"}};
  }
  static json::object restaurant(const std::string& id, const std::string& name) {
    return json::object{{"id", id}, {"centerId", "c1"}, {"name", name},
                        {"pickupAddress", json::object{{"fullText", "Moda Cd. 1, Kadıköy"}}}};
  }

  // The couriers screen with the courier's detail panel open and its order history shown
  // (opened by a press on its header), or null.
  SidePanel* courierPanelWithHistory(const QString& id) {
    shell->navigate(2);
    settle();
    AccountsView* couriersView = nullptr;
    // Several screens may use AccountsView, so the match must be both in courier mode and visible.
    for (auto* v : shell->findChildren<AccountsView*>())
      if (v->courier() && v->isVisible()) couriersView = v;
    if (!couriersView) return nullptr;
    couriersView->select(id);
    settle();
    auto* panel = couriersView->findChild<SidePanel*>(QStringLiteral("inline-detail-panel"));
    auto* history = panel ? panel->findChild<QWidget*>(QStringLiteral("courier-history-date")) : nullptr;
    if (!history) return nullptr;
    // Visibility is judged relative to the panel, and the header is pressed only when the history
    // is hidden, since pressing a toggle that is already open could close it.
    if (!history->isVisibleTo(panel)) {
      QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("courier-history-toggle")), Qt::LeftButton);
      settle();
    }
    return history->isVisibleTo(panel) ? panel : nullptr;
  }

  // A key press sent to the widget that has the focus (or the shell).
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    // The focus may be in another window, such as an open dialog, and the key then goes there.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = shell.get();
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &down);
    // The target is chosen once, so the release reaches the same widget even if the press moved
    // the focus.
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &up);
    settle();
  }
  void ctrl(int key) { press(key, Qt::ControlModifier); }
};
