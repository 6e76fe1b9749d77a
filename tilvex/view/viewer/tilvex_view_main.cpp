// tilvex-view STYLE-URL: shows a map style in a window, optionally runs a scripted pan and
// zoom, takes a screenshot once each step has settled and writes a frame log.
//
//   tilvex-view STYLE-URL [--size 1024x768] [--center LAT,LON] [--zoom Z]
//               [--script] [--shots DIR] [--frame-log FILE] [--trace FILE] [--quit]
//
// --trace writes the engine's timeline sections (render pump, rasterize, symbols, labels)
// as a Chrome trace document when the viewer ends.
#include "qt_http_client.h"
#include "tilvex/core/timeline.h"
#include "tilvex/grid/style_tile_sources.h"
#include "tilvex/style/style_reader.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tilvex;

namespace {

// Measures each paint of the map view and writes one frame-log line per frame.
class FrameLog : public QObject {
 public:
  FrameLog(MapView* view, QTextStream* out) : view_(view), out_(out) {
    // The t= of the frame lines counts from here, while the first-screen line counts from the
    // start of main, so the two times have different zeros.
    clock_.start();
    view->installEventFilter(this);
  }
  // Takes over the view's paint event: it delivers the event itself, so that the time around
  // sendEvent covers the whole paint, and then reports it as handled. Other events pass through.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == view_ && e->type() == QEvent::Paint) {
      QElapsedTimer t;
      t.start();
      // With the filter still installed, sendEvent would come straight back into this method and
      // recurse without end.
      view_->removeEventFilter(this);
      QCoreApplication::sendEvent(view_, e);
      view_->installEventFilter(this);
      const double ms = t.nsecsElapsed() / 1e6;
      // Kept even without a log or a tile layer, since summary() works from these times alone.
      frames_.push_back(ms);
      // Called before the frame line is written, so a first-screen line stands above the line of
      // the frame that completed the screen.
      if (afterPaint) afterPaint();
      if (out_ && view_->tileLayer()) {
        const FrameReport& f = view_->tileLayer()->lastFrame();
        *out_ << QStringLiteral("frame t=%1ms paint=%2ms zoom=%3 tiles=%4 drawn=%5 fading=%6 crossfades=%7 retained=%8 "
                                "provisional=%9 loading=%10 queued=%11 pump=%12ms/%13jobs")
                     .arg(clock_.elapsed())
                     .arg(ms, 0, 'f', 2)
                     .arg(view_->camera().zoom, 0, 'f', 2)
                     .arg(f.currentTiles)
                     .arg(f.drawnTiles)
                     .arg(f.fadingTiles)
                     .arg(f.crossFades)
                     .arg(f.retainedDrawn)
                     .arg(f.provisionalDrawn)
                     .arg(f.loadingTiles)
                     .arg(f.queuedJobs)
                     .arg(view_->tileLayer()->lastPumpUs() / 1000.0, 0, 'f', 2)
                     .arg(view_->tileLayer()->lastPumpJobs())
               << '\n';
        out_->flush();
      }
      // True keeps Qt from delivering the event a second time, which would paint each frame twice.
      return true;
    }
    return false;
  }
  std::function<void()> afterPaint;
  // Percentiles are picked by index from a sorted copy, without interpolation: of 100 frames p50
  // is v[50] and p95 is v[95]; of 3 frames they are v[1] and v[2].
  void summary(QTextStream& out) const {
    // The indexing and the division by the frame count below need at least one frame.
    if (frames_.empty()) return;
    std::vector<double> v = frames_;
    std::sort(v.begin(), v.end());
    // About one refresh at 60 Hz (1000 / 60 ms).
    const auto under = std::count_if(v.begin(), v.end(), [](double x) { return x < 16.7; });
    out << QStringLiteral("frames=%1 p50=%2ms p95=%3ms under16.7ms=%4%\n")
               .arg(v.size())
               .arg(v[v.size() / 2], 0, 'f', 2)
               .arg(v[std::min(v.size() - 1, v.size() * 95 / 100)], 0, 'f', 2)
               .arg(100.0 * double(under) / double(v.size()), 0, 'f', 1);
  }

 private:
  MapView* view_;
  QTextStream* out_;
  QElapsedTimer clock_;
  std::vector<double> frames_;
};

// The test a step waits on before its screenshot. Unlike complete() it also waits for retained
// tiles and fades to end, but does not look at provisional tiles. A view without a layer counts as
// settled, so a step does not wait for a layer that is not there.
bool settled(const MapView& view) {
  const VectorTileLayer* layer = view.tileLayer();
  if (!layer) return true;
  if (!layer->renderQueue().isEmpty() || !layer->retained().empty() || layer->fadeTickerRunning()) return false;
  for (const auto& [k, t] : layer->tiles()) {
    if (t->state == TileState::loading || t->symbolsPending) return false;
  }
  return true;
}

// Every tile of the grid shows its final image and its labels, and no job waits (fades
// may still run).
bool complete(const MapView& view) {
  // Here a missing layer means not complete, the opposite of settled(). An empty tile map passes
  // the loop below, so the caller asks for layout() first.
  const VectorTileLayer* layer = view.tileLayer();
  if (!layer || !layer->renderQueue().isEmpty()) return false;
  for (const auto& [k, t] : layer->tiles()) {
    if (t->state == TileState::loading || t->symbolsPending || t->provisional) return false;
  }
  return true;
}

// One scripted step: a camera animation of `frames` frames, then a screenshot once settled.
struct Step {
  // Also the base name of the step's screenshot file.
  QString name;
  // Gets the camera the step began with, not the previous frame's, and t above 0 up to 1. Null for
  // a step that only waits and takes its screenshot.
  std::function<MapCamera(const MapCamera& start, double t)> move;
  int frames = 30;
};

}  // namespace

// Sets up the log, the view and the script, then reads the style asynchronously; the layer and the
// first step start from that callback inside app.exec(). Returns 2 for a missing style argument or
// a file that cannot be written, 1 when the style cannot be read.
int main(int argc, char** argv) {
  QElapsedTimer sinceStart;  // the first complete screen is reported from here
  sinceStart.start();
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tilvex-view"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows a map style; scripted pan and zoom with screenshots."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("style"), QStringLiteral("Style URL (http://, https://, asset://)."));
  parser.addOption({QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"), QStringLiteral("1024x768")});
  parser.addOption({QStringLiteral("center"), QStringLiteral("Centre LAT,LON."), QStringLiteral("center")});
  parser.addOption({QStringLiteral("zoom"), QStringLiteral("Zoom."), QStringLiteral("zoom")});
  parser.addOption({QStringLiteral("script"), QStringLiteral("Run the pan and zoom script.")});
  parser.addOption({QStringLiteral("shots"), QStringLiteral("Screenshot folder."), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("frame-log"), QStringLiteral("Frame log file ('-' for standard output)."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("trace"), QStringLiteral("Timeline trace file written at the end (Chrome trace)."),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("quit"), QStringLiteral("Quit after the script.")});
  parser.process(app);
  if (parser.positionalArguments().isEmpty()) parser.showHelp(2);

  auto client = std::make_shared<tilvex_viewer::QtHttpClient>();
  // Each call of the factory returns this same client, so its users share one network manager with
  // the style reader below.
  setDefaultHttpClientFactory([client] { return client; });

  QTextStream err(stderr);
  // Declared before the stream, so that the stream is destroyed first and can still flush into the
  // open file.
  std::unique_ptr<QFile> logFile;
  std::unique_ptr<QTextStream> log;
  if (parser.isSet(QStringLiteral("frame-log"))) {
    const QString path = parser.value(QStringLiteral("frame-log"));
    logFile = std::make_unique<QFile>();
    if (path == QLatin1String("-")) {
      (void)logFile->open(stdout, QIODevice::WriteOnly);
    } else {
      logFile->setFileName(path);
      if (!logFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        err << "cannot write " << path << '\n';
        return 2;
      }
    }
    log = std::make_unique<QTextStream>(logFile.get());
  }

  const QString tracePath = parser.value(QStringLiteral("trace"));
  // Switched on before the view and the layer exist, so that their first work can be recorded too.
  if (!tracePath.isEmpty()) timeline::setRecording(true);

  // A missing or invalid part falls back on its own: "800" gives 800x768 and "axb" gives 1024x768.
  const QStringList sizeParts = parser.value(QStringLiteral("size")).split(u'x');
  const QSize size(sizeParts.value(0).toInt() > 0 ? sizeParts.value(0).toInt() : 1024,
                   sizeParts.value(1).toInt() > 0 ? sizeParts.value(1).toInt() : 768);

  MapView view;
  view.resize(size);
  view.setWindowTitle(QStringLiteral("tilvex-view"));
  view.show();
  FrameLog frames(&view, log.get());
  // The first paint after which every tile of the grid shows its final image and labels.
  bool firstScreenSeen = false;
  frames.afterPaint = [&] {
    // The flag makes this a one-time report; later paints return at once.
    if (firstScreenSeen || !view.tileLayer() || !view.tileLayer()->layout() || !complete(view)) return;
    firstScreenSeen = true;
    const QString line = QStringLiteral("first-screen t=%1ms since start").arg(sinceStart.elapsed());
    if (log) {
      *log << line << '\n';
      log->flush();
    } else {
      err << line << '\n';
      err.flush();
    }
  };

  StyleReaderOptions options;
  options.uri = parser.positionalArguments().first();
  options.client = client;
  StyleReader reader(options);
  const QString shots = parser.value(QStringLiteral("shots"));
  if (!shots.isEmpty()) QDir().mkpath(shots);

  std::vector<Step> steps;
  if (parser.isSet(QStringLiteral("script"))) {
    auto pan = [](QPointF by) {
      // Puts the world point of the starting centre at its old screen position minus by * t. With
      // by = (600, 0) the map content slides 600 pixels to the left, so an unrotated camera moves
      // east.
      return [by](const MapCamera& s, double t) { return s.withWorldAt(s.projectedCenter(), s.worldToScreen(s.projectedCenter()) - by * t); };
    };
    auto zoom = [](double dz) {
      return [dz](const MapCamera& s, double t) {
        MapCamera c = s;
        c.zoom = s.zoom + dz * t;
        return c;
      };
    };
    // Each step starts where the one before ended: from zoom 12, step 03 ends at 13.5 and step 05
    // at 11.
    steps = {{QStringLiteral("01-start"), nullptr, 0},
             {QStringLiteral("02-pan-east"), pan({600, 0}), 40},
             {QStringLiteral("03-zoom-in"), zoom(1.5), 40},
             {QStringLiteral("04-pan-south"), pan({0, 400}), 40},
             {QStringLiteral("05-zoom-out"), zoom(-2.5), 40},
             {QStringLiteral("06-pan-diagonal"), pan({-500, -300}), 40}};
  }

  auto runSteps = std::make_shared<std::function<void(std::size_t)>>();
  *runSteps = [&, runSteps](std::size_t i) {
    // Past the last step: the summary goes to the frame log, or to standard output without one.
    if (i >= steps.size()) {
      QTextStream out(stdout);
      frames.summary(log ? *log : out);
      if (log) log->flush();
      if (parser.isSet(QStringLiteral("quit"))) QCoreApplication::quit();
      return;
    }
    const Step step = steps[i];
    // Copied into the timer's callback along with the step, because these locals are gone when the
    // first tick comes.
    const MapCamera start = view.camera();
    auto frame = std::make_shared<int>(0);
    auto timer = new QTimer(&view);
    timer->setInterval(16);
    QObject::connect(timer, &QTimer::timeout, &view, [&, step, start, frame, timer, i, runSteps]() {
      if (step.move && *frame < step.frames) {
        // Counted up before the division, so that the last frame has t = 1 exactly: 40 frames run
        // from 0.025 to 1.
        ++*frame;
        view.setCamera(step.move(start, double(*frame) / step.frames));
        return;
      }
      // Wait until the step settled (at most 30 s), then take the screenshot.
      if (!settled(view) && *frame < step.frames + 30 * 60) {
        // The same counter runs on during the wait. A step of 40 frames gives up at 1840, after
        // 1800 ticks of 16 ms, nominally 28.8 s.
        ++*frame;
        return;
      }
      timer->stop();
      timer->deleteLater();
      // Asked again, since the wait also ends when its ticks run out; the screenshot is taken
      // either way and the log tells which it was.
      const bool ok = settled(view);
      if (log) *log << "step " << step.name << (ok ? " settled" : " NOT settled") << '\n';
      if (!shots.isEmpty()) view.grab().save(shots + u'/' + step.name + QStringLiteral(".png"));
      // Started from the event loop rather than from inside this callback, so the steps do not
      // nest.
      QTimer::singleShot(0, &view, [runSteps, i] { (*runSteps)(i + 1); });
    });
    timer->start();
  };

  reader.read().then(&view, [&](const Future<StylePtr>& f) {
    if (f.hasError()) {
      err << "style could not be read: " << errorText(f.error()) << '\n';
      QCoreApplication::exit(1);
      return;
    }
    const StylePtr style = f.get();
    CameraConstraints k;
    k.minZoom = 1;
    k.maxZoom = 19;
    // Set before the camera, so that setCamera below already keeps the zoom within 1 to 19,
    // whether it comes from the style or from the command line.
    view.setConstraints(k);
    // Starts from the view's own camera, so fields not set here keep their values. The command
    // line wins over the style, and the style over the fixed defaults.
    MapCamera cam = view.camera();
    cam.center = style->center ? LatLng{style->center->latitude, style->center->longitude} : LatLng{41.0082, 28.9784};
    cam.zoom = style->zoom.value_or(12);
    if (parser.isSet(QStringLiteral("center"))) {
      const QStringList c = parser.value(QStringLiteral("center")).split(u',');
      // A missing or unreadable part becomes 0: "48.1" alone gives latitude 48.1 and longitude 0.
      cam.center = {c.value(0).toDouble(), c.value(1).toDouble()};
    }
    if (parser.isSet(QStringLiteral("zoom"))) cam.zoom = parser.value(QStringLiteral("zoom")).toDouble();
    view.setCamera(cam);
    view.setTileLayer(std::make_unique<VectorTileLayer>(layerConfigForStyle(style)));
    // Without --script there are no steps, so no screenshots or summary are made and --quit has no
    // effect.
    if (!steps.empty()) (*runSteps)(0);
  });
  const int code = app.exec();
  if (!tracePath.isEmpty()) {
    // Recording stops before the events are taken, so that the trace ends with the event loop's
    // work.
    timeline::setRecording(false);
    const std::vector<timeline::Event> events = timeline::takeEvents();
    QFile trace(tracePath);
    if (!trace.open(QIODevice::WriteOnly | QIODevice::Truncate) || trace.write(timeline::toChromeTrace(events)) < 0) {
      err << "cannot write " << tracePath << '\n';
      // An error code from the event loop is kept; only a successful run is turned into 2.
      return code == 0 ? 2 : code;
    }
    err << "trace: " << events.size() << " sections, " << timeline::droppedEvents() << " dropped\n";
  }
  return code;
}
