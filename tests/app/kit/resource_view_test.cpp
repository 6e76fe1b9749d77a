/*
 * Checks how a ResourceView moves between loader, content and error line while the test decides
 * when each request ends. The view asks the fake loader for a task, the test settles the matching
 * promise, and the event loop is run so that the outcome reaches the view before the next check.
 * Retries wait on a manual clock, so they fire only when a test advances it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "core/api.h"
#include "core/clock.h"
#include "kit/error_line.h"
#include "kit/resource_view.h"

namespace {

// A loader whose requests the test settles by hand.
struct FakeLoader {
  // One promise per request in the order they were made, kept after settling so that a test can
  // answer an older request after a newer one.
  std::vector<Promise<boost::json::value>> calls;
  ResourceView::Load load() {
    return [this] {
      calls.emplace_back();
      return calls.back().task();
    };
  }
  // A negative i settles the newest request, otherwise i is a zero-based index into calls. At
  // least one request must have been made.
  void succeed(boost::json::value v, int i = -1) {
    calls[i < 0 ? calls.size() - 1 : i].resolve(std::move(v));
    QCoreApplication::processEvents();
  }
  void fail(int i = -1) {
    calls[i < 0 ? calls.size() - 1 : i].rejectWith(ApiException(QStringLiteral("Sunucuya ulaşılamadı.")));
    QCoreApplication::processEvents();
  }
};

// The view is declared last so that it is destroyed first, while the clock, the loader and the
// list its callbacks use still exist.
struct Fixture {
  ManualClock clock;
  FakeLoader loader;
  QLabel* content = new QLabel();
  QStringList presented;
  std::unique_ptr<ResourceView> view;
  explicit Fixture(std::optional<QString> cacheKey = std::nullopt,
                   ResourceView::Reads reads = ResourceView::Reads::record) {
    view = std::make_unique<ResourceView>(
        clock, reads, loader.load(), content,
        [this](const boost::json::value& v, const std::function<void()>&) {
          presented << QString::fromStdString(boost::json::serialize(v));
        },
        QVariant(), cacheKey);
  }
};

}  // namespace

TEST(ResourceView, RetryLadderAndLoaderErrorAlternation) {
  Fixture f;
  EXPECT_EQ(f.loader.calls.size(), 1u);
  EXPECT_EQ(f.view->showing(), ResourceView::Showing::loader);
  f.loader.fail();
  EXPECT_EQ(f.view->showing(), ResourceView::Showing::error);
  EXPECT_EQ(f.view->errorLine()->message(), QStringLiteral("Sunucuya ulaşılamadı."));
  EXPECT_EQ(f.view->errorLine()->retryButton()->text(), "Tekrar dene");

  // The wait doubles from 5 s to 40 s and then stays at 60 s, where another doubling would give 80
  // s.
  const qint64 ladder[] = {5000, 10000, 20000, 40000, 60000, 60000};
  for (size_t i = 0; i < std::size(ladder); ++i) {
    EXPECT_EQ(f.view->pendingRetryMs(), ladder[i]) << i;
    // One millisecond short of the wait must send nothing. In the first round 4999 ms leaves one
    // call, and the next millisecond makes the second.
    f.clock.advance(ladder[i] - 1);
    EXPECT_EQ(f.loader.calls.size(), i + 1);
    f.clock.advance(1);
    // Stops the test here if no new request came, because the fail() below would otherwise settle
    // an already rejected promise again.
    ASSERT_EQ(f.loader.calls.size(), i + 2);
    EXPECT_EQ(f.view->showing(), ResourceView::Showing::loader);
    f.loader.fail();
    EXPECT_EQ(f.view->showing(), ResourceView::Showing::error);
  }
  EXPECT_EQ(f.clock.pendingTimers(), 1);
}

TEST(ResourceView, SuccessResetsTheLadder) {
  Fixture f;
  f.loader.fail();
  f.clock.advance(5000);
  f.loader.fail();
  f.clock.advance(10000);
  f.loader.succeed(boost::json::value{{"n", 1}});
  EXPECT_EQ(f.view->failures(), 0);
  EXPECT_EQ(f.view->pendingRetryMs(), -1);
  f.view->reload();
  f.loader.fail();
  // Two failures had brought the wait to 10 s. Without the reset this third one would wait 20 s.
  EXPECT_EQ(f.view->pendingRetryMs(), 5000);
  // Data of the same key stays on screen during the background retries.
  EXPECT_EQ(f.view->showing(), ResourceView::Showing::content);
}

TEST(ResourceView, KeepsLastDataWhileReloadingAndDropsStaleResults) {
  Fixture f(QStringLiteral("a"));
  f.loader.succeed(boost::json::value{{"id", "a"}});
  EXPECT_EQ(f.presented, QStringList({R"({"id":"a"})"}));

  // Another record: the old data stays while the new request runs.
  f.view->setCacheKey(QStringLiteral("b"));
  f.view->setReloadKey(2);
  EXPECT_EQ(f.loader.calls.size(), 2u);
  EXPECT_EQ(f.view->showing(), ResourceView::Showing::content);
  // It failed: the held data belongs to "a", so the error line replaces it.
  f.loader.fail();
  EXPECT_EQ(f.view->showing(), ResourceView::Showing::error);

  // Same reload key: no request.
  f.view->setReloadKey(2);
  EXPECT_EQ(f.loader.calls.size(), 2u);

  // A slow superseded request never overwrites newer data.
  f.view->reload();  // call 3
  f.view->reload();  // call 4
  // Indexes count from zero: 3 is the later reload and 2 the one it replaced, so the newer answer
  // arrives first.
  f.loader.succeed(boost::json::value{{"id", "new"}}, 3);
  f.loader.succeed(boost::json::value{{"id", "old"}}, 2);
  EXPECT_EQ(f.presented.last(), R"({"id":"new"})");
  EXPECT_EQ(f.view->pendingRetryMs(), -1);
}

TEST(ResourceView, FallbackRules) {
  for (bool emptyList : {true, false}) {
    Fixture f(QStringLiteral("zones"), ResourceView::Reads::list);
    // Set after the first request has started but before it fails, which is early enough because
    // the failure is what brings the fallback in. An empty list counts as nothing to show, while
    // one row is presented as content.
    f.view->setFallback([emptyList]() -> std::optional<boost::json::value> {
      if (emptyList) return boost::json::array();
      return boost::json::array{boost::json::object{{"id", "z1"}}};
    });
    f.loader.fail();
    if (emptyList) {
      EXPECT_EQ(f.view->showing(), ResourceView::Showing::error);
    } else {
      EXPECT_EQ(f.view->showing(), ResourceView::Showing::content);
      EXPECT_EQ(f.presented.last(), R"([{"id":"z1"}])");
    }
  }
}

TEST(ResourceView, GoneViewFiresNothing) {
  ManualClock clock;
  FakeLoader loader;
  auto view = std::make_unique<ResourceView>(clock, ResourceView::Reads::record, loader.load(), new QLabel(),
                                             [](const boost::json::value&, const std::function<void()>&) {});
  loader.fail();
  EXPECT_EQ(clock.pendingTimers(), 1);
  // Leaves a second request in flight, so the view goes away with an answer still to come.
  view->reload();
  view.reset();
  EXPECT_EQ(clock.pendingTimers(), 0);
  loader.succeed(boost::json::value(1));  // ignored, no crash
  // Twice the longest wait of 60 s, so a retry timer left behind would have fired and made a third
  // call.
  clock.advance(120000);
  EXPECT_EQ(loader.calls.size(), 2u);
}

// A reply of another kind than the screen reads is a failed read: a first one shows the
// error line with "Tekrar dene" (never the content, never presented), a later one leaves
// the data shown and retries.
TEST(ResourceView, ReplyOfAnotherKindIsAFailedRead) {
  using Reads = ResourceView::Reads;
  // A record read takes only an object and a list read only an array. Null fits neither, and an
  // object holding an array is still no list.
  const struct {
    const char* reply;
    Reads reads;
    bool shown;
  } cases[] = {
      {R"("x")", Reads::record, false},    {"0", Reads::record, false},  {"[]", Reads::record, false},
      {"[{}]", Reads::record, false},      {"{}", Reads::record, true},  {"null", Reads::record, false},
      {R"("x")", Reads::list, false},      {"0", Reads::list, false},    {"[]", Reads::list, true},
      {R"({"a":[]})", Reads::list, false}, {"null", Reads::list, false}, {"true", Reads::list, false},
  };
  for (const auto& c : cases) {
    const QString name = QStringLiteral("%1 as %2").arg(c.reply, c.reads == Reads::record ? "record" : "list");
    const boost::json::value good = c.reads == Reads::record ? boost::json::value(boost::json::object{{"n", 1}})
                                                             : boost::json::value(boost::json::array{1});
    Fixture f(std::nullopt, c.reads);
    f.loader.succeed(boost::json::parse(c.reply));
    if (c.shown) {
      EXPECT_EQ(f.view->showing(), ResourceView::Showing::content) << name.toStdString();
      EXPECT_EQ(f.presented, QStringList{QString::fromStdString(boost::json::serialize(boost::json::parse(c.reply)))});
      continue;
    }
    EXPECT_EQ(f.view->showing(), ResourceView::Showing::error) << name.toStdString();
    EXPECT_TRUE(f.presented.isEmpty()) << name.toStdString();
    EXPECT_EQ(f.view->errorLine()->message(), QStringLiteral("Sunucudan gelen yanıt okunamadı.")) << name.toStdString();
    EXPECT_EQ(f.view->errorLine()->retryButton()->text(), "Tekrar dene");
    EXPECT_EQ(f.view->pendingRetryMs(), 5000) << name.toStdString();

    // Read well, then again of the wrong kind: the data stays and the view retries.
    f.view->reload();
    f.loader.succeed(good);
    f.view->reload();
    f.loader.succeed(boost::json::parse(c.reply));
    EXPECT_EQ(f.view->showing(), ResourceView::Showing::content) << name.toStdString();
    EXPECT_EQ(f.presented, QStringList{QString::fromStdString(boost::json::serialize(good))}) << name.toStdString();
    // The good reply set the count back to 0, so only the last wrong reply is counted.
    EXPECT_EQ(f.view->failures(), 1) << name.toStdString();
  }
}
