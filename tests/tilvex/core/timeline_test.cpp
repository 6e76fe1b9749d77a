/*
 * Checks the timeline recorder: a Section adds one event when it goes out of scope, takeEvents()
 * hands the events over and clears them, and toChromeTrace() turns them into JSON. The recorder is
 * shared by the whole process, so the fixture switches it on before each test, then off and
 * drained afterwards. The last test ties it to real code by painting a label frame.
 */
#include "tilvex/core/timeline.h"
#include "tilvex/render/label_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <thread>

using namespace tilvex;

namespace {

// Every test starts a trace of its own and leaves recording off.
struct TimelineTest : ::testing::Test {
  void SetUp() override { timeline::setRecording(true); }
  void TearDown() override {
    // Recording stops before the drain, so that leftover events do not reach the next test.
    timeline::setRecording(false);
    (void)timeline::takeEvents();
  }
};

}  // namespace

TEST_F(TimelineTest, NestedSectionsCloseInnerFirstWithinTheirParent) {
  {
    // The inner braces end each child section before the next begins, while this one lasts to the
    // outer brace. Events are stored as sections close, so the parent comes last although it
    // started first.
    const timeline::Section pump("VT render pump");
    { const timeline::Section raster("VT rasterize"); }
    { const timeline::Section symbols("VT symbols"); }
  }
  const std::vector<timeline::Event> events = timeline::takeEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_STREQ(events[0].name, "VT rasterize");
  EXPECT_STREQ(events[1].name, "VT symbols");
  EXPECT_STREQ(events[2].name, "VT render pump");
  EXPECT_EQ(events[0].depth, 1);
  EXPECT_EQ(events[1].depth, 1);
  EXPECT_EQ(events[2].depth, 0);
  const timeline::Event& outer = events[2];
  for (int i : {0, 1}) {
    EXPECT_GE(events[i].startUs, outer.startUs);
    EXPECT_LE(events[i].startUs + events[i].durationUs, outer.startUs + outer.durationUs);
    EXPECT_EQ(events[i].thread, outer.thread);
  }
  // Siblings may touch but not overlap; equality is allowed because both times can fall on the
  // same microsecond.
  EXPECT_LE(events[0].startUs + events[0].durationUs, events[1].startUs);
  EXPECT_TRUE(timeline::takeEvents().empty()) << "taking the events clears them";
}

TEST_F(TimelineTest, NothingIsRecordedWhileOffAndOtherThreadsGetTheirOwnNumber) {
  timeline::setRecording(false);
  { const timeline::Section s("VT labels"); }
  EXPECT_TRUE(timeline::takeEvents().empty());

  timeline::setRecording(true);
  { const timeline::Section s("VT labels"); }
  // Joining first makes sure the thread's section has closed before the events are taken. The main
  // thread's section closed earlier, so events[1] is the thread's.
  std::thread([] { const timeline::Section s("VT labels"); }).join();
  const std::vector<timeline::Event> events = timeline::takeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].thread, events[1].thread);
  EXPECT_EQ(events[1].depth, 0);
}

TEST_F(TimelineTest, ATraceKeepsABoundedNumberOfEvents) {
  for (std::size_t i = 0; i < timeline::kMaxEvents + 5; ++i) {
    const timeline::Section s("VT labels");
  }
  // Events past the limit are counted but not stored.
  EXPECT_EQ(timeline::droppedEvents(), 5u);
  EXPECT_EQ(timeline::takeEvents().size(), timeline::kMaxEvents);
  // Recording is still on here; switching it on again is enough to reset the count of dropped
  // events.
  timeline::setRecording(true);
  EXPECT_EQ(timeline::droppedEvents(), 0u) << "a new trace starts afresh";
}

TEST_F(TimelineTest, ChromeTraceHoldsOneCompleteEventPerSection) {
  { const timeline::Section s("VT rasterize"); }
  const QByteArray doc = timeline::toChromeTrace(timeline::takeEvents());
  const boost::json::value v = boost::json::parse(std::string_view(doc.constData(), std::size_t(doc.size())));
  const boost::json::array& list = v.at("traceEvents").as_array();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].at("name").as_string(), "VT rasterize");
  // In the Chrome trace format "X" is a complete event, which carries its start and duration in
  // one record instead of a begin and end pair.
  EXPECT_EQ(list[0].at("ph").as_string(), "X");
  // to_number accepts the duration whether the JSON holds it as an integer or as a fraction.
  EXPECT_GE(list[0].at("dur").to_number<double>(), 0.0);
}

TEST_F(TimelineTest, ALabelFrameIsOneLabelsSection) {
  MapLabelPainter labels;
  QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  (void)labels.paint(p, FrameTime(0), 1, QSizeF(64, 64), nullptr, 1, 14, {});
  const std::vector<timeline::Event> events = timeline::takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_STREQ(events[0].name, "VT labels");
}
