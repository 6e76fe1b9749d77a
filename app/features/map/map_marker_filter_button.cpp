/*
 * Shows a filter button and, on demand, a floating menu of switches that is a child of the window
 * instead of the button. A click on a switch only calls the owner's callback; the owner is
 * expected to answer with setFilter, which updates the dot and the switches. The menu is built on
 * first opening, then synced, placed and shown each time. While it is open an application-wide
 * event filter watches for Esc and for layout changes that would cover the menu or hide its
 * anchor.
 */
#include "features/map/map_marker_filter_button.h"

#include "features/map/map_letter_button.h"
#include "kit/floating_place.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QEvent>
#include <QHideEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr QRgb kIndigo = theme::indigo;

// Heading cells are 56 px wide like the switch cells, so the titles stand centred over their
// columns.
QLabel* cellLabel(const QString& text, QWidget* parent, bool heading) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (heading) {
    l->setFont(theme::font(theme::TextStyle::small, QFont::Bold));
    theme::setRole(l, "muted");
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(56);
  } else {
    l->setFont(theme::font(theme::TextStyle::body));
  }
  return l;
}

// Centres a switch in a 56 px cell.
QWidget* switchCell(MapSwitch* sw, QWidget* parent) {
  auto* cell = new QWidget(parent);
  cell->setFixedWidth(56);
  auto* l = new QHBoxLayout(cell);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(sw, 0, Qt::AlignCenter);
  return cell;
}
}  // namespace

// Being checkable, the switch flips itself on a click before the owner hears of it.
MapSwitch::MapSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(36, 20);
}

void MapSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  const QRectF track(1, 2, 34, 16);
  QPainterPath path;
  path.addRoundedRect(track, 8, 8);
  p.fillPath(path, isChecked() ? QColor::fromRgba(kIndigo) : theme::color(theme::filterOff));
  // The knob keeps 2 px from the track's end: x is 21 when on (35 - 14) and 3 when off.
  const double x = isChecked() ? track.right() - 14 : track.left() + 2;
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(x, track.top() + 2, 12, 12));
}

// Any callback may be empty, as each is tested before its call. The menu is not created here,
// because the button may not be in its final window yet.
MapMarkerFilterButton::MapMarkerFilterButton(MapMarkerFilter filter, std::function<void(MapMarkerGroup, bool)> onGroup,
                                             std::function<void(MapMarkerGroup, bool)> onName,
                                             std::function<void(bool)> onSubzones, QWidget* parent)
    : QWidget(parent),
      filter_(filter),
      onGroup_(std::move(onGroup)),
      onName_(std::move(onName)),
      onSubzones_(std::move(onSubzones)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 8, 0);  // the anchor is followed by 8 px of space
  row->setSpacing(0);
  anchor_ = new MapLetterButton(
      QStringLiteral("F"), QStringLiteral("Harita filtresi"), [this] { toggleMenu(); }, this);
  anchor_->setObjectName(QStringLiteral("map-filter-open"));
  row->addWidget(anchor_);
  dot_ = new QWidget(anchor_);
  dot_->setObjectName(QStringLiteral("map-filter-dot"));
  // The dot lies over the button, so without this a click on it would not reach the button.
  dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dot_->setFixedSize(6, 6);
  theme::setRole(dot_, "dot");
  // Over the face's top-right corner: 4 px from its top and right edge.
  dot_->move(2 + 32 - 4 - 6, 1 + 4);
  dot_->setVisible(filter_.changed());
}

// The menu belongs to the window, so it would outlive the button if not deleted here. If the
// window destroyed it first, the QPointer is null and only the application filter is removed.
MapMarkerFilterButton::~MapMarkerFilterButton() {
  qApp->removeEventFilter(this);
  if (menu_) {
    // The menu and its window tell this button nothing while they go.
    menu_->removeEventFilter(this);
    if (QWidget* host = menu_->parentWidget()) host->removeEventFilter(this);
    delete menu_.data();
  }
}

// Calls no owner callback, so the owner can use it freely from inside one.
void MapMarkerFilterButton::setFilter(const MapMarkerFilter& filter) {
  filter_ = filter;
  dot_->setVisible(filter_.changed());
  syncMenu();
}

bool MapMarkerFilterButton::isMenuOpen() const { return menu_ && menu_->isVisible(); }

void MapMarkerFilterButton::toggleMenu() {
  if (isMenuOpen()) {
    menu_->hide();
    return;
  }
  if (!menu_) buildMenu();
  QWidget* host = window();
  // The button may have moved to another window since the menu was built. Installing the filter
  // again on the same window does not make events arrive twice.
  menu_->setParent(host);
  host->installEventFilter(this);
  syncMenu();
  // Placed before it is shown, so it does not appear at its previous position first.
  placeMenu();
  menu_->show();
  // Over the page, under the scrim of a dialog open over the window.
  floating_place::raise(menu_);
  // While it is open the menu follows the whole window: Esc, and side panels that open over
  // its place.
  qApp->installEventFilter(this);
}

bool MapMarkerFilterButton::menuOutOfPlace() const {
  QWidget* host = menu_ ? menu_->parentWidget() : nullptr;
  if (!host) return false;
  // "F" clipped out of sight (the map narrowed under a side panel): nothing would close it.
  if (!isVisible() || anchor_->visibleRegion().isEmpty()) return true;
  // The menu is a child of host, so its geometry is in host coordinates; the panels, which may be
  // nested deeper, are mapped to the same system before the comparison.
  const QRect menuRect = menu_->geometry();
  for (SidePanel* panel : host->findChildren<SidePanel*>()) {
    if (!panel->isVisible()) continue;
    if (QRect(panel->mapTo(host, QPoint(0, 0)), panel->size()).intersects(menuRect)) return true;
  }
  return false;
}

// One layout change can send many events. The flag folds them into a single check, queued to run
// after the current events are handled.
void MapMarkerFilterButton::checkPlaceLater() {
  if (placeCheckPending_) return;
  placeCheckPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the check, so events raised by hiding the menu can queue a new one.
        placeCheckPending_ = false;
        if (isMenuOpen() && menuOutOfPlace()) menu_->hide();
      },
      Qt::QueuedConnection);
}

void MapMarkerFilterButton::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden window (minimised) hides the menu with it; it comes back with the window.
  if (!event->spontaneous() && isMenuOpen()) menu_->hide();
}

void MapMarkerFilterButton::placeMenu() {
  QWidget* host = menu_->parentWidget();
  if (!host) return;
  menu_->adjustSize();
  constexpr int kMargin = 8;
  // Left edge of the painted face (x 2) and 6 px below its bottom (1 + 32), in the anchor's
  // coordinates.
  QPoint at = anchor_->mapTo(host, QPoint(2, 1 + 32 + 6));
  // inside the part of the window beside the open side panels (and beside the page's
  // columns where that leaves the menu room)
  const QRect room =
      floating_place::freeArea(host, menu_->width() + 2 * kMargin).adjusted(kMargin, kMargin, -kMargin, -kMargin);
  // QRect::right() is the last pixel inside, hence the + 1: with room from 8 to 791 and a 276 px
  // menu, x is at most 516. The inner max keeps the upper limit from falling below the lower one,
  // which std::clamp does not allow; a menu too large for the room starts at its left or top edge.
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - menu_->width())));
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - menu_->height())));
  menu_->move(at);
}

bool MapMarkerFilterButton::eventFilter(QObject* watched, QEvent* event) {
  // Stands before the isMenuOpen() test because a menu being hidden may no longer count as open.
  // Whatever closed the menu, its Hide event ends the application-wide watch.
  if (menu_ && watched == menu_.data() && event->type() == QEvent::Hide) qApp->removeEventFilter(this);
  if (isMenuOpen() && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    const QWidget* host = menu_->parentWidget();
    switch (event->type()) {
      // Qt offers a key as ShortcutOverride before KeyPress. Accepting the first keeps Esc from
      // firing a shortcut and brings it back as a key press, which is where the menu closes.
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress: {
        // Esc closes the menu first, before the side panel or the page under it.
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc with a modifier, or pressed in another window such as a dialog, is left alone; the
        // keypad flag does not count as a modifier.
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            widget->window() != host)
          break;
        event->accept();
        if (event->type() == QEvent::KeyPress) menu_->hide();
        return true;
      }
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
        // The menu's own events are skipped, since placing or showing it would otherwise trigger a
        // check of itself.
        if (widget != menu_.data() && widget->window() == host) checkPlaceLater();
        break;
      default: break;
    }
  }
  // A new window size moves the button with the page's layout: the menu follows after it.
  if (menu_ && watched == menu_->parentWidget() && event->type() == QEvent::Resize && menu_->isVisible()) {
    // Queued so that the layout has moved the anchor first; the menu may have closed by then,
    // hence the second test.
    QMetaObject::invokeMethod(
        this, [this] { if (isMenuOpen()) placeMenu(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// Runs once per menu. If the window took the old menu with it, the next opening builds another and
// overwrites the switch pointers, which point to children of the menu.
void MapMarkerFilterButton::buildMenu() {
  menu_ = new QFrame(window());
  menu_->setObjectName(QStringLiteral("map-filter-menu"));
  menu_->installEventFilter(this);
  floating_place::markFloating(menu_);
  theme::setRole(menu_, "map-card");
  auto* shadow = new QGraphicsDropShadowEffect(menu_);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 3);
  shadow->setColor(theme::withAlpha(theme::ink, 40 / 255.0));
  menu_->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(menu_);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(0);
  // Each row is 252 px wide, which leaves 140 px for the label beside two 56 px cells. A height of
  // 0 keeps the row's natural height.
  auto addRow = [&](QWidget* row, int height) {
    row->setFixedWidth(252);
    if (height > 0) row->setFixedHeight(height);
    column->addWidget(row);
  };
  {
    auto* heading = new QWidget(menu_);
    auto* l = new QHBoxLayout(heading);
    l->setContentsMargins(0, 0, 0, 4);
    l->setSpacing(0);
    l->addStretch(1);
    for (const QString& text : {QStringLiteral("İkon"), QStringLiteral("İsim")}) {
      auto* label = cellLabel(text, heading, true);
      label->setObjectName(QStringLiteral("map-filter-heading-") + text);
      l->addWidget(label);
    }
    addRow(heading, 0);
  }
  for (MapMarkerGroup g : kMapMarkerGroups) {
    auto* row = new QWidget(menu_);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(cellLabel(groupLabel(g), row, false), 1);
    auto* icon = new MapSwitch(row);
    icon->setObjectName(QStringLiteral("map-filter-") + groupName(g));
    icon->setAccessibleName(groupLabel(g) + QStringLiteral(" ikon"));
    auto* name = new MapSwitch(row);
    name->setObjectName(QStringLiteral("map-filter-name-") + groupName(g));
    name->setAccessibleName(groupLabel(g) + QStringLiteral(" isim"));
    l->addWidget(switchCell(icon, row));
    l->addWidget(switchCell(name, row));
    iconSwitches_[g] = icon;
    nameSwitches_[g] = name;
    // Uses clicked, not toggled: setChecked in syncMenu emits toggled, which would report the
    // owner's own update back as a user change.
    connect(icon, &QAbstractButton::clicked, this, [this, g](bool on) {
      if (onGroup_) onGroup_(g, on);
    });
    connect(name, &QAbstractButton::clicked, this, [this, g](bool on) {
      if (onName_) onName_(g, on);
    });
    addRow(row, 40);
  }
  auto* divider = new QFrame(menu_);
  divider->setFixedHeight(1);
  theme::setRole(divider, "map-rule");
  addRow(divider, 1);
  {
    auto* row = new QWidget(menu_);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(cellLabel(QStringLiteral("Alt bölgeler"), row, false), 1);
    subzoneSwitch_ = new MapSwitch(row);
    subzoneSwitch_->setObjectName(QStringLiteral("map-filter-subzones"));
    subzoneSwitch_->setAccessibleName(QStringLiteral("Alt bölgeler"));
    l->addWidget(switchCell(subzoneSwitch_, row));
    // Fills the name column, so the subzones switch lines up with the icon switches.
    auto* empty = new QWidget(row);
    empty->setFixedWidth(56);
    l->addWidget(empty);
    connect(subzoneSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
      if (onSubzones_) onSubzones_(on);
    });
    addRow(row, 40);
  }
}

// Brings the switches back to filter_, also undoing a click the owner did not accept. Before the
// first opening there are no switches, so it returns early.
void MapMarkerFilterButton::syncMenu() {
  if (!menu_) return;
  for (MapMarkerGroup g : kMapMarkerGroups) {
    iconSwitches_[g]->setChecked(filter_.show(g));
    nameSwitches_[g]->setChecked(filter_.showName(g));
    // A name switch is disabled while its group's icons are off, but still shows the stored name
    // choice.
    nameSwitches_[g]->setEnabled(filter_.show(g));
  }
  subzoneSwitch_->setChecked(filter_.subzones());
}
