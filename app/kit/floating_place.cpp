#include "kit/floating_place.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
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
#include <functional>
#include <optional>
#include <vector>

#include "kit/side_panel.h"

namespace floating_place {

namespace {

constexpr const char* kFloating = "velmoraFloating";
constexpr const char* kSide = "velmoraSide";
constexpr const char* kGround = "velmoraFloatingGround";
constexpr const char* kHeading = "velmoraHeading";
constexpr const char* kRow = "velmoraRow";
constexpr const char* kBar = "velmoraCommandBar";
// Room left between a floating widget and a control it stepped past.
constexpr int kGap = 8;

bool floats(const QWidget* w) { return w->property(kFloating).toBool(); }
bool marked(const QWidget* w, const char* name) { return w->property(name).toBool(); }

// A widget the user presses that is no button (a tab strip, a switch, a chip) shows the
// pointing hand over it. The view of a scroll area is the page it shows, not one control.
bool pressable(const QWidget* w) {
  if (!w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != Qt::PointingHandCursor) return false;
  auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
  return !area || area->viewport() != w;
}

bool isControl(const QWidget* w) {
  if (qobject_cast<const QScrollBar*>(w)) return false;
  if (pressable(w)) return true;
  if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w);
}

// What a window shows that a floating widget keeps clear of, in the window's coordinates:
// the part of the window floating widgets stand in less its side panels (`area`), that less
// the columns marked as sides too (`inner`), the shown part of every control and command
// bar (`controls`, those of the heading band in `headingControls` as well) and the lowest
// edge of the page's heading band.
struct Scene {
  QRect area;
  QRect inner;
  std::vector<QRect> controls;
  std::vector<QRect> headingControls;
  // The shown parts of the heading band.
  std::vector<QRect> headings;
  // The first line under the heading band in the area, where it has one.
  std::optional<int> headingEnd;
  // The shown floating widgets, for a widget that keeps clear of the others.
  std::vector<std::pair<const QWidget*, QRect>> floating;
};

void takeSide(QRect& area, PanelSide side, const QRect& box) {
  if (side == PanelSide::right) {
    area.setRight(std::min(area.right(), box.left() - 1));
  } else {
    area.setLeft(std::max(area.left(), box.right() + 1));
  }
}

// Walks the shown widgets under `parent` (whose top left stands at `origin` and whose shown
// part is `clip`), taking side panels and side columns off the area and collecting the
// shown part of every control; `heading` tells whether `parent` lies in the heading band.
void scan(QWidget* parent, QPoint origin, const QRect& clip, bool heading, Scene& scene) {
  for (QObject* child : parent->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (w->isWindow() || w->isHidden()) continue;
    const QRect box(origin + w->pos(), w->size());
    const QRect shown = box & clip;
    if (shown.isEmpty()) continue;
    if (floats(w)) {
      // A picture on its way out takes no input and holds no place.
      if (!w->testAttribute(Qt::WA_TransparentForMouseEvents)) scene.floating.emplace_back(w, shown);
      continue;
    }
    // A list's rows, with what they hold, are no controls: a floating widget may lie over
    // the last ones, which the list lets the user scroll clear of it.
    if (marked(w, kRow)) continue;
    if (marked(w, kGround)) {
      scene.area &= box;
      scene.inner &= box;
    }
    if (auto* panel = qobject_cast<SidePanel*>(w)) {
      takeSide(scene.area, panel->side(), box);
      takeSide(scene.inner, panel->side(), box);
    } else if (const QVariant side = w->property(kSide); side.isValid()) {
      takeSide(scene.inner, side.toInt() == int(PanelSide::left) ? PanelSide::left : PanelSide::right, box);
    }
    const bool inHeading = heading || marked(w, kHeading);
    if (marked(w, kHeading)) scene.headings.push_back(shown);
    const auto keepClear = [&](const QRect& r) {
      scene.controls.push_back(r);
      if (inHeading) scene.headingControls.push_back(r);
    };
    if (marked(w, kBar)) {
      // A command bar is kept clear of as a whole, the room between its buttons too.
      keepClear(shown);
      continue;
    }
    if (isControl(w)) {
      // A control's own parts (a spin box's field, a chooser's line) are the control.
      // Disabled ones too: they take presses again once enabled, without moving.
      if (!w->testAttribute(Qt::WA_TransparentForMouseEvents)) keepClear(shown);
      continue;
    }
    scan(w, box.topLeft(), shown, inHeading, scene);
  }
}

// The scene of `window`, its area beside the side columns as well where that leaves
// `leastWidth`.
Scene sceneOf(QWidget* window, int leastWidth) {
  Scene scene{window->rect(), window->rect(), {}, {}, {}, std::nullopt, {}};
  scan(window, QPoint(0, 0), window->rect(), false, scene);
  if (scene.inner.width() >= leastWidth) scene.area = scene.inner;
  const auto outside = [&](const QRect& c) { return !c.intersects(scene.area); };
  std::erase_if(scene.controls, outside);
  std::erase_if(scene.headingControls, outside);
  for (const QRect& h : scene.headings)
    if (!outside(h)) scene.headingEnd = std::max(scene.headingEnd.value_or(INT_MIN), h.bottom() + 1);
  return scene;
}

qint64 covered(const QRect& spot, const std::vector<QRect>& controls) {
  qint64 sum = 0;
  for (const QRect& c : controls) {
    const QRect both = c & spot;
    sum += qint64(both.width()) * both.height();
  }
  return sum;
}

// A place keeps its room above and below clear as well.
qint64 coveredWithRoom(const QRect& spot, const std::vector<QRect>& controls) {
  return covered(spot.adjusted(0, -kGap, 0, kGap), controls);
}

}  // namespace

QRect freeArea(QWidget* window, int leastWidth) { return sceneOf(window, leastWidth).area; }

bool coversControls(QWidget* window, const QRect& spot) {
  Scene scene{window->rect(), window->rect(), {}, {}, {}, std::nullopt, {}};
  scan(window, QPoint(0, 0), window->rect(), false, scene);
  return covered(spot, scene.controls) > 0;
}

QRect noticeSpot(QWidget* window, const std::function<QRect(const QRect& area)>& corner, int leastWidth,
                 const QWidget* self) {
  Scene scene = sceneOf(window, leastWidth);
  if (self) {
    for (const auto& [w, box] : scene.floating)
      if (w != self && !w->isAncestorOf(self) && !self->isAncestorOf(w) && box.intersects(scene.area))
        scene.controls.push_back(box);
  }
  const QRect start = corner(scene.area);
  if (coveredWithRoom(start, scene.controls) == 0) return start;
  // Up the same edge, each time just past a control, never into the heading band.
  const int highest = std::max(scene.area.top(), scene.headingEnd ? *scene.headingEnd + kGap : scene.area.top());
  std::vector<int> ys;
  for (const QRect& c : scene.controls) {
    const int y = c.top() - kGap - start.height();
    if (y < start.y() && y >= highest) ys.push_back(y);
  }
  std::sort(ys.begin(), ys.end(), std::greater<>());
  for (const int y : ys) {
    const QRect at(QPoint(start.x(), y), start.size());
    if (coveredWithRoom(at, scene.controls) == 0) return at;
  }
  return start;
}

QRect toastSpot(QWidget* window, const std::function<QRect(const QRect& area)>& corner, int leastWidth) {
  const Scene scene = sceneOf(window, leastWidth);
  QRect start = corner(scene.area);
  // Down the same edge past the heading band's controls under it ...
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRect& c : scene.headingControls) {
      if (c.intersects(start.adjusted(0, -kGap, 0, kGap))) {
        start.moveTop(c.bottom() + 1 + kGap);
        moved = true;
      }
    }
  }
  if (coveredWithRoom(start, scene.controls) == 0) return start;
  // ... and on to the nearest place below that covers no control, where there is one.
  std::vector<int> ys;
  for (const QRect& c : scene.controls) {
    const int y = c.bottom() + 1 + kGap;
    if (y > start.y() && y + start.height() <= scene.area.bottom() + 1) ys.push_back(y);
  }
  std::sort(ys.begin(), ys.end());
  for (const int y : ys) {
    const QRect at(QPoint(start.x(), y), start.size());
    if (coveredWithRoom(at, scene.controls) == 0) return at;
  }
  return start;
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

void markSide(QWidget* widget, PanelSide side) { widget->setProperty(kSide, int(side)); }

void markGround(QWidget* widget) { widget->setProperty(kGround, true); }

void markHeading(QWidget* widget) { widget->setProperty(kHeading, true); }

void markRow(QWidget* widget) { widget->setProperty(kRow, true); }

void markCommandBar(QWidget* widget) { widget->setProperty(kBar, true); }

Keeper::Keeper(QWidget* floating, std::function<void()> place, bool clearOfOthers)
    : QObject(floating), floating_(floating), place_(std::move(place)), clearOfOthers_(clearOfOthers) {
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
    if (!floats(p)) continue;
    // Another floating widget itself (not its parts, which change its own size, nor a
    // leaving picture, which holds no place) for a widget that keeps clear of it.
    if (!clearOfOthers_ || p != w || p == floating_ || p->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    break;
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
