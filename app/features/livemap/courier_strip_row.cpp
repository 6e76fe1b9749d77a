/*
 * Paints the strip's tiles, turns pointer events into hovers and taps, and shows the tiles to
 * assistive technology as buttons. The row keeps no tile data: it knows a count and asks the strip
 * for the k-th tile whenever it paints, names or describes one. Mouse taps and accessible presses
 * both end in CourierStrip::tapped. The accessible objects hold a position and not a courier, so
 * they speak for whatever tile the strip shows there now.
 */
#include "features/livemap/courier_strip_row.h"

#include "features/livemap/courier_strip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// A tile as assistive technology sees it: a button named after its courier, described by
// its tooltip, whose press chooses the courier. It stands for the k-th tile shown.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TileAccessible(CourierStripRow* row, int k) : row_(row), k_(k) {}
  // An assistive client can hold this object after the row is destroyed (the QPointer is then
  // null) or after the count has shrunk below k_, so the methods that read the tile check here
  // first.
  bool isValid() const override { return row_ && k_ < row_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return row_ ? row_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return row_ ? QAccessible::queryAccessibleInterface(row_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return row_->tileName(k_);
    if (t == QAccessible::Description) return row_->tileToolTip(k_);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect box = CourierStripRow::tileRect(k_);
    return {row_->mapToGlobal(box.topLeft()), box.size()};
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid() || !row_->isVisible()) {
      state.invisible = true;
      return state;
    }
    const QRect box = CourierStripRow::tileRect(k_);
    // The visible region is clipped by the parents, so a tile scrolled out of the viewport has no
    // overlap with it and counts as offscreen.
    state.offscreen = row_->visibleRegion().intersected(box).isEmpty();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The class has two bases, so the cast has to give the address of the action part; `this`
    // passed straight through void* would point at the wrong one.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) row_->press(k_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<CourierStripRow> row_;
  int k_;
};

// The row as a list of its tile buttons (made as they are asked for).
class RowAccessible : public QAccessibleWidget {
 public:
  explicit RowAccessible(CourierStripRow* row) : QAccessibleWidget(row, QAccessible::List) {}
  ~RowAccessible() override {
    // The tile interfaces have no QObject whose end would remove them, so the row has to delete
    // the ones it registered.
    for (QAccessible::Id id : std::as_const(tiles_)) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return row()->count(); }
  QAccessibleInterface* child(int k) const override {
    // A position keeps its one interface once made, so a client asking twice gets the same object.
    // Entries beyond a shrunken count stay in the map and report themselves invalid.
    if (k < 0 || k >= row()->count()) return nullptr;
    auto it = tiles_.find(k);
    if (it == tiles_.end())
      it = tiles_.insert(k, QAccessible::registerAccessibleInterface(new TileAccessible(row(), k)));
    return QAccessible::accessibleInterface(*it);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it) {
      if (QAccessible::accessibleInterface(*it) == child) return it.key();
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // In a gap tileAt gives -1, for which child() returns null.
    return child(row()->tileAt(row()->mapFromGlobal(QPoint(x, y))));
  }

 private:
  CourierStripRow* row() const { return static_cast<CourierStripRow*>(widget()); }
  mutable QHash<int, QAccessible::Id> tiles_;
};

QAccessibleInterface* rowAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("CourierStripRow") && object && object->isWidgetType())
    return new RowAccessible(static_cast<CourierStripRow*>(object));
  return nullptr;
}

}  // namespace

QString CourierStripRow::tileName(int k) const {
  const CourierStripTile* tile = strip_.shownTile(k);
  return tile ? tile->name() : QString();
}

QString CourierStripRow::tileToolTip(int k) const {
  const CourierStripTile* tile = strip_.shownTile(k);
  return tile ? strip_.toolTipOf(strip_.shownIds_[k], *tile) : QString();
}

void CourierStripRow::press(int k) { strip_.tapped(k); }

CourierStripRow::CourierStripRow(CourierStrip& strip, QWidget* parent) : QWidget(parent), strip_(strip) {
  // The static makes the factory installed once, by the first row built, however many rows follow.
  static const bool accessible = (QAccessible::installFactory(rowAccessible), true);
  Q_UNUSED(accessible);
  setObjectName(QStringLiteral("live-courier-tiles"));
  // the whole row takes presses: a tile chooses its courier, anywhere drags the row
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Kuryeler"));
}

QSize CourierStripRow::sizeHint() const {
  // Three tiles: the last starts at 2 * 80 = 160 and its right() is 235, so the width is 236, with
  // no spacing after it.
  const QRect last = tileRect(std::max(count_, 1) - 1);
  return {count_ > 0 ? last.right() + 1 : 0, CourierStripTile::kSize.height()};
}

void CourierStripRow::setCount(int count, bool sameTiles) {
  // The hover goes even when the count stays the same, since another courier may now stand at that
  // position.
  if (!sameTiles) hover(-1);
  if (count == count_) return;
  count_ = count;
  updateGeometry();
  update();
}

int CourierStripRow::tileAt(QPoint at) const {
  const int step = CourierStripTile::kSize.width() + CourierStripTile::kSpacing;
  if (at.x() < 0 || at.y() < 0 || at.y() >= CourierStripTile::kSize.height()) return -1;
  const int k = at.x() / step;
  // The step is 80 but a tile is 76 wide: x = 78 gives k = 0, which tile 0 does not contain, so
  // the gap yields -1.
  return k < count_ && tileRect(k).contains(at) ? k : -1;
}

void CourierStripRow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int step = CourierStripTile::kSize.width() + CourierStripTile::kSpacing;
  const QRect asked = e->rect();
  const int first = std::max(0, asked.left() / step), last = std::min(count_ - 1, asked.right() / step);
  for (int k = first; k <= last; ++k) {
    if (const CourierStripTile* tile = strip_.shownTile(k)) tile->paint(p, tileRect(k), k == hovered_);
  }
}

void CourierStripRow::hover(int k) {
  if (k == hovered_) return;
  if (hovered_ >= 0) update(tileRect(hovered_));
  hovered_ = k;
  if (k >= 0) update(tileRect(k));
}

void CourierStripRow::mouseMoveEvent(QMouseEvent* e) {
  const int k = tileAt(e->position().toPoint());
  // This comparison has to come before hover(), which overwrites hovered_. The strip thus hears of
  // a change of tile and not of every move.
  if (k != hovered_) strip_.hovered(k, e->globalPosition().toPoint());
  hover(k);
}

void CourierStripRow::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton ? tileAt(e->position().toPoint()) : -1;
}

void CourierStripRow::mouseReleaseEvent(QMouseEvent* e) {
  // The press is forgotten whichever button is released, and before tapped() runs.
  const int pressed = std::exchange(pressed_, -1);
  if (e->button() == Qt::LeftButton && pressed >= 0 && tileAt(e->position().toPoint()) == pressed)
    strip_.tapped(pressed);
}

void CourierStripRow::leaveEvent(QEvent*) {
  strip_.hovered(-1, QPoint());
  hover(-1);
}
