#pragma once
// The pictures the screen tests take for a visual check, the windows they show screens
// in, and whether a real map's base layer has all its tiles in and drawn.

#include "kit/theme.h"
#include "support/wait_until.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"

#include <QDir>
#include <QGuiApplication>
#include <QMargins>
#include <QPalette>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace velmora::test {

// No tile loading or waiting for its labels, nothing queued to draw and no fade running.
inline bool tilesSettled(const tilvex::MapView* view) {
  if (!view) return false;
  const tilvex::VectorTileLayer* layer = view->tileLayer();
  if (!layer) return false;
  if (!layer->renderQueue().isEmpty() || layer->fadeTickerRunning() || layer->tiles().empty()) return false;
  for (const auto& [k, t] : layer->tiles()) {
    if (t->state == tilvex::TileState::loading || t->symbolsPending) return false;
  }
  return true;
}

// The widget's picture as <test output>/<folder>/<name>.png; with VELMORA_SCREENSHOT_DIR
// set, also the whole screen there.
inline void saveScreen(QWidget& w, const QString& folder, const QString& name) {
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/") + folder;
  QDir().mkpath(dir);
  w.grab().save(dir + u'/' + name + QStringLiteral(".png"));
  const QString display = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
  if (!display.isEmpty()) {
    QDir().mkpath(display);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 display + u'/' + name + QStringLiteral(".png")});
  }
}

// With VELMORA_SHOTS_DIR set and a real display: lets fades and loaders settle for
// settleMs, then photographs the whole screen as <dir>/<name>.png.
inline void screenShot(const char* name, int settleMs = 600) {
  const QString dir = qEnvironmentVariable("VELMORA_SHOTS_DIR");
  if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QDir().mkpath(dir);
  waitUntil([] { return false; }, settleMs);
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")});
}

// A window "shot-window" on the page background holding `content`, shown at the top-left
// corner; it deletes itself when closed.
inline QWidget* shotWindow(QWidget* content, QSize size, QMargins margins) {
  auto* w = new QWidget;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName(QStringLiteral("shot-window"));
  w->setAutoFillBackground(true);
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, theme::color(theme::pageBackground));
  w->setPalette(palette);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(margins);
  column->addWidget(content);
  w->resize(size);
  w->move(0, 0);
  w->show();
  return w;
}

}  // namespace velmora::test
