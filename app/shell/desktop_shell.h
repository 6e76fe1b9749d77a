#pragma once
// The main window of a signed-in session: the navigation rail, the top bar, the banners,
// the body (set-up gate, loader, error or the page of the shown screen), the messages and
// order detail side panels, the command palette and the window-wide keys. The shell owns
// the session's live models from its start to its end and hands navigation to the
// screens as callbacks.

#include "core/async.h"
#include "core/workspace.h"
#include "shell/command_palette.h"
#include "shell/setup_gate.h"
#include "shell/shell.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Api;
class DesktopUpdates;
class DispatchController;
class InterventionAlerts;
class MessageDesk;
class NavRail;
class NotificationAudio;
class OrderPanel;
class Preferences;
class QStackedWidget;
class ShellNavigator;
class SidePanel;
namespace components {
class ErrorLine;
class NoticeHost;
}  // namespace components

class TopBar;
class PendingPayments;
class NotificationsPanel;
class NotificationToasts;
namespace shell_detail {
class PageArea;
}

struct DesktopShellOptions {
  Clock* clock = nullptr;                 // systemClock() when null
  Workspace::ClientFactory streamClient;  // the live stream's HTTP clients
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
  // The palette while it is open (it is kept hidden between opens).
  CommandPalette* openPalette() const { return paletteOpen_ ? palette_.data() : nullptr; }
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
  // Keeps the page above the window's notice while one that stays is shown (the room it
  // asks for, across the page column).
  void followNotices();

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
  QPointer<components::NoticeHost> noticeHost_;  // the host whose room the pages keep
  QPointer<CommandPalette> palette_;
  Promise<void> paletteDone_;  // resolved as the open palette closes
  QPointer<QDialog> shortcutsDialog_;
};

// The shell for the signed-in route of the root view.
QWidget* createDesktopShell(Api& api, DesktopUpdates* updates, Preferences& preferences, QWidget* parent = nullptr);
