/*
 * Switches between the thread list and one conversation, following the selection held by the desk.
 * A desk change runs sync(), which rebuilds the conversation page when the selection's key differs
 * from shownKey_; a workspace change runs syncHeader(), which rewrites the header texts and leaves
 * the page alone. The list page lives as long as the panel, while conversation pages are made and
 * dropped.
 */
#include "features/messages/messages_panel.h"

#include "core/workspace.h"
#include "features/messages/desk_search.h"
#include "features/messages/message_desk.h"
#include "features/messages/messages_view.h"
#include "features/messages/messages_view_parts.h"
#include "features/messages/threads.h"
#include "kit/app_icon_button.h"
#include "kit/side_panel.h"

#include <QPointer>
#include <QStackedLayout>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

using messages_view_parts::rule;
using messages_view_parts::selectionKey;

MessagesPanel::MessagesPanel(Workspace& workspace, MessageDesk& desk, std::function<void()> onClose,
                             std::function<void()> onExpand, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      desk_(desk),
      onClose_(std::move(onClose)),
      onExpand_(std::move(onExpand)) {
  setObjectName(QStringLiteral("messages-panel"));
  stack_ = new QStackedLayout(this);
  threadPage_ = new QWidget(this);
  auto* v = new QVBoxLayout(threadPage_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* start =
      new components::AppIconButton(QStringLiteral("edit"), QStringLiteral("Kurye ile konuşma başlat"), std::nullopt,
                                    [this] { messages::startCourierConversation(this, workspace_, desk_); });
  start->setObjectName(QStringLiteral("messages-panel-start"));
  const auto [expand, close] = windowButtons();
  v->addWidget(new PanelHeader(QStringLiteral("Mesajlar"), QString(), nullptr, QString(), {start, expand, close}));
  v->addWidget(new DeskSearch(desk_, threadPage_));
  v->addWidget(rule(Qt::Horizontal, threadPage_));
  auto* threads = new ThreadList(workspace_, desk_, threadPage_);
  threads->setObjectName(QStringLiteral("panel-threads"));
  v->addWidget(threads, 1);
  stack_->addWidget(threadPage_);
  connect(&desk_, &MessageDesk::changed, this, &MessagesPanel::sync);
  // The conversation's header follows its courier's or restaurant's record (a renamed
  // courier shows the new name).
  connect(&workspace_, &Workspace::changed, this, &MessagesPanel::syncHeader);
  // Shows a selection made before this panel existed, for which no changed() will arrive.
  sync();
}

void MessagesPanel::syncHeader() {
  // The workspace can change while the list is shown, when there is no selection to take a title
  // from.
  if (!conversationHeader_ || !desk_.selected()) return;
  const ThreadRef ref{desk_.selectedKind(), *desk_.selected()};
  conversationHeader_->setTitle(ref.title(workspace_));
  conversationHeader_->setSubtitle(ref.subtitle(workspace_));
}

// Makes a new pair on each call, because the list page and each conversation page carry their own.
// The buttons get no parent here, so the caller has to place both in a header.
std::pair<QWidget*, QWidget*> MessagesPanel::windowButtons() {
  auto* expand = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Tam ekranda aç"),
                                               std::nullopt, [this] {
                                                 if (onExpand_) onExpand_();
                                               });
  expand->setObjectName(QStringLiteral("messages-panel-expand"));
  auto* close =
      new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"), [this] {
        if (onClose_) onClose_();
      });
  close->setObjectName(QStringLiteral("messages-panel-close"));
  return {expand, close};
}

void MessagesPanel::sync() {
  const QString key = selectionKey(desk_);
  // The desk also signals for searches and mode changes. Typing in the search field leaves the key
  // as it was, so an open conversation is kept instead of being rebuilt; an empty key needs no
  // page.
  if (key == shownKey_ && (key.isEmpty() || conversationPage_)) return;
  shownKey_ = key;
  if (conversationPage_) {
    stack_->removeWidget(conversationPage_);
    conversationPage_->hide();
    // The back button sits on this page and its click leads here through select() and changed(),
    // so the page must outlive the running click handler.
    conversationPage_->deleteLater();
    conversationPage_ = nullptr;
  }
  if (!desk_.selected()) {
    stack_->setCurrentWidget(threadPage_);
    return;
  }
  const ThreadRef ref{desk_.selectedKind(), *desk_.selected()};
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  QPointer<MessageDesk> guard(&desk_);
  auto* back = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Konuşmalara dön"),
                                             std::nullopt, [guard] {
                                               // Does not touch the stack itself: clearing the
                                               // selection makes the desk signal, and sync() then
                                               // brings the list back.
                                               if (guard) guard->select(std::nullopt);
                                             });
  back->setObjectName(QStringLiteral("messages-panel-back"));
  const auto [expand, close] = windowButtons();
  conversationHeader_ =
      new PanelHeader(ref.title(workspace_), QString(), back, ref.subtitle(workspace_), {expand, close});
  v->addWidget(conversationHeader_);
  QWidget* conversation = ref.conversation(workspace_, desk_);
  v->addWidget(conversation, 1);
  conversationPage_ = page;
  stack_->addWidget(page);
  // The page must already be in the stack to become its current widget, hence the order of these
  // two calls.
  stack_->setCurrentWidget(page);
}
