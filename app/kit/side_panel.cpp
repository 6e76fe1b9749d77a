/*
 * Keeps a docked panel's width, side and shadow, and lays a resize strip and an optional move grip
 * over its content. A drag on the strip does not resize the panel itself: the new width goes out
 * through onResize, and the panel changes when setWidth() is called. Changes of width, side or
 * size end in place(), which sets the child, strip and grip by hand, without a layout. PanelHeader
 * is a separate row of texts and actions, which both of its constructors put together in build().
 */
#include "kit/side_panel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/move_grip.h"
#include "kit/one_line_label.h"
#include "kit/overline.h"
#include "kit/resize_handle.h"
#include "kit/theme.h"

QString panelSideName(PanelSide side) {
  return side == PanelSide::left ? QStringLiteral("PanelSide.left") : QStringLiteral("PanelSide.right");
}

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
  // The strip must exist before setWidth() below, because that calls place(), which uses handle_
  // unchecked.
  handle_ = new ResizeHandle(
      [this](double dx) {
        if (callbacks_.onResize) callbacks_.onResize(resizedWidth(dx));
      },
      [this] {
        if (callbacks_.onResizeEnd) callbacks_.onResizeEnd();
      },
      Qt::AlignLeft, this);
  // Without onMoveEnd there is no grip: grip_ stays null and place() skips it.
  if (callbacks_.onMoveEnd) {
    grip_ = new MoveGrip(callbacks_.onMove, callbacks_.onMoveEnd, callbacks_.onSwapSide, this);
    grip_->setOnCancel(callbacks_.onMoveCancel);
  }
  setWidth(width);
  setFloating(floating);
  place();
}

double SidePanel::resizedWidth(double dx) const {
  // Dragging away from the docked edge widens the panel. At width 300 with limits 200 and 400, dx
  // 20 gives 320 on the left side and 280 on the right; dx 150 on the left stops at 400.
  const double w = side_ == PanelSide::left ? width_ + dx : width_ - dx;
  // std::clamp needs its lower limit no greater than its upper one; the constructor raises
  // maxWidth_ to minWidth_ where needed.
  return std::clamp(w, minWidth_, maxWidth_);
}

void SidePanel::setWidth(double width) {
  // Taken as given, not clamped. The fraction is kept here while the widget gets a whole number of
  // pixels, so small drag steps add up instead of being rounded away.
  width_ = width;
  setFixedWidth(static_cast<int>(std::lround(width)));
  // A hidden widget gets its resize event only when it is shown, so the children are placed here
  // as well.
  place();
}

void SidePanel::setSide(PanelSide side) {
  side_ = side;
  // Run again with the same value to turn the shadow's offset to the new side.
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
    // The shadow falls towards the page: to the right of a left panel, to the left of a right one.
    shadow->setOffset(side_ == PanelSide::left ? 6 : -6, 0);
  } else {
    // Qt deletes the installed effect here, so the next floating state creates a new one.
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
  // The child fills the whole panel, so the strip and then the grip must be raised above it to be
  // seen and to get the mouse.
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
  // The border line runs along the inner edge: x is 0 for a right panel, and 299 for a left panel
  // 300 wide.
  const int x = side_ == PanelSide::right ? 0 : width() - 1;
  p.fillRect(QRect(x, 0, 1, height()), theme::color(theme::line));
}

bool SidePanel::event(QEvent* e) {
  // Esc inside the panel is the panel's: keep window shortcuts from taking it.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Accepting the override makes Qt deliver Esc as an ordinary key press, which keyPressEvent()
    // then handles. Without onClose the key is left to the window's shortcuts.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && callbacks_.onClose) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void SidePanel::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && callbacks_.onClose) {
    // Accepted so that the key does not travel on to the parent widget and act there too.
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
  textTitle_ = label;
  build(label, overline, leading, subtitle, actions);
}

void PanelHeader::build(QWidget* title, const QString& overline, QWidget* leading, const QString& subtitle,
                        const QList<QWidget*>& actions) {
  setObjectName(QStringLiteral("panelHeader"));
  // No minimum of its own (minimumSizeHint): a widget's own minimum stands in for its
  // layout's, and a crowded panel squeezed the overline, the title and the subtitle into 52.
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
    // With its width hint ignored, a long title cannot force the header wider; it takes the room
    // the icon and the actions leave. A title that is not a QLabel keeps its own size policy.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setWordWrap(false);
  }
  title->setParent(this);
  col->addWidget(title);
  // Created even for an empty text, only hidden, so setSubtitle() can use it without a check.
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

void PanelHeader::setTitle(const QString& title) {
  // textTitle_ is null when the caller gave a title widget, and the call then does nothing.
  if (textTitle_ && textTitle_->text() != title) textTitle_->setText(title);
}

void PanelHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
}
