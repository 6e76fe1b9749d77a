/*
 * Feeds short HTML attribution strings to StyleAttribution::parse and checks the spans it cuts
 * them into and the plain text that goes with them. A separate group checks
 * attribution::isSafeLink, which takes the same kind of optional link that a span carries, so a
 * span without a link can be passed straight to it.
 */
#include "tilvex/style/attribution.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

TEST(Attribution, SpansAndPlainText) {
  const auto a = StyleAttribution::parse(
      QStringLiteral("Harita verisi <a href=\"https://veri.example/lisans\">Velmora Harita</a>, katkıda bulunanlar"));
  // A wrong count ends the test here, so the indexing below cannot run past the list.
  ASSERT_EQ(a.spans.size(), 3);
  EXPECT_EQ(a.spans[0], (AttributionSpan{"Harita verisi", std::nullopt}));
  EXPECT_EQ(a.spans[1], (AttributionSpan{"Velmora Harita", QStringLiteral("https://veri.example/lisans")}));
  EXPECT_EQ(a.spans[2].text, QStringLiteral(", katkıda bulunanlar"));
  // Span 0 has lost the space before the link, but the joined text still has it, and none is added
  // before the comma.
  EXPECT_EQ(a.text, QStringLiteral("Harita verisi Velmora Harita, katkıda bulunanlar"));
  EXPECT_EQ(a.spans[1].toString(), QStringLiteral("\"Velmora Harita\" -> https://veri.example/lisans"));
}

TEST(Attribution, Cases) {
  struct Case {
    const char* html;
    QList<AttributionSpan> spans;
  };
  // Entities are decoded once: "&amp;copy;" becomes "&copy;" and does not go on to become ©.
  const Case cases[] = {
      {"<A HREF='https://a.example'>Büyük\n  harf</A>", {{"Büyük harf", QStringLiteral("https://a.example")}}},
      {"<a href=\"https://x.example\"></a>tail", {{"tail", std::nullopt}}},
      {"<a href=\"\">empty</a>", {{"empty", std::nullopt}}},
      {"<a href=\"  \">blank</a>", {{"blank", QString()}}},
      {"&amp;copy; 2026", {{"&copy; 2026", std::nullopt}}},
      {"&copy; <b>Velmora</b>", {{QStringLiteral("© Velmora"), std::nullopt}}},
      {"<br/>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(StyleAttribution::parse(QString::fromUtf8(c.html)).spans, c.spans) << c.html;
}

TEST(Attribution, OnlyWebLinksAreOffered) {
  EXPECT_TRUE(attribution::isSafeLink(QStringLiteral("https://veri.example/lisans")));
  EXPECT_TRUE(attribution::isSafeLink(QStringLiteral("HTTP://veri.example")));
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "", "//veri.example",
                          "mailto:a@b.example", "https://"}) {
    EXPECT_FALSE(attribution::isSafeLink(QString::fromUtf8(bad))) << bad;
  }
  EXPECT_FALSE(attribution::isSafeLink(std::nullopt));
}

}  // namespace
