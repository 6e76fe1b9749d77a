/*
 * Draws the download bar, or leaves the space to a child loader: setFraction() shows the loader
 * just while no fraction is known, and paintEvent() then draws nothing.
 */
#include "features/updates/update_progress.h"

#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QPainter>

#include <algorithm>

UpdateProgress::UpdateProgress(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(22);
  loader_ = new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"), QColor(), this);
  loader_->move(0, 0);
}

void UpdateProgress::setFraction(std::optional<double> fraction) {
  fraction_ = fraction;
  loader_->setVisible(!fraction_);
  update();
}

void UpdateProgress::paintEvent(QPaintEvent*) {
  if (!fraction_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, (height() - barHeight_) / 2.0, width(), barHeight_);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::line));
  p.drawRoundedRect(track, barHeight_ / 2.0, barHeight_ / 2.0);
  QRectF bar = track;
  // Values outside the range are clamped: 0.25 of a 160 px track fills 40 px, 1.2 fills all of it,
  // and a negative value draws no bar.
  bar.setWidth(track.width() * std::clamp(*fraction_, 0.0, 1.0));
  p.setBrush(theme::color(theme::brand));
  if (bar.width() > 0) p.drawRoundedRect(bar, barHeight_ / 2.0, barHeight_ / 2.0);
}
