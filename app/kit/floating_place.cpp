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
#include <iterator>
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
// Room left between a toast and a control it stepped past.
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

// A side panel or a side column of a window, in the window's coordinates.
struct Side {
  PanelSide side;
  QRect box;
  // A side panel (else a column marked with markSide).
  bool panel;
  // The lowest edge of the panel's header (its top where it shows none).
  int headerEnd;
};

// What a window shows that a floating widget keeps clear of, in the window's coordinates:
// the part of the window floating widgets stand in (`ground`), its side panels and side
// columns (`sides`), the shown part of every control and command bar (`controls`, those of
// the heading band in `headingControls` as well) and the shown floating widgets.
struct Scene {
  QRect ground;
  std::vector<Side> sides;
  std::vector<QRect> controls;
  std::vector<QRect> headingControls;
  std::vector<std::pair<const QWidget*, QRect>> floating;
};

void takeSide(QRect& area, PanelSide side, const QRect& box) {
  if (side == PanelSide::right) {
    area.setRight(std::min(area.right(), box.left() - 1));
  } else {
    area.setLeft(std::max(area.left(), box.right() + 1));
  }
}

int headerEndOf(SidePanel* panel, QWidget* window, const QRect& box) {
  std::optional<QRect> top;
  for (PanelHeader* header : panel->findChildren<PanelHeader*>()) {
    if (!header->isVisibleTo(panel) || header->height() <= 0) continue;
    const QRect at(header->mapTo(window, QPoint(0, 0)), header->size());
    if (!top || at.top() < top->top()) top = at;
  }
  return top ? top->bottom() + 1 : box.top();
}

// Walks the shown widgets under `parent` (whose top left stands at `origin` and whose shown
// part is `clip`), collecting the side panels and side columns and the shown part of every
// control; `heading` tells whether `parent` lies in the heading band.
void scan(QWidget* window, QWidget* parent, QPoint origin, const QRect& clip, bool heading, Scene& scene) {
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
    // A list's rows, with what they hold, are no controls: a toast may lie over them.
    if (marked(w, kRow)) continue;
    if (marked(w, kGround)) scene.ground &= box;
    if (auto* panel = qobject_cast<SidePanel*>(w)) {
      scene.sides.push_back({panel->side(), box, true, headerEndOf(panel, window, box)});
    } else if (const QVariant side = w->property(kSide); side.isValid()) {
      scene.sides.push_back(
          {side.toInt() == int(PanelSide::left) ? PanelSide::left : PanelSide::right, box, false, box.top()});
    }
    const bool inHeading = heading || marked(w, kHeading);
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
    scan(window, w, box.topLeft(), shown, inHeading, scene);
  }
}

Scene sceneOf(QWidget* window) {
  Scene scene{window->rect(), {}, {}, {}, {}};
  scan(window, window, QPoint(0, 0), window->rect(), false, scene);
  return scene;
}

// The ground less the side panels, and less the side columns too where that leaves
// `leastWidth`; with `lowestRows`, only those that reach into the ground's lowest rows.
QRect areaOf(const Scene& scene, int leastWidth, int lowestRows) {
  QRect area = scene.ground;
  QRect inner = scene.ground;
  for (const Side& side : scene.sides) {
    if (lowestRows > 0 && side.box.bottom() < scene.ground.bottom() + 1 - lowestRows) continue;
    if (side.panel) takeSide(area, side.side, side.box);
    takeSide(inner, side.side, side.box);
  }
  return inner.width() >= leastWidth ? inner : area;
}

qint64 covered(const QRect& spot, const std::vector<QRect>& controls) {
  qint64 sum = 0;
  for (const QRect& c : controls) {
    const QRect both = c & spot;
    sum += qint64(both.width()) * both.height();
  }
  return sum;
}

// A place keeps its room above clear as well (the toasts' column holds its room below).
qint64 coveredWithRoom(const QRect& spot, const std::vector<QRect>& controls) {
  return covered(spot.adjusted(0, -kGap, 0, 0), controls);
}

}  // namespace

QRect freeArea(QWidget* window, int leastWidth, int lowestRows) {
  return areaOf(sceneOf(window), leastWidth, lowestRows);
}

bool coversControls(QWidget* window, const QRect& spot) { return covered(spot, sceneOf(window).controls) > 0; }

QRect toastSpot(QWidget* window, const std::function<QRect(const QRect& area)>& corner, int leastWidth,
                const QWidget* self) {
  const Scene scene = sceneOf(window);
  QRect area = areaOf(scene, leastWidth, 0);
  const bool beside = area.width() >= leastWidth;
  // Too narrow beside the side panels: at the window's right edge, over the panels.
  if (!beside) area = scene.ground;
  QRect start = corner(area);
  if (!beside) {
    for (const Side& side : scene.sides) {
      if (side.panel && side.box.left() <= start.right() && side.box.right() >= start.left())
        start.moveTop(std::max(start.top(), side.headerEnd + kGap));
    }
  }
  const auto inArea = [&](const QRect& c) { return c.intersects(area); };
  std::vector<QRect> controls;
  std::copy_if(scene.controls.begin(), scene.controls.end(), std::back_inserter(controls), inArea);
  std::vector<QRect> heading;
  std::copy_if(scene.headingControls.begin(), scene.headingControls.end(), std::back_inserter(heading), inArea);
  // The other floating widgets (the notice) are never lain on.
  std::vector<QRect> others;
  for (const auto& [w, box] : scene.floating)
    if (w != self && !w->isAncestorOf(self) && !self->isAncestorOf(w) && box.intersects(area)) others.push_back(box);
  // Down the same edge past the heading band's controls under it ...
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRect& c : heading) {
      if (c.intersects(start.adjusted(0, -kGap, 0, 0))) {
        start.moveTop(c.bottom() + 1 + kGap);
        moved = true;
      }
    }
  }
  const auto fits = [&](const QRect& at) { return at.bottom() <= area.bottom() && covered(at, others) == 0; };
  if (fits(start) && coveredWithRoom(start, controls) == 0) return start;
  // ... and on to the nearest place below that covers no control, where there is one; else
  // the place under the heading band that covers the least of them.
  std::vector<int> ys{start.y()};
  for (const auto* list : {&controls, &others})
    for (const QRect& c : *list) {
      const int y = c.bottom() + 1 + kGap;
      if (y > start.y()) ys.push_back(y);
    }
  std::sort(ys.begin(), ys.end());
  std::optional<QRect> least;
  qint64 leastCovered = 0;
  for (const int y : ys) {
    const QRect at(QPoint(start.x(), y), start.size());
    if (!fits(at) || covered(at, heading) > 0) continue;
    const qint64 c = coveredWithRoom(at, controls);
    if (c == 0) return at;
    if (!least || c < leastCovered) {
      least = at;
      leastCovered = c;
    }
  }
  return least.value_or(start);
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
