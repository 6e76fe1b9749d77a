// The top bar of the main window: centre, palette trigger and the status and action group.
#include "core/api.h"
#include "core/data.h"
#include "core/preferences.h"
#include "features/interventions/notifications_button.h"
#include "kit/app_icon_button.h"
#include "kit/count_badge.h"
#include "kit/plain_text.h"
#include "kit/preference_changes.h"
#include "kit/status_dot.h"
#include "kit/theme.h"
#include "kit/style_role.h"
#include "shell/desktop_shell.h"
#include "shell/palette_trigger.h"
#include "shell/shortcuts.h"
#include "shell/top_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A rounded, bordered pill: the connection state.
class Pill : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on the outermost pixels, so it is neither
    // cut off nor smeared. At the 30 px height set in the TopBar constructor, r is 29 high and the
    // radius 14.5, which makes each end a half circle.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(theme::color(theme::line));
    p.setBrush(theme::color(theme::white));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
};

// The messages toggle: a rounded button with the conversation icon, "Mesajlar" and a badge.
class MessagesToggle : public QWidget {
 public:
  MessagesToggle(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("messages-toggle"));
    setCursor(Qt::PointingHandCursor);
  }
  // Changes only the look and never calls onTap_, so TopBar::sync() may call it at any time
  // without toggling anything.
  void setOpen(bool open) {
    open_ = open;
    update();
  }

 protected:
  // Qt sends the release to the widget that took the press, so the rect() test lets a user cancel
  // by dragging off before letting go. The onTap_ test matters because calling an empty
  // std::function throws.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(theme::color(open_ ? theme::brand : theme::strongLine));
    p.setBrush(theme::color(open_ ? theme::brandSoft : theme::white));
    p.drawRoundedRect(r, 8, 8);
  }

 private:
  std::function<void()> onTap_;
  bool open_ = false;
};

}  // namespace

// Builds the widgets once, from left to right. Apart from the sound button, state such as labels,
// visibility and the centre list waits for the first sync(). Widgets made without a parent are
// adopted when a layout takes them.
TopBar::TopBar(DesktopShell& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
  setObjectName(QStringLiteral("top-bar"));
  setFixedHeight(60);
  auto* row = new QHBoxLayout(this);
  // The bottom margin of 1 keeps the children off the last pixel row, y = 59 of 60, where
  // paintEvent() draws the dividing line.
  row->setContentsMargins(20, 0, 16, 1);
  row->setSpacing(8);

  // Centre area (one share).
  auto* centre = new QWidget;
  auto* centreLayout = new QHBoxLayout(centre);
  centreLayout->setContentsMargins(0, 0, 0, 0);
  centerSwitch_ = new QComboBox;
  centerSwitch_->setObjectName(QStringLiteral("center-switch"));
  centerSwitch_->setFont(theme::font(theme::TextStyle::bodyStrong));
  centerSwitch_->setMinimumWidth(180);
  centerSwitch_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated reports a user's choice, not changes made in code, and syncingCenters_ also blocks
  // the handler while sync() refills the list. The selected order is cleared before the workspace
  // moves to the other centre.
  connect(centerSwitch_, &QComboBox::activated, this, [this](int index) {
    if (syncingCenters_) return;
    const QString id = centerSwitch_->itemData(index).toString();
    shell_.clearSelectedOrder();
    shell_.workspace().selectCenter(id);
  });
  centerName_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong);
  centerName_->setObjectName(QStringLiteral("center-name"));
  centerName_->setMinimumWidth(40);
  centreLayout->addWidget(centerSwitch_);
  centreLayout->addWidget(centerName_, 1);
  row->addWidget(centre, 1);

  // Palette area (two shares, the trigger centred, at most 420 px).
  auto* paletteArea = new QWidget;
  auto* paletteLayout = new QHBoxLayout(paletteArea);
  paletteLayout->setContentsMargins(0, 0, 0, 0);
  auto* trigger = new PaletteTrigger([this] { shell_.palette(); });
  trigger->setMaximumWidth(420);
  paletteLayout->addWidget(trigger, 1, Qt::AlignCenter);
  row->addWidget(paletteArea, 2);

  // Control group.
  pill_ = new Pill;
  pill_->setObjectName(QStringLiteral("connection-status"));
  pill_->setFixedHeight(30);
  auto* pillLayout = new QHBoxLayout(pill_);
  pillLayout->setContentsMargins(10, 0, 12, 0);
  pillLayout->setSpacing(6);
  pillDot_ = new components::StatusDot(theme::color(theme::warning), 8);
  pillLayout->addWidget(pillDot_);
  pillLabel_ = components::makeLabel(QString(), theme::TextStyle::label);
  pillLayout->addWidget(pillLabel_);
  row->addWidget(pill_);

  refresh_ = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), QStringLiteral("F5"),
                                           [this] { shell_.workspace().refresh(); });
  refresh_->setObjectName(QStringLiteral("refresh"));
  refresh_->setIcon(theme::icon(QStringLiteral("refresh"), theme::color(theme::mutedInk)));
  row->addWidget(refresh_);

  // The handler reads the setting at click time and stores its opposite; while it is unset, the
  // default true makes the first click store false. It leaves the button alone: the change notice
  // reaches syncSound() through the connection below. The icon and empty tooltip given here are
  // replaced at the end of the constructor.
  sound_ = new components::AppIconButton(QStringLiteral("info"), QString(), std::nullopt, [this] {
    Preferences& prefs = shell_.preferences();
    const bool on = prefs.boolValue(QStringLiteral("notification.sound"), true);
    prefs.setValue(QStringLiteral("notification.sound"), !on);
    components::preferenceChanges().bump();
  });
  sound_->setObjectName(QStringLiteral("sound-toggle"));
  connect(&components::preferenceChanges(), &components::PreferenceChanges::changed, this, &TopBar::syncSound);
  row->addWidget(sound_);

  shortcutsButton_ = new components::AppIconButton(QStringLiteral("info"), QStringLiteral("Klavye kısayolları"),
                                                   QStringLiteral("?"), [this] { shell_.showShortcuts(); });
  shortcutsButton_->setObjectName(QStringLiteral("shortcuts-button"));
  shortcutsButton_->setIcon(theme::icon(QStringLiteral("keyboard"), theme::color(theme::mutedInk)));
  row->addWidget(shortcutsButton_);

  bell_ = new NotificationsButton(shell_.alerts(), [this] { shell_.setNotifications(!shell_.notificationsOpen()); });
  row->addWidget(bell_);

  auto* toggle = new MessagesToggle([this] { shell_.setMessages(!shell_.messagesOpen()); }, nullptr);
  messagesToggle_ = toggle;
  toggle->setFixedHeight(34);
  auto* toggleLayout = new QHBoxLayout(toggle);
  toggleLayout->setContentsMargins(10, 0, 10, 0);
  toggleLayout->setSpacing(6);
  messagesIcon_ = new QLabel;
  toggleLayout->addWidget(messagesIcon_);
  messagesText_ = components::makeLabel(QStringLiteral("Mesajlar"), theme::TextStyle::label);
  theme::setRole(messagesText_, "toggle-text");
  toggleLayout->addWidget(messagesText_);
  messagesBadge_ = new components::CountBadge(0, Tone::danger);
  messagesBadge_->setObjectName(QStringLiteral("messages-toggle-badge"));
  toggleLayout->addWidget(messagesBadge_);
  row->addWidget(toggle);

  syncSound();
}

// Defined here because the conversion to QWidget* needs the full NotificationsButton type, which
// the header only declares.
QWidget* TopBar::notificationsButton() const { return bell_; }

// Live wins even when an error is recorded; with neither, the connection counts as being made.
// sync() picks the dot's colour by the same tests, so change both together.
QString TopBar::connectionLabel() const {
  const Workspace& w = shell_.workspace();
  if (w.live()) return QStringLiteral("Canlı");
  if (!w.error()) return QStringLiteral("Bağlanıyor");
  return QStringLiteral("Çevrimdışı");
}

QString TopBar::connectionToolTip() const {
  const auto& last = shell_.workspace().lastRefreshed();
  if (!last) return connectionLabel();
  const QString iso = last->toUTC().toString(Qt::ISODateWithMs);
  return connectionLabel() + QStringLiteral(" · son güncelleme ") +
         data::dateLabel(boost::json::value(iso.toStdString()), true);
}

// isHidden() reads the label's own flag, so the answer holds even while the bar or its window is
// not on screen, when isVisible() would be false.
bool TopBar::connectionLabelShown() const { return !pillLabel_->isHidden(); }

void TopBar::syncSound() {
  // The default true must match the one in the click handler, or an unset preference would show
  // one state and toggle from the other.
  const bool on = shell_.preferences().boolValue(QStringLiteral("notification.sound"), true);
  sound_->setTooltipText(on ? QStringLiteral("Bildirim sesi açık · kapatmak için tıklayın")
                            : QStringLiteral("Bildirim sesi kapalı · açmak için tıklayın"));
  sound_->setIcon(
      theme::icon(on ? QStringLiteral("volume") : QStringLiteral("volume_off"), theme::color(theme::mutedInk)));
  sound_->setProperty("on", on);
}

// Copies shell and workspace state into the widgets. The centre, pill, refresh button and messages
// toggle are tied to no change signal here, so they stay as they were until this runs again, also
// after a window resize.
void TopBar::sync() {
  const Workspace& w = shell_.workspace();
  const bool gate = shell_.setupRequired();
  const int windowWidth = shell_.window()->width();

  // Centre.
  const bool admin = data::textOf(data::member(shell_.api().user(), "role")) == QLatin1String("GLOBAL_ADMIN");
  const bool showSwitch = admin && !w.centers().empty();
  centerSwitch_->setVisible(showSwitch);
  centerName_->setVisible(!showSwitch);
  if (showSwitch) {
    syncingCenters_ = true;
    QStringList ids;
    for (const auto& c : w.centers()) ids << data::textOf(data::member(c, "id"));
    // The list is rebuilt only when the count, an id or a name differs, so a sync with nothing new
    // leaves the items alone. The count test comes first and keeps the index valid for both lists.
    // A renamed centre with the same id still causes a rebuild.
    bool same = centerSwitch_->count() == ids.size();
    for (int i = 0; same && i < ids.size(); ++i) {
      same = centerSwitch_->itemData(i).toString() == ids[i] &&
             centerSwitch_->itemText(i) == data::textOf(data::member(w.centers()[size_t(i)], "name"));
    }
    if (!same) {
      centerSwitch_->clear();
      for (size_t i = 0; i < w.centers().size(); ++i) {
        centerSwitch_->addItem(data::textOf(data::member(w.centers()[i], "name")), ids[int(i)]);
      }
    }
    // A centre id that is not in the list gives -1, which leaves the box with no selection.
    centerSwitch_->setCurrentIndex(ids.indexOf(w.centerId()));
    syncingCenters_ = false;
  } else {
    const auto& name = data::member(w.center(), "name");
    const QString text = name.is_null() ? QStringLiteral("Operasyon Merkezi") : data::textOf(name);
    // The text is cut to the label's present width, at least 40 px, so it fits a new width only
    // after another sync(). The tooltip keeps the full name.
    centerName_->setText(
        centerName_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, centerName_->width())));
    centerName_->setToolTip(components::plainToolTip(text));
  }

  // Connection pill.
  const QString label = connectionLabel();
  QRgb dot = theme::danger;
  if (w.live()) {
    dot = theme::success;
  } else if (!w.error()) {
    dot = theme::warning;
  }
  pillDot_->setColor(theme::color(dot));
  pillLabel_->setText(label);
  // At 1199 px only the dot is left and at 1200 the text returns; the tooltip and the "label"
  // property carry the text either way.
  pillLabel_->setVisible(windowWidth >= 1200);
  pill_->setToolTip(connectionToolTip());
  pill_->setProperty("label", label);

  refresh_->setEnabled(!w.loading());

  // Bell and messages toggle only outside the set-up.
  bell_->setVisible(!gate);
  bell_->setOpen(shell_.notificationsOpen());
  bell_->setCompact(windowWidth < 1200);
  messagesToggle_->setVisible(!gate);
  const bool open = shell_.messagesOpen();
  // The member is a plain QWidget* because MessagesToggle is local to this source file. The
  // constructor stores no other type in it, so the cast holds.
  static_cast<MessagesToggle*>(messagesToggle_)->setOpen(open);
  const QColor fg = theme::color(open ? theme::brandDeep : theme::ink);
  messagesIcon_->setPixmap(theme::iconPixmap(QStringLiteral("forum"), fg, 18));
  theme::setStyleProperty(messagesText_, "open", open);
  messagesBadge_->setCount(w.messageBadge());
  messagesToggle_->setToolTip(
      (open ? QStringLiteral("Mesaj kutusunu kapat · ") : QStringLiteral("Mesaj kutusunu aç · ")) +
      shortcuts::shortcutLabel(QStringLiteral("J")));
}

void TopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::color(theme::white));
  p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
}
