// Records whose id can be no path segment ("..", "." and the empty id), as a broken or
// hostile service could send them, opened on every screen that opens a record. None may end
// the program: each shows the one sentence of a request that could not be made where that
// screen shows its errors, and nothing is sent for them.

#include "app/features/setup/desk_fixture.h"

#include "core/data.h"
#include "core/memory_preferences.h"
#include "features/directory/account_detail.h"
#include "features/directory/accounts_view.h"
#include "features/accounts/courier_account_detail.h"
#include "features/accounts/restaurant_account_detail.h"
#include "features/couriers/courier_account.h"
#include "features/couriers/courier_detail.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/live_view.h"
#include "shell/shell_navigator.h"
#include "features/map/map_style.h"
#include "features/messages/conversation.h"
#include "features/messages/message_desk.h"
#include "features/messages/threads.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_panel.h"
#include "features/restaurants/restaurant_balance.h"
#include "features/restaurants/restaurant_prep_times_panel.h"
#include "features/shifts/shift_slot_dialog.h"
#include "features/shifts/staff_accounts.h"
#include "kit/notice_host.h"
#include "kit/data_table.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

namespace json = boost::json;

const char* const kSentence = "Kayıt kimliği geçersiz.";

// The texts shown under `root`'s window: labels, read-only text views and the notice.
QStringList shownTexts(QWidget* root) {
  QStringList out;
  QWidget* window = root->window();
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) out << l->text();
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) out << b->text();
  return out;
}

bool shows(QWidget* root, const QString& sentence) {
  for (const QString& t : shownTexts(root))
    if (t.contains(sentence)) return true;
  return false;
}

class RecordIds : public DeskFixture {
 protected:
  MemoryPreferences prefs;
  std::unique_ptr<QWidget> window;

  void SetUp() override {
    DeskFixture::SetUp();
    map::setStyleLoader([]() -> Task<tilvex::StylePtr> {
      Promise<tilvex::StylePtr> p;
      p.resolve(nullptr);
      return p.task();
    });
    window = std::make_unique<QWidget>();
    window->resize(1400, 900);
    new QVBoxLayout(window.get());
    new components::NoticeHost(window.get(), clock);
    window->show();
  }
  void TearDown() override {
    window.reset();
    map::resetStyleLoader();
    DeskFixture::TearDown();
  }

  // Puts `view` into the window and lets its first requests settle.
  QWidget* place(QWidget* view) {
    window->layout()->addWidget(view);
    view->show();
    for (int i = 0; i < 5; ++i) {
      spinEvents(5);
      QCoreApplication::sendPostedEvents();
    }
    return view;
  }
  // Ends what a screen left over the window (its dialogs, the notice), so the next one
  // shows only its own.
  void clearWindow() {
    for (QDialog* d : window->findChildren<QDialog*>()) delete d;
    if (auto* host = components::NoticeHost::of(window.get())) host->clear();
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      spinEvents(5);
      QCoreApplication::sendPostedEvents();
    }
  }
  // Every request sent stays inside the collection it names.
  void expectNothingClimbs() {
    for (const QString& line : take()) {
      const QString path = line.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('?'), 0, 0);
      EXPECT_FALSE(path.contains("//") || path.endsWith('/') || path.contains("/./") || path.contains("/../") ||
                   path.endsWith("/.") || path.endsWith("/.."))
          << line.toStdString();
    }
  }
};

struct Screen {
  const char* name;
  // Opens the record with this id in the window; returns the view.
  std::function<QWidget*(const QString&)> open;
  // The sentence the screen shows for it.
  QString sentence = QString::fromUtf8(kSentence);
};

TEST_F(RecordIds, EveryScreenThatOpensARecordShowsTheSentenceAndLives) {
  const StatementPeriod month{QStringLiteral("THIS_MONTH"), std::nullopt};
  auto courier = [](const QString& id) {
    return json::object{
        {"id", id.toStdString()}, {"fullName", "Ali Kaya"}, {"centerId", "c1"}, {"availability", "ONLINE"}};
  };
  auto restaurant = [](const QString& id) {
    return json::object{{"id", id.toStdString()}, {"name", "Zeytin"}, {"centerId", "c1"}, {"status", "ACTIVE"}};
  };
  auto order = [](const QString& id) {
    return json::object{{"id", id.toStdString()}, {"status", "ASSIGNED"}, {"centerId", "c1"}, {"version", 1}};
  };
  ShellNavigator navigator(*ws, ShellNavigator::OrderAction());
  const std::vector<Screen> screens = {
      {"order detail", [&](const QString& id) { return place(new OrderDetail(*ws, order(id), [] {})); }},
      {"courier detail", [&](const QString& id) { return place(new CourierDetail(*ws, navigator, courier(id))); }},
      {"restaurant account detail",
       [&](const QString& id) { return place(new AccountDetail(*ws, navigator, restaurant(id))); }},
      {"restaurant prep times", [&](const QString& id) { return place(new RestaurantPrepTimesPanel(*ws, id, [] {})); }},
      // The compact card shows any failed read so, with its retry.
      {"restaurant balance",
       [&](const QString& id) { return place(new RestaurantBalanceCard(*ws, id, "Zeytin", 0, [] {})); },
       QStringLiteral("Hesap alınamadı · Yenile")},
      {"courier statement", [&](const QString& id) { return place(new CourierAccountDetail(*ws, id, month, 0)); }},
      {"restaurant statement",
       [&](const QString& id) { return place(new RestaurantAccountDetail(*ws, id, month, 0)); }},
      {"courier account dialog",
       [&](const QString& id) { return place(new courier_account::CourierAccountDialog(*ws, id)); }},
      // A shift's extension answered from its dialog.
      {"shift",
       [&](const QString& id) {
         auto* dialog = new ShiftSlotDialog(*ws,
                                            json::object{{"id", id.toStdString()},
                                                         {"startAt", "2026-03-16T06:00:00Z"},
                                                         {"endAt", "2026-03-16T14:00:00Z"},
                                                         {"capacity", 2},
                                                         {"updatedAt", "v1"}},
                                            {}, {});
         place(dialog);
         dialog->decide(QStringLiteral("k1"), true);
         settle();
         return dialog;
       }},
      // A staff device session's activity.
      {"staff session",
       [&](const QString& id) {
         auto* sessions = new DeviceSessions(*ws);
         place(sessions);
         sessions->activity(json::object{{"deviceSessionId", id.toStdString()}, {"deviceLabel", "Masaüstü"}});
         settle();
         return sessions;
       }},
      {"support thread",
       [&](const QString& id) {
         ConversationOptions o;
         o.path = ThreadRef{0, json::object{{"id", id.toStdString()}}}.path();
         return place(new Conversation(*ws, o));
       }},
  };
  for (const char* id : {"..", ".", ""}) {
    // The service lists the records too, as it would.
    couriers = json::array{courier(QString::fromLatin1(id))};
    routes["GET /restaurants"] = [&](const QString&) {
      return Reply{200, json::array{restaurant(QString::fromLatin1(id))}};
    };
    await(ws->refresh(true));
    for (const Screen& screen : screens) {
      SCOPED_TRACE(std::string(screen.name) + " with id \"" + id + "\"");
      log.clear();
      QPointer<QWidget> view = screen.open(QString::fromLatin1(id));
      ASSERT_TRUE(view);
      EXPECT_TRUE(shows(view, screen.sentence)) << shownTexts(view).join(" | ").toStdString();
      expectNothingClimbs();
      delete view;
      clearWindow();
    }
  }
}

// The couriers page: a click on the courier's row opens its detail, whose work settings
// build their paths while it is being made.
TEST_F(RecordIds, ACourierRowClickedOnTheCouriersPage) {
  ShellNavigator navigator(*ws, ShellNavigator::OrderAction());
  for (const char* id : {"..", ".", ""}) {
    SCOPED_TRACE(std::string("id \"") + id + "\"");
    couriers =
        json::array{json::object{{"id", id}, {"fullName", "Ali Kaya"}, {"centerId", "c1"}, {"availability", "ONLINE"}}};
    await(ws->refresh(true));
    log.clear();
    auto* view = new AccountsView(*ws, navigator, true, QString(), prefs, {});
    place(view);
    DataTableLite* table = view->table();
    ASSERT_EQ(table->rows().size(), 1u);
    QPoint at;
    for (int y = 0; y < table->viewport()->height() && at.isNull(); ++y)
      if (table->rowAt(QPoint(20, y)) == 0) at = QPoint(table->viewport()->width() / 2, y + table->rowExtent() / 2);
    ASSERT_FALSE(at.isNull());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    ASSERT_TRUE(view->findChild<CourierDetail*>()) << "the row opens the courier";
    EXPECT_TRUE(shows(view, QString::fromUtf8(kSentence))) << shownTexts(view).join(" | ").toStdString();
    expectNothingClimbs();
    delete view;
    clearWindow();
  }
}

// The live page: choosing the courier (palette or strip) points the map at its route.
TEST_F(RecordIds, ACourierChosenOnTheLivePage) {
  OrderPanel first(*ws, false), second(*ws, false);
  DispatchController dc(*ws);
  MessageDesk desk;
  {
    ShellNavigator navigator(*ws, [](const json::object&) {});
    auto* view = new LiveView(*ws, dc, first, second, prefs, desk, std::nullopt, navigator, [] {});
    place(view);
    // The courier without an id first: no session opens for it, so nothing of an earlier
    // choice may stand on the map when it is looked at.
    for (const char* id : {"", "..", "."}) {
      SCOPED_TRACE(std::string("id \"") + id + "\"");
      log.clear();
      dc.selectCourier(
          json::object{{"id", id}, {"fullName", "Ali Kaya"}, {"centerId", "c1"}, {"availability", "ONLINE"}});
      settle();
      auto* chip = view->findChild<QLabel*>(QStringLiteral("map-route-text"));
      if (*id) {
        ASSERT_TRUE(chip);
        EXPECT_TRUE(chip->isVisible());
        EXPECT_EQ(chip->text(), QString::fromUtf8(kSentence));
      } else {
        // A courier without an id is no choice: the map shows no route for it.
        EXPECT_FALSE(chip && chip->isVisible()) << (chip ? chip->text().toStdString() : std::string());
      }
      expectNothingClimbs();
      dc.clearSelection();
      settle();
    }
    delete view;
  }
  dc.dispose();
  first.dispose();
  second.dispose();
}

}  // namespace
