#include "kit/floating_place.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

#include "kit/side_panel.h"

namespace floating_place {

namespace {

constexpr const char* kFloating = "velmoraFloating";
// Room left between a floating widget and a control it stepped past.
constexpr int kGap = 8;

bool floats(const QWidget* w) { return w->property(kFloating).toBool(); }

bool isControl(const QWidget* w) {
  if (qobject_cast<const QScrollBar*>(w)) return false;
  if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w);
}

// What a window shows that a floating widget keeps clear of, in the window's coordinates.
struct Scene {
  QRect area;
  std::vector<QRect> controls;
};

// Walks the shown widgets under `parent` (whose top left stands at `origin` and whose shown
// part is `clip`), taking side panels off the area and collecting the shown part of every
// control.
void scan(QWidget* parent, QPoint origin, const QRect& clip, Scene& scene) {
  for (QObject* child : parent->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (w->isWindow() || w->isHidden() || floats(w)) continue;
    const QRect box(origin + w->pos(), w->size());
    const QRect shown = box & clip;
    if (shown.isEmpty()) continue;
    if (auto* panel = qobject_cast<SidePanel*>(w)) {
      if (panel->side() == PanelSide::right) {
        scene.area.setRight(std::min(scene.area.right(), box.left() - 1));
      } else {
        scene.area.setLeft(std::max(scene.area.left(), box.right() + 1));
      }
    }
    if (isControl(w)) {
      // A control's own parts (a spin box's field, a chooser's line) are the control.
      if (!w->testAttribute(Qt::WA_TransparentForMouseEvents)) scene.controls.push_back(shown);
      continue;
    }
    scan(w, box.topLeft(), shown, scene);
  }
}

qint64 covered(const QRect& spot, const std::vector<QRect>& controls) {
  qint64 sum = 0;
  for (const QRect& c : controls) {
    const QRect both = c & spot;
    sum += qint64(both.width()) * both.height();
  }
  return sum;
}

}  // namespace

QRect spotFor(QWidget* window, const std::function<QRect(const QRect& area)>& corner, bool upward) {
  Scene scene{window->rect(), {}};
  scan(window, QPoint(0, 0), window->rect(), scene);
  QRect at = corner(scene.area);
  QRect best = at;
  qint64 least = covered(at, scene.controls);
  // Each step moves past the controls the place covers; a row of controls is stepped past
  // at once, so a few steps reach the far side of any page.
  for (int step = 0; least > 0 && step < 64; ++step) {
    int edge = upward ? INT_MAX : INT_MIN;
    for (const QRect& c : scene.controls) {
      if (!c.intersects(at)) continue;
      edge = upward ? std::min(edge, c.top()) : std::max(edge, c.bottom());
    }
    if (upward) {
      at.moveBottom(edge - kGap);
      if (at.top() < scene.area.top()) break;
    } else {
      at.moveTop(edge + 1 + kGap);
      if (at.bottom() > scene.area.bottom()) break;
    }
    const qint64 cover = covered(at, scene.controls);
    if (cover < least) {
      least = cover;
      best = at;
    }
  }
  return best;
}

void raise(QWidget* widget) {
  widget->raise();
  QWidget* parent = widget->parentWidget();
  if (!parent) return;
  for (QObject* child : parent->children()) {
    auto* sibling = qobject_cast<QWidget*>(child);
    if (sibling && sibling != widget && sibling->isVisible() &&
        sibling->objectName() == QLatin1String("window-scrim")) {
      widget->stackUnder(sibling);
      return;
    }
  }
}

void markFloating(QWidget* widget) { widget->setProperty(kFloating, true); }

Keeper::Keeper(QWidget* floating, std::function<void()> place)
    : QObject(floating), floating_(floating), place_(std::move(place)) {
  markFloating(floating);
  qApp->installEventFilter(this);
}

Keeper::~Keeper() { qApp->removeEventFilter(this); }

bool Keeper::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: break;
    default: return false;
  }
  if (pending_ || !watched->isWidgetType() || !floating_ || !floating_->isVisible()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w->window() != floating_->window()) return false;
  for (QWidget* p = w; p && p != floating_->window(); p = p->parentWidget()) {
    if (floats(p)) return false;
  }
  schedule();
  return false;
}

void Keeper::schedule() {
  pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pending_ = false;
        if (floating_ && floating_->isVisible() && place_) place_();
      },
      Qt::QueuedConnection);
}

}  // namespace floating_place
