#pragma once
// The main window of a signed-in session: the navigation rail, the top bar, the banners,
// the body (set-up gate, loader, error or the page of the shown screen), the messages and
// order detail side panels, the command palette and the window-wide keys. The shell owns
// the session's live models from its start to its end and hands navigation to the
// screens as callbacks.

#include "core/async.h"
#include "core/workspace.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Api;
class DesktopUpdates;
class DispatchController;
class InterventionAlerts;
class MessageDesk;
class NotificationAudio;
class OrderPanel;
class Preferences;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ShellNavigator;
class SidePanel;
class Timer;
namespace components {
class AppIconButton;
class CountBadge;
class EmptyState;
class ErrorLine;
class StatusDot;
}  // namespace components

namespace shell {

struct Screen {
  QString title;
  QString icon;
};
// The eight screens in index order (rail, palette and shortcuts share this table).
const std::array<Screen, 8>& screens();
// Index 6 (the account summary) only with the finance right; every other index always.
bool destinationVisible(const Api& api, int index);
// The indexes 0..7 that destinationVisible allows.
QList<int> visibleScreenDigits(const Api& api);
// The messages panel docks when the body keeps at least 1,000 px beside it.
bool messagesDocked(double availableWidth, double panelWidth);

inline constexpr double kMessagesMin = 320, kMessagesMax = 520, kMessagesDefault = 380;
inline constexpr double kDetailMin = 340, kDetailMax = 560, kDetailDefault = 400;
inline constexpr int kRailWide = 200, kRailNarrow = 64, kRailWideLayout = 160, kRailAnimationMs = 160;

}  // namespace shell

// ---- Command palette ------------------------------------------------------------------

struct PaletteItem {
  QString title;
  QString subtitle;
  QString icon;
  std::function<void()> action;
  std::optional<QString> shortcut;
};

struct PaletteGroup {
  QString title;
  std::vector<PaletteItem> items;
};

// The Turkish-folded search keys of the workspace's orders, couriers and restaurants,
// computed once per workspace refresh (not per keystroke).
class PaletteIndex : public QObject {
  Q_OBJECT
 public:
  explicit PaletteIndex(Workspace& workspace, QObject* parent = nullptr);
  // Rebuilds the keys when the record lists changed since the last build.
  void ensure();
  const std::vector<QString>& orderKeys() { return ensure(), orderKeys_; }
  const std::vector<QString>& courierKeys() { return ensure(), courierKeys_; }
  const std::vector<QString>& restaurantKeys() { return ensure(), restaurantKeys_; }
  int builds() const { return builds_; }
  Workspace& workspace() const { return workspace_; }

 private:
  struct Fingerprint {
    const void* orders = nullptr;
    const void* couriers = nullptr;
    const void* restaurants = nullptr;
    size_t sizes[3] = {0, 0, 0};
    int generation = -1;
    qint64 refreshed = 0;
    bool operator==(const Fingerprint&) const = default;
  };
  Fingerprint fingerprint() const;

  Workspace& workspace_;
  std::optional<Fingerprint> built_;
  std::vector<QString> orderKeys_;
  std::vector<QString> courierKeys_;
  std::vector<QString> restaurantKeys_;
  // An order's key by its content revision, kept while the restaurants read the same: a
  // build after a refresh folds only the orders that changed.
  QHash<quint64, QString> orderKeyAt_;
  std::vector<quint64> restaurantsKeyed_;
  int builds_ = 0;
};

namespace palette_detail {
class Slot;
}

class CommandPalette : public QDialog {
  Q_OBJECT
 public:
  using RecordAction = std::function<void(const boost::json::object&)>;
  CommandPalette(Workspace& workspace, PaletteIndex& index, std::vector<PaletteItem> actions, RecordAction onOrder,
                 RecordAction onCourier, RecordAction onRestaurant, QWidget* parent = nullptr);
  ~CommandPalette() override;

  // The groups for the current query.
  std::vector<PaletteGroup> groups() const;
  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  int selected() const { return selected_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<PaletteItem>& rows() const { return rows_; }
  // Titles of the shown groups, in order.
  QStringList shownGroupTitles() const { return groupTitles_; }
  QLineEdit* field() const { return field_; }
  bool showsEmptyState() const;
  // Closes the dialog, then runs the entry's action.
  void run(const PaletteItem& item);
  void moveSelection(int delta);
  void runSelected();
  QWidget* card() const { return card_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  friend class palette_detail::Slot;
  void sync();
  void placeCard();
  QPixmap backdrop_;  // the window behind, where it is drawn from a picture

  Workspace& workspace_;
  PaletteIndex& index_;
  std::vector<PaletteItem> actions_;
  RecordAction onOrder_, onCourier_, onRestaurant_;
  QString query_;
  int selected_ = 0;
  std::vector<PaletteItem> rows_;
  QStringList groupTitles_;

  QWidget* card_ = nullptr;
  QLineEdit* field_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  std::vector<palette_detail::Slot*> slots_;
  components::EmptyState* empty_ = nullptr;
};

// The field-like trigger of the top bar that opens the palette.
class PaletteTrigger : public QWidget {
  Q_OBJECT
 public:
  explicit PaletteTrigger(std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  std::function<void()> onTap_;
  bool hovered_ = false;
};

// ---- Navigation rail -------------------------------------------------------------------

namespace rail_detail {
class NavItem;
class NavButton;
class UserButton;
}  // namespace rail_detail

class NavRail : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<qint64(int)> badgeFor;
    std::function<bool(int)> isVisible;
    std::function<void(int)> onNavigate;
    std::function<void()> onToggle;
    std::function<void()> onAccount;
    std::function<void()> onShortcuts;
    std::function<void()> onSignOut;
  };
  NavRail(Clock& clock, bool expanded, Callbacks callbacks, QWidget* parent = nullptr);

  // The shell's rebuild.
  void setState(bool expanded, bool setupRequired, int current, const boost::json::object& user);
  bool expanded() const { return expanded_; }
  bool wideLayout() const { return width() >= shell::kRailWideLayout; }
  // The destination of a screen, or null when it is not listed.
  QWidget* item(int index) const;
  // The scrolling area that holds the destinations.
  QScrollArea* destinations() const { return destinations_; }
  int itemCount() const;
  QString userName() const;
  QString initials() const;
  // The entries of the user menu as (value, label), dividers and the header left out.
  QList<std::pair<QString, QString>> menuEntries() const;
  void choose(const QString& value);

  static QString initialsOf(const QString& name);
  static QString nameOf(const boost::json::object& user);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class rail_detail::UserButton;
  void animateTo(int width);
  void relayout();
  void openMenu();

  Clock& clock_;
  Callbacks callbacks_;
  bool expanded_;
  bool setupRequired_ = false;
  int current_ = 0;
  boost::json::object user_;
  QWidget* header_ = nullptr;
  QLabel* brandWord_ = nullptr;
  QScrollArea* destinations_ = nullptr;  // scrolls the destinations on a short window
  std::array<rail_detail::NavItem*, 8> items_{};
  rail_detail::NavButton* toggle_ = nullptr;
  rail_detail::UserButton* userButton_ = nullptr;
  Timer* animation_ = nullptr;
  int fromWidth_ = 0;
  int toWidth_ = 0;
  qint64 animationStart_ = 0;
};

// ---- Set-up gate -----------------------------------------------------------------------

class SetupGate : public QWidget {
  Q_OBJECT
 public:
  SetupGate(std::function<Task<void>()> onOpen, std::function<void()> onSignOut, QString key,
            QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  const QString& key() const { return key_; }
  QWidget* openButton() const;
  Task<void> open();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void sync();
  std::function<Task<void>()> onOpen_;
  std::function<void()> onSignOut_;
  QString key_;
  bool busy_ = false;
  bool opened_ = false;
  QWidget* openButton_ = nullptr;
};

// ---- The shell -------------------------------------------------------------------------

class TopBar;
class PendingPayments;
class NotificationsPanel;
class NotificationToasts;
namespace shell_detail {
class PageArea;
}

struct DesktopShellOptions {
  Clock* clock = nullptr;                     // systemClock() when null
  Workspace::ClientFactory streamClient;      // the live stream's HTTP clients
  // Opens the centre's set-up (default: operations_setup::configureServiceArea).
  std::function<Task<void>(QWidget*, Workspace&)> setupOpener;
  // The sign-out question (default: components::confirm).
  std::function<Task<bool>(QWidget*, const QString&, const QString&, const QString&)> confirm;
};


class DesktopShell : public QWidget {
  Q_OBJECT
 public:
  using Options = DesktopShellOptions;

  DesktopShell(Api& api, DesktopUpdates* updates, Preferences& preferences, Options options = {},
               QWidget* parent = nullptr);
  ~DesktopShell() override;

  // ---- models ----
  Api& api() const { return api_; }
  Preferences& preferences() const { return preferences_; }
  Workspace& workspace() const { return *w_; }
  DispatchController& dispatch() const { return *dispatch_; }
  OrderPanel& liveOrders() const { return *liveOrders_; }
  OrderPanel& liveOrdersSecond() const { return *liveOrdersSecond_; }
  OrderPanel& pageOrders() const { return *pageOrders_; }
  InterventionAlerts& alerts() const { return *alerts_; }
  MessageDesk& desk() const { return *desk_; }
  PaletteIndex& paletteIndex() const { return *paletteIndex_; }

  // ---- state ----
  int screen() const { return screen_; }
  const QString& settingsGroup() const { return settingsGroup_; }
  const std::optional<boost::json::object>& selectedOrder() const { return selectedOrder_; }
  bool historyOpen() const { return historyOpen_; }
  bool railExpanded() const { return railExpanded_; }
  bool paletteOpen() const { return paletteOpen_; }
  bool messagesOpen() const { return messagesOpen_; }
  bool notificationsOpen() const { return notificationsOpen_; }
  double messagesWidth() const { return messagesWidth_; }
  double detailWidth() const { return detailWidth_; }

  // ---- operations ----
  void navigate(int index, const std::optional<QString>& group = std::nullopt);
  void selectOrder(const boost::json::object& order);
  // Clears the selected order (the detail closes).
  void clearSelectedOrder();
  void focusOrder(const boost::json::object& order);
  void openOrderHistory(bool fromSettings = false);
  void closeOrderHistory();
  void escape();
  void setMessages(bool open);
  void setNotifications(bool open);
  // Goes to what an intervention concerns (its order, courier or restaurant, else the feed).
  Task<void> openIntervention(const boost::json::object& item);
  // The full interventions feed in the İletişim screen.
  void openInterventionFeed();
  void toggleRail();
  Task<void> signOut();
  bool setupRequired() const;
  bool typing() const;
  qint64 navBadge(int index) const;
  Task<void> palette();
  std::vector<PaletteItem> paletteActions();
  void showShortcuts();

  // ---- views (for the frame's own tests) ----
  NavRail* rail() const { return rail_; }
  TopBar* topBar() const { return topBar_; }
  PendingPayments* pendingPayments() const { return pending_; }
  // The update banner under the top bar (null without an updater).
  QWidget* updateBanner() const { return updateBanner_; }
  CommandPalette* openPalette() const { return palette_; }
  QDialog* shortcutsDialog() const { return shortcutsDialog_; }
  // The widget the body shows now: the gate, the loader, the error line or the page area.
  QWidget* body() const;
  SetupGate* gate() const { return gate_; }
  components::ErrorLine* errorLine() const { return errorLine_; }
  // The page of the shown screen (or the past-orders page).
  QWidget* currentPage() const;
  SidePanel* messagesPanel() const;
  NotificationsPanel* notificationsPanel() const { return notificationsPanel_; }
  NotificationToasts* notificationToasts() const { return toasts_; }
  SidePanel* detailPanel() const;
  QWidget* orderDetail() const;
  bool messagesFloating() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class shell_detail::PageArea;
  void sync();
  void syncBody();
  void watchMessages();
  void openStatement();
  bool handleWindowKey(QKeyEvent* event);
  void disposeModels();

  Api& api_;
  DesktopUpdates* updates_;
  Preferences& preferences_;
  Options options_;
  Clock& clock_;

  MessageDesk* desk_ = nullptr;
  Workspace* w_ = nullptr;
  std::unique_ptr<ShellNavigator> navigator_;  // what the views open in other subsystems
  DispatchController* dispatch_ = nullptr;
  OrderPanel* liveOrders_ = nullptr;
  OrderPanel* liveOrdersSecond_ = nullptr;
  OrderPanel* pageOrders_ = nullptr;
  NotificationAudio* notificationAudio_ = nullptr;
  QMetaObject::Connection eventSubscription_;
  InterventionAlerts* alerts_ = nullptr;
  PaletteIndex* paletteIndex_ = nullptr;

  int screen_ = 0;
  QString settingsGroup_ = QStringLiteral("setup");
  std::optional<boost::json::object> selectedOrder_;
  bool historyOpen_ = false;
  bool railExpanded_ = false;
  bool paletteOpen_ = false;
  bool messagesOpen_ = false;
  bool notificationsOpen_ = false;
  double messagesWidth_ = shell::kMessagesDefault;
  double detailWidth_ = shell::kDetailDefault;
  qint64 lastMessageBadge_ = -1;
  qint64 newMessages_ = 0;  // the count the new-messages notice on screen shows
  bool focusTaken_ = false;
  bool disposed_ = false;

  NavRail* rail_ = nullptr;
  TopBar* topBar_ = nullptr;
  QWidget* updateBanner_ = nullptr;
  PendingPayments* pending_ = nullptr;
  QStackedWidget* bodyStack_ = nullptr;
  QPointer<SetupGate> gate_;
  QWidget* loader_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  shell_detail::PageArea* pageArea_ = nullptr;
  QWidget* barrier_ = nullptr;
  NotificationsPanel* notificationsPanel_ = nullptr;
  NotificationToasts* toasts_ = nullptr;
  QPointer<CommandPalette> palette_;
  QPointer<QDialog> shortcutsDialog_;
};

// ---- Top bar ---------------------------------------------------------------------------

class TopBar : public QWidget {
  Q_OBJECT
 public:
  explicit TopBar(DesktopShell& shell, QWidget* parent = nullptr);
  void sync();
  // The connection state's label: "Canlı", "Bağlanıyor" or "Çevrimdışı".
  QString connectionLabel() const;
  QString connectionToolTip() const;
  bool connectionLabelShown() const;
  QComboBox* centerSwitch() const { return centerSwitch_; }
  QLabel* centerName() const { return centerName_; }
  QWidget* messagesToggle() const { return messagesToggle_; }
  components::AppIconButton* refreshButton() const { return refresh_; }
  QWidget* notificationsButton() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void syncSound();
  DesktopShell& shell_;
  QComboBox* centerSwitch_ = nullptr;
  QLabel* centerName_ = nullptr;
  QWidget* pill_ = nullptr;
  components::StatusDot* pillDot_ = nullptr;
  QLabel* pillLabel_ = nullptr;
  components::AppIconButton* refresh_ = nullptr;
  components::AppIconButton* sound_ = nullptr;
  components::AppIconButton* shortcutsButton_ = nullptr;
  class NotificationsButton* bell_ = nullptr;
  QWidget* messagesToggle_ = nullptr;
  QLabel* messagesIcon_ = nullptr;
  QLabel* messagesText_ = nullptr;
  components::CountBadge* messagesBadge_ = nullptr;
  bool syncingCenters_ = false;
};

// The shell for the signed-in route of the root view.
QWidget* createDesktopShell(Api& api, DesktopUpdates* updates, Preferences& preferences, QWidget* parent = nullptr);
