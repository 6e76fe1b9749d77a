// One keystroke of the command palette (query change, filtering and the list update) with
// 2,000 active orders, 500 couriers and 300 restaurants. Target: within a 16 ms frame.
// An open of the palette over a window, from the key to its first frame drawn, kept between
// opens or made anew (BM_PaletteOpen/kept:0), in the offscreen window system by default and
// on an X server with QT_QPA_PLATFORM=xcb.
#include "core/api.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "kit/theme.h"
#include "shell/command_palette.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>

namespace json = boost::json;

namespace {

// Answers the workspace's reads from generated records.
class ScriptedClient : public http::Client {
 public:
  json::array restaurants, couriers, orders;
  // The promise is resolved before the call returns, so a request never waits on a network, and
  // the cancel function has nothing to do. Every path gets status 200; one that matches no branch
  // carries the empty array set as the default.
  http::Call send(http::Request request) override {
    Promise<http::Response> p;
    http::Response r;
    r.status = 200;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    const QString path = request.url.path();
    json::value data = json::array();
    if (path.endsWith(QLatin1String("/auth/me"))) {
      data = json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}};
    } else if (path.endsWith(QLatin1String("/centers"))) {
      data = json::array{json::object{{"id", "c1"}, {"name", "Merkez"}, {"operationsSetupStatus", "COMPLETED"}}};
    } else if (path.endsWith(QLatin1String("/restaurants"))) {
      data = restaurants;
    } else if (path.endsWith(QLatin1String("/couriers"))) {
      data = couriers;
    } else if (path.endsWith(QLatin1String("/orders"))) {
      data = orders;
    }
    // Every payload is wrapped as {"data": ...}, whether it is a single object or a list.
    r.body = QByteArray::fromStdString(json::serialize(json::object{{"data", data}}));
    p.resolve(r);
    return {p.task(), [] {}};
  }
  void close() override {}
};

const char* kNames[] = {"Ayşe", "Işıl", "Mehmet", "Çağrı", "Şükrü", "İlker", "Gül", "Özge", "Ümit", "Deniz"};
const char* kStreets[] = {"Bağdat Cd.", "Moda Cd.", "Şair Nefi Sk.", "İskele Sk.", "Çiçek Sk.", "Güneşli Sk."};

// Member order matters: the workspace uses the api and the clock, and the palette uses the
// workspace and the index. Destruction runs in reverse, so each goes before what it refers to.
struct World {
  ManualClock clock;
  std::shared_ptr<ScriptedClient> http = std::make_shared<ScriptedClient>();
  std::shared_ptr<MemorySecureVault> vault = std::make_shared<MemorySecureVault>();
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<PaletteIndex> index;
  std::unique_ptr<CommandPalette> palette;

  World() {
    // The records must be in `http` before the refresh below asks for them. Names repeat every 10
    // and streets every 6, so restaurant 13 is "Çağrı Lokantası 13" at "Moda Cd. 13".
    for (int i = 0; i < 300; ++i) {
      http->restaurants.push_back(json::object{
          {"id", "r" + std::to_string(i)},
          {"centerId", "c1"},
          {"name", std::string(kNames[i % 10]) + " Lokantası " + std::to_string(i)},
          {"pickupAddress", json::object{{"fullText", std::string(kStreets[i % 6]) + " " + std::to_string(i)}}}});
    }
    for (int i = 0; i < 500; ++i) {
      http->couriers.push_back(json::object{{"id", "k" + std::to_string(i)},
                                            {"centerId", "c1"},
                                            {"fullName", std::string(kNames[i % 10]) + " Kurye " + std::to_string(i)},
                                            {"phone", "5" + std::to_string(300000000 + i)},
                                            {"availability", "ONLINE"}});
    }
    // Orders share the 300 restaurants by i % 300: the first 200 get seven orders each and the
    // other 100 get six. Every address ends in Kadıköy, so that text occurs in all 2,000.
    for (int i = 0; i < 2000; ++i) {
      http->orders.push_back(json::object{
          {"id", "o" + std::to_string(i)},
          {"centerId", "c1"},
          {"dailyNumber", i + 1},
          {"status", "PENDING"},
          {"restaurantId", "r" + std::to_string(i % 300)},
          {"createdAt", "2026-03-10T08:00:00.000Z"},
          {"dropoff", json::object{{"fullText", std::string(kStreets[i % 6]) + " No " + std::to_string(i) + ", Kadıköy"}}}});
    }
    api = std::make_unique<Api>(http, vault, clock, QStringLiteral("https://svc.test/v1"));
    const QString session = QStringLiteral(
        R"({"user":{"id":"u1","role":"CENTER_STAFF","centerStaffRole":"OWNER"},"tokens":{"accessToken":"a",)"
        R"("refreshToken":"r","accessTokenExpiresAt":"2026-03-11T09:00:00.000Z","refreshTokenExpiresAt":"2026-03-12T09:00:00.000Z"}})");
    // The session goes into the vault before restore() is called, so that there is a stored one to
    // restore.
    vault->put(QString::fromLatin1(SecureVault::kSessionKey), session);
    auto restored = api->restore();
    // Runs the event loop until the task settles, at most 200 passes, so a task that never settles
    // cannot hang the program. Setup then carries on, and the order count check in
    // BM_PaletteKeystroke reports a failed load.
    for (int i = 0; i < 200 && !restored.isSettled(); ++i) QCoreApplication::processEvents();
    // Clients made by this factory have empty record arrays; the generated records are served only
    // by the client given to the Api.
    workspace = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<ScriptedClient>(); });
    auto done = workspace->refresh();
    for (int i = 0; i < 200 && !done.isSettled(); ++i) QCoreApplication::processEvents();
    // Made after the refresh, so that it is built over the loaded records.
    index = std::make_unique<PaletteIndex>(*workspace);
    std::vector<PaletteItem> actions;
    for (const char* t : {"Harita", "Siparişler", "Kuryeler", "Restoranlar", "İletişim", "Operasyon Özeti", "Ayarlar"}) {
      actions.push_back({QString::fromUtf8(t), QStringLiteral("Ekrana git"), QStringLiteral("map"), [] {}, std::nullopt});
    }
    palette = std::make_unique<CommandPalette>(*workspace, *index, actions, nullptr, nullptr, nullptr);
    palette->resize(1280, 800);
    // The palette has to be visible, because QWidget::repaint() paints nothing on a hidden widget.
    palette->show();
    QCoreApplication::processEvents();
  }
};

// Built at the first call and not at program load, since widgets need a QApplication to exist. All
// benchmarks here share it, so a query set by one is still there for the next.
World& world() {
  static World w;
  return w;
}

void BM_PaletteKeystroke(benchmark::State& state) {
  World& w = world();
  // No return is needed: after SkipWithError the loop below runs no iterations.
  if (w.workspace->orders().size() != 2000) state.SkipWithError("workspace not loaded");
  const QStringList queries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kad"),
                               QStringLiteral("kadı"), QStringLiteral("kadık"), QStringLiteral("ş"),
                               QStringLiteral("şa"), QStringLiteral("şai"), QStringLiteral("ısıl"),
                               QStringLiteral("1234")};
  int i = 0;
  for (auto _ : state) {
    // Cycles through the ten queries, so each iteration changes the text: growing prefixes,
    // Turkish letters and plain digits.
    w.palette->setQuery(queries[i++ % queries.size()]);
    // repaint() draws at once, where update() would leave the drawing to a later event outside the
    // measured step.
    w.palette->repaint();
    benchmark::DoNotOptimize(w.palette->rowCount());
  }
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMillisecond);

void BM_PaletteIndexRebuild(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // Building and destroying the index are both timed; the shared index is left as it was.
    PaletteIndex fresh(*w.workspace);
    benchmark::DoNotOptimize(fresh.orderKeys().size());
  }
}
BENCHMARK(BM_PaletteIndexRebuild)->Unit(benchmark::kMillisecond);

// A window the palette opens over, drawn as a busy page is: lines of text on a white ground.
class Host : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (int y = 20; y < height(); y += 24)
      p.drawText(20, y, QStringLiteral("Sipariş 1234 · Bağdat Cd. 5, Kadıköy · Hazırlanıyor"));
  }
};

// Counts the palette's paints: its first frame is drawn once its window shows.
class PaintSeen : public QObject {
 public:
  int paints = 0;
  // Returning false lets the event go on to the palette, so counting does not stop it from being
  // drawn.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_PaletteOpen(benchmark::State& state) {
  World& w = world();
  const bool kept = state.range(0) != 0;
  // The library may call this function several times to settle the iteration count; the static
  // applies the theme only once.
  static const bool themed = [] {
    theme::applyDesktopTheme(*qApp);
    return true;
  }();
  benchmark::DoNotOptimize(themed);
  Host host;
  host.resize(1600, 1000);
  host.show();
  QElapsedTimer wait;
  wait.start();
  // windowHandle() is null until the native window exists, hence the first test. Waiting for
  // exposure keeps the host's own appearance out of the first timed open, and the 5 second limit
  // ends the wait if it never comes.
  while (!(host.windowHandle() && host.windowHandle()->isExposed()) && wait.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
  std::vector<PaletteItem> actions;
  for (const char* t : {"Harita", "Siparişler", "Kuryeler", "Restoranlar", "İletişim", "Operasyon Özeti", "Ayarlar"}) {
    actions.push_back({QString::fromUtf8(t), QStringLiteral("Ekrana git"), QStringLiteral("map"), [] {}, std::nullopt});
  }
  // A kept palette is made once, before timing, and its reset() is timed; otherwise construction
  // falls inside each iteration.
  auto make = [&] { return new CommandPalette(*w.workspace, *w.index, actions, nullptr, nullptr, nullptr, &host); };
  CommandPalette* palette = kept ? make() : nullptr;
  PaintSeen seen;
  for (auto _ : state) {
    if (kept) {
      palette->reset(actions);
    } else {
      palette = make();
    }
    palette->installEventFilter(&seen);
    // The count runs on across iterations, so the wait looks for a change from this value, not for
    // a first paint.
    const int before = seen.paints;
    palette->open();
    wait.restart();
    while (seen.paints == before && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();  // the frame's flush
    // Closing, deleting and the events they leave behind stay out of the time, and are dealt with
    // before the next open.
    state.PauseTiming();
    palette->reject();
    palette->removeEventFilter(&seen);
    if (!kept) {
      delete palette;
      palette = nullptr;
    }
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  // Deletes the kept palette before `host`, its parent, goes out of scope; otherwise the pointer
  // is null and this does nothing.
  delete palette;
}
// Wall time, because part of an open is spent waiting for the window system, which CPU time would
// miss.
BENCHMARK(BM_PaletteOpen)->ArgName("kept")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
