// The navigation rail of the main window and its destinations.
#include "core/clock.h"
#include "core/data.h"
#include "kit/count_badge.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"
#include "shell/nav_rail.h"
#include "shell/shell.h"
#include "shell/shortcuts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace rail_detail {

// A rail entry drawn by hand: it tracks the pointer and calls onTap on a left click.
class TappableItem : public QWidget {
 public:
  TappableItem(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}
  bool hovered() const { return hovered_; }

 protected:
  void enterEvent(QEnterEvent*) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the item does nothing, so a press can be cancelled by dragging away. An
    // empty callback is ignored.
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) onTap_();
  }

  std::function<void()> onTap_;
  bool hovered_ = false;
};

// One destination of the rail. Its icon and title are looked up in shell::screens() by index at
// each use, while selection, width mode and badge come in through set(), which NavRail::relayout
// calls for every shown item.
class NavItem : public TappableItem {
 public:
  NavItem(int index, std::function<void()> onTap, QWidget* parent)
      : TappableItem(std::move(onTap), parent), index_(index) {
    setObjectName(QStringLiteral("nav-%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    setAttribute(Qt::WA_Hover);
    const auto& screen = shell::screens()[size_t(index)];
    // Shortcut digits are one higher than the index: item 0 shows the key 1 and item 7 the key 8.
    setToolTip(screen.title + QStringLiteral(" · ") + shortcuts::shortcutLabel(QString::number(index + 1)));
    // Two badges hold the same count: this one sits on the icon in the narrow rail, the other at
    // the right edge in the wide rail. At most one is shown at a time.
    small_ = new components::CountBadge(0, Tone::danger, /*showZero=*/false, /*muted=*/false, this);
    small_->setObjectName(QStringLiteral("nav-badge-%1").arg(index));
    count_ = new components::CountBadge(0, Tone::danger, /*showZero=*/false, /*muted=*/false, this);
    count_->setObjectName(QStringLiteral("nav-count-%1").arg(index));
  }

  void set(bool selected, bool wide, qint64 badge) {
    selected_ = selected;
    wide_ = wide;
    badge_ = badge;
    small_->setCount(badge);
    count_->setCount(badge);
    // Zero or a negative count hides both badges. With a count of 3, the narrow rail shows this
    // one and the wide rail the next.
    small_->setVisible(!wide && badge >= 1);
    count_->setVisible(wide && badge > 0);
    // Placed after the counts are set, because a badge's size can depend on the number it shows.
    place();
    update();
  }

 protected:
  // The badge positions depend on the item's width, which changes at each step of the rail's
  // animation.
  void resizeEvent(QResizeEvent*) override { place(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (selected_ || hovered_) {
      QPainterPath path;
      path.addRoundedRect(r, 8, 8);
      // Selection wins over hover when both apply.
      p.fillPath(path, theme::color(selected_ ? theme::railSelected : theme::railHover));
    }
    const QColor fg = (selected_ || hovered_) ? QColor(Qt::white) : theme::color(theme::railMuted);
    const auto& screen = shell::screens()[size_t(index_)];
    // Must match the same formula in place(), or the small badge drifts off the icon.
    const int iconX = wide_ ? 20 : (width() - 20) / 2;
    p.drawPixmap(iconX, (height() - 20) / 2, theme::iconPixmap(screen.icon, fg, 20));
    if (wide_) {
      QFont f = theme::font(theme::TextStyle::body, selected_ ? 700 : 500);
      p.setFont(f);
      p.setPen(fg);
      // The title ends 6 pixels before the visible count, or 16 before the edge without one. At
      // width 200 with a badge 20 wide, the badge starts at 164 and the title runs from 52 to 158.
      const int right = count_->isVisible() ? count_->x() - 6 : width() - 16;
      // The width is held at zero or more, as the item may be too narrow for any text while the
      // rail is animating.
      const QRect textRect(iconX + 32, 0, std::max(0, right - iconX - 32), height());
      p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(screen.title, Qt::ElideRight, textRect.width()));
    }
  }

 private:
  void place() {
    small_->adjustSize();
    count_->adjustSize();
    const int iconX = wide_ ? 20 : (width() - 20) / 2;
    // The icon is 20 pixels wide and starts at y 10, so this offset puts the badge over its upper
    // right corner.
    small_->move(iconX + 12, 4);
    count_->move(width() - 16 - count_->width(), (height() - count_->height()) / 2);
  }

  int index_;
  bool selected_ = false;
  bool wide_ = false;
  qint64 badge_ = 0;
  components::CountBadge* small_;
  components::CountBadge* count_;
};

// The entry that widens or narrows the rail. It holds no state of its own beyond the width mode: a
// click only calls back, and the new mode returns through setWide().
class NavButton : public TappableItem {
 public:
  NavButton(std::function<void()> onTap, QWidget* parent) : TappableItem(std::move(onTap), parent) {
    setObjectName(QStringLiteral("nav-toggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
  }
  void setWide(bool wide) {
    wide_ = wide;
    const QString tip = wide ? QStringLiteral("Menüyü daralt") : QStringLiteral("Menüyü genişlet");
    setToolTip(tip + QStringLiteral(" · ") + shortcuts::shortcutLabel(QStringLiteral("B")));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 8, 8);
      p.fillPath(path, theme::color(theme::railHover));
    }
    const QColor fg = hovered_ ? QColor(Qt::white) : theme::color(theme::railMuted);
    const int iconX = wide_ ? 20 : (width() - 20) / 2;
    p.drawPixmap(iconX, (height() - 20) / 2,
                 theme::iconPixmap(wide_ ? QStringLiteral("chevrons_left") : QStringLiteral("chevrons_right"), fg, 20));
    if (wide_) {
      p.setFont(theme::font(theme::TextStyle::body, 500));
      p.setPen(fg);
      // Only the "narrow" wording is ever painted, since text is drawn in the wide mode alone; the
      // other wording appears in the tooltip. With the icon at 20, the text starts at 52 and ends
      // 8 pixels before the edge.
      p.drawText(QRect(iconX + 32, 0, width() - iconX - 40, height()), Qt::AlignVCenter | Qt::TextSingleLine,
                 QStringLiteral("Menüyü daralt"));
    }
  }

 private:
  bool wide_ = false;
};

// Shows the signed-in user and opens the menu. It reads the name and initials from the rail when
// painting, so a changed user appears only after a repaint, which setWide() asks for. The rail is
// also its parent, so the reference stays valid for the button's whole life.
class UserButton : public QWidget {
 public:
  explicit UserButton(NavRail& rail) : QWidget(&rail), rail_(rail) {
    setObjectName(QStringLiteral("user-menu"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
  }
  void setWide(bool wide) {
    wide_ = wide;
    setToolTip(components::plainToolTip(rail_.userName()));
    update();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos())) rail_.openMenu();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = 32;
    const int x = wide_ ? 16 : (width() - d) / 2;
    const QRectF avatar(x, (height() - d) / 2.0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(theme::railSelected));
    p.drawEllipse(avatar);
    const QString initials = rail_.initials();
    p.setPen(Qt::white);
    p.setFont(theme::font(theme::TextStyle::label, 700));
    // The initials are empty when the name is empty or only spaces; the question mark keeps the
    // circle from looking blank.
    p.drawText(avatar, Qt::AlignCenter, initials.isEmpty() ? QStringLiteral("?") : initials);
    if (wide_) {
      p.setFont(theme::font(theme::TextStyle::body, 600));
      // The wide layout puts the circle at 16, so the name starts at 16 + 32 + 10 = 58 and is cut
      // 12 pixels before the edge.
      const QRect text(x + d + 10, 0, width() - (x + d + 10) - 12, height());
      p.drawText(text, Qt::AlignVCenter | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(rail_.userName(), Qt::ElideRight, text.width()));
    }
  }

 private:
  NavRail& rail_;
  bool wide_ = false;
};

}  // namespace rail_detail

// A small brand mark for the rail's header.
namespace {
class RailBrand : public QWidget {
 public:
  explicit RailBrand(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, theme::color(theme::brand));
    velmora_loader::paintMark(p, QRectF(6, 6, 20, 20), std::nullopt, Qt::white);
  }
};
}  // namespace

NavRail::NavRail(Clock& clock, bool expanded, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), clock_(clock), callbacks_(std::move(callbacks)), expanded_(expanded) {
  setObjectName(QStringLiteral("nav-rail"));
  setFixedWidth(expanded ? shell::kRailWide : shell::kRailNarrow);
  header_ = new QWidget(this);
  // Created before the word label on purpose: relayout() finds the mark as the header's first
  // direct child, so a widget added ahead of it would be moved in its place.
  auto* brand = new RailBrand(header_);
  brand->move(0, 0);
  brandWord_ = new QLabel(QStringLiteral("velmora"), header_);
  QFont f = theme::font(theme::TextStyle::sectionTitle, 800);
  f.setPointSizeF(f.pointSizeF() + 1);
  brandWord_->setFont(f);
  theme::setRole(brandWord_, "on-brand");
  destinations_ = new QScrollArea(this);
  destinations_->setObjectName(QStringLiteral("nav-destinations"));
  destinations_->setFrameShape(QFrame::NoFrame);
  destinations_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  destinations_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The area must not size its content, because relayout() computes the list's width and height
  // itself.
  destinations_->setWidgetResizable(false);
  theme::setRole(destinations_, "clear");
  destinations_->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  // The area takes ownership of the list, which is created without a parent.
  destinations_->setWidget(list);
  // The loop count, the size of items_ and the bounds in item() and relayout() all have to agree,
  // and shell::screens() needs an entry for each index.
  for (int i = 0; i < 8; ++i) {
    items_[size_t(i)] = new rail_detail::NavItem(
        i,
        [this, i] {
          if (callbacks_.onNavigate) callbacks_.onNavigate(i);
        },
        list);
  }
  toggle_ = new rail_detail::NavButton(
      [this] {
        if (callbacks_.onToggle) callbacks_.onToggle();
      },
      this);
  userButton_ = new rail_detail::UserButton(*this);
  animation_ = new Timer(clock_, this);
  animation_->setInterval(16);
  connect(animation_, &Timer::timeout, this, [this] {
    // Progress is taken from the clock and not from the number of ticks, so late ticks make the
    // movement coarser but not longer. The clamp stops a late last tick from overshooting.
    const double t = std::clamp(double(clock_.monotonicMs() - animationStart_) / shell::kRailAnimationMs, 0.0, 1.0);
    // Fast at first, then slower: halfway through the time, t = 0.5 gives 1 - 0.125 = 0.875, so a
    // move from 60 to 220 already stands at 200.
    const double eased = 1.0 - std::pow(1.0 - t, 3.0);  // ease-out
    // Each new width leads to a resize event, and so to relayout(), which keeps the children in
    // step with the animation.
    setFixedWidth(int(std::lround(fromWidth_ + (toWidth_ - fromWidth_) * eased)));
    if (t >= 1.0) animation_->stop();
  });
  relayout();
}

// Starts from the present width, so a toggle in the middle of a movement turns back from where the
// rail stands instead of jumping.
void NavRail::animateTo(int target) {
  // Nothing to do when the rail is already moving to this width or resting at it; restarting would
  // stretch a running animation.
  if (toWidth_ == target && (animation_->isActive() || width() == target)) return;
  fromWidth_ = width();
  toWidth_ = target;
  animationStart_ = clock_.monotonicMs();
  // A timer still running from an earlier move then holds this width, as both ends are equal, and
  // stops itself once its time is up.
  if (fromWidth_ == target) return;
  animation_->start();
}

// Takes the shell's whole state in one call. Only a change of expanded starts the animation, but
// the layout is redone each time, because the selection, the badges, the visible items and the
// user may have changed without it.
void NavRail::setState(bool expanded, bool setupRequired, int current, const boost::json::object& user) {
  const bool changedExpanded = expanded != expanded_;
  expanded_ = expanded;
  setupRequired_ = setupRequired;
  current_ = current;
  user_ = user;
  if (changedExpanded) animateTo(expanded ? shell::kRailWide : shell::kRailNarrow);
  relayout();
}

QWidget* NavRail::item(int index) const {
  if (index < 0 || index > 7) return nullptr;
  auto* it = items_[size_t(index)];
  // isHidden() tells whether the item itself was hidden, so the answer is right even before the
  // rail is on screen, when isVisible() would be false for every item.
  return it && !it->isHidden() ? it : nullptr;
}

int NavRail::itemCount() const {
  int n = 0;
  for (auto* it : items_) n += it->isHidden() ? 0 : 1;
  return n;
}

QString NavRail::nameOf(const boost::json::object& user) {
  const auto& name = data::member(user, "fullName");
  // Only a null name gets the general word for an account; an empty one is passed on as it is.
  return name.is_null() ? QStringLiteral("Hesap") : data::textOf(name);
}

// Takes the first character of at most the first two words: "ada deniz su" gives "AD", "ada" gives
// "A", and a blank name gives an empty text. Splitting on runs of white space means double spaces
// add no empty piece.
QString NavRail::initialsOf(const QString& name) {
  const QStringList pieces = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QString out;
  for (int i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i) {
    const QString& piece = pieces.at(i);
    // The first character as the user sees it (a surrogate pair stays whole).
    const int len = piece.size() > 1 && piece.at(0).isHighSurrogate() ? 2 : 1;
    out += piece.left(len);
  }
  return out.toUpper();
}

QString NavRail::userName() const { return nameOf(user_); }
QString NavRail::initials() const { return initialsOf(userName()); }

// The account and settings entries are left out while set-up is required, matching the
// destinations that relayout() hides then. Each pair is the value choose() tests and the label
// shown.
QList<std::pair<QString, QString>> NavRail::menuEntries() const {
  QList<std::pair<QString, QString>> out;
  if (!setupRequired_) {
    out << std::pair{QStringLiteral("account"), QStringLiteral("Hesabım")}
        << std::pair{QStringLiteral("settings"), QStringLiteral("Ayarlar")};
  }
  out << std::pair{QStringLiteral("shortcuts"), QStringLiteral("Klavye kısayolları")}
      << std::pair{QStringLiteral("signout"), QStringLiteral("Oturumu kapat")};
  return out;
}

// The last branch takes every value not named above it, so a new menu entry needs its own branch
// here or choosing it signs the user out.
void NavRail::choose(const QString& value) {
  if (value == QLatin1String("account")) {
    if (callbacks_.onAccount) callbacks_.onAccount();
  } else if (value == QLatin1String("settings")) {
    // Settings is an ordinary destination, the last of the rail's items, so it goes through the
    // same callback as a click on it.
    if (callbacks_.onNavigate) callbacks_.onNavigate(7);
  } else if (value == QLatin1String("shortcuts")) {
    if (callbacks_.onShortcuts) callbacks_.onShortcuts();
  } else if (callbacks_.onSignOut) {
    callbacks_.onSignOut();
  }
}

void NavRail::openMenu() {
  // A popup owned by the rail, gone once closed: nothing waits on this call's stack.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The header: the name in bold and the role's label below it; it cannot be chosen.
  auto* header = new QWidget(menu);
  header->setObjectName(QStringLiteral("user-menu-header"));
  auto* lines = new QVBoxLayout(header);
  lines->setContentsMargins(14, 8, 14, 6);
  lines->setSpacing(2);
  auto* name = components::makeLabel(userName(), theme::TextStyle::bodyStrong, header);
  name->setObjectName(QStringLiteral("user-menu-name"));
  auto* role =
      components::makeLabel(data::label(data::textOf(data::member(user_, "role"))), theme::TextStyle::small, header);
  role->setObjectName(QStringLiteral("user-menu-role"));
  lines->addWidget(name);
  lines->addWidget(role);
  auto* headerAction = new QWidgetAction(menu);
  headerAction->setDefaultWidget(header);
  // Disabled, so neither the mouse nor the keyboard can choose the header.
  headerAction->setEnabled(false);
  menu->addAction(headerAction);
  menu->addSeparator();
  const QHash<QString, QString> icons = {{QStringLiteral("account"), QStringLiteral("person")},
                                         {QStringLiteral("settings"), QStringLiteral("sliders")},
                                         {QStringLiteral("shortcuts"), QStringLiteral("keyboard")},
                                         {QStringLiteral("signout"), QStringLiteral("logout")}};
  for (const auto& [value, label] : menuEntries()) {
    // Sets signing out apart from the harmless entries above it.
    if (value == QLatin1String("signout")) menu->addSeparator();
    auto* action = menu->addAction(theme::icon(icons.value(value), theme::color(theme::mutedInk)), label);
    // The choice is recognised by this value, so labels can be reworded without touching choose().
    action->setData(value);
  }
  connect(menu, &QMenu::triggered, this, [this](QAction* chosen) {
    // Actions without a value, such as the header, must not reach choose(), where an unknown value
    // means signing out.
    if (chosen->data().isValid()) choose(chosen->data().toString());
  });
  // popup() returns at once and the choice arrives later through the signal. The menu is asked for
  // at the top middle of the button, and Qt shifts it to stay on the screen.
  menu->popup(userButton_->mapToGlobal(QPoint(userButton_->width() / 2, 0)));
}

// Places all children by hand from the current size; it runs at construction, on every setState()
// and on every resize. Badge counts and visibility are asked from the callbacks here and nowhere
// else in the rail, so a new count shows only after one of these.
void NavRail::relayout() {
  const bool wide = wideLayout();
  const int w = width();
  header_->setGeometry(0, 0, w, 64);
  // An empty name matches any child, so this yields the first one added, the brand mark.
  auto* brand = header_->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (brand) brand->move(wide ? 18 : (w - 32) / 2, 16);
  brandWord_->setVisible(wide);
  brandWord_->adjustSize();
  brandWord_->move(18 + 32 + 10, 16 + (32 - brandWord_->height()) / 2);
  // The destinations fill the height between the header and the collapse button and
  // scroll when they do not fit.
  const int toggleTop = height() - 52 - 12 - 40;
  const int listTop = 72;
  // At height 600 the button starts at 496 and the list gets 496 - 4 - 72 = 420 pixels. A very low
  // window would give a negative height, hence the floor of zero.
  destinations_->setGeometry(0, listTop, w, std::max(0, toggleTop - 4 - listTop));
  std::array<bool, 8> shown{};
  int listHeight = 4;
  for (int i = 0; i < 8; ++i) {
    // Set-up hides every destination; without a visibility callback all of them are shown.
    shown[size_t(i)] = !setupRequired_ && (!callbacks_.isVisible || callbacks_.isVisible(i));
    // Each item takes 40 pixels and a gap of 2. All eight need 4 + 8 * 42 = 340, so they fit in
    // the 420 above without scrolling.
    if (shown[size_t(i)]) listHeight += 42;
  }
  // Beside a scroll bar the items give it its width.
  const int itemWidth =
      listHeight > destinations_->height() ? w - destinations_->verticalScrollBar()->sizeHint().width() : w;
  int y = 4;
  for (int i = 0; i < 8; ++i) {
    auto* it = items_[size_t(i)];
    it->setVisible(shown[size_t(i)]);
    // A hidden item does not advance y, so the ones below close up without a hole.
    if (!shown[size_t(i)]) continue;
    it->set(i == current_, wide, callbacks_.badgeFor ? callbacks_.badgeFor(i) : 0);
    it->setGeometry(0, y, itemWidth, 40);
    y += 42;
  }
  destinations_->widget()->resize(itemWidth, listHeight);
  toggle_->setWide(wide);
  toggle_->setGeometry(0, toggleTop, w, 40);
  userButton_->setWide(wide);
  // The button ends 8 pixels above the bottom edge and starts 4 below the collapse button, which
  // spans height - 104 to height - 64. Changing a height here means changing toggleTop too.
  userButton_->setGeometry(0, height() - 52 - 8, w, 52);
}

// relayout() sets only the children's geometry, not the rail's own width, so it cannot set off
// another resize of the rail.
void NavRail::resizeEvent(QResizeEvent*) { relayout(); }

void NavRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::color(theme::railFill));
}
