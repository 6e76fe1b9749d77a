#include "kit/side_panel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "core/clock.h"
#include "kit/motion.h"
#include "kit/one_line_label.h"
#include "kit/overline.h"
#include "kit/theme.h"

QString panelSideName(PanelSide side) {
  return side == PanelSide::left ? QStringLiteral("PanelSide.left") : QStringLiteral("PanelSide.right");
}

namespace side_panel_detail {

ResizeHandle::ResizeHandle(std::function<void(double)> onDelta, std::function<void()> onEnd, Qt::Alignment alignment,
                           QWidget* parent)
    : QWidget(parent), onDelta_(std::move(onDelta)), onEnd_(std::move(onEnd)), alignment_(alignment) {
  setObjectName(QStringLiteral("panelResizeHandle"));
  setCursor(Qt::SplitHCursor);
  setAttribute(Qt::WA_Hover);
  setFixedWidth(6);
  shade_ = new motion::Tween(this, systemClock());
}

void ResizeHandle::paintEvent(QPaintEvent*) {
  if (shade_->value() <= 0.0) return;
  QPainter p(this);
  const int x = alignment_ & Qt::AlignRight ? width() - 2 : 0;
  QColor line = theme::color(theme::brand);
  line.setAlphaF(float(shade_->value()));
  p.fillRect(QRect(x, 0, 2, height()), line);
}

void ResizeHandle::enterEvent(QEnterEvent*) {
  hovered_ = true;
  shade_->animateTo(1.0, kHoverFadeMs);
}

void ResizeHandle::leaveEvent(QEvent*) {
  hovered_ = false;
  if (!dragging_) shade_->animateTo(0.0, kHoverFadeMs);
}

void ResizeHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  shade_->animateTo(1.0, kHoverFadeMs);
  lastX_ = e->globalPosition().x();
  e->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const double x = e->globalPosition().x();
  const double dx = x - lastX_;
  lastX_ = x;
  // Vertical movement does nothing.
  if (dx != 0 && onDelta_) onDelta_(dx);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  if (!hovered_) shade_->animateTo(0.0, kHoverFadeMs);
  update();
  if (onEnd_) onEnd_();
}

MoveGrip::MoveGrip(std::function<void(QPoint)> onMove, std::function<void(QPoint)> onMoveEnd,
                   std::function<void()> onSwapSide, QWidget* parent)
    : QWidget(parent), onMove_(std::move(onMove)), onMoveEnd_(std::move(onMoveEnd)), onSwapSide_(std::move(onSwapSide)) {
  setObjectName(QStringLiteral("side-panel-grip"));
  setFixedSize(72, 14);
  setCursor(Qt::OpenHandCursor);
  setToolTip(QStringLiteral("Sola veya sağa sürükleyin"));
  setAttribute(Qt::WA_Hover);
  shade_ = new motion::Tween(this, systemClock());
}

void MoveGrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor idle = theme::color(theme::strongLine);
  const QColor active = theme::color(theme::brand);
  const double v = shade_->value();
  p.setBrush(QColor::fromRgbF(float(idle.redF() + (active.redF() - idle.redF()) * v),
                              float(idle.greenF() + (active.greenF() - idle.greenF()) * v),
                              float(idle.blueF() + (active.blueF() - idle.blueF()) * v)));
  p.drawRoundedRect(QRectF((width() - 40) / 2.0, (height() - 4) / 2.0, 40, 4), 2, 2);
}

void MoveGrip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  shade_->animateTo(1.0, kHoverFadeMs);
}

void MoveGrip::leaveEvent(QEvent*) {
  hovered_ = false;
  if (!dragging_) shade_->animateTo(0.0, kHoverFadeMs);
}

void MoveGrip::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  lastPosition_ = e->globalPosition().toPoint();
  setCursor(Qt::ClosedHandCursor);
  shade_->animateTo(1.0, kHoverFadeMs);
}

void MoveGrip::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  lastPosition_ = e->globalPosition().toPoint();
  if (onMove_) onMove_(lastPosition_);
}

void MoveGrip::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  if (!hovered_) shade_->animateTo(0.0, kHoverFadeMs);
  if (onMoveEnd_) onMoveEnd_(lastPosition_);
}

void MoveGrip::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onSwapSide_) onSwapSide_();
}

void MoveGrip::cancelDrag() {
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  if (!hovered_) shade_->animateTo(0.0, kHoverFadeMs);
  if (onCancel_) onCancel_();
}

bool MoveGrip::event(QEvent* e) {
  // The system took the pointer away: the drag is cancelled.
  if (e->type() == QEvent::UngrabMouse || e->type() == QEvent::WindowDeactivate) cancelDrag();
  return QWidget::event(e);
}

}  // namespace side_panel_detail

using side_panel_detail::MoveGrip;
using side_panel_detail::ResizeHandle;

SidePanel::SidePanel(QWidget* child, double width, double minWidth, double maxWidth, PanelSide side, bool floating,
                     Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      child_(child ? child : new QWidget()),
      width_(width),
      minWidth_(minWidth),
      maxWidth_(std::max(minWidth, maxWidth)),
      side_(side),
      callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("sidePanel"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  child_->setParent(this);
  handle_ = new ResizeHandle(
      [this](double dx) {
        if (callbacks_.onResize) callbacks_.onResize(resizedWidth(dx));
      },
      [this] {
        if (callbacks_.onResizeEnd) callbacks_.onResizeEnd();
      },
      Qt::AlignLeft, this);
  if (callbacks_.onMoveEnd) {
    grip_ = new MoveGrip(callbacks_.onMove, callbacks_.onMoveEnd, callbacks_.onSwapSide, this);
    grip_->setOnCancel(callbacks_.onMoveCancel);
  }
  setWidth(width);
  setFloating(floating);
  place();
}

double SidePanel::resizedWidth(double dx) const {
  const double w = side_ == PanelSide::left ? width_ + dx : width_ - dx;
  return std::clamp(w, minWidth_, maxWidth_);
}

void SidePanel::setWidth(double width) {
  width_ = width;
  setFixedWidth(static_cast<int>(std::lround(width)));
  place();
}

void SidePanel::setSide(PanelSide side) {
  side_ = side;
  setFloating(floating_);
  place();
  update();
}

void SidePanel::setFloating(bool floating) {
  floating_ = floating;
  if (floating) {
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!shadow) {
      shadow = new QGraphicsDropShadowEffect(this);
      setGraphicsEffect(shadow);
    }
    shadow->setBlurRadius(24);
    shadow->setColor(theme::withAlpha(theme::ink, 0.12));
    shadow->setOffset(side_ == PanelSide::left ? 6 : -6, 0);
  } else {
    setGraphicsEffect(nullptr);
  }
}

void SidePanel::place() {
  const int w = width();
  const int h = height();
  child_->setGeometry(0, 0, w, h);
  // The strip lies inside the panel along the inner edge (the edge facing the page).
  if (side_ == PanelSide::right) {
    handle_->setGeometry(0, 0, 6, h);
    handle_->setAlignment(Qt::AlignLeft);
  } else {
    handle_->setGeometry(w - 6, 0, 6, h);
    handle_->setAlignment(Qt::AlignRight);
  }
  handle_->raise();
  if (grip_) {
    grip_->move((w - grip_->width()) / 2, 0);
    grip_->raise();
  }
}

void SidePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

void SidePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::color(theme::white));
  const int x = side_ == PanelSide::right ? 0 : width() - 1;
  p.fillRect(QRect(x, 0, 1, height()), theme::color(theme::line));
}

bool SidePanel::event(QEvent* e) {
  // Esc inside the panel is the panel's: keep window shortcuts from taking it.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && callbacks_.onClose) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void SidePanel::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && callbacks_.onClose) {
    e->accept();
    callbacks_.onClose();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---- PanelHeader --------------------------------------------------------------------

PanelHeader::PanelHeader(QWidget* title, const QString& overline, QWidget* leading, const QString& subtitle,
                         QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
  build(title, overline, leading, subtitle, actions);
}

PanelHeader::PanelHeader(const QString& title, const QString& overline, QWidget* leading, const QString& subtitle,
                         QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
  auto* label = new components::OneLineLabel(title, theme::TextStyle::sectionTitle, nullptr);
  label->setObjectName(QStringLiteral("panelTitle"));
  build(label, overline, leading, subtitle, actions);
}

void PanelHeader::build(QWidget* title, const QString& overline, QWidget* leading, const QString& subtitle,
                        const QList<QWidget*>& actions) {
  setObjectName(QStringLiteral("panelHeader"));
  setMinimumHeight(52);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 8, 11);  // 10 below plus the bottom line
  row->setSpacing(0);
  if (leading) {
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addSpacing(10);
  }
  auto* col = new QVBoxLayout();
  col->setSpacing(0);
  if (!overline.isEmpty()) {
    auto* o = new components::Overline(overline, QMargins(0, 0, 0, 2), this);
    col->addWidget(o);
  }
  if (auto* label = qobject_cast<QLabel*>(title)) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setWordWrap(false);
  }
  title->setParent(this);
  col->addWidget(title);
  subtitle_ = new components::OneLineLabel(subtitle, theme::TextStyle::small, this);
  subtitle_->setObjectName(QStringLiteral("panelSubtitle"));
  subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitle_->setVisible(!subtitle.isEmpty());
  col->addWidget(subtitle_);
  row->addLayout(col, 1);
  for (QWidget* a : actions) row->addWidget(a, 0, Qt::AlignVCenter);
}

void PanelHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void PanelHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
}
