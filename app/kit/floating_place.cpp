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
#include <vector>

#include "kit/data_table.h"
#include "kit/side_panel.h"

namespace floating_place {

namespace {

constexpr const char* kFloating = "velmoraFloating";
constexpr const char* kSide = "velmoraSide";
// Sent to a widget whose pressable content changed in place (see contentChanged).
const QEvent::Type kContentChanged = static_cast<QEvent::Type>(QEvent::registerEventType());
// Room left between a floating widget and a control it stepped past.
constexpr int kGap = 8;

bool floats(const QWidget* w) { return w->property(kFloating).toBool(); }

// A widget the user presses that is no button (a tile, a row, a link) shows the pointing
// hand over it. The view of a scroll area is the page it shows, not one control.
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
// the window less its side panels (`area`), that less the columns marked as sides too
// (`inner`), and the shown part of every control.
struct Scene {
  QRect area;
  QRect inner;
  std::vector<QRect> controls;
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
// shown part of every control.
void scan(QWidget* parent, QPoint origin, const QRect& clip, Scene& scene) {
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
    if (auto* panel = qobject_cast<SidePanel*>(w)) {
      takeSide(scene.area, panel->side(), box);
      takeSide(scene.inner, panel->side(), box);
    } else if (const QVariant side = w->property(kSide); side.isValid()) {
      takeSide(scene.inner, side.toInt() == int(PanelSide::left) ? PanelSide::left : PanelSide::right, box);
    }
    if (auto* table = qobject_cast<DataTableLite*>(w)) {
      // Its rows are painted, not widgets, and each opens on a press as a button does.
      const QRect rows = table->shownRowsRect();
      const QRect at = rows.translated(box.topLeft() + table->viewport()->pos()) & shown;
      if (!at.isEmpty()) scene.controls.push_back(at);
    }
    if (isControl(w)) {
      // A control's own parts (a spin box's field, a chooser's line) are the control.
      if (!w->testAttribute(Qt::WA_TransparentForMouseEvents)) scene.controls.push_back(shown);
      continue;
    }
    scan(w, box.topLeft(), shown, scene);
  }
}

// The scene of `window`, its area beside the side columns as well where that leaves
// `leastWidth`.
Scene sceneOf(QWidget* window, int leastWidth) {
  Scene scene{window->rect(), window->rect(), {}};
  scan(window, QPoint(0, 0), window->rect(), scene);
  if (scene.inner.width() >= leastWidth) scene.area = scene.inner;
  std::erase_if(scene.controls, [&](const QRect& c) { return !c.intersects(scene.area); });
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

}  // namespace

QRect freeArea(QWidget* window, int leastWidth) { return sceneOf(window, leastWidth).area; }

bool coversControls(QWidget* window, const QRect& spot) {
  Scene scene{window->rect(), window->rect(), {}};
  scan(window, QPoint(0, 0), window->rect(), scene);
  return covered(spot, scene.controls) > 0;
}

QRect spotFor(QWidget* window, const std::function<QRect(const QRect& area)>& corner, bool upward, int leastWidth,
              const QWidget* self) {
  Scene scene = sceneOf(window, leastWidth);
  if (self) {
    for (const auto& [w, box] : scene.floating)
      if (w != self && !w->isAncestorOf(self) && !self->isAncestorOf(w) && box.intersects(scene.area))
        scene.controls.push_back(box);
  }
  const QRect start = corner(scene.area);
  // The places tried: the corner's, and those just past a control on its far side, up
  // (`upward`) or down from the corner and to its left, inside the area.
  std::vector<int> xs{start.x()}, ys{start.y()};
  for (const QRect& c : scene.controls) {
    const int x = c.left() - kGap - start.width();
    if (x < start.x() && x >= scene.area.left()) xs.push_back(x);
    const int y = upward ? c.top() - kGap - start.height() : c.bottom() + 1 + kGap;
    if (upward ? y < start.y() && y >= scene.area.top()
               : y > start.y() && y + start.height() <= scene.area.bottom() + 1)
      ys.push_back(y);
  }
  // Controls in a row or a column share their edges: each place is tried once.
  for (std::vector<int>* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  // The nearest place that covers no control; where there is none, the one that covers
  // the least of them.
  // A place keeps its room above and below clear as well.
  const auto cover = [&](const QRect& at) { return covered(at.adjusted(0, -kGap, 0, kGap), scene.controls); };
  QRect best = start;
  qint64 least = cover(start);
  int bestDistance = 0;
  for (const int x : xs) {
    for (const int y : ys) {
      const int distance = std::abs(x - start.x()) + std::abs(y - start.y());
      if (least == 0 && distance >= bestDistance) continue;  // no nearer free place here
      const QRect at(QPoint(x, y), start.size());
      const qint64 amount = cover(at);
      if (amount < least || (amount == least && distance < bestDistance)) {
        best = at;
        least = amount;
        bestDistance = distance;
      }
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

void contentChanged(QWidget* widget) {
  QEvent changed(kContentChanged);
  QCoreApplication::sendEvent(widget, &changed);
}

void markSide(QWidget* widget, PanelSide side) { widget->setProperty(kSide, int(side)); }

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
    default:
      if (event->type() != kContentChanged) return false;
      break;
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
