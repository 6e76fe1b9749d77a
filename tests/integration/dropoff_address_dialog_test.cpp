// The drop-off address dialog against the running stand-in: a save without a pin, taps
// superseding a running nearest-address lookup, a pin-only save with a cut reverse text,
// and a second save after a version conflict.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/dropoff_address.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/map/map_style.h"
#include "support/wait_until.h"
#include "support/signed_in_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

using velmora::test::waitUntil;

class DropoffDialog : public velmora::test::SignedInSuite {
 protected:
  ManualClock clock;
  std::unique_ptr<DropoffAddressDialog> dialog;
  json::object order;

  // These are set in the constructor because the base SetUp() does the sign-in and needs them by
  // then.
  DropoffDialog() {
    workspaceClock = &clock;
    email = QString::fromLatin1(DevService::kOperationsEmail);
    password = QStringLiteral("Operasyon.2026");
  }
  void SetUp() override {
    // Replaces the map's style loader with one that answers at once with no style, so the tests
    // don't depend on map data. It has to come before the dialog is built. The loader is shared by
    // the whole process, hence the reset in TearDown().
    map::setStyleLoader([] { return resolvedTask<tilvex::StylePtr>(nullptr); });
    SignedInSuite::SetUp();
    if (HasFatalFailure()) return;
    // Takes the first order that is still CREATED and has no marketplace fulfilment. If there is
    // none, the order stays empty and the assertion after the loop stops the test.
    for (const auto& o : ws->orders())
      if (data::textOf(data::member(o, "status")) == "CREATED" && data::member(o, "marketplaceFulfillment").is_null()) {
        order = o;
        break;
      }
    ASSERT_FALSE(order.empty());
    dialog = std::make_unique<DropoffAddressDialog>(*ws, order);
    dialog->show();
    // Cleared last, so the requests logged by sign-in and by opening the dialog don't count in the
    // tests.
    service_->clearRequestLog();
  }
  // The dialog holds on to the workspace, so it goes before the base class takes the session down.
  void TearDown() override {
    dialog.reset();
    SignedInSuite::TearDown();
    map::resetStyleLoader();
  }
  json::array patches() { return service_->requestLog(QStringLiteral("/dropoff-address")); }
  bool idle() { return waitUntil([&] { return !dialog->resolving() && !dialog->saving(); }); }
  // A building point of a demo street, from the catalogue.
  json::object building(const char* neighborhood) {
    // Walks the catalogue as a user would: province, district and neighbourhood by label, then the
    // first street and its fourth building number. Each level's options depend on the choices
    // above it, so the order is fixed. at() throws if the catalogue has fewer entries.
    AddressDraft draft(*api);
    draft.choose(0, json::object{{"label", "İstanbul"}});
    draft.choose(1, json::object{{"label", "Kadıköy"}});
    draft.choose(2, json::object{{"label", neighborhood}});
    auto streets = draft.options(3);
    EXPECT_TRUE(waitUntil([&] { return streets.isSettled(); }));
    draft.choose(3, streets.get().at(0).as_object());
    auto numbers = draft.options(4);
    EXPECT_TRUE(waitUntil([&] { return numbers.isSettled(); }));
    json::object out = numbers.get().at(3).as_object();
    // The street is added to the number's record so that a test can compare it with what a lookup
    // filled in.
    out["street"] = draft.value("street").toStdString();
    return out;
  }
};

TEST_F(DropoffDialog, ASaveWithoutAPinAsksForOneAndKeepsTheEntry) {
  EXPECT_FALSE(dialog->placing()) << "a structured drop-off opens without placing";
  EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "nothing changed yet";
  // A street given by its label alone brings no coordinates, so the draft counts as changed but
  // has no point.
  dialog->draft().choose(3, json::object{{"label", "Yeni Sokak"}});
  EXPECT_FALSE(dialog->draft().point());
  auto done = dialog->save();
  // Checked without a wait: the missing pin is noticed inside save() itself, before any request.
  // The dialog then turns placing on, so the next tap can set the pin.
  EXPECT_EQ(dialog->error(), QString("Teslimat noktasını haritada işaretleyin."));
  EXPECT_TRUE(dialog->placing());
  EXPECT_EQ(dialog->draft().value("street"), "Yeni Sokak");
  EXPECT_TRUE(patches().empty());
}

TEST_F(DropoffDialog, ANewerTapSupersedesTheRunningLookup) {
  const auto first = building("Caferağa Mahallesi");
  const auto second = building("Göztepe Mahallesi");
  // With equal streets, the last checks could not tell which of the two lookups had won.
  ASSERT_NE(first.at("street"), second.at("street"));
  velmora::test::FaultSpec slow;
  slow.path = QStringLiteral("/v1/maps/nearest-address");
  slow.delayMs = 700;
  // Only the first lookup is delayed. The second one is answered at normal speed, so the replies
  // arrive in the opposite order to the taps.
  slow.times = 1;
  service_->fault(slow);
  dialog->togglePlacing();
  dialog->tap(*data::point(first.at("point")));
  EXPECT_TRUE(dialog->resolving());
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  dialog->tap(*data::point(second.at("point")));  // placing ended: ignored
  EXPECT_FALSE(dialog->placing());
  // One tap uses up the placing mode, so it has to be switched on again before the second tap
  // counts.
  dialog->togglePlacing();
  dialog->tap(*data::point(second.at("point")));
  ASSERT_TRUE(waitUntil([&] { return service_->requestLog(QStringLiteral("/maps/nearest-address")).size() == 2; }));
  // Let the slow first reply arrive too.
  QElapsedTimer t;
  t.start();
  // Waits 900 ms, past the 700 ms delay with some margin. The event loop keeps running meanwhile,
  // so the late reply really reaches the dialog and has its chance to overwrite the newer address;
  // a plain sleep would hold it back.
  waitUntil([&] { return t.elapsed() > 900; }, 1500);
  ASSERT_TRUE(idle());
  // Two and not three: the tap made while placing was off sent nothing.
  EXPECT_EQ(service_->requestLog(QStringLiteral("/maps/nearest-address")).size(), 2u);
  EXPECT_EQ(dialog->draft().value("street"), QString::fromUtf8(second.at("street").as_string().c_str()));
  EXPECT_EQ(dialog->draft().value("neighborhood"), "Göztepe Mahallesi");
}

TEST_F(DropoffDialog, APinOnlySaveSendsTheCutReverseTextAndRetriesAfterAConflict) {
  // The reverse text is 401 characters long, 400 letters and a space, well over the 300 that the
  // saved text may have.
  service_->control("POST", "addresses", json::object{{"reverseText", std::string(400, 'x') + " "}});
  dialog->togglePlacing();
  dialog->tap(data::Point{40.60, 28.40});  // in the sea: no address nearby
  ASSERT_TRUE(idle());
  ASSERT_TRUE(dialog->pinOnly());
  ASSERT_TRUE(waitUntil([&] { return !dialog->lookupTexts().isEmpty(); }));
  // Someone else changes the order meanwhile.
  auto bump = api->mutate("/orders/" + api::segment(data::textOf(order.at("id"))) + "/prepared",
                          json::object{{"expectedVersion", order.at("version")}});
  // This change raises the order's version while the dialog still holds the old one, which sets up
  // the conflict for the first save.
  ASSERT_TRUE(waitUntil([&] { return bump.isSettled(); }));
  ASSERT_TRUE(bump.isOk());
  const auto reverses = service_->requestLog(QStringLiteral("/maps/reverse")).size();
  dialog->save();
  ASSERT_TRUE(idle());
  ASSERT_EQ(patches().size(), 1u);
  EXPECT_EQ(service_->requestLog(QStringLiteral("/maps/reverse")).size(), reverses) << "the known text is reused";
  EXPECT_EQ(dialog->error(), QString("Kayıt bu arada değişti. Sayfayı yenileyin."));
  const json::object body = patches()[0].at("json").as_object();
  EXPECT_EQ(body.at("fullText").as_string().size(), 300u);
  EXPECT_EQ(body.at("pinSource").as_string(), "MANUAL");
  // No nearby address was found, so only the pin and the text are sent and no address parts are
  // made up.
  EXPECT_FALSE(body.contains("components"));
  // After the conflict the dialog takes over the current version. If it opened at version 3, the
  // other change made it 4: the first save is refused, the dialog now holds 4, and the second save
  // sends 4 and goes through.
  EXPECT_EQ(data::integer(dialog->version()), data::integer(order.at("version")) + 1);

  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return dialog->result().has_value() || dialog->error().has_value(); }));
  ASSERT_EQ(patches().size(), 2u);
  EXPECT_EQ(data::integer(patches()[1].at("json").at("expectedVersion")), data::integer(order.at("version")) + 1);
  ASSERT_TRUE(dialog->result());
  // The flag decides whether details follow the sentence. With false the notice is the bare
  // sentence, with true a separator and more text come after it.
  EXPECT_EQ(dropoff_address::dropoffChangeNotice(dialog->result()->at("change"), false), "Adres güncellendi");
  EXPECT_TRUE(dropoff_address::dropoffChangeNotice(dialog->result()->at("change"), true).startsWith("Adres güncellendi · "));
}

}  // namespace
