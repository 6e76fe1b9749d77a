// The update feed reader on hostile feeds: 16,000 "<item" openers that never close (one
// pass over the text, not one per opener), unclosed tags inside an item, and a usual
// feed of twenty releases for comparison.
#include "features/updates/updates.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Times the feed parser on one well-formed feed and on two malformed ones. The usual feed of
// twenty items serves as the baseline and also as the start of the feed with unclosed items, so
// that parser input holds complete releases before the damage begins. Feeds are built before the
// timed loops, which leaves parsing as the measured work.
QString usualFeed() {
  QString items;
  for (int i = 0; i < 20; ++i) {
    // The first arg() fills each %1 and the second fills %2, so i = 3 gives the title "Sürüm
    // 1.3.0" and the version 1.3.0.103.
    items += QStringLiteral(
                 "<item><title>Sürüm 1.%1.0</title><sparkle:version>1.%1.0.%2</sparkle:version>"
                 "<description><![CDATA[<ul><li>Düzeltmeler</li></ul>]]></description>"
                 "<enclosure url=\"https://dl.example.com/setup-1.%1.0.exe\" length=\"1048576\" "
                 "sparkle:edSignature=\"c2lnbmF0dXJl\" type=\"application/octet-stream\"/></item>")
                 .arg(i)
                 .arg(100 + i);
  }
  return QStringLiteral("<?xml version=\"1.0\"?><rss><channel>") + items + QStringLiteral("</channel></rss>");
}

void BM_AppcastUsual(benchmark::State& state) {
  const QString feed = usualFeed();
  for (auto _ : state) benchmark::DoNotOptimize(updates::parseAppcast(feed).size());
}
BENCHMARK(BM_AppcastUsual)->Unit(benchmark::kMicrosecond);

void BM_AppcastUnclosedItems(benchmark::State& state) {
  QString feed = usualFeed();
  for (int i = 0; i < int(state.range(0)); ++i) feed += QStringLiteral("<item>");
  for (auto _ : state) benchmark::DoNotOptimize(updates::parseAppcast(feed).size());
  // Gives Complexity() the size to fit the growth against. The sizes rise fourfold, so linear
  // parsing should take about four times as long at each step.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AppcastUnclosedItems)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AppcastUnclosedTagsInAnItem(benchmark::State& state) {
  QString inner;
  // None of the three tags gets its ">", so a search for a tag's end runs on to the ">" of the
  // closing item tag. The 16,000 rounds make 48,000 such openers.
  for (int i = 0; i < 16000; ++i) inner += QStringLiteral("<description <enclosure <sparkle:version ");
  const QString feed = QStringLiteral("<rss><channel><item>") + inner + QStringLiteral("</item></channel></rss>");
  for (auto _ : state) benchmark::DoNotOptimize(updates::parseAppcast(feed).size());
}
BENCHMARK(BM_AppcastUnclosedTagsInAnItem)->Unit(benchmark::kMillisecond);

}  // namespace
