#include <gtest/gtest.h>

#include "kit/badges.h"
#include "kit/courier_photo.h"
#include "kit/touch_zoom.h"

#include <QLabel>

namespace {
const QString base = QStringLiteral("https://api.velmora.test/v1");
}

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
  EXPECT_FALSE(courier_photo::courierPhotoUrl(boost::json::value(nullptr), base));
}

TEST(CourierPhoto, MarkWithoutRequestAndLabel) {
  const int before = courier_photo::requestsSent();
  CourierPhoto none(boost::json::object{{"fullName", "Ali Veli"}}, base, 34);
  CourierPhoto foreign(boost::json::object{{"profileImageUrl", "https://evil.test/x.jpg"}}, base, 24);
  EXPECT_EQ(courier_photo::requestsSent(), before);
  EXPECT_TRUE(none.photoUrl().isEmpty());
  EXPECT_EQ(none.size(), QSize(34, 34));
  EXPECT_EQ(none.accessibleName(), QStringLiteral("Ali Veli fotoğrafı"));
  EXPECT_EQ(foreign.accessibleName(), QStringLiteral("Kurye fotoğrafı"));
}

TEST(PageZoomExclusion, MembershipFollowsTheScreen) {
  const int before = PageZoomExclusion::members().size();
  {
    PageZoomExclusion wrap(new QLabel("harita"));
    wrap.show();
    EXPECT_EQ(PageZoomExclusion::members().size(), before + 1);
    wrap.hide();
    EXPECT_EQ(PageZoomExclusion::members().size(), before);
    wrap.show();
  }
  EXPECT_EQ(PageZoomExclusion::members().size(), before);
}

TEST(Badges, CourierReleaseText) {
  auto order = [](boost::json::object release, boost::json::value active = nullptr, const char* status = "CREATED") {
    boost::json::object o{{"id", "o1"}, {"status", status}, {"lastCourierRelease", release}};
    if (!active.is_null()) o["activeCourierId"] = active;
    return boost::json::value(o);
  };
  boost::json::object notReady{{"reason", "PACKAGE_NOT_READY"}, {"courierName", "Ayşe"}, {"afterPickup", false}};
  EXPECT_EQ(CourierReleaseBadge::text(order(notReady)), QStringLiteral("Ayşe bıraktı · Paket hazır değil"));
  notReady["afterPickup"] = true;
  EXPECT_EQ(CourierReleaseBadge::text(order(notReady)),
            QStringLiteral("Ayşe bıraktı · Paket hazır değil · yeniden teslim alınacak"));
  EXPECT_EQ(CourierReleaseBadge::text(order({{"reason", "CENTER"}, {"courierName", "Ayşe"}})),
            QStringLiteral("Merkez kuryeden çıkardı"));
  EXPECT_EQ(CourierReleaseBadge::text(order({{"reason", "WHATEVER"}})), QStringLiteral("Kurye bıraktı · Başka bir sorun"));
  EXPECT_FALSE(CourierReleaseBadge::text(order(notReady, "c9")));
  EXPECT_FALSE(CourierReleaseBadge::text(order(notReady, nullptr, "DELIVERED")));
  EXPECT_FALSE(CourierReleaseBadge::text(order(notReady, nullptr, "CANCELLED")));
  EXPECT_FALSE(CourierReleaseBadge::text(order({})));

  CourierReleaseBadge badge(order({{"reason", "OTHER"}, {"details", ""}}));
  EXPECT_TRUE(badge.isShown());
  EXPECT_EQ(badge.label()->objectName(), "courier-release-o1");
  EXPECT_EQ(badge.label()->property("plainToolTip").toString(), QStringLiteral("Kurye bıraktı · Başka bir sorun"));
  badge.setOrder(order({{"reason", "OTHER"}, {"details", "<b>kapı</b>"}}));
  EXPECT_EQ(badge.label()->property("plainToolTip").toString(), QStringLiteral("Kurye bıraktı · Başka bir sorun\n<b>kapı</b>"));
  EXPECT_TRUE(badge.label()->toolTip().contains("&lt;b&gt;"));
  badge.setOrder(order(notReady, "c1"));
  EXPECT_FALSE(badge.isShown());
}
