// The point picker against the running stand-in: the search follows typing after 400 ms
// (on a manual clock), late replies are dropped, the service's "UNAVAILABLE" and refusals
// reach the user as sentences, and suggestions without a point go through the place call.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/map/map_point_picker.h"
#include "features/map/map_style.h"
#include "support/wait_until.h"
#include "support/signed_in_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

using velmora::test::waitUntil;

class MapPointPicker : public velmora::test::SignedInSuite {
 protected:
  ManualClock clock;
  std::unique_ptr<MapPointDialog> dialog;

  // The constructor runs before SetUp, so the manual clock is already in place when the base class
  // does its setup.
  MapPointPicker() { workspaceClock = &clock; }
  void SetUp() override {
    // The loader resolves at once with a null style, so these tests don't wait for a base map. It
    // is installed before the dialog is built.
    map::setStyleLoader([] {
      Promise<tilvex::StylePtr> p;
      p.resolve(nullptr);
      return p.task();
    });
    SignedInSuite::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // ws would be used after a failed sign-in.
    if (HasFatalFailure()) return;
    ASSERT_FALSE(ws->restaurants().empty());
    dialog = std::make_unique<MapPointDialog>(*ws, std::nullopt, QStringLiteral("Konum Seç"));
    dialog->show();
    service_->clearRequestLog();
  }
  void TearDown() override {
    // The dialog was built on *ws, so it goes before the base class tears the session down.
    dialog.reset();
    SignedInSuite::TearDown();
    map::resetStyleLoader();
  }

  // QLineEdit::setText does not emit textEdited, so query() is called directly to play the part of
  // the keystroke.
  void type(const QString& text) {
    dialog->searchField()->setText(text);
    dialog->query(text);
  }
  json::array searches() { return service_->requestLog(QStringLiteral("/maps/autocomplete")); }
  bool idle() { return waitUntil([&] { return !dialog->busy(); }); }
};

TEST_F(MapPointPicker, ShortTextSendsNothingAndTheSearchWaits400ms) {
  EXPECT_FALSE(dialog->useButton()->isEnabled());
  EXPECT_EQ(dialog->coordinates()->text(), QStringLiteral("Henüz konum seçilmedi"));
  type(QStringLiteral("ab"));
  clock.advance(1000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(searches().empty());
  EXPECT_TRUE(dialog->suggestions().empty());

  // The second text comes 300 ms after the first and restarts the wait. After 399 ms more, 699 in
  // all, nothing has been sent; the last 1 ms completes 400 ms since "bağdat", and "bağd" is never
  // searched.
  type(QStringLiteral("bağd"));
  clock.advance(300);
  type(QStringLiteral("bağdat"));
  clock.advance(399);
  QCoreApplication::processEvents();
  EXPECT_TRUE(searches().empty());
  clock.advance(1);
  ASSERT_TRUE(idle());
  const auto log = searches();
  ASSERT_EQ(log.size(), 1u);
  const QString path = data::textOf(data::member(log[0], "path")) + data::textOf(data::member(log[0], "url"));
  ASSERT_FALSE(dialog->suggestions().empty());
  EXPECT_FALSE(dialog->error().has_value());
  // The first restaurant with a pick-up point biases the search.
  const QString logged = QString::fromStdString(json::serialize(log[0]));
  EXPECT_TRUE(logged.contains(QStringLiteral("radiusMeters=15000"))) << logged.toStdString();
  // indexOf gives -1 for a missing parameter, so q >= 0 and the rising chain prove both that all
  // four are present and that they come in this order.
  const int q = logged.indexOf(QStringLiteral("query=")), t = logged.indexOf(QStringLiteral("sessionToken=")),
            la = logged.indexOf(QStringLiteral("latitude=")), lo = logged.indexOf(QStringLiteral("longitude="));
  EXPECT_TRUE(q >= 0 && q < t && t < la && la < lo) << logged.toStdString();
}

TEST_F(MapPointPicker, AnOlderReplyIsDropped) {
  type(QStringLiteral("moda"));
  clock.advance(400);
  ASSERT_TRUE(dialog->busy());
  // No events are processed between the busy check and this line, so the first reply cannot have
  // been handled yet.
  type(QStringLiteral("moda c"));  // a newer keystroke before the reply
  ASSERT_TRUE(waitUntil([&] { return searches().size() == 1; }));
  // The condition is never true, so this just runs for 300 ms of real time and lets the late reply
  // arrive. The manual clock stands still, so the search for "moda c" has not started.
  waitUntil([] { return false; }, 300);
  EXPECT_TRUE(dialog->suggestions().empty()) << "the reply to the older text was applied";
  clock.advance(400);
  ASSERT_TRUE(idle());
  EXPECT_FALSE(dialog->suggestions().empty());
}

TEST_F(MapPointPicker, UnavailableSearchAndRefusedChoicesShowSentences) {
  service_->control("POST", QStringLiteral("places"), json::object{{"unavailable", true}});
  type(QStringLiteral("bağdat"));
  clock.advance(400);
  ASSERT_TRUE(idle());
  EXPECT_EQ(dialog->errorLabel()->text(),
            QStringLiteral("Adres arama şu anda kullanılamıyor. Haritadan konum seçebilirsiniz."));
  EXPECT_TRUE(dialog->errorLabel()->isVisible());

  // This choice has neither a point nor the GOOGLE_PLACES source, and it must end in a sentence
  // with nothing selected.
  dialog->choose(json::object{{"label", "Bir yer"}, {"fullText", "Bir yer"}, {"source", "OTHER"}, {"id", "x"}});
  ASSERT_TRUE(idle());
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Bu adres için konum alınamadı. Haritadan seçebilirsiniz."));
  EXPECT_FALSE(dialog->selected().has_value());

  dialog->choose(json::object{{"label", "Yok"}, {"fullText", "Yok"}, {"source", "GOOGLE_PLACES"}, {"id", "gp_nope"}});
  ASSERT_TRUE(idle());
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Bu yer bulunamadı."));
  EXPECT_FALSE(dialog->useButton()->isEnabled());
}

TEST_F(MapPointPicker, AnOutsidePlaceIsResolvedAndShowingItsLabelStartsNoSearch) {
  type(QStringLiteral("fener"));
  clock.advance(400);
  ASSERT_TRUE(idle());
  std::optional<json::object> outside;
  for (const auto& s : dialog->suggestions()) {
    if (!s.contains("point") && data::textOf(data::member(s, "source")) == QLatin1String("GOOGLE_PLACES")) outside = s;
  }
  ASSERT_TRUE(outside) << "the stand-in offers an outside place for \"fener\"";
  // Read before the choice, so the test can see that resolving a place raises the key by exactly
  // one.
  const int mapKey = dialog->mapKey();
  dialog->choose(*outside);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(dialog->selected().has_value());
  EXPECT_EQ(dialog->searchField()->text(), data::textOf(data::member(*outside, "label")));
  EXPECT_EQ(dialog->mapKey(), mapKey + 1);
  EXPECT_TRUE(dialog->suggestions().empty());
  EXPECT_TRUE(dialog->useButton()->isEnabled());
  // Choosing put the label in the search field. Had that counted as typing, 1000 ms would be
  // enough to send a second search; the count stays at the one for "fener".
  clock.advance(1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(searches().size(), 1u);
  EXPECT_EQ(service_->requestLog(QStringLiteral("/maps/place")).size(), 1u);
}

TEST_F(MapPointPicker, MapClickSelectsAndBiasesTheNextSearch) {
  // The label rounds to six decimals, 41.0151372 to 41.015137, while the search below must carry
  // the full value.
  dialog->selectPoint(data::Point{41.0151372, 28.9795312});
  EXPECT_EQ(dialog->coordinates()->text(), QStringLiteral("41.015137, 28.979531"));
  EXPECT_TRUE(dialog->useButton()->isEnabled());
  type(QStringLiteral("moda"));
  clock.advance(400);
  ASSERT_TRUE(idle());
  const QString logged = QString::fromStdString(json::serialize(searches().at(0)));
  EXPECT_TRUE(logged.contains(QStringLiteral("latitude=41.0151372"))) << logged.toStdString();
  dialog->reject();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

}  // namespace
