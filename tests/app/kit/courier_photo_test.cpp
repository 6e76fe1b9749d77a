/*
 * Checks how a courier's JSON becomes a photo on screen, how widgets join and leave the zoom
 * exclusion list, and when the courier release badge speaks. A photo address is validated against
 * the API base, fetched through a replaceable HTTP client, decoded on the thread pool and kept in
 * a byte-limited cache that the views share. The request counter, client, cache and exclusion list
 * outlive single widgets, so several tests compare against a value read beforehand. Asynchronous
 * results arrive only while the test pumps the Qt event loop.
 */
#include <gtest/gtest.h>

#include "kit/courier_release_badge.h"
#include "kit/courier_photo.h"
#include "kit/touch_zoom.h"
#include "support/fake_http_client.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QThread>
#include <QThreadPool>

namespace {
// The base already ends in /v1, so a path with that prefix and one without it must resolve to the
// same address, with no doubled /v1.
const QString base = QStringLiteral("https://api.velmora.test/v1");
}

// Accepted rows show surrounding spaces trimmed and an explicit :443 kept in the result. Refused
// rows each break one rule: another host, scheme or port, user info, a relative path, dot segments
// (plain or percent-encoded), or a folder with no file name.
TEST(CourierPhoto, AddressAcceptAndRefuse) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"/courier-profile-images/a.jpg", "https://api.velmora.test/v1/courier-profile-images/a.jpg"},
      {"/v1/courier-profile-images/a.jpg", "https://api.velmora.test/v1/courier-profile-images/a.jpg"},
      {"  https://api.velmora.test/v1/courier-profile-images/a.jpg ", "https://api.velmora.test/v1/courier-profile-images/a.jpg"},
      {"https://api.velmora.test:443/v1/courier-profile-images/a.jpg", "https://api.velmora.test:443/v1/courier-profile-images/a.jpg"},
      {"", nullptr},
      {"   ", nullptr},
      {"https://evil.test/v1/courier-profile-images/a.jpg", nullptr},
      {"http://api.velmora.test/v1/courier-profile-images/a.jpg", nullptr},
      {"https://api.velmora.test:8443/v1/courier-profile-images/a.jpg", nullptr},
      {"courier-profile-images/a.jpg", nullptr},
      {"/v1/courier-profile-images/../secrets", nullptr},
      {"/courier-profile-images/../../admin", nullptr},
      {"/v1/courier-profile-images/%2e%2e/secrets", nullptr},
      {"/v1/courier-profile-images/", nullptr},
      {"data:image/png;base64,AAAA", nullptr},
      {"file:///etc/passwd", nullptr},
      {"//evil.test/v1/courier-profile-images/a.jpg", nullptr},
      {"https://user@api.velmora.test/v1/courier-profile-images/a.jpg", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = courier_photo::courierPhotoUrl(boost::json::value(c.input), base);
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.input;
      EXPECT_EQ(*got, QString::fromLatin1(c.expected)) << c.input;
    } else {
      EXPECT_FALSE(got.has_value()) << c.input << " -> " << got.value_or(QString()).toStdString();
    }
  }
  // This is a JSON null rather than a string, a case the table of C strings can't express.
  EXPECT_FALSE(courier_photo::courierPhotoUrl(boost::json::value(nullptr), base));
}

TEST(CourierPhoto, MarkWithoutRequestAndLabel) {
  // The counter is global to the process, so only its difference matters here.
  const int before = courier_photo::requestsSent();
  CourierPhoto none(boost::json::object{{"fullName", "Ali Veli"}}, base, 34);
  // A refused address behaves like a missing one: no request is sent. With no fullName either, the
  // accessible name falls back to the generic "Kurye" wording.
  CourierPhoto foreign(boost::json::object{{"profileImageUrl", "https://evil.test/x.jpg"}}, base, 24);
  EXPECT_EQ(courier_photo::requestsSent(), before);
  EXPECT_TRUE(none.photoUrl().isEmpty());
  EXPECT_EQ(none.size(), QSize(34, 34));
  EXPECT_EQ(none.accessibleName(), QStringLiteral("Ali Veli fotoğrafı"));
  EXPECT_EQ(foreign.accessibleName(), QStringLiteral("Kurye fotoğrafı"));
}

namespace {

QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The decoding runs on the thread pool: wait for its answer to come back.
bool waitFor(const std::function<bool()>& done) {
  // Five seconds bound the wait, so a result that never comes fails the test instead of hanging
  // it.
  QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::yieldCurrentThread();
  }
  // Asks once more after the loop, so a condition met during the last pass counts even if the
  // deadline has run out.
  return done();
}

// GoogleTest builds a new fixture for each test, so request indexes start at 0 every time.
// TearDown puts null back so that later tests don't send through this fake.
class CourierPhotoFetch : public ::testing::Test {
 protected:
  void SetUp() override { courier_photo::setHttpClient(http); }
  void TearDown() override { courier_photo::setHttpClient(nullptr); }
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
};

}  // namespace

TEST_F(CourierPhotoFetch, OnePlainGetThroughTheTransportForEveryViewOfTheAddress) {
  const boost::json::object courier{{"fullName", "Ali Veli"},
                                    {"profileImageUrl", "/courier-profile-images/k1.png"}};
  CourierPhoto first(courier, base, 34);
  CourierPhoto second(courier, base, 34);
  // Must stop the test on failure, because the next line reads request 0.
  ASSERT_EQ(http->size(), 1) << "the second view waits for the same fetch";
  const auto& request = http->at(0).request;
  EXPECT_EQ(request.method, QByteArray("GET"));
  EXPECT_EQ(request.url.toString(), QStringLiteral("https://api.velmora.test/v1/courier-profile-images/k1.png"));
  EXPECT_TRUE(request.headers.isEmpty()) << "no session token or any other header";
  EXPECT_FALSE(first.showsPhoto());

  http->reply(0, 200, png(300, 200), "image/png");
  ASSERT_TRUE(waitFor([&] { return first.showsPhoto() && second.showsPhoto(); }));
  EXPECT_EQ(courier_photo::cachedPhotos(), 1);

  // A third view of the same photo is drawn from the cache at once.
  CourierPhoto third(courier, base, 34);
  // No events are processed between construction and this check, so a cached photo has to be shown
  // synchronously.
  EXPECT_TRUE(third.showsPhoto());
  EXPECT_EQ(http->size(), 1);
}

TEST_F(CourierPhotoFetch, AFailedFetchKeepsTheMarkAndTheCacheStaysBounded) {
  CourierPhoto failing(boost::json::object{{"profileImageUrl", "/courier-profile-images/gone.png"}}, base, 40);
  ASSERT_EQ(http->size(), 1);
  http->reply(0, 404, "{}");
  spinEvents();
  EXPECT_FALSE(failing.showsPhoto());
  CourierPhoto broken(boost::json::object{{"profileImageUrl", "/courier-profile-images/broken.png"}}, base, 40);
  ASSERT_EQ(http->size(), 2);
  http->reply(1, 200, "not an image", "image/png");
  spinEvents();
  // Order matters: the first spin delivers the reply, this waits for pool work to finish, and the
  // next spin delivers its outcome. Without the wait, the check below could pass merely because
  // decoding hadn't ended.
  QThreadPool::globalInstance()->waitForDone();
  spinEvents();
  EXPECT_FALSE(broken.showsPhoto());

  // Large photos push the oldest out: the cache never holds more than its byte limit.
  std::vector<std::unique_ptr<CourierPhoto>> views;
  // Each path is distinct, so every pass causes a fresh fetch, and the newest request is the one
  // at size() - 1. Waiting for each photo before the next makes them enter one at a time.
  for (int i = 0; i < 12; ++i) {
    const std::string path = "/courier-profile-images/big" + std::to_string(i) + ".png";
    views.push_back(std::make_unique<CourierPhoto>(boost::json::object{{"profileImageUrl", path}}, base, 600));
    http->reply(http->size() - 1, 200, png(1200, 1200), "image/png");
    ASSERT_TRUE(waitFor([&] { return views.back()->showsPhoto(); })) << i;
  }
  EXPECT_LE(courier_photo::cachedBytes(), courier_photo::kCacheBytes);
  EXPECT_LT(courier_photo::cachedPhotos(), 12);
}

TEST(PageZoomExclusion, MembershipFollowsTheScreen) {
  const int before = PageZoomExclusion::members().size();
  {
    PageZoomExclusion wrap(new QLabel("harita"));
    wrap.show();
    EXPECT_EQ(PageZoomExclusion::members().size(), before + 1);
    wrap.hide();
    EXPECT_EQ(PageZoomExclusion::members().size(), before);
    // Shown again so that the wrapper is destroyed while still a member; the check after the block
    // proves that destruction alone removes it.
    wrap.show();
  }
  EXPECT_EQ(PageZoomExclusion::members().size(), before);
}

TEST(Badges, CourierReleaseText) {
  auto order = [](boost::json::object release, boost::json::value active = nullptr, const char* status = "CREATED") {
    boost::json::object o{{"id", "o1"}, {"status", status}, {"lastCourierRelease", release}};
    // A null argument leaves the key out entirely instead of storing a JSON null.
    if (!active.is_null()) o["activeCourierId"] = active;
    return boost::json::value(o);
  };
  boost::json::object notReady{{"reason", "PACKAGE_NOT_READY"}, {"courierName", "Ayşe"}, {"afterPickup", false}};
  EXPECT_EQ(CourierReleaseBadge::text(order(notReady)), QStringLiteral("Ayşe bıraktı · Paket hazır değil"));
  notReady["afterPickup"] = true;
  EXPECT_EQ(CourierReleaseBadge::text(order(notReady)),
            QStringLiteral("Ayşe bıraktı · Paket hazır değil · yeniden teslim alınacak"));
  // For CENTER the courier's name is left out of the text, even though it is supplied.
  EXPECT_EQ(CourierReleaseBadge::text(order({{"reason", "CENTER"}, {"courierName", "Ayşe"}})),
            QStringLiteral("Merkez kuryeden çıkardı"));
  // An unknown reason gets the same wording as OTHER, and a missing name becomes "Kurye".
  EXPECT_EQ(CourierReleaseBadge::text(order({{"reason", "WHATEVER"}})), QStringLiteral("Kurye bıraktı · Başka bir sorun"));
  // The same release yields no text once another courier is active, or once the order is delivered
  // or cancelled.
  EXPECT_FALSE(CourierReleaseBadge::text(order(notReady, "c9")));
  EXPECT_FALSE(CourierReleaseBadge::text(order(notReady, nullptr, "DELIVERED")));
  EXPECT_FALSE(CourierReleaseBadge::text(order(notReady, nullptr, "CANCELLED")));
  EXPECT_FALSE(CourierReleaseBadge::text(order({})));

  // Empty details add no second line to the tooltip.
  CourierReleaseBadge badge(order({{"reason", "OTHER"}, {"details", ""}}));
  EXPECT_TRUE(badge.isShown());
  EXPECT_EQ(badge.label()->objectName(), "courier-release-o1");
  EXPECT_EQ(badge.label()->property("plainToolTip").toString(), QStringLiteral("Kurye bıraktı · Başka bir sorun"));
  badge.setOrder(order({{"reason", "OTHER"}, {"details", "<b>kapı</b>"}}));
  EXPECT_EQ(badge.label()->property("plainToolTip").toString(), QStringLiteral("Kurye bıraktı · Başka bir sorun\n<b>kapı</b>"));
  // The property holds the raw text, while the real tooltip holds it escaped, so markup typed into
  // the details appears literally.
  EXPECT_TRUE(badge.label()->toolTip().contains("&lt;b&gt;"));
  badge.setOrder(order(notReady, "c1"));
  EXPECT_FALSE(badge.isShown());
}
