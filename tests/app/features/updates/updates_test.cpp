/*
 * Tests the text side of the updates: reading an appcast into releases, picking the newest one for
 * Windows, turning HTML notes into plain text, and comparing and showing versions. Everything is
 * called directly with strings, and the small builders nest an enclosure in an item and items in a
 * feed. The cases show a tolerant tag scan rather than a strict XML parser: items are read without
 * a surrounding feed, broken ones are dropped one by one, and unclosed tags find nothing.
 */
#include "features/updates/updates.h"

#include <gtest/gtest.h>

namespace {

QString item(const QString& inner) { return QStringLiteral("<item>") + inner + QStringLiteral("</item>"); }

// Builds the smallest enclosure that makes a usable item, with the version as an attribute instead
// of a child element. The signature only has to be present, as parsing does not verify it; extra
// adds further attributes such as the system.
QString enclosure(const QString& version, const QString& extra = {}) {
  return QStringLiteral("<enclosure url=\"https://dl.example.com/setup-%1.exe\" length=\"1024\" "
                        "sparkle:version=\"%1\" sparkle:edSignature=\"c2lnbmF0dXJl\" %2/>")
      .arg(version, extra);
}

// The items are joined by concatenation and not through arg(), so percent signs in them stay as
// they are.
QString feed(const QString& items) {
  return QStringLiteral("<?xml version=\"1.0\"?><rss xmlns:sparkle=\"x\"><channel><title>Akış</title>") + items +
         QStringLiteral("</channel></rss>");
}

}  // namespace

TEST(Appcast, ReadsAFullItem) {
  // One item with many variations at once: single quotes, a padded length, CDATA, and a version
  // given both as element and as attribute.
  const QString text = feed(item(QStringLiteral(
      "<title>Sürüm 1.4.2</title>"
      "<sparkle:version>1.4.2.37</sparkle:version>"
      "<sparkle:shortVersionString>1.4.2 &amp; düzeltmeler</sparkle:shortVersionString>"
      "<description><![CDATA[<ul><li>A</li><li>B &amp; C</li></ul>]]></description>"
      "<sparkle:os>windows</sparkle:os>"
      "<enclosure url='https://dl.example.com/a.exe' length=\" 2048 \" sparkle:version=\"9.9.9\" "
      "sparkle:edSignature=\"c2ln\" sparkle:installerArguments=\"  /S   /norestart \" type=\"application/octet-stream\"/>")));
  const auto releases = updates::parseAppcast(text);
  ASSERT_EQ(releases.size(), 1);
  const UpdateRelease& r = releases[0];
  EXPECT_EQ(r.version, "1.4.2.37");  // the child element wins over the attribute
  EXPECT_EQ(r.shortVersion, QStringLiteral("1.4.2 & düzeltmeler"));
  EXPECT_EQ(r.url, "https://dl.example.com/a.exe");
  // The spaces around 2048 in the attribute are ignored.
  EXPECT_EQ(r.length, 2048);
  EXPECT_EQ(r.signature, "c2ln");
  // Runs of spaces separate arguments without producing empty ones.
  EXPECT_EQ(r.arguments(), (QStringList{"/S", "/norestart"}));
  ASSERT_TRUE(r.notes);
  // CDATA passes through XML decoding untouched, so the &amp; in it is resolved only when the HTML
  // becomes plain text.
  EXPECT_EQ(*r.notes, QStringLiteral("• A\n• B & C"));
  EXPECT_EQ(r.os, QStringLiteral("windows"));
}

TEST(Appcast, DropsUnusableItemsAndKeepsTheRest) {
  const QString good = item(enclosure("2.0.0"));
  // Each entry breaks one requirement: an enclosure, an https address, a whole length above zero,
  // a signature and a version. Most claim version 3, higher than the good item's 2.0.0.
  const QString bad[] = {
      item(QStringLiteral("<sparkle:version>3.0</sparkle:version>")),  // no enclosure
      item(QStringLiteral("<enclosure url=\"http://x.example/a.exe\" length=\"5\" sparkle:version=\"3\" sparkle:edSignature=\"s\"/>")),
      item(QStringLiteral("<enclosure url=\"https://x.example/a.exe\" sparkle:version=\"3\" sparkle:edSignature=\"s\"/>")),
      item(QStringLiteral("<enclosure url=\"https://x.example/a.exe\" length=\"0\" sparkle:version=\"3\" sparkle:edSignature=\"s\"/>")),
      item(QStringLiteral("<enclosure url=\"https://x.example/a.exe\" length=\"abc\" sparkle:version=\"3\" sparkle:edSignature=\"s\"/>")),
      item(QStringLiteral("<enclosure url=\"https://x.example/a.exe\" length=\"5\" sparkle:version=\"3\"/>")),
      item(QStringLiteral("<enclosure url=\"https://x.example/a.exe\" length=\"5\" sparkle:edSignature=\"s\"/>")),
      item(QStringLiteral("<enclosure url=\"https://x.example/a.exe\" length=\"-5\" sparkle:version=\"3\" sparkle:edSignature=\"s\"/>")),
  };
  QString all;
  for (const QString& b : bad) all += b;
  // The good item comes last, so a broken one that stopped the scan would be noticed.
  const auto releases = updates::parseAppcast(feed(all + good));
  ASSERT_EQ(releases.size(), 1);
  EXPECT_EQ(releases[0].version, "2.0.0");
  // Without a short version the full version takes its place.
  EXPECT_EQ(releases[0].shortVersion, "2.0.0");
  EXPECT_FALSE(releases[0].notes);
  EXPECT_FALSE(releases[0].os);

  EXPECT_TRUE(updates::parseAppcast(QString()).isEmpty());
  EXPECT_TRUE(updates::parseAppcast(QStringLiteral("not xml at all <<<>>>")).isEmpty());
  EXPECT_TRUE(updates::parseAppcast(QStringLiteral("<items>") + enclosure("1") + QStringLiteral("</items>")).isEmpty());
  EXPECT_FALSE(updates::newestRelease(QStringLiteral("<rss/>")));
}

TEST(Appcast, NewestReleaseForWindows) {
  // The last parts compare as numbers, so 10 beats 9 where a text comparison would not. The macOS
  // item has the highest version and must still lose.
  const QString text = feed(item(enclosure("1.5.0.9")) + item(enclosure("1.5.0.10", "sparkle:os=\"windows\"")) +
                            item(enclosure("9.0.0", "sparkle:os=\"macos\"")) +
                            item(QStringLiteral("<title>dup</title>") + enclosure("1.5.0.10")));
  const auto newest = updates::newestRelease(text);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->version, "1.5.0.10");
  EXPECT_EQ(newest->os, QStringLiteral("windows"));  // the earlier of two equal versions
  // Parsing keeps all four items; the choice by system and version is made only in newestRelease.
  EXPECT_EQ(updates::parseAppcast(text).size(), 4);
}

TEST(Appcast, DecodingAndNotes) {
  EXPECT_EQ(updates::_decodeEntities("&#x41;&#65;&amp;&lt;&gt;&quot;&apos;"), "AA&<>\"'");
  // Unknown names and an upper-case X are left as written instead of being dropped.
  EXPECT_EQ(updates::_decodeEntities("a&nbsp;b&#X41;"), "a&nbsp;b&#X41;");
  // Numbers that are no valid character vanish: one above 0x10FFFF, a lone surrogate and one too
  // large for an integer.
  EXPECT_EQ(updates::_decodeEntities("x&#x110000;y&#xD800;z&#99999999999999;"), "xyz");
  EXPECT_EQ(updates::_decodeEntities("&#x1F600;"), QString::fromUcs4(U"\U0001F600", 1));
  // CDATA: inner text as is, no entity decoding outside either.
  EXPECT_EQ(updates::_decodeXml("  <![CDATA[a &amp; b]]> &amp; "), "a &amp; b &amp;");
  EXPECT_EQ(updates::_decodeXml(" &lt;b&gt; "), "<b>");
  // An element with nothing but white space counts as absent.
  EXPECT_EQ(updates::_tag("<x a=\"1\">  </x>", "x"), std::nullopt);
  // The name must match in full, so <xy> is not taken for <x>.
  EXPECT_EQ(updates::_tag("<xy>1</xy><x>2</x>", "x"), QStringLiteral("2"));
  const auto attrs = updates::_attributes(" a = \"1\" b='x &amp; y' a=\"2\" c=\"<![CDATA[&lt;]]>\"");
  // When an attribute is repeated, the last value wins.
  EXPECT_EQ(attrs.value("a"), "2");
  EXPECT_EQ(attrs.value("b"), "x & y");
  EXPECT_EQ(attrs.value("c"), "&lt;");

  // Block ends and <br> in either case become line breaks, and a double space shrinks to one.
  EXPECT_EQ(updates::_plainNotes("<h2>Yeni</h2><p>Satır  bir</p>İki<br/>Üç<BR>&amp;dört"),
            QStringLiteral("Yeni\nSatır bir\nİki\nÜç\n&dört"));
  // Markup without any text gives no notes at all, not an empty string.
  EXPECT_EQ(updates::_plainNotes("<p></p><div> </div>"), std::nullopt);
  const QString longNotes(1500, QLatin1Char('a'));
  // 1500 characters are cut to 1200 plus an ellipsis, while exactly 1200 pass unchanged.
  EXPECT_EQ(updates::_plainNotes(longNotes), QString(1200, QLatin1Char('a')) + QChar(0x2026));
  EXPECT_EQ(updates::_plainNotes(QString(1200, QLatin1Char('b'))), QString(1200, QLatin1Char('b')));
  // Entity-escaped HTML in a plain element is decoded before its tags are read.
  const auto r = updates::parseAppcast(item(QStringLiteral("<description>&lt;ul&gt;&lt;li&gt;X&lt;/li&gt;&lt;/ul&gt;</description>") +
                                            enclosure("1")));
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].notes, QStringLiteral("• X"));
  // releaseNotes is the fallback.
  const auto r2 = updates::parseAppcast(item(QStringLiteral("<sparkle:releaseNotes>Not</sparkle:releaseNotes>") + enclosure("1")));
  EXPECT_EQ(r2[0].notes, QStringLiteral("Not"));
}

TEST(Versions, CompareAndShow) {
  struct Case { const char* a; const char* b; int expected; };
  // Missing parts count as zero, so 1.2 equals 1.2.0; -rc2 adds nothing, but +4 counts as a
  // further part. Text without digits and a number too large to hold both compare as 0.
  const Case cases[] = {
      {"1.2", "1.2.0", 0},          {"1.2.3-rc2", "1.2.3", 0},   {"2", "10", -1},
      {"1.2.3+4", "1.2.3", 1},      {"1.5.0.10", "1.5.0.9", 1},  {" 1.0 ", "1_0", 0},
      {"abc", "0", 0},              {"99999999999999999999", "0", 0}, {"1.4.2.37", "1.4.2.38", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(updates::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;

  // Only the first three parts are shown; shorter versions stay as they are, trimmed.
  EXPECT_EQ(updates::displayVersion("1.4.2.37"), "1.4.2");
  EXPECT_EQ(updates::displayVersion("  1.4 "), "1.4");
  // A blank build number adds no fourth part to the key.
  EXPECT_EQ(updates::installedVersionKey("1.4.2", " "), "1.4.2");
  EXPECT_EQ(updates::installedVersionKey(" 1.4.2 ", "37"), "1.4.2.37");
  EXPECT_EQ((InstalledVersion{"1.4.2", "37"}).label(), "1.4.2 (37)");
  // With no separate build number the fourth part of the version is shown in its place.
  EXPECT_EQ((InstalledVersion{"1.4.2.37", ""}).label(), "1.4.2 (37)");
  EXPECT_EQ((InstalledVersion{"1.4.2", ""}).label(), "1.4.2");
  EXPECT_EQ((InstalledVersion{"1.4.2", "37"}).key(), "1.4.2.37");

  EXPECT_EQ((UpdateRelease{.installerArguments = "   /S    /D=x  "}).arguments(), (QStringList{"/S", "/D=x"}));
  EXPECT_TRUE((UpdateRelease{}).arguments().isEmpty());
}

TEST(Appcast, OpenersWithoutTheirEndsAndTheFeedCap) {
  // Openers that never close find nothing, and the items around them read as before.
  QString unclosed;
  // 16,000 openers make 96,000 characters; searching to the end of the text anew for each one
  // would take quadratic time.
  for (int i = 0; i < 16000; ++i) unclosed += QStringLiteral("<item ");
  EXPECT_TRUE(updates::parseAppcast(feed(item(enclosure(QStringLiteral("1.0.0"))) + unclosed)).size() == 1);
  // replace() changes the string in place, so these are now complete opening tags that lack only
  // their closing tag.
  EXPECT_TRUE(updates::parseAppcast(feed(unclosed.replace(QStringLiteral("<item "), QStringLiteral("<item>")))).isEmpty());
  // "<items>" is no item; an item without its ">" ends the scan.
  EXPECT_EQ(updates::parseAppcast(feed(QStringLiteral("<items>x</items>") + item(enclosure(QStringLiteral("2.0.0"))))).size(), 1);
  EXPECT_TRUE(updates::parseAppcast(QStringLiteral("<item ") + QString(200, QLatin1Char('a'))).isEmpty());
  // Openers inside an item are part of its content, as in any XML-less scan.
  EXPECT_EQ(updates::parseAppcast(feed(QStringLiteral("<item><item>") + item(enclosure(QStringLiteral("3.0.0"))))).size(), 1);
  // Unclosed tags and enclosures inside an item.
  QString tags;
  for (int i = 0; i < 4000; ++i) tags += QStringLiteral("<description <enclosure");
  EXPECT_TRUE(updates::parseAppcast(feed(item(tags))).isEmpty());
  EXPECT_EQ(updates::_tag(QStringLiteral("<descriptionX>a</descriptionX><description>b</description>"), QStringLiteral("description")),
            QStringLiteral("b"));

  // A feed over the cap is not read at all.
  QString big = feed(item(enclosure(QStringLiteral("4.0.0"))));
  // The same feed is readable before the padding, so its size alone explains the empty result
  // below.
  EXPECT_EQ(updates::parseAppcast(big).size(), 1);
  // The padding alone is as long as the limit, so together with the feed the text is certain to
  // exceed it.
  big += QString(updates::kFeedLimit, QLatin1Char(' '));
  EXPECT_TRUE(updates::parseAppcast(big).isEmpty());
}
