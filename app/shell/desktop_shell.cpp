/*
 * Builds the signed-in window: it creates the session's models, lays out the rail, top bar and
 * body, and keeps them in step. Actions such as navigate() or selectOrder() change plain fields
 * and then call DesktopShell::sync(), which derives what is visible from those fields; changes of
 * the workspace and the dispatch controller run the same function. The body shows the setup gate,
 * the loader, the error line or the page area, and the page area in turn makes, keeps and switches
 * the screens and places the side panels. Window shortcuts come in through an event filter on the
 * application, Escape and "?" through keyPressEvent(). At the end the models are silenced first,
 * then the views are deleted, then the models the views read.
 */
#include "shell/desktop_shell.h"
#include "shell/nav_rail.h"
#include "shell/setup_gate.h"
#include "shell/shell.h"
#include "shell/shell_navigator.h"
#include "shell/top_bar.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/notification_audio.h"
#include "core/preferences.h"
#include "features/directory/accounts_view.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_toasts.h"
#include "features/interventions/notifications_panel.h"
#include "features/livemap/live_view.h"
#include "features/messages/message_desk.h"
#include "features/messages/messages_panel.h"
#include "features/messages/messages_view.h"
#include "features/orders/order_panel.h"
#include "features/orders/orders_view.h"
#include "features/reports/reports_view.h"
#include "features/settings/settings_view.h"
#include "features/setup/invitations.h"
#include "features/setup/operations_setup.h"
#include "features/updates/update_banner.h"
#include "kit/error_line.h"
#include "kit/floating_place.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/scrim_dialog.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"
#include "shell/pending_payments.h"
#include "shell/shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString idOf(const boost::json::object& record) { return data::textOf(data::member(record, "id")); }

// A page of a screen with the page margins.
QWidget* withMargins(QWidget* page) {
  auto* frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->addWidget(page);
  // The frame stands in the page stack while callers want the page inside it; current(),
  // screenFrame() and leave() get back to the page through this property.
  frame->setProperty("page", QVariant::fromValue<QObject*>(page));
  return frame;
}

}  // namespace

// ---- The page area: the shown page, the order detail and the messages panel ---------------

namespace shell_detail {

// Shows what the shell's fields say: the screen, the selected order, the open history and the
// panel widths live in DesktopShell, and the callbacks here write to them and sync. The detail
// panel sits in the row layout beside the pages. The messages panel is outside it and is
// positioned by place(), so that it can float over the pages.
class PageArea : public QWidget {
 public:
  explicit PageArea(DesktopShell& shell) : QWidget(&shell), shell_(shell) {
    setObjectName(QStringLiteral("page-area"));
    content_ = new QWidget(this);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    pages_ = new QStackedWidget;
    row->addWidget(pages_, 1);

    detailHost_ = new QWidget;
    auto* detailLayout = new QVBoxLayout(detailHost_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    SidePanel::Callbacks detailCallbacks;
    // Runs during the drag, so it only moves the width along; the preference is written once, when
    // the drag ends.
    detailCallbacks.onResize = [this](double width) {
      shell_.detailWidth_ = width;
      detail_->setWidth(width);
    };
    detailCallbacks.onResizeEnd = [this] {
      shell_.preferences().setValue(QStringLiteral("detail.width"), shell_.detailWidth_);
    };
    detailCallbacks.onClose = [this] {
      // The panel is not hidden here: clearing the selection makes syncDetail() hide it and drop
      // the detail view, the same path as any other loss of the selection.
      shell_.selectedOrder_.reset();
      shell_.sync();
    };
    detail_ = new SidePanel(detailHost_, shell_.detailWidth_, shell::kDetailMin, shell::kDetailMax, PanelSide::right,
                            false, detailCallbacks);
    detail_->setObjectName(QStringLiteral("order-detail-panel"));
    detail_->hide();
    row->addWidget(detail_);

    auto* messagesContent = new MessagesPanel(
        shell_.workspace(), shell_.desk(), [this] { shell_.setMessages(false); },
        [this] {
          // The panel is closed before the messages page opens, so the two do not stand side by
          // side.
          shell_.setMessages(false);
          shell_.navigate(4);
        });
    SidePanel::Callbacks messageCallbacks;
    messageCallbacks.onResize = [this](double width) {
      shell_.messagesWidth_ = width;
      messages_->setWidth(width);
      // No layout manages this panel, so a new width has to be turned into geometry here, and the
      // pages have to give way when it is docked.
      place();
    };
    messageCallbacks.onResizeEnd = [this] {
      shell_.preferences().setValue(QStringLiteral("messages.width"), shell_.messagesWidth_);
    };
    messageCallbacks.onClose = [this] { shell_.setMessages(false); };
    messages_ = new SidePanel(messagesContent, shell_.messagesWidth_, shell::kMessagesMin, shell::kMessagesMax,
                              PanelSide::right, false, messageCallbacks, this);
    messages_->setObjectName(QStringLiteral("messages-side-panel"));
    messages_->hide();
  }

  SidePanel* messages() const { return messages_; }
  SidePanel* detail() const { return detail_; }
  OrderDetail* orderDetail() const { return orderDetail_; }
  QWidget* current() const {
    QWidget* frame = pages_->currentWidget();
    if (!frame) return nullptr;
    auto* page = qobject_cast<QWidget*>(frame->property("page").value<QObject*>());
    // A frame without the page property stands for itself.
    return page ? page : frame;
  }
  bool floating() const { return floating_; }

  // The room kept under the page column for the window's notice (docked side panels keep
  // their whole height; so does the live page's own side panel, the rest of it ends above).
  void setRoom(int room) {
    if (room == room_) return;
    room_ = room;
    keepRoom();
  }

  // The order matters: screenFrame() compares with shown_ to tell a new visit from a repeated
  // sync, so shown_ is updated only after it; keepRoom() reads the stack's current page, so it
  // comes after the switch; and the old page's visit ends once the new page is in front.
  void sync() {
    QWidget* frame = nullptr;
    // An open history covers whichever screen is chosen; screen_ stays set, and closing the
    // history leads back to it.
    if (shell_.historyOpen_) {
      if (!history_) {
        auto* page = new OrderHistoryView(
            shell_.workspace(), [this](const boost::json::object& o) { shell_.selectOrder(o); },
            shell_.selectedOrder_ ? idOf(*shell_.selectedOrder_) : QString(), [this] { shell_.closeOrderHistory(); });
        history_ = withMargins(page);
        pages_->addWidget(history_);
      }
      if (auto* page = static_cast<OrderHistoryView*>(history_->property("page").value<QObject*>())) {
        // Sets the mark again at each sync, as the history page learns of the selection otherwise
        // only when it is made.
        page->setSelectedId(shell_.selectedOrder_ ? idOf(*shell_.selectedOrder_) : QString());
      }
      frame = history_;
    } else {
      // The history page is not kept: closing it throws it away and the next open makes a new one.
      if (history_) {
        pages_->removeWidget(history_);
        history_->deleteLater();
        history_ = nullptr;
      }
      frame = screenFrame(shell_.screen_);
    }
    if (frame && pages_->currentWidget() != frame) pages_->setCurrentWidget(frame);
    keepRoom();
    if (shown_ && shown_ != frame) leave(shown_);
    shown_ = frame;
    if (live_) {
      live_->setSelectedOrder(shell_.selectedOrder_);
    }
    syncDetail();
    syncMessages();
  }

  // Docked, the pages give up the panel's width; floating, they keep the full width and the panel
  // covers their right edge. With an area 1200 wide and a panel of 360 the panel starts at 840
  // both times, and the pages are 840 wide when docked, 1200 when floating.
  void place() {
    const int w = width();
    const int h = height();
    if (!shell_.messagesOpen_) {
      content_->setGeometry(0, 0, w, h);
      messages_->hide();
      return;
    }
    const double mw = shell_.messagesWidth_;
    const bool docked = shell::messagesDocked(w, mw);
    floating_ = !docked;
    if (messages_->panelWidth() != mw) messages_->setWidth(mw);
    messages_->setFloating(!docked);
    // The width is kept as a double for dragging and rounded once here, so that the pages' edge
    // and the panel's edge meet on the same pixel.
    const int panel = static_cast<int>(std::lround(mw));
    content_->setGeometry(0, 0, docked ? w - panel : w, h);
    messages_->setGeometry(w - panel, 0, panel, h);
    messages_->show();
    messages_->raise();
  }

 protected:
  // The area's width is one of the two inputs of the docking decision, so a resize can switch the
  // panel between docked and floating.
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  QWidget* screenFrame(int screen) {
    // The orders page starts each visit as a page made anew, with an empty search and its
    // list from the top; its panel (tab, selection, sort) is the shell's and stays. The page
    // itself is kept behind the others: making it and its rows again held up the switch.
    if (screen == 1 && frames_[1] && shown_ != frames_[1]) {
      // The test against shown_ above confines this to the moment of arrival. Without it each
      // workspace change would clear the user's search in the open page.
      if (auto* page = qobject_cast<OrdersView*>(frames_[1]->property("page").value<QObject*>())) page->startVisit();
    }
    // So are the couriers' and restaurants' pages (see leave()).
    if ((screen == 2 || screen == 3) && frames_[size_t(screen)] && shown_ != frames_[size_t(screen)]) {
      if (auto* page = qobject_cast<AccountsView*>(frames_[size_t(screen)]->property("page").value<QObject*>()))
        page->startVisit();
    }
    if (screen == 7) {
      // The settings page takes its group when it is made, so the frame's name records that group.
      // Going from "settings-shifts" to "settings-accounts" finds another name and replaces the
      // frame; the same group keeps it.
      const QString key = QStringLiteral("settings-") + shell_.settingsGroup_;
      if (frames_[7] && frames_[7]->objectName() != key) {
        pages_->removeWidget(frames_[7]);
        frames_[7]->deleteLater();
        // deleteLater() leaves the object alive until the event loop runs, so the pointer would
        // not clear itself in time and the old frame would be returned below.
        frames_[7] = nullptr;
      }
    }
    if (!frames_[size_t(screen)]) {
      QWidget* frame = makeFrame(screen);
      // A screen that yields no frame is not recorded, so it is tried again at the next request.
      if (!frame) return nullptr;
      frames_[size_t(screen)] = frame;
      pages_->addWidget(frame);
    }
    return frames_[size_t(screen)];
  }

  // The couriers' and restaurants' pages are kept behind the others as the orders page is
  // (making them, their tables and rows again held up the switch): as another page shows,
  // their visit ends (the balance poll stops at once and an open account's detail goes),
  // and behind it they follow no change of the workspace; a return starts a visit as a page
  // made anew started, showing the records as they are then.
  void leave(QWidget* frame) {
    // Of the kept pages only these two have a visit to end; for another frame the loop finds no
    // match.
    for (const int screen : {2, 3}) {
      if (frames_[size_t(screen)] != frame) continue;
      if (auto* page = qobject_cast<AccountsView*>(frame->property("page").value<QObject*>())) page->endVisit();
    }
  }

  // The case numbers are the shell's screen numbers and the indexes of frames_, and navigate() and
  // the Ctrl+digit keys use them too; a renumbering has to touch them together. The lambdas hold a
  // reference to the shell, which is this area's parent.
  QWidget* makeFrame(int screen) {
    DesktopShell& s = shell_;
    auto open = [&s](const boost::json::object& o) { s.selectOrder(o); };
    switch (screen) {
      case 0: {
        // Remembered apart from the frame because sync() and keepRoom() talk to the live page
        // directly. It also stands in a frame without margins, unlike the other screens.
        live_ = new LiveView(s.workspace(), s.dispatch(), s.liveOrders(), s.liveOrdersSecond(), s.preferences(),
                             s.desk(), s.selectedOrder_, *s.navigator_, [&s] {
                               s.selectedOrder_.reset();
                               s.sync();
                             });
        auto* frame = new QWidget;
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(live_);
        frame->setProperty("page", QVariant::fromValue<QObject*>(live_));
        frame->setObjectName(QStringLiteral("live"));
        return frame;
      }
      case 1:
        return named(withMargins(new OrdersView(s.workspace(), s.pageOrders(), open, [&s] { s.openOrderHistory(); })),
                     QStringLiteral("orders"));
      case 2:
        return named(withMargins(new AccountsView(
                         s.workspace(), *s.navigator_, true, QString(), s.preferences(),
                         [&s] { s.navigate(7, QStringLiteral("all-couriers")); },
                         [&s] { s.navigate(7, QStringLiteral("shifts")); })),
                     QStringLiteral("couriers"));
      case 3:
        return named(withMargins(new AccountsView(s.workspace(), *s.navigator_, false, QString(), s.preferences(),
                                                  [&s] { s.navigate(7, QStringLiteral("all-restaurants")); })),
                     QStringLiteral("restaurants"));
      case 4: return named(withMargins(new MessagesView(s.workspace(), s.desk(), open)), QStringLiteral("messages"));
      case 5:
        return named(withMargins(new ReportsView(s.workspace(), nullptr, &s.preferences())), QStringLiteral("reports"));
      case 6:
        // Without the right to write finance there is no page, and sync() then leaves the stack on
        // the page it was showing.
        if (!s.api().canWriteFinance()) return nullptr;
        return named(withMargins(new StatementView(s.workspace(), StatementTab::income, open)),
                     QStringLiteral("statements"));
      case 7:
        return named(withMargins(new SettingsView(
                         s.workspace(), s.updates_, s.preferences(), s.settingsGroup_,
                         [&s] { s.openOrderHistory(true); }, open, [&s] { s.navigate(5); }, [&s] { s.signOut(); })),
                     QStringLiteral("settings-") + s.settingsGroup_);
      default: return nullptr;
    }
  }

  static QWidget* named(QWidget* w, const QString& name) {
    w->setObjectName(name);
    return w;
  }

  // The live page is handed the selection by sync(), so the panel stays hidden there. The detail
  // view is deleted only when the selection is gone, not when the panel is merely hidden.
  void syncDetail() {
    const bool livePage = shell_.screen_ == 0 && !shell_.historyOpen_;
    if (!shell_.selectedOrder_ || livePage) {
      detail_->hide();
      if (orderDetail_ && !shell_.selectedOrder_) {
        orderDetail_->deleteLater();
        orderDetail_ = nullptr;
      }
      return;
    }
    const boost::json::object& selected = *shell_.selectedOrder_;
    const QString id = idOf(selected);
    // The selection is a copy from the moment of the click. The workspace's record with the same
    // id replaces it so that the detail follows updates; an order that is not in the list, such as
    // one fetched by id, is shown from the copy.
    boost::json::object shown = selected;
    for (const auto& o : shell_.workspace().orders()) {
      if (data::sameId(idOf(o), id)) {
        shown = o;
        break;
      }
    }
    // Another order gets a view of its own, while new data for the same order goes into the
    // existing view through setOrder(), so an update does not rebuild it.
    if (orderDetail_ && orderDetail_->orderId() != id) {
      orderDetail_->deleteLater();
      // Cleared by hand because the deletion is deferred and the next test must see that there is
      // no view.
      orderDetail_ = nullptr;
    }
    if (!orderDetail_) {
      orderDetail_ = new OrderDetail(shell_.workspace(), shown, [this] {
        shell_.selectedOrder_.reset();
        shell_.sync();
      });
      orderDetail_->setObjectName(QStringLiteral("order-detail-") + id);
      detailHost_->layout()->addWidget(orderDetail_);
    } else {
      orderDetail_->setOrder(shown);
    }
    if (detail_->panelWidth() != shell_.detailWidth_) detail_->setWidth(shell_.detailWidth_);
    detail_->show();
  }

  void syncMessages() { place(); }

  // The notice's room is given once: as a bottom margin under ordinary pages, or to the live page,
  // which divides it up itself. With a room of 64 the orders page gets a margin of 64 and the live
  // page 0; with the live page in front it is the reverse.
  void keepRoom() {
    const bool live = live_ && frames_[0] && pages_->currentWidget() == frames_[0];
    const int bottom = live ? 0 : room_;
    if (pages_->contentsMargins().bottom() != bottom) pages_->setContentsMargins(0, 0, 0, bottom);
    if (live_) live_->setBottomRoom(live ? room_ : 0);
  }

  DesktopShell& shell_;
  QWidget* content_;
  QStackedWidget* pages_;
  // Indexed by screen number and filled at the first visit, so a screen that is not opened costs
  // nothing.
  std::array<QPointer<QWidget>, 8> frames_{};
  QPointer<QWidget> shown_;  // the frame the last sync showed
  QPointer<QWidget> history_;
  QPointer<LiveView> live_;
  QWidget* detailHost_;
  SidePanel* detail_;
  QPointer<OrderDetail> orderDetail_;
  SidePanel* messages_;
  bool floating_ = false;
  int room_ = 0;
};

}  // namespace shell_detail

// ---- DesktopShell ---------------------------------------------------------------------

DesktopShell::DesktopShell(Api& api, DesktopUpdates* updates, Preferences& preferences, Options options,
                           QWidget* parent)
    : QWidget(parent),
      api_(api),
      updates_(updates),
      preferences_(preferences),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : systemClock()) {
  setObjectName(QStringLiteral("desktop-shell"));
  // Lets the shell itself hold the focus, which showEvent() gives it, so that Escape and "?" reach
  // keyPressEvent() when no field is focused.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground, true);
  theme::setRole(this, "page");

  // The session's models, in this order.
  desk_ = new MessageDesk;
  // Made before the models below, which take it by reference, and deleted after them in the
  // destructor. It is started only at the end of the constructor.
  w_ = new Workspace(api_, clock_, options_.streamClient);
  dispatch_ = new DispatchController(*w_);
  // The shell owns the three panels because pages come and go: the first two serve the live page
  // and the third the orders page, and their state outlasts the widgets that show them.
  liveOrders_ = new OrderPanel(*w_, true, &preferences_);
  liveOrdersSecond_ = new OrderPanel(*w_, true, &preferences_);
  pageOrders_ = new OrderPanel(*w_, true, &preferences_);
  navigator_ = std::make_unique<ShellNavigator>(*w_, [this](const boost::json::object& o) { selectOrder(o); });
  Preferences* prefs = &preferences_;
  Api* apiPtr = &api_;
  // The sound setting and the user's id are passed as functions, so they are read when needed and
  // a changed setting takes effect without a new object.
  notificationAudio_ =
      new NotificationAudio([prefs] { return prefs->boolValue(QStringLiteral("notification.sound"), true); },
                            [apiPtr] { return data::textOf(data::member(apiPtr->user(), "id")); }, clock_);
  // The connection is kept because disposeModels() ends it by this handle.
  eventSubscription_ = connect(&w_->events(), &EventStream::received, notificationAudio_, &NotificationAudio::onEvent);
  alerts_ = new InterventionAlerts(*w_, preferences_);
  alerts_->start();
  // Connected before the models have loaded anything; sync() returns at once until the page area
  // exists.
  connect(w_, &Workspace::changed, this, &DesktopShell::sync);
  connect(dispatch_, &DispatchController::changed, this, &DesktopShell::sync);
  connect(w_, &Workspace::changed, this, &DesktopShell::watchMessages);
  connect(&w_->statementRequest(), &StatementRequestNotifier::changed, this, &DesktopShell::openStatement);
  paletteIndex_ = new PaletteIndex(*w_, this);

  railExpanded_ = preferences_.boolValue(QStringLiteral("nav.expanded"), false);
  messagesOpen_ = preferences_.boolValue(QStringLiteral("messages.open"), false);
  // A stored width may lie outside the limits, so it is brought back into range before the panel
  // is built. PageArea's constructor reads both widths, so these lines have to run before it.
  messagesWidth_ = std::clamp(preferences_.doubleValue(QStringLiteral("messages.width"), shell::kMessagesDefault),
                              shell::kMessagesMin, shell::kMessagesMax);
  detailWidth_ = std::clamp(preferences_.doubleValue(QStringLiteral("detail.width"), shell::kDetailDefault),
                            shell::kDetailMin, shell::kDetailMax);

  // The frame.
  auto* frame = new QHBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  NavRail::Callbacks rc;
  // The rail knows neither the models nor the rights; it asks through these functions, so its
  // badges and visible entries follow the present state when it updates.
  rc.badgeFor = [this](int i) { return navBadge(i); };
  rc.isVisible = [this](int i) { return shell::destinationVisible(api_, i); };
  rc.onNavigate = [this](int i) { navigate(i); };
  rc.onToggle = [this] { toggleRail(); };
  rc.onAccount = [this] { navigate(7, QStringLiteral("accounts")); };
  rc.onShortcuts = [this] { showShortcuts(); };
  rc.onSignOut = [this] { signOut(); };
  rail_ = new NavRail(clock_, railExpanded_, rc);
  frame->addWidget(rail_);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  frame->addLayout(column, 1);
  topBar_ = new TopBar(*this);
  column->addWidget(topBar_);
  // The update service is optional, and without it there is no banner in the column.
  if (updates_) {
    updateBanner_ = new UpdateBanner(*updates_, this);
    column->addWidget(updateBanner_);
  }
  pending_ = new PendingPayments(*w_);
  column->addWidget(pending_);
  bodyStack_ = new QStackedWidget;
  bodyStack_->setObjectName(QStringLiteral("shell-body"));
  // The notice and the toasts stand over the pages, never over the rail or the top bar.
  floating_place::markGround(bodyStack_);
  column->addWidget(bodyStack_, 1);

  auto* loaderBox = new QWidget;
  auto* loaderLayout = new QGridLayout(loaderBox);
  loaderLayout->addWidget(new velmora_loader::VelmoraLoadingView(88), 0, 0, Qt::AlignCenter);
  loader_ = loaderBox;
  loader_->setObjectName(QStringLiteral("shell-loader"));
  bodyStack_->addWidget(loader_);
  errorLine_ = new components::ErrorLine(
      QStringLiteral("Bilgiler alınamadı."), [this] { w_->refresh(); }, true);
  errorLine_->setObjectName(QStringLiteral("shell-error"));
  bodyStack_->addWidget(errorLine_);
  // Built last of the three body widgets, and its pointer is what sync() tests before it touches
  // the others.
  pageArea_ = new shell_detail::PageArea(*this);
  bodyStack_->addWidget(pageArea_);

  // Lies over the whole shell under the open notifications panel. A press anywhere beside the
  // panel lands on it, and eventFilter() closes the panel.
  barrier_ = new QWidget(this);
  barrier_->setObjectName(QStringLiteral("notifications-barrier"));
  barrier_->installEventFilter(this);
  barrier_->hide();
  notificationsPanel_ = new NotificationsPanel(
      *alerts_, [this](const boost::json::object& item) { openIntervention(item); }, [this] { openInterventionFeed(); },
      [this] { setNotifications(false); }, this);
  notificationsPanel_->hide();
  toasts_ = new NotificationToasts(
      *alerts_, [this](const boost::json::object& item) { openIntervention(item); }, this);
  connect(toasts_, &NotificationToasts::resized, this, &DesktopShell::sync);
  toasts_->hide();

  // A filter on the application sees a key before the focused widget does, which is how the Ctrl
  // shortcuts and F5 work while a text field has the focus. The destructor has to take it off
  // again.
  qApp->installEventFilter(this);
  sync();
  // Starts after the first sync(), when all the views are there to show what it loads.
  w_->start();
}

DesktopShell::~DesktopShell() {
  // Comes first, since deleting widgets sends events and the filter would run on a half-destroyed
  // shell.
  qApp->removeEventFilter(this);
  if (palette_) delete palette_;
  if (shortcutsDialog_) delete shortcutsDialog_;
  // Ends the signals before the views go; otherwise a late change would call sync() on deleted
  // widgets.
  disposeModels();
  // The views go before the models they read.
  // A view may take a widget it placed over the shell with it (a popup menu).
  QList<QPointer<QWidget>> children;
  // The list is a snapshot of guarded pointers: a child that went along with an earlier one reads
  // as null, and deleting null does nothing.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) children << child;
  for (const QPointer<QWidget>& child : children) delete child.data();
  delete layout();
  // It is also a child of the shell, but the automatic deletion of children would come after this
  // body, when the workspace it refers to is gone.
  delete paletteIndex_;
  delete alerts_;
  delete notificationAudio_;
  delete pageOrders_;
  delete liveOrdersSecond_;
  delete liveOrders_;
  delete dispatch_;
  delete desk_;
  // Last, because the models deleted above hold a reference to it.
  delete w_;
}

void DesktopShell::disposeModels() {
  // Runs once, however often it is called. The flag also stops sync(), and the connections are cut
  // before the models are disposed so that a change they emit on the way out does not reach the
  // shell.
  if (disposed_) return;
  disposed_ = true;
  disconnect(w_, &Workspace::changed, this, &DesktopShell::watchMessages);
  disconnect(w_, &Workspace::changed, this, &DesktopShell::sync);
  disconnect(dispatch_, &DispatchController::changed, this, &DesktopShell::sync);
  alerts_->dispose();
  disconnect(eventSubscription_);
  notificationAudio_->dispose();
  dispatch_->dispose();
  liveOrders_->dispose();
  liveOrdersSecond_->dispose();
  pageOrders_->dispose();
  desk_->dispose();
  w_->dispose();
}

bool DesktopShell::setupRequired() const {
  const auto& center = w_->center();
  // No centre yet is not a missing setup: it answers false, and syncBody() shows the loader or the
  // error. Once there is a centre, any status text other than COMPLETED brings up the gate.
  if (center.empty()) return false;
  return data::textOf(data::member(center, "operationsSetupStatus")) != QLatin1String("COMPLETED");
}

bool DesktopShell::typing() const {
  // Starts at the focused widget and climbs to its window, as the focus may sit on an inner part
  // of an input. The first input found decides, so a read-only field answers false and "?" still
  // opens the shortcuts from there.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (qobject_cast<QAbstractSpinBox*>(w)) return true;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable();
    if (w->isWindow()) break;
  }
  return false;
}

qint64 DesktopShell::navBadge(int index) const {
  // Only the messages entry has a badge. With 3 unread messages, 1 open report and 2 courier
  // requests it shows 6.
  if (index != 4) return 0;
  // Everything of "İletişim" that waits for someone: the unread messages (the figure of
  // "Mesajlar"), the open reports and the pending membership requests.
  return w_->messageBadge() + w_->openReports() + w_->pendingCourierRequests() + w_->pendingRestaurantRequests();
}

void DesktopShell::navigate(int index, const std::optional<QString>& group) {
  if (setupRequired()) return;
  // Refuses numbers outside 0 to 7 and screens the rail would hide, so shortcuts, palette entries
  // and callbacks need no check of their own.
  if (index < 0 || index > 7 || !shell::destinationVisible(api_, index)) return;
  dispatch_->close();
  screen_ = index;
  // Changing the screen drops the selection, the history and the open dispatch. A caller that
  // wants something selected on the new screen has to select it after this call.
  selectedOrder_.reset();
  historyOpen_ = false;
  // Without a group the settings open at the group shown last.
  if (group) settingsGroup_ = *group;
  sync();
}

void DesktopShell::selectOrder(const boost::json::object& order) {
  selectedOrder_ = order;
  sync();
}

void DesktopShell::clearSelectedOrder() {
  selectedOrder_.reset();
  sync();
}

void DesktopShell::focusOrder(const boost::json::object& order) {
  OrderPanel* list = nullptr;
  // Stays on the live page if that is what is open, and otherwise goes to the orders page,
  // revealing the order in the list that belongs to the page.
  if (screen_ == 0 && !historyOpen_) {
    dispatch_->close();
    list = liveOrders_;
  } else {
    navigate(1);
    list = pageOrders_;
  }
  list->reveal(order);
  // Set after navigate(), which clears the selection.
  selectedOrder_ = order;
  sync();
}

void DesktopShell::openOrderHistory(bool fromSettings) {
  if (setupRequired()) return;
  dispatch_->close();
  // screen_ is where closing the history leads. From the settings that is their "operations"
  // group; an open settings screen is kept as it is; from any other screen it is the orders page.
  if (fromSettings) {
    screen_ = 7;
    settingsGroup_ = QStringLiteral("operations");
  } else if (screen_ != 7) {
    screen_ = 1;
  }
  historyOpen_ = true;
  selectedOrder_.reset();
  sync();
}

void DesktopShell::closeOrderHistory() {
  historyOpen_ = false;
  selectedOrder_.reset();
  sync();
}

void DesktopShell::escape() {
  // One press closes one thing, in this order: the notifications, the selected order, the dispatch
  // focus, the messages panel. With the notifications and an order both open, the first press
  // leaves the order alone.
  if (notificationsOpen_) {
    setNotifications(false);
  } else if (selectedOrder_) {
    selectedOrder_.reset();
    sync();
  } else if (dispatch_->hasFocus()) {
    dispatch_->close();
  } else if (messagesOpen_) {
    setMessages(false);
  }
}

void DesktopShell::setMessages(bool open) {
  // Ends early when nothing changes, which spares a sync and a write of the preference. The value
  // is stored so that the next session starts with the panel as it was left.
  if (open == messagesOpen_) return;
  messagesOpen_ = open;
  sync();
  preferences_.setValue(QStringLiteral("messages.open"), open);
}

void DesktopShell::setNotifications(bool open) {
  if (open == notificationsOpen_) return;
  notificationsOpen_ = open;
  sync();
  alerts_->setPanelOpen(open);
  // Opening and closing alike move the seen mark to the newest loaded intervention.
  alerts_->markAllSeen();
  if (open) {
    // sync() hides the toasts while the panel is open but does not discard them; without this they
    // would come back when the panel closes.
    alerts_->clearToasts();
    alerts_->load();
  }
}

Task<void> DesktopShell::openIntervention(const boost::json::object& item) {
  // Marked as opened before the setup check, so the entry counts as opened even when the gate
  // keeps the shell from going anywhere.
  alerts_->markOpened(item);
  setNotifications(false);
  if (setupRequired()) return resolvedTask();
  const auto target = intervention_alerts::interventionTarget(item);
  const auto& id = target.first;
  const auto& kind = target.second;
  const auto find = [&id](const auto& records) -> std::optional<boost::json::object> {
    for (const auto& r : records) {
      if (data::sameId(data::member(r, "id"), id)) return r;
    }
    return std::nullopt;
  };
  switch (kind) {
    case InterventionTargetKind::order: {
      // The order is looked up among the loaded ones first, and only a miss costs a request. The
      // task returned is finished already, except in the request case.
      if (auto order = find(w_->orders())) {
        focusOrder(*order);
        return resolvedTask();
      }
      QPointer<DesktopShell> self(this);
      Promise<void> done;
      api_.request(QStringLiteral("/orders/") + api::segment(id))
          .then(nullptr, [self, done](const Task<boost::json::value>& t) mutable {
            // Resolved before the shell is checked, so a waiting caller is released even if the
            // shell went away during the request.
            done.resolve();
            if (!self) return;
            // A failed request becomes an empty record, so failure and a reply without an id take
            // the same path to the notice.
            const boost::json::object order = t.isOk() ? data::obj(t.get()) : boost::json::object{};
            if (!data::textOf(data::member(order, "id")).isEmpty()) {
              self->focusOrder(order);
            } else {
              components::notice(self, QStringLiteral("Sipariş bulunamadı."), true);
            }
          });
      return done.task();
    }
    case InterventionTargetKind::courier:
      if (auto courier = find(w_->couriers())) {
        // navigate() closes the dispatch, so it has to come before the selection, not after it. A
        // courier who is not loaded leads to the intervention feed instead.
        navigate(0);
        dispatch_->selectCourier(*courier);
      } else {
        openInterventionFeed();
      }
      return resolvedTask();
    case InterventionTargetKind::restaurant:
      if (auto restaurant = find(w_->restaurants())) {
        navigate(0);
        dispatch_->selectRestaurant(*restaurant);
      } else {
        openInterventionFeed();
      }
      return resolvedTask();
    case InterventionTargetKind::feed: openInterventionFeed(); return resolvedTask();
  }
  return resolvedTask();
}

void DesktopShell::openInterventionFeed() {
  setNotifications(false);
  // The mode is set before the page opens, so the messages page comes up showing the
  // interventions.
  desk_->setMode(MessageDesk::kInterventions);
  navigate(4);
}

void DesktopShell::toggleRail() {
  railExpanded_ = !railExpanded_;
  sync();
  preferences_.setValue(QStringLiteral("nav.expanded"), railExpanded_);
}

// The task ends in each case: when the question is declined, when it fails, and after the logout
// whatever its result. Declining leaves the session untouched. The question itself can be replaced
// through the options.
Task<void> DesktopShell::signOut() {
  auto ask = options_.confirm
                 ? options_.confirm
                 : [](QWidget* context, const QString& title, const QString& message, const QString& action) {
                     return components::confirm(context, title, message, action);
                   };
  Promise<void> done;
  ask(this, QStringLiteral("Çıkış Yap"), QStringLiteral("Bu bilgisayardaki kayıtlı oturum silinecek."),
      QStringLiteral("Çıkış Yap"))
      .then(this, [this, done](const Task<bool>& answer) mutable {
        if (!answer.isOk() || !answer.get()) {
          done.resolve();
          return;
        }
        api_.logout().then(nullptr, [done](const Task<void>&) mutable { done.resolve(); });
      });
  return done.task();
}

void DesktopShell::watchMessages() {
  // Messages already unread when the counts first arrive (at sign-in, after a centre
  // switch) are no news: watching starts from the first counts read.
  if (!w_->unreadCountsLoaded()) {
    // -1 means there is no count to compare with. The next count read becomes the starting point
    // without a notice, because the test below asks for a value of at least 0.
    lastMessageBadge_ = -1;
    return;
  }
  const qint64 now = w_->messageBadge();
  if (lastMessageBadge_ >= 0 && now > lastMessageBadge_ && !messagesOpen_ && screen_ != 4 && isVisible()) {
    // While the notice of earlier news is still on screen it takes the new count in place.
    const QString key = QStringLiteral("new-messages");
    auto* host = components::NoticeHost::of(this);
    const bool shown = host && host->currentKey() == key;
    // While the notice is still up its number grows; otherwise it starts from the new messages
    // alone. If the count goes from 2 to 5 it says 3 new messages; a rise to 6 makes it 4 in the
    // same notice, or a new notice for 1 if the first is gone.
    newMessages_ = (shown ? newMessages_ : 0) + (now - lastMessageBadge_);
    const QString text = newMessages_ == 1 ? QStringLiteral("Yeni mesaj var")
                                           : QString::number(newMessages_) + QStringLiteral(" yeni mesaj var");
    QPointer<DesktopShell> self(this);
    components::notice(
        this, text, false, QStringLiteral("Aç"),
        [self] {
          if (self) self->setMessages(true);
        },
        {}, key);
  }
  // Moved along even when no notice was shown, so messages that came in while the panel or the
  // messages page was open are not reported later.
  lastMessageBadge_ = now;
}

void DesktopShell::openStatement() {
  // navigate() does the remaining checks, so a user without the statements screen stays where they
  // are.
  if (w_->statementRequest().value() && screen_ != 6 && isVisible()) navigate(6);
}

// ---- frame --------------------------------------------------------------------------------

QWidget* DesktopShell::body() const { return bodyStack_ ? bodyStack_->currentWidget() : nullptr; }
QWidget* DesktopShell::currentPage() const { return pageArea_ ? pageArea_->current() : nullptr; }
SidePanel* DesktopShell::messagesPanel() const { return pageArea_->messages(); }
SidePanel* DesktopShell::detailPanel() const { return pageArea_->detail(); }
QWidget* DesktopShell::orderDetail() const { return pageArea_->orderDetail(); }
bool DesktopShell::messagesFloating() const { return pageArea_->floating(); }

void DesktopShell::sync() {
  // The models' signals can arrive while the constructor is still building and after disposal has
  // begun; in both cases the widgets used below cannot be relied on.
  if (!pageArea_ || disposed_) return;
  followNotices();
  const bool gate = setupRequired();
  rail_->setState(railExpanded_, gate, screen_, api_.user());
  topBar_->sync();
  syncBody();
  // The gate hides the notifications panel without closing it: the flag stays, and the panel
  // returns once the setup is done.
  const bool panel = !gate && notificationsOpen_;
  barrier_->setVisible(panel);
  notificationsPanel_->setVisible(panel);
  if (panel) {
    barrier_->setGeometry(rect());
    // The panel is as high as its content, up to 70 percent of the shell. In a shell of 1400 x 900
    // the limit is 630, and the panel starts at x = 1400 - 12 - 400 = 988.
    const int panelHeight = std::min(notificationsPanel_->naturalHeight(), static_cast<int>(height() * 0.7));
    // as high as what it shows (its loader, its empty or error state, its entries)
    notificationsPanel_->setGeometry(width() - 12 - 400, 52, 400, panelHeight);
    // Raised in this order so that the panel ends up above the barrier; reversed, the barrier
    // would swallow the clicks meant for the panel.
    barrier_->raise();
    notificationsPanel_->raise();
  }
  // The toasts stand at the top right while the panel is closed and no gate is shown.
  const bool toasts = !gate && !notificationsOpen_ && !alerts_->toasts().empty();
  toasts_->setVisible(toasts);
  if (toasts) {
    // Placed at each sync, because the shell's size and the toasts may have changed since the last
    // one.
    toasts_->place();
  }
}

void DesktopShell::syncBody() {
  if (setupRequired()) {
    // The key ties the gate to its centre, so a switch to another centre that also lacks its setup
    // makes a new gate and does not reuse the old one.
    const QString key = QStringLiteral("setup-gate-") + w_->centerId();
    if (gate_ && gate_->key() != key) {
      bodyStack_->removeWidget(gate_);
      gate_->deleteLater();
      gate_ = nullptr;
    }
    if (!gate_) {
      QPointer<DesktopShell> self(this);
      gate_ = new SetupGate(
          [self]() -> Task<void> {
            if (!self) return resolvedTask();
            if (self->options_.setupOpener) return self->options_.setupOpener(self->gate_, *self->w_);
            return operations_setup::configureServiceArea(self->gate_, *self->w_);
          },
          [self] {
            if (self) self->signOut();
          },
          key);
      bodyStack_->addWidget(gate_);
    }
    bodyStack_->setCurrentWidget(gate_);
    return;
  }
  // Reached once the setup is no longer required. The stack has to let go of the gate before
  // another widget takes its place.
  if (gate_) {
    bodyStack_->removeWidget(gate_);
    gate_->deleteLater();
    gate_ = nullptr;
  }
  if (w_->center().empty()) {
    // Only a session without a centre shows the loader or the error. Once a centre is loaded, a
    // refresh runs behind the pages, which stay in place.
    if (w_->loading()) {
      bodyStack_->setCurrentWidget(loader_);
    } else {
      errorLine_->setMessage(w_->error().value_or(QStringLiteral("Bilgiler alınamadı.")));
      bodyStack_->setCurrentWidget(errorLine_);
    }
    return;
  }
  // The pages are brought up to date before they are put in front, so no outdated page shows for a
  // moment.
  pageArea_->sync();
  bodyStack_->setCurrentWidget(pageArea_);
}

void DesktopShell::followNotices() {
  // The window's host is found once the shell stands in its window.
  auto* host = components::NoticeHost::of(this);
  // Runs at each sync, so an unchanged host has to end here; otherwise the connection below would
  // be made again and again.
  if (host == noticeHost_) return;
  if (noticeHost_) disconnect(noticeHost_, nullptr, this, nullptr);
  noticeHost_ = host;
  if (host) connect(host, &components::NoticeHost::roomChanged, this, [this](int room) { pageArea_->setRoom(room); });
  // The signal tells only of later changes, so the present room is read once here. Without a host
  // it goes back to 0.
  pageArea_->setRoom(host ? host->room() : 0);
}

void DesktopShell::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  followNotices();
  // The shell takes the focus at its first show only; a later show, such as after minimising,
  // leaves it in the field where the user was.
  if (!focusTaken_) {
    focusTaken_ = true;
    setFocus(Qt::OtherFocusReason);
  }
}

void DesktopShell::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The barrier and the notifications panel are placed by hand from the shell's size, so a resize
  // has to run the sync too.
  sync();
}

// ---- keys ---------------------------------------------------------------------------------

bool DesktopShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == barrier_ && event->type() == QEvent::MouseButtonPress) {
    setNotifications(false);
    return true;
  }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* target = static_cast<QWidget*>(watched);
    // The filter sees keys for the whole application. isAncestorOf() is true only within the same
    // window, so keys typed in the palette or another dialog are left to that dialog.
    if ((target == this || isAncestorOf(target)) && handleWindowKey(static_cast<QKeyEvent*>(event))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool DesktopShell::handleWindowKey(QKeyEvent* e) {
  // The keypad flag is removed so that digits from the keypad count as plain digits.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const int key = e->key();
  if (mods == Qt::NoModifier && key == Qt::Key_F5) {
    w_->refresh();
    return true;
  }
  // Exactly Ctrl: with Shift or Alt added the key goes on to the focused widget.
  if (mods != Qt::ControlModifier) return false;
  if (key >= Qt::Key_1 && key <= Qt::Key_8) {
    // Ctrl+1 is screen 0 and Ctrl+3 is screen 2, the couriers. The key is used up even when
    // navigate() refuses the screen.
    navigate(key - Qt::Key_1);
    return true;
  }
  switch (key) {
    case Qt::Key_K: palette(); return true;
    case Qt::Key_J:
      // Behind the setup gate Ctrl+J changes nothing, yet it is still used up and does not reach
      // the focused widget.
      if (!setupRequired()) setMessages(!messagesOpen_);
      return true;
    case Qt::Key_B: toggleRail(); return true;
    case Qt::Key_Slash: showShortcuts(); return true;
    default: return false;
  }
}

void DesktopShell::keyPressEvent(QKeyEvent* e) {
  // Arrives here only if the focused child did not use the key, so an input that handles Escape
  // itself comes first.
  if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    escape();
    e->accept();
    return;
  }
  // Tests the typed text, not the key, because keyboard layouts have "?" in different places. In a
  // field that can be edited it stays an ordinary character.
  if (e->text() == QLatin1String("?") && !e->isAutoRepeat() && !typing() && !QApplication::activeModalWidget() &&
      !paletteOpen_ && !shortcutsDialog_) {
    showShortcuts();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---- palette and shortcuts ----------------------------------------------------------------

void DesktopShell::showShortcuts() {
  if (shortcutsDialog_) return;
  auto* dialog = new ShortcutsDialog(shortcuts::screenDigits(shell::visibleScreenDigits(api_)), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  shortcutsDialog_ = dialog;
  components::dimWindowBehind(dialog);
  dialog->open();
}

// Built anew for each open, so the screens offered and the wording of the messages entry match the
// state at that moment.
std::vector<PaletteItem> DesktopShell::paletteActions() {
  std::vector<PaletteItem> items;
  const auto& table = shell::screens();
  for (int i = 0; i < 8; ++i) {
    if (!shell::destinationVisible(api_, i)) continue;
    // The subtitle "Ekrana git" makes CommandPalette::groups() list the entry under the screens,
    // so it must match the text there. The shortcut number belongs to the screen, not to its place
    // in the list: if a screen is left out, those after it keep their digits.
    items.push_back({table[size_t(i)].title, QStringLiteral("Ekrana git"), table[size_t(i)].icon,
                     [this, i] { navigate(i); }, shortcuts::shortcutLabel(QString::number(i + 1))});
  }
  const QString action = QStringLiteral("Eylem");
  items.push_back({QStringLiteral("Geçmiş Siparişler"), QStringLiteral("Ekrana git"), QStringLiteral("history"),
                   [this] { openOrderHistory(); }, std::nullopt});
  items.push_back({messagesOpen_ ? QStringLiteral("Mesaj kutusunu kapat") : QStringLiteral("Mesaj kutusunu aç"), action,
                   QStringLiteral("forum"), [this] { setMessages(!messagesOpen_); },
                   shortcuts::shortcutLabel(QStringLiteral("J"))});
  items.push_back({QStringLiteral("Bildirimler"), action, QStringLiteral("bell"), [this] { setNotifications(true); },
                   std::nullopt});
  items.push_back({QStringLiteral("Kurye veya restoran davet et"), action, QStringLiteral("person_add"),
                   [this] { invite::showInviteDialog(this, *w_); }, std::nullopt});
  items.push_back({QStringLiteral("Duyuru gönder"), action, QStringLiteral("megaphone"),
                   [this] { messages::sendBroadcast(this, *w_); }, std::nullopt});
  items.push_back({QStringLiteral("Kurye ile konuşma başlat"), action, QStringLiteral("edit"),
                   [this] {
                     // The panel opens only if a conversation was really started; a failure or a
                     // cancelled choice leaves it as it was.
                     messages::startCourierConversation(this, *w_, *desk_).then(this, [this](const Task<bool>& t) {
                       if (t.isOk() && t.get()) setMessages(true);
                     });
                   },
                   std::nullopt});
  items.push_back({QStringLiteral("Verileri yenile"), action, QStringLiteral("refresh"), [this] { w_->refresh(); },
                   QStringLiteral("F5")});
  items.push_back({QStringLiteral("Klavye kısayolları"), QStringLiteral("Yardım"), QStringLiteral("keyboard"),
                   [this] { showShortcuts(); }, QStringLiteral("?")});
  return items;
}

Task<void> DesktopShell::palette() {
  // A second call during an open does nothing, and its task is finished already rather than
  // waiting for the palette to close.
  if (paletteOpen_) return resolvedTask();
  paletteOpen_ = true;
  // The palette and its window are made at the first open and kept hidden between opens:
  // a new top-level window costs more to make and to draw the first time than the rest
  // of an open together.
  if (!palette_) {
    // Created without actions, since reset() below supplies them at the first open as at later
    // ones.
    palette_ = new CommandPalette(
        *w_, *paletteIndex_, {}, [this](const boost::json::object& order) { selectOrder(order); },
        [this](const boost::json::object& courier) {
          // As in openIntervention(), the screen comes first because navigate() closes the
          // dispatch.
          navigate(0);
          dispatch_->selectCourier(courier);
        },
        [this](const boost::json::object& restaurant) {
          navigate(0);
          dispatch_->selectRestaurant(restaurant);
        },
        this);
    connect(palette_, &QDialog::finished, this, [this] {
      // Cleared before the waiters are released, so that one of them can open the palette again.
      // The promise is copied because that new open replaces paletteDone_.
      paletteOpen_ = false;
      Promise<void> done = paletteDone_;  // a waiter may open the palette again
      done.resolve();
    });
  }
  // Each open gets its own promise, set before open(), so that closing resolves the task returned
  // here and not one from an earlier open.
  paletteDone_ = {};
  palette_->reset(paletteActions());
  palette_->open();
  return paletteDone_.task();
}

QWidget* createDesktopShell(Api& api, DesktopUpdates* updates, Preferences& preferences, QWidget* parent) {
  return new DesktopShell(api, updates, preferences, {}, parent);
}
