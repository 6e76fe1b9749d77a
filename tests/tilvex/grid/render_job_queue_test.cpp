#include "tilvex/grid/render_job_queue.h"

#include <gtest/gtest.h>

#include <string>

using namespace tilvex;

namespace {
struct Q {
  std::vector<std::string> dropped;
  RenderJobQueue<std::string, std::string> q{[this](std::string j) { dropped.push_back(j); }};
};
}  // namespace

TEST(RenderJobQueue, ReplacedJobIsDroppedAndGoesBehindEqualPriorities) {
  Q t;
  t.q.enqueueRaster("A", 5, "a1");
  t.q.enqueueRaster("B", 5, "b1");
  t.q.enqueueRaster("A", 5, "a2");
  EXPECT_EQ(t.dropped, std::vector<std::string>{"a1"});
  EXPECT_EQ(t.q.pop()->job, "b1");
  EXPECT_EQ(t.q.pop()->job, "a2");
  EXPECT_FALSE(t.q.pop());
}

TEST(RenderJobQueue, PhaseTable) {
  {
    Q t;  // a raster job supersedes the tile's symbols job
    t.q.enqueueSymbols("A", 1, "s");
    t.q.enqueueRaster("A", 1, "r");
    EXPECT_EQ(t.dropped, std::vector<std::string>{"s"});
    EXPECT_EQ(t.q.pendingSymbols("A"), nullptr);
    auto p = t.q.pop();
    EXPECT_EQ(p->job, "r");
    EXPECT_EQ(p->phase, RenderPhase::raster);
  }
  {
    Q t;  // a symbols job leaves the raster job queued; raster runs first
    t.q.enqueueRaster("A", 9, "r");
    t.q.enqueueSymbols("A", 0, "s");
    EXPECT_TRUE(t.dropped.empty());
    EXPECT_EQ(t.q.pop()->job, "r");
    EXPECT_EQ(t.q.pop()->job, "s");
  }
  {
    Q t;  // lowest priority first, then insertion order
    t.q.enqueueRaster("A", 3, "a");
    t.q.enqueueRaster("B", 1, "b");
    t.q.enqueueRaster("C", 1, "c");
    EXPECT_EQ(t.q.pop()->job, "b");
    EXPECT_EQ(t.q.pop()->job, "c");
    EXPECT_EQ(t.q.pop()->job, "a");
  }
  {
    Q t;  // clear drops raster jobs before symbols jobs and leaves the queue empty
    t.q.enqueueSymbols("A", 0, "s1");
    t.q.enqueueRaster("B", 0, "r1");
    t.q.enqueueRaster("C", 0, "r2");
    t.q.clear();
    EXPECT_EQ(t.dropped, (std::vector<std::string>{"r1", "r2", "s1"}));
    EXPECT_TRUE(t.q.isEmpty());
  }
  {
    Q t;  // remove drops both phases of one tile
    t.q.enqueueRaster("A", 0, "r");
    t.q.enqueueSymbols("A", 0, "s");
    t.q.enqueueRaster("B", 0, "rb");
    t.q.remove("A");
    EXPECT_EQ(t.dropped, (std::vector<std::string>{"r", "s"}));
    EXPECT_EQ(t.q.size(), 1u);
  }
}

TEST(RenderJobQueue, ClearEmptiesBeforeTheDropAction) {
  bool sawEmpty = false;
  RenderJobQueue<int, int>* self = nullptr;
  RenderJobQueue<int, int> q([&](int) { sawEmpty = self->isEmpty(); });
  self = &q;
  q.enqueueRaster(1, 0, 10);
  q.clear();
  EXPECT_TRUE(sawEmpty);
}
