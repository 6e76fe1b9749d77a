/*
 * Builds the messages screen: a row of mode tabs over one body that is replaced when the mode
 * changes. Control runs in a circle through the desk: a tab sets the desk's mode, and sync()
 * answers the desk's changed signal by swapping the body and then refreshing the tabs. The
 * conversations body works the same way one level down, rebuilding its header, conversation and
 * order summary when the selected thread's key changes. Workspace changes refresh just the tab
 * figures and the header's texts. The two functions at the end open forms, and a courier
 * conversation started there reaches the screen by being selected on the desk.
 */
#include "features/messages/messages_view.h"

#include "core/async.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/interventions/interventions_feed.h"
#include "features/messages/announcements.h"
#include "features/messages/content_reports.h"
#include "features/messages/desk_search.h"
#include "features/messages/message_desk.h"
#include "features/messages/messages_view_parts.h"
#include "features/messages/order_summary.h"
#include "features/messages/threads.h"
#include "features/setup/membership_requests.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/filter_tabs.h"
#include "kit/forms/contract_dialog.h"
#include "kit/panel.h"
#include "kit/side_panel.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace json = boost::json;
using messages_view_parts::rule;
using messages_view_parts::selectionKey;

namespace {

// The conversations mode: threads, the selected conversation and, for an order, its
// summary. Laid out by its own width.
class ConversationsBody : public QWidget {
 public:
  // The constructor builds the parts that stay for the body's whole life. What belongs to the
  // selected thread is made in sync() and goes into area_ and orderColumn_, which is why these two
  // layouts are kept as members.
  ConversationsBody(Workspace& workspace, MessageDesk& desk, std::function<void(const json::object&)> onSelectOrder,
                    QWidget* parent)
      : QWidget(parent), workspace_(workspace), desk_(desk), onSelectOrder_(std::move(onSelectOrder)) {
    setObjectName(QStringLiteral("messages-conversations"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    column_ = new QWidget(this);
    auto* c = new QVBoxLayout(column_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(new DeskSearch(desk_, column_));
    c->addWidget(rule(Qt::Horizontal, column_));
    auto* threads = new ThreadList(workspace_, desk_, column_);
    threads->setObjectName(QStringLiteral("page-threads"));
    c->addWidget(threads, 1);
    h->addWidget(column_);
    h->addWidget(rule(Qt::Vertical, this));
    // The empty state shares this column with the header and conversation that sync() adds below
    // it. It is hidden while a thread is selected, so it takes no space then.
    area_ = new QVBoxLayout;
    area_->setSpacing(0);
    empty_ = new components::EmptyState(QStringLiteral("Bir Konuşma Seçin"), QString(), QStringLiteral("forum"), nullptr, this);
    area_->addWidget(empty_);
    h->addLayout(area_, 1);
    orderRule_ = rule(Qt::Vertical, this);
    h->addWidget(orderRule_);
    orderColumn_ = new QVBoxLayout;
    h->addLayout(orderColumn_);
    connect(&desk_, &MessageDesk::changed, this, [this] { sync(); });
    // The conversation's header follows its courier's or restaurant's record (a renamed
    // courier shows the new name).
    connect(&workspace_, &Workspace::changed, this, [this] { syncHeader(); });
    // The desk may already hold a selection when this body is made, for example after another mode
    // was shown, so the first state is read here and not awaited from a signal.
    sync();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    layoutByWidth();
  }

 private:
  void sync() {
    const QString key = selectionKey(desk_);
    // A desk change that leaves the selection alone, such as new search text, must not rebuild the
    // conversation. With nothing selected at the start both keys are empty, so this block is
    // skipped and the empty state stays as the constructor left it.
    if (key != shownKey_) {
      shownKey_ = key;
      // deleteLater() frees the widgets once control is back in the event loop, so a handler still
      // running inside one of them can finish. Hiding them now takes them out of the layout's
      // space until then. The casts give the list one element type.
      for (QWidget* w : {static_cast<QWidget*>(header_), conversation_.data(), static_cast<QWidget*>(summary_)}) {
        if (w) {
          w->hide();
          w->deleteLater();
        }
      }
      // The header and the summary are plain pointers, and syncHeader() and layoutByWidth() test
      // them for null, so they must be cleared before either runs again.
      header_ = nullptr;
      summary_ = nullptr;
      conversation_ = nullptr;
      if (desk_.selected()) {
        const ThreadRef ref{desk_.selectedKind(), *desk_.selected()};
        header_ = new PanelHeader(ref.title(workspace_), QString(), nullptr, ref.subtitle(workspace_), {}, this);
        conversation_ = ref.conversation(workspace_, desk_);
        // ThreadRef::conversation() makes the view without a parent; from here on this body owns
        // it.
        conversation_->setParent(this);
        area_->addWidget(header_);
        area_->addWidget(conversation_, 1);
        // Kind 1 is an order thread. For a courier thread summary_ stays null, and layoutByWidth()
        // then hides the rule beside it too.
        if (ref.kind == 1) {
          summary_ = new OrderSummary(workspace_, ref.orderId(), onSelectOrder_, this);
          summary_->setFixedWidth(280);
          orderColumn_->addWidget(summary_);
        }
      }
      empty_->setVisible(!desk_.selected());
    }
    // Needed after a rebuild as well as on a resize: a new summary does not know the width and
    // would otherwise appear in a narrow window.
    layoutByWidth();
  }

  void syncHeader() {
    // Changes the two texts in place, so a workspace refresh does not rebuild the conversation
    // below. Without a selection there is no header to update.
    if (!header_ || !desk_.selected()) return;
    const ThreadRef ref{desk_.selectedKind(), *desk_.selected()};
    header_->setTitle(ref.title(workspace_));
    header_->setSubtitle(ref.subtitle(workspace_));
  }

  void layoutByWidth() {
    // At 740 the threads get 240 and there is no summary; at 900 they get 300, still without it.
    // At 1000 the summary's 280 fits: 1000 - 300 - 280 - 2 for the rules leaves 418 for the
    // conversation.
    const int w = width();
    column_->setFixedWidth(w < 760 ? 240 : 300);
    const bool order = summary_ && w >= 1000;
    orderRule_->setVisible(order);
    if (summary_) summary_->setVisible(order);
  }

  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void(const json::object&)> onSelectOrder_;
  QWidget* column_;
  QVBoxLayout* area_;
  QWidget* empty_;
  QFrame* orderRule_;
  QVBoxLayout* orderColumn_;
  // The key of the thread the widgets below were built for, empty when none is selected.
  QString shownKey_;
  PanelHeader* header_ = nullptr;
  QPointer<QWidget> conversation_;
  QWidget* summary_ = nullptr;
};

}  // namespace

MessagesView::MessagesView(Workspace& workspace, MessageDesk& desk,
                           std::function<void(const json::object&)> onSelectOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk), onSelectOrder_(std::move(onSelectOrder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* top = new QHBoxLayout;
  // The tab callback only tells the desk; the body is swapped in sync(). The guarded pointer makes
  // a click do nothing once the desk is gone.
  QPointer<MessageDesk> guard(&desk_);
  tabs_ = new components::FilterTabs({}, desk_.mode(), [guard](const QVariant& v) {
    if (guard) guard->setMode(v.toInt());
  });
  tabs_->setObjectName(QStringLiteral("messages-modes"));
  top->addWidget(tabs_, 1, Qt::AlignLeft);
  auto* broadcast = components::makeButton(QStringLiteral("Yeni Bildirim"), QStringLiteral("filled"), this);
  broadcast->setObjectName(QStringLiteral("messages-new-broadcast"));
  broadcast->setIcon(theme::icon(QStringLiteral("megaphone"), QColor(theme::white), 18));
  connect(broadcast, &QPushButton::clicked, this, [this] { messages::sendBroadcast(this, workspace_); });
  top->addWidget(broadcast, 0, Qt::AlignTop);
  layout->addLayout(top);
  auto* holder = new QWidget(this);
  panel_ = new QVBoxLayout(holder);
  panel_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new components::Panel(holder), 1);
  connect(&desk_, &MessageDesk::changed, this, &MessagesView::sync);
  connect(&workspace_, &Workspace::changed, this, &MessagesView::syncTabs);
  // shownMode_ starts at -1, unlike the tabs' values 0 to 4, so this first call builds a body.
  sync();
}

void MessagesView::syncTabs() {
  // The last number of an item is the value the tab callback hands to setMode(), so it must match
  // the desk's modes. The tabs' order on screen is separate from those numbers.
  QList<components::FilterTabItem> items{
      {std::nullopt, QStringLiteral("messages-mode-4"), QStringLiteral("Müdahale Gerekenler"), 4},
      {workspace_.pendingCourierRequests() + workspace_.pendingRestaurantRequests(), QStringLiteral("messages-mode-1"),
       QStringLiteral("Üyelik Talepleri"), 1},
      {std::nullopt, QStringLiteral("messages-mode-2"), QStringLiteral("Bildirim Yayınla"), 2},
      // The unread messages, the same figure as the messages button of the top bar.
      {workspace_.messageBadge(), QStringLiteral("messages-mode-0"), QStringLiteral("Mesajlar"), 0},
  };
  if (workspace_.canReviewReports()) {
    items.push_back({workspace_.openReports(), QStringLiteral("messages-mode-3"), QStringLiteral("Şikâyetler"), 3});
  }
  tabs_->setItems(items);
  // Marks the mode that is shown, not the one the desk holds: the two differ when the desk asks
  // for reports and the user may not review them.
  tabs_->setValue(shownMode_);
}

void MessagesView::sync() {
  int mode = desk_.mode();
  // The replacement is local and is not written back to the desk. If the right to review is there
  // at a later desk change, the reports appear.
  if (mode == MessageDesk::kReports && !workspace_.canReviewReports()) mode = MessageDesk::kInterventions;
  // Other desk changes keep the body; the conversations body listens to the desk by itself.
  if (mode != shownMode_) {
    shownMode_ = mode;
    if (body_) {
      panel_->removeWidget(body_);
      body_->hide();
      body_->deleteLater();
    }
    // Cleared at once so feed() does not hand out the old feed while it waits for deletion.
    feed_ = nullptr;
    switch (mode) {
      case MessageDesk::kInterventions:
        feed_ = new InterventionsFeed(workspace_, onSelectOrder_, this);
        body_ = feed_;
        break;
      case MessageDesk::kMemberships:
        body_ = invite::makeMembershipRequests(workspace_, {QStringLiteral("COURIER"), QStringLiteral("RESTAURANT")}, this);
        break;
      case MessageDesk::kAnnouncements:
        body_ = messages::makeAnnouncements(workspace_, this);
        break;
      case MessageDesk::kReports:
        body_ = makeContentReportsView(workspace_, this);
        break;
      // Mode 0 and any number without a case of its own show the conversations.
      default:
        body_ = new ConversationsBody(workspace_, desk_, onSelectOrder_, this);
        break;
    }
    panel_->addWidget(body_, 1);
  }
  syncTabs();
}

namespace messages {
Task<bool> startCourierConversation(QWidget* context, Workspace& workspace, MessageDesk& desk) {
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  QPointer<MessageDesk> guard(&desk);
  return forms::editContract(context, workspace, QStringLiteral("/courier-support"),
                             QStringLiteral("CreateCourierSupportThreadInputSchema"),
                             QStringLiteral("Kurye ile Konuşma Başlat"), options)
      .next(nullptr, [guard](const Task<std::optional<boost::json::value>>& t) {
        // The result is false when the form yields no reply, when the reply is not an object or
        // has no id, and when the desk has gone in the meantime.
        const auto& reply = t.get();
        if (!reply || !reply->is_object()) return false;
        const boost::json::object thread = reply->get_object();
        if (data::textOf(data::member(thread, "id")).isEmpty() || !guard) return false;
        // Kind 0 marks a courier thread, which makes ThreadRef read its messages under
        // courier-support.
        guard->select(thread, 0);
        return true;
      });
}

Task<void> sendBroadcast(QWidget* context, Workspace& workspace) {
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  options.submitLabel = QStringLiteral("Bildirimi yayınla");
  // The continuation drops the reply, which turns the form's task into one that just tells when it
  // is done.
  return forms::editContract(context, workspace, QStringLiteral("/broadcast-notifications"),
                             QStringLiteral("CreateBroadcastNotificationInputSchema"), QStringLiteral("Yeni Bildirim"),
                             options)
      .next(nullptr, [](const Task<std::optional<boost::json::value>>&) {});
}
}  // namespace messages
