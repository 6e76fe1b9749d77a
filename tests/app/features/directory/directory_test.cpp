// The couriers and restaurants directories: search, grouping, columns by width, the
// finance-only balance poll, the detail host's width and place, the restaurant detail's
// choice of the newer record, and the zone courier list.

#include "app/features/setup/desk_fixture.h"

#include "core/api.h"
#include "core/cell_areas.h"
#include "core/clock.h"
#include "core/contracts.h"
#include "core/memory_preferences.h"
#include "features/directory/account_detail.h"
#include "features/directory/accounts_view.h"
#include "features/directory/zone_courier_list.h"
#include "features/couriers/courier_detail.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_panel.h"
#include "kit/empty_state.h"
#include "kit/status_pill.h"
#include "kit/data_table.h"
#include "kit/resource_view.h"
#include "kit/forms/contract_dialog.h"
#include "kit/forms/service_price.h"
#include "kit/notice_host.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "shell/shell_navigator.h"

#include "support/money_figures.h"
#include "support/order_dialog_recorder.h"
#include "support/paint_counter.h"
#include "support/press_check.h"
#include "support/scrim_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

QStringList names(const std::vector<const json::object*>& records, const char* field) {
  QStringList out;
  for (const auto* r : records) out << data::textOf(data::member(*r, field));
  return out;
}

// The column of `view` headed `label` at `width`, or none.
std::optional<TableColumn> columnOf(const AccountsView& view, const QString& label, int width) {
  for (TableColumn& c : view.columns(width))
    if (c.label == label) return c;
  return std::nullopt;
}

class Directory : public DeskFixture {
 protected:
  json::array restaurants;
  MemoryPreferences prefs;
  std::unique_ptr<ShellNavigator> navigator;
  void SetUp() override {
    DeskFixture::SetUp();
    navigator = std::make_unique<ShellNavigator>(*ws, ShellNavigator::OrderAction());
    restaurants = json::parse(R"([
      {"id":"r1","name":"Zeytin","status":"ACTIVE","pickupAddress":{"fullText":"Caferağa Mah., Kadıköy"},"deliveryFeeKurus":8500},
      {"id":"r2","name":"Test Mutfağı","simulated":true,"pickupAddress":{"fullText":"Moda"}},
      {"id":"r3","name":"Ayva","pickupAddress":{"fullText":"Beşiktaş"}},
      {"id":"r4","name":"Eski","status":"ARCHIVED"}])")
                      .as_array();
    couriers = json::parse(R"([
      {"id":"k1","fullName":"Ali Kaya","availability":"ONLINE","memberNumber":3,"phone":"0532 111 2233","vehiclePlate":"34 ABC 12"},
      {"id":"k2","fullName":"Berk Şen","availability":"ONLINE","memberNumber":1},
      {"id":"k3","fullName":"Cem Ilgın","availability":"ONLINE","memberNumber":2},
      {"id":"k4","fullName":"Deniz Ak","availability":"BUSY","memberNumber":4},
      {"id":"k5","fullName":"Ece Er","memberNumber":5}])")
                   .as_array();
    orders = json::parse(R"([
      {"id":"o1","status":"ASSIGNED","restaurantId":"r1","activeCourierId":"k1"},
      {"id":"o2","status":"ASSIGNED","restaurantId":"r1","activeCourierId":"k1"},
      {"id":"o3","status":"ASSIGNED","restaurantId":"r3","activeCourierId":"k1"},
      {"id":"o4","status":"ASSIGNED","restaurantId":"r3","activeCourierId":"k2"},
      {"id":"o5","status":"ASSIGNED","restaurantId":"r3","activeCourierId":"k3"}])")
                 .as_array();
    for (auto* list : {&restaurants, &couriers, &orders}) {
      for (auto& row : *list) row.as_object()["centerId"] = "c1";
    }
    routes["GET /restaurants"] = [this](const QString&) { return Reply{200, restaurants}; };
    // A restaurant's account record, as the service gives it (a reply of another kind is a
    // failed read of the detail).
    for (const char* id : {"r1", "r2", "r3", "r4"}) {
      routes[QStringLiteral("GET /center/accounts/restaurants/") + QLatin1String(id)] = [this, id](const QString&) {
        for (const auto& r : restaurants)
          if (data::textOf(data::member(r, "id")) == QLatin1String(id))
            return Reply{200, json::object{{"restaurant", r}}};
        return Reply{200, json::object{}};
      };
    }
    answerBalances(R"([{"restaurantId":"r1","balanceKurus":-12000},{"restaurantId":"r3","balanceKurus":"x"}])");
    await(ws->refresh(true));
    log.clear();
  }
  // The restaurants' balances read answers `balances` (the reply's JSON).
  void answerBalances(const char* balances) {
    routes["GET /restaurant-balances"] = [reply = json::parse(balances)](const QString&) { return Reply{200, reply}; };
  }
};

// A search that finds nothing, over and over while the Workspace is read again: the
// empty state is made once and shown again, never made anew.
TEST_F(Directory, TheEmptyStateOfASearchIsKeptThroughSearchesAndRefreshes) {
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  view.resize(1200, 700);
  view.show();
  spinEvents(5);
  view.setQuery("yok böyle");
  spinEvents(2);
  QPointer<components::EmptyState> empty = view.findChild<components::EmptyState*>();
  ASSERT_TRUE(empty);
  for (int i = 0; i < 50; ++i) {
    view.setQuery(i % 2 ? QString() : QStringLiteral("yok böyle %1").arg(i));
    if (i % 10 == 0) await(ws->refresh(true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  view.setQuery("yok böyle");
  spinEvents(2);
  ASSERT_TRUE(empty) << "the empty state was made again";
  EXPECT_TRUE(empty->isVisibleTo(&view));
  EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), "Aramaya Uyan Kayıt Yok");
  EXPECT_EQ(view.findChildren<components::EmptyState*>().size(), 1);
  view.setQuery("");
  spinEvents(2);
  EXPECT_FALSE(empty->isVisibleTo(&view));
}

// Every widget a directory makes goes with it, the couriers' and the restaurants' (whose
// footer shows no offline toggle): none is left behind as a window of its own.
TEST_F(Directory, NothingItMadeOutlivesTheView) {
  for (const bool courier : {false, true}) {
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
    {
      AccountsView view(*ws, *navigator, courier, QString(), prefs, {});
      view.resize(1200, 700);
      view.show();
      spinEvents(5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!before.contains(w)) left << QString::fromLatin1(w->metaObject()->className()) + ' ' + w->objectName();
    EXPECT_TRUE(left.isEmpty()) << (courier ? "couriers: " : "restaurants: ") << left.join(", ").toStdString();
  }
}

TEST_F(Directory, RestaurantsSearchFoldedSortTestLastAndPollBalancesForFinance) {
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  view.resize(1200, 700);
  view.show();
  spinEvents(5);
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"r3", "r1", "r2"}));
  EXPECT_EQ(view.subtitle(), "3 restoran · 5 aktif paket");
  view.setQuery("kadikoy");
  EXPECT_EQ(names(view.shown(), "id"), QStringList{"r1"});
  view.setQuery("yok böyle");
  EXPECT_EQ(view.emptyTitle(), std::optional<QString>("Aramaya Uyan Kayıt Yok"));
  view.setQuery("");
  // The balance poll: at once, then every 15 s; rows without a numeric balance are skipped.
  EXPECT_EQ(take("GET /restaurant-balances").size(), 1);
  ASSERT_TRUE(view.balances().has_value());
  EXPECT_TRUE(view.balances()->contains("r1"));
  EXPECT_FALSE(view.balances()->contains("r3"));
  clock.advance(15'000);
  spinEvents(5);
  EXPECT_EQ(take("GET /restaurant-balances").size(), 1);
  QStringList labels;
  for (const auto& c : view.columns(700)) labels << c.label;
  EXPECT_EQ(labels, (QStringList{"Restoran", "Durum", "Aktif Paket", "Hesap", "Hizmet bedeli"}));
  labels.clear();
  for (const auto& c : view.columns(800)) labels << c.label;
  EXPECT_TRUE(labels.contains("Alım Adresi"));
  // Selecting keeps its detail through a search that hides the row.
  view.select("r1");
  spinEvents(3);
  ASSERT_TRUE(view.layoutHost()->detail());
  EXPECT_EQ(view.layoutHost()->detail()->objectName(), "account-detail-r1");
  view.setQuery("ayva");
  EXPECT_EQ(view.layoutHost()->detail()->objectName(), "account-detail-r1");
}

TEST_F(Directory, EmptyStateIsKeptThroughWorkspaceChanges) {
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  view.setQuery("yok böyle");
  QPointer<components::EmptyState> empty = view.findChild<components::EmptyState*>();
  ASSERT_TRUE(empty);
  await(ws->refresh(true));
  spinEvents(3);
  EXPECT_EQ(view.findChild<components::EmptyState*>(), empty.data());
  EXPECT_TRUE(empty) << "the same title keeps the same view";
}

// A centre with no courier and no listed restaurant (an archived one does not count)
// shows the invitation: the title, the sentence, the scooter or shop icon and "Davet et",
// which opens the invitation dialog.
TEST_F(Directory, EmptyDirectoriesInviteTheirFirstAccounts) {
  couriers = json::array{};
  restaurants = json::parse(R"([{"id":"r4","name":"Eski","status":"ARCHIVED","centerId":"c1"}])").as_array();
  orders = json::array{};
  await(ws->refresh(true));
  struct Case {
    bool courier;
    QString title, text, icon;
  };
  const Case cases[] = {
      {true, QStringLiteral("Henüz Kurye Yok"),
       QStringLiteral(
           "Kuryeleriniz davet bağlantısıyla ya da merkez kodunuzla başvurur; siz onaylayınca burada görünür."),
       QStringLiteral("scooter")},
      {false, QStringLiteral("Henüz Restoran Yok"),
       QStringLiteral(
           "Restoranlarınız davet bağlantısıyla ya da merkez kodunuzla başvurur; siz onaylayınca burada görünür."),
       QStringLiteral("shop")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    QWidget window;
    window.resize(1100, 700);
    auto* view = new AccountsView(*ws, *navigator, c.courier, QString(), prefs, {});
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    window.show();
    spinEvents(5);
    auto* empty = view->findChild<components::EmptyState*>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), c.title);
    EXPECT_EQ(empty->textLabel()->text(), c.text);
    EXPECT_TRUE(empty->textLabel()->isVisible());
    EXPECT_EQ(empty->iconName(), c.icon);
    QPushButton* invite = nullptr;
    for (auto* b : empty->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Davet et")) invite = b;
    ASSERT_TRUE(invite) << "the invitation button";
    EXPECT_TRUE(invite->isVisible());
    EXPECT_FALSE(invite->icon().isNull());
    QTest::mouseClick(invite, Qt::LeftButton);
    spinEvents(5);
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("invite-dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    spinEvents(3);
  }
}

TEST_F(Directory, UserWithoutFinanceSendsNoBalanceRequestAndSeesNoMoneyColumns) {
  me["centerStaffRole"] = "DISPATCHER";
  await(api->logout());
  signIn(sessionJson("u1", "CENTER_STAFF", "DISPATCHER"));
  await(ws->refresh(true));
  log.clear();
  ASSERT_FALSE(api->canWriteFinance());
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  spinEvents(5);
  clock.advance(30'000);
  spinEvents(5);
  EXPECT_TRUE(take("GET /restaurant-balances").isEmpty());
  EXPECT_FALSE(columnOf(view, QStringLiteral("Hesap"), 1200));
  EXPECT_FALSE(columnOf(view, QStringLiteral("Hizmet bedeli"), 1200));
  EXPECT_FALSE(view.findChild<QPushButton*>("accounts-bulk-price"));
}

TEST_F(Directory, CouriersOnlineFirstByLoadBusyHiddenButCountedOnline) {
  AccountsView view(*ws, *navigator, true, QString(), prefs, {});
  view.resize(1000, 700);
  view.show();
  spinEvents(3);
  EXPECT_EQ(view.subtitle(), "5 kurye · 4 çevrimiçi");
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k1", "k2", "k3"}));
  EXPECT_EQ(view.footerText(), "3 çevrimiçi kurye");
  EXPECT_EQ(view.offlineToggle()->text(), "Çevrimdışı kuryeler (2)");
  ASSERT_TRUE(userClick(view.offlineToggle()));
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k1", "k2", "k3", "k4", "k5"}));
  view.setQuery("34 abc");
  EXPECT_EQ(names(view.shown(), "id"), QStringList{"k1"});
  view.setQuery("0532");
  EXPECT_EQ(names(view.shown(), "id"), QStringList{"k1"});
  // A refresh with other records makes the list, the loads and the search texts again.
  couriers[1].as_object()["phone"] = "0532 999 0000";
  couriers[4].as_object()["availability"] = "ONLINE";
  orders.erase(orders.begin(), orders.begin() + 3);
  await(ws->refresh(true));
  spinEvents(3);
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k2", "k1"}));
  view.setQuery(QString());
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k2", "k3", "k1", "k5", "k4"}));
  EXPECT_EQ(view.subtitle(), "5 kurye · 5 çevrimiçi");
  QStringList labels;
  for (const auto& c : view.columns(610)) labels << c.label;
  EXPECT_EQ(labels, (QStringList{"Kurye", "Bulunduğu Yer"}));
}

// Orders waiting for a courier name none: a courier listed with an empty id is not given
// their areas, in a first count and after a refresh that the counts follow alike.
TEST_F(Directory, WaitingOrdersAreNoCouriersPackagesNotEvenOneWithAnEmptyId) {
  couriers.push_back(json::object{{"id", ""},
                                  {"fullName", "Kimliksiz Kurye"},
                                  {"availability", "ONLINE"},
                                  {"memberNumber", 9},
                                  {"centerId", "c1"}});
  auto waiting = [](const char* id, const char* neighborhood) {
    return json::object{{"id", id},
                        {"status", "CREATED"},
                        {"restaurantId", "r1"},
                        {"activeCourierId", nullptr},
                        {"centerId", "c1"},
                        {"dropoff", {{"components", {{"district", "Kadıköy"}, {"neighborhood", neighborhood}}}}}};
  };
  orders.push_back(waiting("w1", "Caddebostan"));
  orders.push_back(waiting("w2", "Koşuyolu"));
  await(ws->refresh(true));
  AccountsView view(*ws, *navigator, true, QString(), prefs, {});
  view.resize(1200, 700);
  view.show();
  spinEvents(3);
  auto cell = [&](const QString& label, const QString& id) -> QString {
    const auto column = columnOf(view, label, 1000);
    for (const auto* row : view.shown())
      if (column && column->text && data::textOf(data::member(*row, "id")) == id)
        return column->text(json::value(*row));
    return QStringLiteral("(no cell)");
  };
  auto check = [&](const char* when) { EXPECT_EQ(cell("Paket Bölgeleri", ""), "—") << when; };
  check("first count");
  // a refresh that the counts follow by its change lists: one more waiting order
  orders.push_back(waiting("w3", "Rasimpaşa"));
  await(ws->refresh(true));
  spinEvents(3);
  check("after a followed refresh");
}

// The table's rows are the listed records, in the list's order, through refreshes that
// change some records, reorder them, or bring the same again: a row whose record came
// back unchanged is kept, not copied anew.
TEST_F(Directory, TableRowsFollowTheRecordsAndKeepThoseThatCameBackTheSame) {
  AccountsView view(*ws, *navigator, true, QString(), prefs, {});
  view.resize(1000, 700);
  view.show();
  ASSERT_TRUE(userClick(view.offlineToggle()));
  spinEvents(3);
  auto rowsMatch = [&] {
    const auto shown = view.shown();
    const auto& rows = view.table()->rows();
    if (rows.size() != shown.size()) return false;
    for (size_t k = 0; k < rows.size(); ++k) {
      if (!rows[k].is_object() || rows[k].get_object() != *shown[k]) return false;
    }
    return true;
  };
  // where each row's members are stored, by id
  auto storage = [&] {
    QHash<QString, const void*> at;
    for (const auto& row : view.table()->rows())
      at.insert(data::textOf(data::member(row, "id")), &*row.get_object().begin());
    return at;
  };
  ASSERT_TRUE(rowsMatch());
  const auto first = storage();

  await(ws->refresh(true));  // the same records again
  spinEvents(3);
  EXPECT_TRUE(rowsMatch());
  EXPECT_EQ(storage(), first) << "rows of records that came back the same are kept";

  couriers[1].as_object()["fullName"] = "Berk Şenol";  // k2 changes
  orders.erase(orders.begin(), orders.begin() + 3);    // k1 loses its orders: the order changes
  await(ws->refresh(true));
  spinEvents(3);
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k2", "k3", "k1", "k4", "k5"}));
  EXPECT_TRUE(rowsMatch());
  const auto second = storage();
  EXPECT_NE(second.value("k2"), first.value("k2")) << "a changed record is copied anew";
  for (const char* id : {"k1", "k3", "k4", "k5"}) EXPECT_EQ(second.value(id), first.value(id)) << id;
  EXPECT_EQ(data::textOf(data::member(view.table()->rows().front(), "fullName")), "Berk Şenol");

  // Every courier moves and nothing else changes, one of them listed twice: the rows take
  // the new places where they lie (a row that made room for its place would leave the ids
  // read from it dangling, as the run under the address checker sees).
  for (auto& c : couriers) c.as_object()["currentLocation"] = json::object{{"h3R10", "8a"}};
  await(ws->refresh(true));
  spinEvents(3);
  for (size_t k = 0; k < couriers.size(); ++k) {
    couriers[k].as_object()["currentLocation"] = json::object{{"h3R10", k % 2 ? "8b" : "8c"}};
  }
  couriers.push_back(couriers[2]);
  const auto third = storage();
  await(ws->refresh(true));
  spinEvents(3);
  EXPECT_TRUE(rowsMatch());
  for (const char* id : {"k1", "k2", "k4", "k5"}) EXPECT_EQ(storage().value(id), third.value(id)) << id;
}

// The names of places arrive after the list shows: each answer repaints the place column,
// which reads them as it paints, and makes nothing of the list again (a list made again
// would also ask anew for a place whose earlier question failed).
TEST_F(Directory, AnAnswerAboutPlacesRepaintsThePlaceColumnOnly) {
  couriers[0].as_object()["currentLocation"] = json::object{{"h3R10", "8a"}};
  couriers[1].as_object()["currentLocation"] = json::object{{"h3R10", "8b"}};
  await(ws->refresh(true));
  bool answer = false;
  routes["GET /maps/cell-areas"] = [&](const QString&) {
    if (!answer) return Reply{500, json::object{}};
    json::object areas;
    for (const char* cell : {"8a", "8b"}) {
      if (log.last().contains(QLatin1String(cell)))
        areas[cell] = json::object{{"district", std::string("Kadıköy ") + cell}};
    }
    return Reply{200, json::object{{"status", "AVAILABLE"}, {"areas", areas}}};
  };
  log.clear();
  AccountsView view(*ws, *navigator, true, QString(), prefs, {});
  view.resize(1000, 700);
  view.show();
  spinEvents(3);
  ASSERT_EQ(log, QStringList{"GET /maps/cell-areas?cells=8a,8b"}) << "the listed couriers' places are asked once";
  log.clear();

  PaintCounter paints;
  paints.watch(view.table()->viewport());
  answer = true;
  const auto columns = view.columns(1000);
  auto place = [&](const char* id) {
    for (const auto& row : view.table()->rows()) {
      if (data::textOf(data::member(row, "id")) == QLatin1String(id)) return columns[1].text(row);
    }
    return QStringLiteral("?");
  };
  EXPECT_EQ(place("k2"), "Konum yok");
  await(ws->cellAreas().load({QStringLiteral("8b")}));
  spinEvents(3);
  EXPECT_EQ(log, QStringList{"GET /maps/cell-areas?cells=8b"}) << "the failed place is not asked again";
  EXPECT_GE(paints.of(view.table()->viewport()), 1) << "the place column is repainted";
  EXPECT_EQ(place("k2"), "Kadıköy 8b");
  EXPECT_EQ(place("k1"), "Konum yok");
}

// A page that followed the workspace through refreshes shows what a page made afresh
// shows (the two pages' pictures compared, with their texts for the message), after each
// kind of change in turn: orders handed to another courier, finished, gone, new, listed
// twice or waiting again, couriers going offline, renamed, new or gone, a delivery area
// moved, and the same records again; on the couriers and restaurants pages, with and
// without a search and the offline couriers.
TEST_F(Directory, AFollowingPageShowsWhatAFreshPageShowsAfterEachChange) {
  auto orderAt = [&](const char* id) -> json::object& {
    for (auto& o : orders) {
      if (o.as_object()["id"] == id) return o.as_object();
    }
    ADD_FAILURE() << "no order " << id;
    return orders[0].as_object();
  };
  auto erase = [](json::array& list, const char* id) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->as_object()["id"] == id) {
        list.erase(it);
        return;
      }
    }
  };
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"an order handed to another courier", [&] { orderAt("o5")["activeCourierId"] = "k2"; }},
      {"an order delivered", [&] { orderAt("o1")["status"] = "DELIVERED"; }},
      {"an order gone from the list", [&] { erase(orders, "o2"); }},
      {"a new order, to an offline courier",
       [&] {
         orders.push_back(
             json::object{{"id", "o6"},
                          {"status", "ASSIGNED"},
                          {"restaurantId", "r1"},
                          {"activeCourierId", "k5"},
                          {"centerId", "c1"},
                          {"dropoffArea", json::object{{"district", "Kadıköy"}, {"neighborhood", "Moda"}}}});
       }},
      {"an order waiting again",
       [&] {
         orderAt("o4").erase("activeCourierId");
         orderAt("o4")["status"] = "CREATED";
       }},
      {"a courier going offline", [&] { couriers[0].as_object()["availability"] = "OFFLINE"; }},
      {"a courier renamed", [&] { couriers[1].as_object()["fullName"] = "Ali Berk"; }},
      {"a courier new and one gone",
       [&] {
         couriers.push_back(json::object{{"id", "k6"},
                                         {"fullName", "Ali Nur"},
                                         {"availability", "ONLINE"},
                                         {"memberNumber", 6},
                                         {"centerId", "c1"}});
         erase(couriers, "k3");
       }},
      {"a delivery area moved",
       [&] {
         orderAt("o6")["dropoffArea"] = json::object{{"district", "Kadıköy"}, {"neighborhood", "Fenerbahçe"}};
       }},
      {"an order listed twice", [&] { orders.push_back(orderAt("o6")); }},
      {"the twice listed order once again", [&] { orders.pop_back(); }},
      {"an order to a courier with no other", [&] { orderAt("o3")["activeCourierId"] = "k6"; }},
      {"the same records again", [] {}},
  };
  const json::array couriersAtStart = couriers, ordersAtStart = orders;
  // (away: the followed page behind another through each change and a refresh after it, so
  // that the change lists no longer lead from what it counted, and shown again)
  for (const bool courier : {true, false}) {
    for (const char* query : {"", "ali"}) {
      for (const bool offline : {false, true}) {
        for (const bool away : {false, true}) {
          if (!courier && offline) continue;
          couriers = couriersAtStart;
          orders = ordersAtStart;
          await(ws->refresh(true));
          auto page = [&] {
            auto view =
                std::make_unique<AccountsView>(*ws, *navigator, courier, QString(), prefs, std::function<void()>());
            view->resize(1200, 600);
            view->show();
            view->findChild<QLineEdit*>(QStringLiteral("accounts-search"))->setText(QString::fromUtf8(query));
            view->setShowOffline(offline);
            spinEvents(3);
            return view;
          };
          const auto followed = page();
          for (const auto& step : steps) {
            const QString context =
                QStringLiteral("%1, %2 page, search \"%3\"%4%5")
                    .arg(QString::fromUtf8(step.what),
                         courier ? QStringLiteral("couriers") : QStringLiteral("restaurants"), QString::fromUtf8(query),
                         offline ? QStringLiteral(", offline shown") : QString(),
                         away ? QStringLiteral(", away") : QString());
            if (away) followed->hide();
            step.change();
            await(ws->refresh(true));
            if (away) {
              await(ws->refresh(true));
              followed->show();
            }
            spinEvents(3);
            const auto fresh = page();
            EXPECT_EQ(followed->subtitle(), fresh->subtitle()) << context.toStdString();
            EXPECT_EQ(names(followed->shown(), "id"), names(fresh->shown(), "id")) << context.toStdString();
            EXPECT_EQ(followed->footerText(), fresh->footerText()) << context.toStdString();
            EXPECT_TRUE(followed->grab().toImage() == fresh->grab().toImage())
                << "the pages' pictures differ: " << context.toStdString();
          }
        }
      }
    }
  }
}

// A notification that moved nothing the couriers page shows (a refresh's start, the
// badges of other pages) repaints nothing; new unread counts repaint the rows, which show
// them as badges, as a fresh page does.
TEST_F(Directory, AQuietNotificationRepaintsNothingAndUnreadCountsRepaintTheRows) {
  AccountsView view(*ws, *navigator, true, QString(), prefs, {});
  view.resize(1200, 600);
  view.show();
  spinEvents(3);
  PaintCounter paints;
  paints.watch(view.table()->viewport());
  paints.watch(&view);
  emit ws->changed();
  emit ws->changed();
  spinEvents(3);
  EXPECT_EQ(paints.of(view.table()->viewport()) + paints.of(&view), 0)
      << "a notification that moved nothing shown repaints nothing";

  routes["GET /courier-support"] = [](const QString&) {
    return Reply{200, json::parse(R"([{"centerId":"c1","courierId":"k2","unreadMessageCount":3}])")};
  };
  await(ws->loadCourierUnreadCounts());
  spinEvents(3);
  ASSERT_EQ(ws->unreadByCourier().value("k2"), 3);
  EXPECT_GE(paints.of(view.table()->viewport()) + paints.of(&view), 1) << "the rows show the new badge";
  AccountsView fresh(*ws, *navigator, true, QString(), prefs, {});
  fresh.resize(1200, 600);
  fresh.show();
  spinEvents(3);
  EXPECT_TRUE(view.grab().toImage() == fresh.grab().toImage());
}

// A courier's name cell holds the bag-full pill and the unread count side by side, with
// room between them: in a wide cell, and in a narrow one that cuts the pill short.
TEST_F(Directory, TheUnreadCountStandsBesideThePillOfANameCell) {
  routes["GET /courier-support"] = [](const QString&) {
    return Reply{200, json::parse(R"([{"centerId":"c1","courierId":"k2","unreadMessageCount":7}])")};
  };
  await(ws->loadCourierUnreadCounts());
  ASSERT_EQ(ws->unreadByCourier().value("k2"), 7);
  AccountsView view(*ws, *navigator, true, QString(), prefs, {});
  spinEvents(3);
  const auto columns = view.columns(1200);
  const auto name =
      std::find_if(columns.begin(), columns.end(), [](const TableColumn& c) { return c.label == "Kurye"; });
  ASSERT_NE(name, columns.end());
  ASSERT_TRUE(name->paint);
  json::value row = couriers[1];
  row.as_object()["offerSuppression"] = json::object{{"reason", "BAG_FULL"}};
  // Where the pixels of one colour lie: the badge's fill, the pill's ground.
  const auto inkOf = [](const QImage& image, QRgb colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
  };
  for (const int width : {320, 170, 150}) {
    SCOPED_TRACE(width);
    QImage cell(width, 56, QImage::Format_RGB32);
    cell.fill(Qt::white);
    {
      QPainter p(&cell);
      name->paint(p, cell.rect(), row, false);
    }
    const QRect badge = inkOf(cell, theme::color(theme::danger).rgb());
    const QRect pill = inkOf(cell, theme::toneSoft(Tone::warning).rgb());
    ASSERT_GE(badge.width(), 14) << "the count shows";
    ASSERT_GE(pill.width(), 30) << "the pill shows";
    EXPECT_GE(badge.left() - pill.right(), 4) << "the count stands clear after the pill";
    EXPECT_LE(badge.right(), width - 1) << "the count whole inside the cell";
  }
}

// The detail of a selected courier is the courier's own detail; an active order of a
// selected restaurant opens its order detail in a dialog from the row's detail button.
TEST_F(Directory, SelectedAccountsShowTheirDetailsAndAnActiveOrderOpensInADialog) {
  AccountsView couriersView(*ws, *navigator, true, QString(), prefs, {});
  couriersView.resize(1200, 700);
  couriersView.show();
  spinEvents(3);
  couriersView.select("k1");
  spinEvents(3);
  ASSERT_TRUE(couriersView.layoutHost()->detail());
  EXPECT_TRUE(qobject_cast<CourierDetail*>(couriersView.layoutHost()->detail()));
  EXPECT_EQ(couriersView.layoutHost()->detail()->objectName(), "account-detail-k1");

  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  view.resize(1200, 700);
  view.show();
  spinEvents(3);
  view.select("r1");
  spinEvents(5);
  auto* detail = qobject_cast<AccountDetail*>(view.layoutHost()->detail());
  ASSERT_TRUE(detail);
  ASSERT_TRUE(detail->findChild<QWidget*>("account-order-o1"));
  auto* open = detail->findChild<QToolButton*>("order-detail-o1");
  ASSERT_TRUE(open);
  ASSERT_TRUE(userClick(open));
  spinEvents(3);
  QDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("account-order-dialog") && w->isVisible()) dialog = qobject_cast<QDialog*>(w);
  ASSERT_TRUE(dialog) << "the order opens in a dialog";
  auto* shown = dialog->findChild<OrderDetail*>();
  ASSERT_TRUE(shown);
  EXPECT_EQ(data::textOf(data::member(shown->order(), "id")), "o1");
  // over the scrim of the window: the detail on a card 470 wide, the window behind dimmed,
  // and a press beside the card closes it
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dialog->geometry(), QRect(view.window()->mapToGlobal(QPoint(0, 0)), view.window()->size()));
  EXPECT_EQ(shown->width(), 470);
  const QImage shot = dialog->grab().toImage();
  EXPECT_TRUE(test_support::dimsWindowAt(dialog, view.window(), QPoint(5, 5))) << "the window behind is dimmed";
  QPointer<QDialog> alive(dialog);
  QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, shown->mapTo(dialog, QPoint(5, 5)));
  spinEvents(3);
  ASSERT_TRUE(alive && alive->isVisible()) << "a press on the card keeps it open";
  QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  spinEvents(3);
  EXPECT_TRUE(!alive || !alive->isVisible()) << "a press beside the card closes it";
}

// An order's button in a courier's or a restaurant's detail, pressed in the window, asks
// the navigator for that order's dialog (the details open no order screen themselves).
TEST_F(Directory, AnOrderPressedInADetailOpensThroughTheNavigator) {
  struct Case {
    bool courier;
    QString account, order, dialog;
  };
  const Case cases[] = {
      {true, QStringLiteral("k1"), QStringLiteral("o2"), QStringLiteral("courier-order-dialog")},
      {false, QStringLiteral("r1"), QStringLiteral("o1"), QStringLiteral("account-order-dialog")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog.toStdString());
    velmora::test::OrderDialogRecorder recorder(*ws);
    QWidget window;
    window.resize(1200, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new AccountsView(*ws, recorder, c.courier, QString(), prefs, {});
    layout->addWidget(view);
    window.show();
    spinEvents(3);
    view->select(c.account);
    spinEvents(5);
    QWidget* detail = view->layoutHost()->detail();
    ASSERT_TRUE(detail);
    auto* open = detail->findChild<QToolButton*>(QStringLiteral("order-detail-") + c.order);
    ASSERT_TRUE(userClick(open));
    spinEvents(3);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0].first, c.order);
    EXPECT_EQ(recorder.opened[0].second, c.dialog);
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->objectName() == c.dialog && w->isVisible()) << "the detail opened no dialog itself";
  }
}

// A restaurant's account opened as a dialog stands on a card over the window's scrim, 600
// wide and the window less 64 (at most 720) high; Esc or a press beside the card closes it.
TEST_F(Directory, TheRestaurantAccountDialogStandsOverTheScrim) {
  QWidget window;
  window.resize(1200, 700);
  window.show();
  for (const std::string how : {"beside", "esc"}) {
    Task<void> shown = accounts::showAccount(&window, *ws, *navigator, restaurants[0].as_object(), false);
    spinEvents(5);
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("restaurant-account-dialog"));
    ASSERT_TRUE(dialog) << how;
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint) << how;
    EXPECT_EQ(dialog->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size())) << how;
    auto* detail = dialog->findChild<AccountDetail*>();
    ASSERT_TRUE(detail) << how;
    EXPECT_EQ(detail->size(), QSize(600, 636)) << how;
    EXPECT_TRUE(test_support::dimsWindowAt(dialog, &window, QPoint(5, 5))) << how;
    EXPECT_FALSE(shown.isSettled()) << how;
    if (how == "beside")
      QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    else
      QTest::keyClick(dialog, Qt::Key_Escape);
    spinEvents(3);
    EXPECT_TRUE(shown.isSettled()) << how;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("restaurant-account-dialog")), nullptr) << how;
  }
}

TEST(DetailHost, WidthBoundsAndPlace) {
  struct Case {
    double available, stored, width;
    bool docked;
  } cases[] = {{800, 560, 560, false}, {1200, 560, 560, true}, {300, 400, 340, false}, {1200, 340, 340, true}};
  for (const auto& c : cases) {
    const auto g = account_detail::geometry(c.available, c.stored);
    EXPECT_EQ(g.width, c.width) << c.available;
    EXPECT_EQ(g.docked, c.docked) << c.available;
  }
  EXPECT_EQ(account_detail::storedWidth(700), std::optional<double>(560));
  EXPECT_EQ(account_detail::storedWidth(100), std::optional<double>(340));
  EXPECT_EQ(account_detail::storedWidth(QVariant()), std::nullopt);
}

TEST(DetailHost, OverlaysWithShadowAt800AndDocksAt1200) {
  MemoryPreferences prefs;
  prefs.setValue("detail.width", 700);
  auto* list = new QWidget();
  InlineDetailLayout layout(list, prefs, {});
  EXPECT_EQ(account_detail::sharedWidth(), 560);
  layout.resize(800, 600);
  layout.show();
  layout.setDetail(new QWidget());
  spinEvents(2);
  EXPECT_EQ(list->width(), 800);
  EXPECT_TRUE(qobject_cast<QGraphicsDropShadowEffect*>(layout.panel()->graphicsEffect()));
  layout.resize(1200, 600);
  spinEvents(2);
  EXPECT_EQ(list->width(), 1200 - 576);
  EXPECT_FALSE(layout.panel()->graphicsEffect());
}

TEST(DetailRecord, NewerSavedRecordWinsByInstantNotByText) {
  const json::object shown{{"id", "r1"}, {"updatedAt", "2026-03-10T10:00:00.5+03:00"}, {"deliveryFeeKurus", 8000}};
  // 07:00:01 UTC is later than 07:00:00.5 UTC, though it sorts lower as text.
  const json::object newer{{"id", "r1"}, {"updatedAt", "2026-03-10T07:00:01Z"}, {"deliveryFeeKurus", 9500}};
  const json::object older{{"id", "r1"}, {"updatedAt", "2026-03-10T06:59:00Z"}, {"deliveryFeeKurus", 7000}};
  EXPECT_EQ(data::integer(account_detail::current(shown, newer).at("deliveryFeeKurus")), 9500);
  EXPECT_EQ(data::integer(account_detail::current(shown, older).at("deliveryFeeKurus")), 8000);
  // Only when a stamp does not parse is the text order used.
  const json::object odd{{"id", "r1"}, {"updatedAt", "zzz"}, {"deliveryFeeKurus", 1}};
  EXPECT_EQ(data::integer(account_detail::current(shown, odd).at("deliveryFeeKurus")), 1);
  EXPECT_EQ(data::integer(account_detail::current(shown, std::nullopt).at("deliveryFeeKurus")), 8000);
}

TEST(ZoneCouriers, LoadStatesAndListing) {
  const auto c = [](const char* text) { return json::parse(text).as_object(); };
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"ONLINE"})"), 3, 3).label, "Dolu");
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"ONLINE"})"), 0, 3).label, "Boşta");
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"BUSY"})"), 1, 3).tone, Tone::info);
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"ONLINE","finishShiftRequestedAt":""})"), 1, 3).label,
            "Vardiya bitiriyor");
  EXPECT_EQ(accounts::courierLoadState(c(R"({})"), 0, 3).label, "Çevrimdışı");

  std::vector<json::object> zones{c(R"({"id":"z2","name":"Şişli","kind":"SUBZONE","courierIds":["k1","k2","ghost"]})"),
                                  c(R"({"id":"z3","name":"Beyoğlu","kind":"SUBZONE","courierIds":["k2","k9","k8"]})"),
                                  c(R"({"id":"z1","name":"İstanbul","kind":"MAIN_SERVICE_AREA"})")};
  const auto ordered = ZoneCourierList::ordered(zones);
  EXPECT_EQ(data::textOf(ordered[0].at("id")), "z1");
  EXPECT_EQ(data::textOf(ordered[1].at("id")), "z3");
  const auto k1 = c(R"({"id":"k1"})"), k2 = c(R"({"id":"k2"})"), k3 = c(R"({"id":"k3"})");
  const auto listing = accounts::zoneListing(ordered, {&k1, &k2, &k3});
  EXPECT_EQ(listing.assigned, 5);
  EXPECT_EQ(listing.groups[0].couriers.size(), 1u);  // k3 only
  EXPECT_EQ(listing.groups[1].couriers.size(), 1u);  // Beyoğlu: k2
  EXPECT_EQ(listing.groups[2].couriers.size(), 2u);  // Şişli: k1, k2; the unknown one nowhere
  ZoneCourierList list;
  ZoneCourierList::Inputs in;
  in.zones = zones;
  in.couriers = {&k1};
  list.setInputs(in);
  EXPECT_EQ(list.footerText(), "3 bölge · 5 kurye bir alt bölgede");
}

TEST(BalanceCell, SentenceToneAndDueLine) {
  const auto rows = json::parse(R"([
    {"restaurantId":"closed","balanceKurus":0,"paymentDueAt":"2026-03-20T09:00:00Z"},
    {"restaurantId":"owes","balanceKurus":-12000,"paymentDueAt":"2026-03-20T09:00:00Z","overdue":false},
    {"restaurantId":"late","balanceKurus":5000,"paymentDueAt":"2026-03-20T09:00:00Z","overdue":true},
    {"restaurantId":"nodue","balanceKurus":-250},
    {"restaurantId":"mistyped","balanceKurus":"12,5","paymentDueAt":"2026-03-20T09:00:00Z","overdue":true}])")
                        .as_array();
  QHash<QString, json::object> byId;
  for (const auto& r : rows) byId.insert(data::textOf(r.at("restaurantId")), r.as_object());
  const std::optional<QHash<QString, json::object>> balances(byId);
  struct Case {
    const char* id;
    const char* sentence;
    const char* due;
    Tone tone;
    bool grey, overdue;
  } cases[] = {
      {"closed", "Hesap kapalı", "", Tone::neutral, true, false},
      {"owes", "Size 120,00 ₺ ödeyecek", "vade 20 Mar", Tone::success, false, false},
      {"late", "Siz 50,00 ₺ ödeyeceksiniz", "vadesi geçti (20 Mar)", Tone::danger, false, true},
      {"nodue", "Size 2,50 ₺ ödeyecek", "", Tone::success, false, false},
      // A balance that cannot be read is no figure: no closed account, side or due date.
      {"mistyped", "—", "", Tone::neutral, true, false},
      {"unknown", "—", "", Tone::neutral, true, false},
  };
  for (const auto& c : cases) {
    const auto cell = accounts::balanceCell(balances, c.id);
    EXPECT_EQ(cell.sentence, QString::fromUtf8(c.sentence)) << c.id;
    EXPECT_EQ(cell.due, QString::fromUtf8(c.due)) << c.id;
    EXPECT_EQ(cell.tone, c.tone) << c.id;
    EXPECT_EQ(cell.grey, c.grey) << c.id;
    EXPECT_EQ(cell.overdue, c.overdue) << c.id;
  }
  // Before the first successful load every cell is a grey dash.
  EXPECT_EQ(accounts::balanceCell(std::nullopt, "owes").sentence, "—");
}

TEST_F(Directory, HesapCellShowsTheSentenceAndItsDueLine) {
  answerBalances(R"({"items":[{"restaurantId":"r1","balanceKurus":-12000,
                               "paymentDueAt":"2026-03-20T09:00:00Z","overdue":true}]})");
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  spinEvents(5);
  const auto hesap = columnOf(view, QStringLiteral("Hesap"), 1200);
  ASSERT_TRUE(hesap);
  ASSERT_TRUE(hesap->paint);
  EXPECT_EQ(hesap->text(json::value(restaurants[0])), "Size 120,00 ₺ ödeyecek\nvadesi geçti (20 Mar)");
  EXPECT_EQ(hesap->text(json::value(restaurants[2])), "—");
}

// A balance that no 64-bit figure holds is no balance: its cell shows the grey dash, as
// for a restaurant the reply leaves out, never a clamped or zero figure.
TEST_F(Directory, AHesapCellBeyondTheRangeShowsTheDash) {
  answerBalances(R"([{"restaurantId":"r1","balanceKurus":18446744073709551615},
                     {"restaurantId":"r2","balanceKurus":-1e300},
                     {"restaurantId":"r3","balanceKurus":-9223372036854775808}])");
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  spinEvents(5);
  const auto hesap = columnOf(view, QStringLiteral("Hesap"), 1200);
  ASSERT_TRUE(hesap);
  EXPECT_EQ(hesap->text(json::value(restaurants[0])), "—");
  EXPECT_EQ(hesap->text(json::value(restaurants[1])), "—");
  EXPECT_EQ(hesap->text(json::value(restaurants[2])), "Size 92.233.720.368.547.758,08 ₺ ödeyecek");
}

// A balance the row does not state or that cannot be read is no balance: its cell shows
// the dash the restaurant's balance card shows for it, never "Hesap kapalı"; a text of whole
// digits is read as its number, as the card reads it.
TEST_F(Directory, AHesapCellThatCannotBeReadShowsTheDashAsTheCardDoes) {
  std::vector<std::pair<std::string, QString>> cases{
      {"null", QStringLiteral("—")},
      {R"("-12000")", QStringLiteral("Size 120,00 ₺ ödeyecek")},
      {R"("0")", QStringLiteral("Hesap kapalı")},
      {"{}", QStringLiteral("—")},
  };
  for (const char* figure : velmora::test::kUnreadableMoneyFigures) cases.emplace_back(figure, QStringLiteral("—"));
  for (const auto& [balance, shown] : cases) {
    SCOPED_TRACE(balance);
    answerBalances((R"([{"restaurantId":"r1","balanceKurus":)" + balance + R"(},{"restaurantId":"r3"}])").c_str());
    AccountsView view(*ws, *navigator, false, QString(), prefs, {});
    spinEvents(5);
    const auto hesap = columnOf(view, QStringLiteral("Hesap"), 1200);
    ASSERT_TRUE(hesap);
    EXPECT_EQ(hesap->text(json::value(restaurants[0])), shown);
    EXPECT_EQ(hesap->text(json::value(restaurants[2])), "—") << "a row without a balance";
  }
}

// A restaurant's fee beyond the 64-bit range shows "—" in its column, never 0; one in the
// range is written as it is.
TEST_F(Directory, AFeeBeyondTheRangeShowsTheDash) {
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  spinEvents(5);
  const auto fee = columnOf(view, QStringLiteral("Hizmet bedeli"), 1200);
  ASSERT_TRUE(fee && fee->text);
  struct Case {
    const char* figure;  // as the service writes it
    const char* shown;
  } cases[] = {{"9223372036854775808", "—"}, {"-1e300", "—"}, {"12345", "123,45 ₺"}, {"null", "—"}};
  for (const Case& c : cases)
    EXPECT_EQ(fee->text(json::parse(std::string(R"({"id":"r1","deliveryFeeKurus":)") + c.figure + "}")),
              QString::fromUtf8(c.shown))
        << c.figure;
}

// The restaurant detail's fee card with distance bands on: the flat fee it carries hidden
// goes back to the agreement as the service wrote it ("12,5" stays "12,5"), never as 0.
TEST_F(Directory, TheDetailsFeeCardSendsTheHiddenFeeAsStored) {
  restaurants[0].as_object()["deliveryFeeKurus"] = "12,5";
  restaurants[0].as_object()["deliveryFeeDistanceBands"] =
      json::parse(R"([{"upToMeters":6000,"feeKurus":8500},{"upToMeters":12000,"feeKurus":11000}])");
  await(ws->refresh(true));
  AccountsView view(*ws, *navigator, false, QString(), prefs, {});
  view.resize(1200, 900);
  view.show();
  spinEvents(3);
  view.select("r1");
  spinEvents(5);
  auto* detail = qobject_cast<AccountDetail*>(view.layoutHost()->detail());
  ASSERT_TRUE(detail);
  auto* card = detail->findChild<ServicePriceCard*>();
  ASSERT_TRUE(card);
  QWidget* edit = card->findChild<QWidget*>(QStringLiteral("service-price-edit-hizmet-bedeli"));
  if (auto* scroll = detail->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(edit);
  spinEvents(2);
  ASSERT_TRUE(userClick(edit));
  ASSERT_TRUE(card->bandsMode());
  EXPECT_FALSE(card->error().has_value());
  card->feeField(1)->clear();
  QTest::keyClicks(card->feeField(1), QStringLiteral("120"));
  QWidget* save = card->findChild<QWidget*>(QStringLiteral("service-price-save-hizmet-bedeli"));
  if (auto* scroll = detail->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(save);
  spinEvents(2);
  log.clear();
  ASSERT_TRUE(userClick(save));
  spinEvents(5);
  const QStringList sent = take(QStringLiteral("PATCH /restaurants/r1/agreement"));
  ASSERT_EQ(sent.size(), 1);
  const json::value body = json::parse(sent[0].mid(sent[0].indexOf(u' ', 6) + 1).toStdString());
  EXPECT_EQ(body.at("deliveryFeeKurus"), json::string("12,5")) << "as stored, never 0";
  EXPECT_EQ(body.at("deliveryFeeDistanceBands"),
            json::parse(R"([{"upToMeters":6000,"feeKurus":8500},{"upToMeters":12000,"feeKurus":12000}])"));
}

// Opens the restaurant create form over `saved` and hands back its dialog.
forms::ContractDialog* openedContract() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* c = qobject_cast<forms::ContractDialog*>(w); c && c->isVisible()) return c;
  }
  return nullptr;
}

TEST_F(Directory, RestaurantFormWithoutAPinSendsNothingAndKeepsWhatWasTyped) {
  Contracts::loadFile(Contracts::assetPath());
  routes["POST /center/accounts/restaurants"] = [](const QString&) { return Reply{200, json::object{{"id", "r9"}}}; };
  const auto components = json::parse(R"({"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa",
                                          "street":"Moda Caddesi"})")
                              .as_object();
  struct Case {
    const char* name;
    json::object saved;
    bool sends;
  } cases[] = {
      {"no pin", json::object{{"components", components}}, false},
      {"pin set by hand",
       json::object{{"components", components},
                    {"pinSource", "MANUAL"},
                    {"point", json::object{{"latitude", 40.99}, {"longitude", 29.03}}},
                    {"fullText", "Moda Caddesi"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto task = accounts::editRestaurantAccount(
        nullptr, *ws, json::object{{"centerId", "c1"}}, "/center/accounts/restaurants",
        "CreateResolvedRestaurantAccountInputSchema", "Restoran Hesabı Oluştur", {}, "POST", c.saved);
    spinEvents();
    forms::ContractDialog* dialog = openedContract();
    ASSERT_NE(dialog, nullptr);
    const std::pair<const char*, const char*> typed[] = {{"field-restaurantName", "Moda Pide"},
                                                         {"field-accountFullName", "Ayşe Demir"},
                                                         {"field-phone", "05321112233"},
                                                         {"field-email", "ayse@example.com"},
                                                         {"field-password", "gizli-parola-1"}};
    for (const auto& [field, text] : typed) {
      auto* edit = dialog->findChild<QLineEdit*>(field);
      ASSERT_NE(edit, nullptr) << field;
      edit->setText(QString::fromUtf8(text));
      emit edit->textEdited(edit->text());
    }
    auto* pinError = dialog->findChild<QLabel*>("pickup-pin-error");
    ASSERT_NE(pinError, nullptr);
    EXPECT_TRUE(pinError->isHidden()) << "the sentence waits for a submit";
    // A short window: the address ends below what shows.
    dialog->resize(dialog->width(), 360);
    spinEvents();
    auto* scroll = dialog->findChild<QScrollArea*>("contract-scroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form must be taller than its window";
    scroll->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(userClick(dialog->findChild<QPushButton*>("contract-submit")));
    spinEvents();
    if (c.sends) {
      await(task);
      EXPECT_EQ(take("POST /center/accounts/restaurants").size(), 1);
      continue;
    }
    EXPECT_TRUE(take("POST /center/accounts/restaurants").isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(pinError->isHidden());
    EXPECT_EQ(pinError->text(), "Restoranın girişini haritada işaretleyin.");
    EXPECT_TRUE(
        scroll->viewport()->rect().contains(QRect(pinError->mapTo(scroll->viewport(), QPoint(0, 0)), pinError->size())))
        << "the sentence is scrolled into view";
    for (const auto& [field, text] : typed)
      EXPECT_EQ(dialog->findChild<QLineEdit*>(field)->text(), QString::fromUtf8(text));
    dialog->cancel();
    await(task);
    EXPECT_FALSE(task.get().has_value());
  }
}

// "Hesabı düzenle" of a restaurant sends both stamps of the account it read exactly as read
// (a missing or null one left out); a stamp of another kind opens no form, sends nothing,
// says the reply could not be read and reads the account again.
TEST_F(Directory, TheAccountFormSendsBothStampsAsReadOrReadsAgain) {
  const json::object saved = Contracts::document();
  Contracts::loadFile(Contracts::assetPath());
  const json::object realRestaurant =
      json::parse(R"({"id":"r1","centerId":"c1","name":"Zeytin","status":"ACTIVE","phone":"0216 300 10 20",
      "deliveryFeeKurus":8500,"updatedAt":"2026-03-10T08:00:00.000Z",
      "pickupAddress":{"label":"Zeytin","fullText":"Caferağa Mah., Kadıköy","resolutionStatus":"RESOLVED",
        "pinSource":"MANUAL","point":{"latitude":40.99,"longitude":29.03},
        "components":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa","street":"Moda Caddesi"}}})")
          .as_object();
  const json::object realUser =
      json::parse(R"({"fullName":"Ayşe Demir","email":"ayse@ornek.com","updatedAt":"2026-03-09T08:00:00.000Z"})")
          .as_object();
  json::object account;
  routes["GET /center/accounts/restaurants/r1"] = [&account](const QString&) { return Reply{200, account}; };
  routes["PATCH /center/accounts/restaurants/r1"] = [](const QString&) { return Reply{200, json::object{}}; };
  const char* const missing = "(missing)";
  for (const char* value : {R"("v2")", "7", "7.5", "true", R"({"at":"v2"})", R"(["v2"])", "null", missing}) {
    for (const char* part : {"restaurant", "user"}) {
      SCOPED_TRACE(std::string(part) + " updatedAt = " + value);
      json::object restaurant = realRestaurant;
      json::object user = realUser;
      json::object& holder = part == std::string("restaurant") ? restaurant : user;
      if (value == missing)
        holder.erase("updatedAt");
      else
        holder["updatedAt"] = json::parse(value);
      // The directory's copy is the same record, so the form reads these very stamps.
      restaurants.at(0) = restaurant;
      await(ws->refresh(true));
      account = json::object{{"restaurant", restaurant}, {"user", user}};
      AccountDetail detail(*ws, *navigator, restaurant);
      detail.resize(600, 800);
      detail.show();
      components::NoticeHost host(&detail, clock);
      spinEvents(5);
      QPushButton* edit = nullptr;
      for (auto* b : detail.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Hesabı düzenle")) edit = b;
      ASSERT_NE(edit, nullptr);
      log.clear();
      ASSERT_TRUE(userClick(edit));
      spinEvents(5);
      forms::ContractDialog* form = openedContract();
      const json::value read = value == missing ? json::value(nullptr) : json::parse(value);
      const char* key = part == std::string("restaurant") ? "expectedUpdatedAt" : "expectedUserUpdatedAt";
      if (!read.is_string() && !read.is_null()) {
        EXPECT_EQ(form, nullptr) << "no form opens";
        if (form) {
          form->cancel();
          spinEvents(2);
        }
        const QStringList sent = take();
        EXPECT_TRUE(sent.filter(QStringLiteral("PATCH ")).isEmpty()) << sent.join(", ").toStdString();
        EXPECT_FALSE(sent.filter(QStringLiteral("GET /center/accounts/restaurants/r1")).isEmpty())
            << "the account is read again";
        QString said;
        if (host.current())
          for (QLabel* l : host.current()->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Sunucudan gelen yanıt okunamadı.")) said = l->text();
        EXPECT_EQ(said, QStringLiteral("Sunucudan gelen yanıt okunamadı."));
        continue;
      }
      ASSERT_NE(form, nullptr);
      auto* reason = form->findChild<QWidget*>(QStringLiteral("field-reason"));
      ASSERT_NE(reason, nullptr);
      QTest::keyClicks(reason, QStringLiteral("Telefon yenilendi"));
      ASSERT_TRUE(userClick(form->findChild<QPushButton*>(QStringLiteral("contract-submit"))));
      spinEvents(5);
      const QStringList sent = take(QStringLiteral("PATCH /center/accounts/restaurants/r1"));
      ASSERT_EQ(sent.size(), 1) << (form->error() ? form->error()->toStdString() : "");
      const json::object body = json::parse(sent[0].mid(sent[0].indexOf(u' ', 6) + 1).toStdString()).as_object();
      if (read.is_null())
        EXPECT_FALSE(body.contains(key)) << json::serialize(body);
      else
        EXPECT_EQ(data::member(body, key), read) << json::serialize(body);
      if (QPointer<forms::ContractDialog> open = openedContract()) open->cancel();
      spinEvents(2);
    }
  }
  Contracts::setDocument(saved);
}

TEST(ZoneCouriers, RowsAreKeptByIdAndUpdatedInPlace) {
  const auto c = [](const char* text) { return json::parse(text).as_object(); };
  std::vector<json::object> zones{c(R"({"id":"z1","name":"İstanbul","kind":"MAIN_SERVICE_AREA"})"),
                                  c(R"({"id":"z2","name":"Moda","kind":"SUBZONE","courierIds":["k2"]})")};
  auto k1 = c(R"({"id":"k1","fullName":"Ali Kaya","availability":"ONLINE"})");
  auto k2 = c(R"({"id":"k2","fullName":"Berk Şen","availability":"ONLINE"})");
  const auto k3 = c(R"({"id":"k3","fullName":"Cem Ilgın"})");
  ManualClock clock;
  ZoneCourierList list;
  list.resize(600, 500);
  ZoneCourierList::Inputs in;
  in.zones = zones;
  in.couriers = {&k1, &k2};
  in.total = 2;
  in.clock = &clock;
  list.setInputs(in);
  QWidget* row = list.line("zone-z1-courier-k1");
  QWidget* header = list.line("zone-header-z1");
  ASSERT_TRUE(row && header);
  EXPECT_EQ(list.lineKeys(),
            (QStringList{"zone-header-z1", "zone-z1-courier-k1", "zone-header-z2", "zone-z2-courier-k2"}));
  QPointer<QWidget> gone = list.line("zone-z2-courier-k2");

  // A new name and load for k1, k2 leaves the subzone, k3 arrives, k1 is selected.
  k1["fullName"] = "Ali Kaya Yılmaz";
  zones[1]["courierIds"] = json::array{};
  in.zones = zones;
  in.couriers = {&k1, &k2, &k3};
  in.loads = {{"k1", 3}};
  in.selectedId = "k1";
  list.setInputs(in);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(list.line("zone-z1-courier-k1"), row) << "the row widget survives the change";
  EXPECT_EQ(list.line("zone-header-z1"), header);
  EXPECT_TRUE(gone.isNull()) << "the row that left is removed";
  EXPECT_EQ(list.lineKeys(), (QStringList{"zone-header-z1", "zone-z1-courier-k1", "zone-z1-courier-k2",
                                          "zone-z1-courier-k3", "zone-header-z2", "zone-empty-z2"}));
  QStringList texts;
  for (auto* label : row->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Ali Kaya Yılmaz"));
  EXPECT_TRUE(texts.contains("3/3"));
  EXPECT_EQ(row->findChild<components::StatusPill*>()->text(), "Dolu");
  EXPECT_EQ(list.footerText(), "2 bölge · 0 kurye bir alt bölgede");

  // The selection's pale green fades in over 200 ms.
  const auto corner = [&] { return row->grab().toImage().pixelColor(2, 2); };
  EXPECT_EQ(corner(), theme::color(theme::white));
  clock.advance(100);
  EXPECT_NE(corner(), theme::color(theme::white));
  EXPECT_NE(corner(), theme::color(theme::brandSoft));
  clock.advance(150);
  EXPECT_EQ(corner(), theme::color(theme::brandSoft));
}

}  // namespace

namespace {

// A restaurant whose id is no path segment: its account is not read, the view shows the
// failure, and its agreement path is refused (nothing could climb out of its collection).
TEST_F(Directory, ARestaurantIdThatIsNoPathSegmentSendsNothing) {
  for (const char* id : {"..", "."}) {
    log.clear();
    AccountDetail detail(*ws, *navigator,
                         json::object{{"id", id}, {"name", "Zeytin"}, {"centerId", "c1"}, {"status", "ACTIVE"}});
    detail.resize(600, 700);
    detail.show();
    spinEvents(5);
    EXPECT_EQ(detail.body()->showing(), ResourceView::Showing::error) << id;
    for (const QString& line : take())
      EXPECT_FALSE(line.startsWith("GET /center/") || line.contains("agreement") || line.startsWith("PATCH"))
          << line.toStdString();
    EXPECT_TRUE(api::refusedPath(AccountDetail::agreementPath(QString::fromLatin1(id)))) << id;
  }
  EXPECT_EQ(AccountDetail::agreementPath("r 1/2"), "/restaurants/r%201%2F2/agreement");
}

}  // namespace
