/*
 * Draws the refresh tile and runs one workspace refresh at a time. A left click reaches press(),
 * which sets busy_, starts the refresh and clears the mark again in its continuation. sync()
 * derives the enabled state and the loader from busy_ and the workspace's loading state, and runs
 * at each Workspace::changed as well.
 */
#include "features/livemap/map_refresh_button.h"

#include "core/workspace.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

MapRefreshButton::MapRefreshButton(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("map-refresh"));
  setFixedSize(32, 32);
  setToolTip(QStringLiteral("Haritayı yenile"));
  setAccessibleName(QStringLiteral("Haritayı yenile"));
  setCursor(Qt::PointingHandCursor);
  auto* loader = new velmora_loader::VelmoraLoader(18, QStringLiteral("Yükleniyor"), QColor(), this);
  loader->move(7, 7);
  loader->hide();
  loader_ = loader;
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
  sync();
}

void MapRefreshButton::sync() {
  setEnabled(!busy_ && !workspace_.loading());
  loader_->setVisible(busy_);
  update();
}

void MapRefreshButton::press() {
  // mouseReleaseEvent() already asks isEnabled(), but press() is public, so a direct call needs
  // this check to keep a second refresh from starting.
  if (busy_ || workspace_.loading()) return;
  busy_ = true;
  sync();
  QPointer<MapRefreshButton> self(this);
  // A failed refresh shows where the workspace shows its errors; the button only clears
  // its busy mark (a failure must not escape into the event loop).
  workspace_.refresh(false).then(this, [self](const Task<void>&) {
    // The pointer turns null with the button, so a refresh that ends later touches nothing.
    if (!self) return;
    self->busy_ = false;
    self->sync();
  });
}

void MapRefreshButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  p.fillPath(tile.translated(0, 1), theme::withAlpha(theme::black, 18 / 255.0));
  p.fillPath(tile, Qt::white);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.drawPath(tile);
  if (!busy_) {
    QColor c = QColor::fromRgba(theme::brand);
    if (!isEnabled()) c.setAlpha(110);
    p.drawPixmap(7, 7, theme::iconPixmap(QStringLiteral("refresh"), c, 18));
  }
}

void MapRefreshButton::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the tile cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled()) press();
}
