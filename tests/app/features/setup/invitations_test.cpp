/*
 * Covers invitations and membership requests at two levels: plain tests of the text, link, fee and
 * body rules, then dialogs and the invite panel run on a Workspace from the fixture. A dialog test
 * starts the action, spins events until the dialog is up, finds widgets by object name, clicks,
 * and awaits the returned result. What reached the server is then compared through take(), where
 * an empty list proves that a refused input sent nothing.
 */
#include "app/features/setup/desk_fixture.h"

#include "core/url_launcher.h"
#include "features/setup/invitations.h"
#include "features/setup/membership_requests.h"
#include "kit/inline_banner.h"

#include "support/press_check.h"
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrlQuery>

using velmora::test::userClick;

namespace {

namespace json = boost::json;
using invite::InviteRole;

TEST(InviteRules, CentreCodes) {
  // A code is four digits without a leading zero. Outer blanks are ignored, as " 9999 " shows, but
  // the blank inside " 12 34" is not.
  for (const char* refused : {"0123", "123", "12345", "12a4", "", " 12 34"}) EXPECT_FALSE(invite::validCenterCode(refused)) << refused;
  for (const char* accepted : {"1000", " 9999 "}) EXPECT_TRUE(invite::validCenterCode(accepted)) << accepted;
}

TEST(InviteRules, LinkAndShareCarryTheWholeMessage) {
  const QUrl link(invite::inviteLink(InviteRole::courier, " 1234 "));
  EXPECT_EQ(link.path(), "/uye-ol");
  EXPECT_EQ(link.query(), "rol=kurye&kod=1234");
  // A blank centre name counts as none, so the sentence goes without the "... ile" part that the
  // next message has.
  EXPECT_EQ(invite::inviteMessage(InviteRole::courier, "1234", "   "),
            "Velmora'da kurye olarak çalışmak için bu bağlantıdan başvurun: " + link.toString() + " (Merkez kodu: 1234)");
  const QString message = invite::inviteMessage(InviteRole::restaurant, "1234", " Örnek Merkez ");
  EXPECT_TRUE(message.startsWith("Velmora'da Örnek Merkez ile restoran olarak")) << message.toStdString();
  const QUrl share = invite::whatsappShareUri(message);
  const QByteArray encoded = share.toEncoded();
  EXPECT_TRUE(encoded.contains("%C3%96rnek%20Merkez")) << encoded.constData();
  EXPECT_TRUE(encoded.contains("kod%3D1234")) << "the link's own query stays inside text";
  // The link inside the message has its own "&" and "=". Left unescaped, the "&" would end text
  // early and start a second item, so exactly one item means the message stayed whole.
  EXPECT_EQ(QUrlQuery(share).queryItems(QUrl::FullyDecoded).size(), 1);
  EXPECT_EQ(QUrlQuery(share).queryItemValue("text", QUrl::FullyDecoded), message);
}

TEST(MembershipRules, TitlesDetailsAndFees) {
  const auto r = [](const char* text) { return json::parse(text).as_object(); };
  EXPECT_EQ(invite::membershipTitle(r(R"({"kind":"COURIER","fullName":"Efe Yurt"})")), "Efe Yurt");
  // A missing name falls back to the generic title, but a restaurantName that is present and empty
  // stays empty and does not borrow fullName.
  EXPECT_EQ(invite::membershipTitle(r(R"({"kind":"COURIER"})")), "Katılım talebi");
  EXPECT_EQ(invite::membershipTitle(r(R"({"kind":"RESTAURANT","restaurantName":"","fullName":"X"})")), "");
  EXPECT_EQ(invite::membershipDetail(r(R"({"kind":"COURIER","fullName":"Efe"})"), true), "Kurye");
  EXPECT_EQ(invite::membershipDetail(r(R"({"kind":"RESTAURANT","fullName":"Gül","phone":"0216","pickupAddress":{"fullText":"Moda"}})"), false),
            "Gül · 0216 · Moda");
  struct Fee {
    const char* text;
    // Empty means the text was refused, which differs from a valid fee of 0. A dot groups
    // thousands and a comma starts the decimals, so "1.250,5" is 1250.50 TL, or 125050 kuruş.
    std::optional<std::int64_t> kurus;
  } fees[] = {{"85,00", 8500}, {"0", 0}, {"1.250,5", 125050}, {"abc", std::nullopt}, {"-5", std::nullopt}, {"", std::nullopt}};
  for (const auto& f : fees) EXPECT_EQ(invite::parseFee(f.text), f.kurus) << f.text;
  // A courier has no delivery fee, so the 8500 passed in is dropped; a restaurant's fee is sent
  // even when it is 0.
  EXPECT_EQ(json::serialize(invite::approveMembershipBody(r(R"({"kind":"COURIER"})"), 8500)), "{}");
  EXPECT_EQ(json::serialize(invite::approveMembershipBody(r(R"({"kind":"RESTAURANT"})"), 0)), R"({"deliveryFeeKurus":0})");
}

class MembershipDialogsTest : public DeskFixture {
 protected:
  void SetUp() override {
    DeskFixture::SetUp();
    // The space in "r 1" makes the id need percent-encoding in the URL; the key is written decoded
    // because answer() looks it up that way.
    routes["POST /center/membership-requests/r 1/approve"] = [](const QString&) { return Reply{200, json::object{{"status", "APPROVED"}}}; };
    routes["POST /center/membership-requests/r 1/reject"] = [](const QString&) { return Reply{200, json::object{{"status", "REJECTED"}}}; };
  }
  template <class T>
  static T* inDialog(const char* name) {
    // Only visible dialogs are searched, so one that is closed but not yet destroyed cannot supply
    // a widget of the same name. The result is null if no open dialog has it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
        if (auto* found = d->findChild<T*>(name)) return found;
      }
    }
    return nullptr;
  }
};

TEST_F(MembershipDialogsTest, FeeIsCheckedAndSentInKurus) {
  QWidget host;
  host.show();
  const json::object request{{"id", "r 1"}, {"kind", "RESTAURANT"}, {"restaurantName", "Moda Tatlıcısı"},
                             {"pickupAddress", json::object{{"fullText", "Moda"}}}};
  auto done = invite::approveMembership(&host, *ws, request);
  spinEvents();
  auto* fee = inDialog<QLineEdit>("approve-fee");
  ASSERT_TRUE(fee);
  EXPECT_EQ(fee->text(), "85,00");
  // A refused fee keeps the dialog open with the error shown, so the same field can be corrected
  // and submitted below.
  for (const char* bad : {"abc", "-5"}) {
    fee->setText(bad);
    ASSERT_TRUE(userClick(inDialog<QPushButton>("approve-membership")));
    spinEvents();
    EXPECT_EQ(inDialog<QLabel>("approve-fee-error")->text(), "Ücreti TL olarak yazın. Örnek: 85,00") << bad;
  }
  EXPECT_TRUE(take().isEmpty());
  fee->setText("0");
  ASSERT_TRUE(userClick(inDialog<QPushButton>("approve-membership")));
  await(done);
  EXPECT_TRUE(done.isOk() && done.get());
  // The log holds the decoded path, so the expected "r%201" is turned into "r 1" before comparing.
  EXPECT_EQ(take(), QStringList{R"(POST /center/membership-requests/r%201/approve {"deliveryFeeKurus":0})"}.replaceInStrings("%20", " "));
}

TEST_F(MembershipDialogsTest, CourierApprovalSendsAnEmptyObjectAndShortReasonsAreRefused) {
  QWidget host;
  host.show();
  const json::object request{{"id", "r 1"}, {"kind", "COURIER"}, {"displayName", "Efe Yurt"}};
  auto approved = invite::approveMembership(&host, *ws, request);
  spinEvents();
  ASSERT_TRUE(userClick(inDialog<QPushButton>("approve-membership")));
  await(approved);
  EXPECT_EQ(take(), QStringList{"POST /center/membership-requests/r 1/approve {}"});

  auto rejected = invite::rejectMembership(&host, *ws, request);
  spinEvents();
  auto* reason = inDialog<QPlainTextEdit>("reject-reason");
  ASSERT_TRUE(reason);
  // Blanks are trimmed before counting: " ab " is two characters, one short of the minimum.
  reason->setPlainText(" ab ");
  ASSERT_TRUE(userClick(inDialog<QPushButton>("reject-membership")));
  spinEvents();
  EXPECT_EQ(inDialog<components::InlineBanner>("reject-error")->findChildren<QLabel*>().value(1)->text(),
            "Gerekçe yazarsanız en az 3 karakter olmalı.");
  EXPECT_TRUE(take().isEmpty());
  // A reason of blanks only counts as no reason, which is allowed, and the body then has no reason
  // field.
  reason->setPlainText("   ");
  ASSERT_TRUE(userClick(inDialog<QPushButton>("reject-membership")));
  await(rejected);
  EXPECT_EQ(take(), QStringList{"POST /center/membership-requests/r 1/reject {}"});
}

TEST_F(MembershipDialogsTest, PanelHidesEverythingWithoutAValidCodeAndSharesThroughTheLauncher) {
  RecordingUrlLauncher launcher;
  url_launcher::setCurrent(&launcher);
  {
    // The fixture's centre has no registrationCode, so this panel offers no share button.
    InvitePanel panel(*ws);
    panel.resize(800, 600);
    panel.show();
    EXPECT_TRUE(panel.findChild<QLabel*>("center-code-missing"));
    EXPECT_FALSE(panel.findChild<QPushButton*>("invite-share-courier"));
  }
  centre["registrationCode"] = " 4821 ";
  // The workspace loaded the centre during SetUp; the new code reaches it only through another
  // refresh, and the second panel is built after that.
  await(ws->refresh(true));
  InvitePanel panel(*ws);
  panel.resize(800, 600);
  panel.show();
  ASSERT_TRUE(panel.findChild<QLabel*>("center-code"));
  EXPECT_EQ(panel.findChild<QLabel*>("center-code")->text(), "4821");
  ASSERT_TRUE(userClick(panel.findChild<QPushButton*>("invite-share-restaurant")));
  ASSERT_EQ(launcher.opened.size(), 1);
  EXPECT_TRUE(QUrlQuery(launcher.opened[0]).queryItemValue("text", QUrl::FullyDecoded).contains("Örnek Merkez ile restoran"));
  url_launcher::setCurrent(nullptr);
}

}  // namespace

TEST_F(MembershipDialogsTest, AnIdThatIsNoPathSegmentIsRefusedBeforeAnythingIsSent) {
  QWidget host;
  host.show();
  // Rejects the visible dialog of that name, as a user cancelling would.
  auto close = [](const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == QLatin1String(name)) d->reject();
  };
  // ".." would climb out of /center/membership-requests/ (a rejection once reached
  // POST /center/reject); "." and "" fold into their neighbours.
  for (const char* id : {"..", ".", ""}) {
    const json::object request{{"id", id}, {"kind", "COURIER"}, {"displayName", "Efe Yurt"}};
    auto approved = invite::approveMembership(&host, *ws, request);
    spinEvents();
    ASSERT_TRUE(userClick(inDialog<QPushButton>("approve-membership")));
    spinEvents();
    auto* approveError = inDialog<components::InlineBanner>("approve-error");
    ASSERT_TRUE(approveError) << id;
    EXPECT_TRUE(approveError->isVisible()) << id;
    EXPECT_EQ(approveError->findChildren<QLabel*>().value(1)->text(), "Kayıt kimliği geçersiz.") << id;
    // The refusal leaves the dialog open and the result pending; closing it lets the await finish
    // and keeps the next round from finding this dialog's widgets.
    close("approve-membership-dialog");
    await(approved);

    auto rejected = invite::rejectMembership(&host, *ws, request);
    spinEvents();
    ASSERT_TRUE(userClick(inDialog<QPushButton>("reject-membership")));
    spinEvents();
    EXPECT_EQ(inDialog<components::InlineBanner>("reject-error")->findChildren<QLabel*>().value(1)->text(),
              "Kayıt kimliği geçersiz.")
        << id;
    close("reject-membership-dialog");
    await(rejected);
    // answer() logs before it looks for a route, so even a request that landed on an unrouted path
    // such as /center/reject would show up here.
    EXPECT_TRUE(take().isEmpty()) << "nothing was sent for the id \"" << id << "\"";
  }
}
