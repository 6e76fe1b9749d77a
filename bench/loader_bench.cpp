// Fifty loaders on screen driven by the one shared ticker: time per tick (the ticker
// advancing one frame and all fifty marks repainted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>

#include "core/clock.h"
#include "kit/loader_ticker.h"
#include "kit/velmora_loader.h"

static void BM_FiftyLoadersOneTick(benchmark::State& state) {
  ManualClock clock;
  auto& ticker = velmora_loader::LoaderTicker::shared();
  ticker.setClock(clock);
  {
    QWidget window;
    auto* grid = new QGridLayout(&window);
    std::vector<velmora_loader::VelmoraLoader*> loaders;
    for (int i = 0; i < 50; ++i) {
      auto* l = new velmora_loader::VelmoraLoader(i % 2 ? 48 : 28);
      grid->addWidget(l, i / 10, i % 10);
      loaders.push_back(l);
    }
    window.resize(800, 400);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
      clock.advance(velmora_loader::LoaderTicker::frameMs);
      window.repaint();
    }
    state.counters["timers"] = clock.pendingTimers();
  }
  ticker.resetClock();
}
BENCHMARK(BM_FiftyLoadersOneTick)->Unit(benchmark::kMicrosecond);
