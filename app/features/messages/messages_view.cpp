#include "features/messages/messages_view.h"

#include "features/messages/message_desk.h"
#include "kit/screen_placeholder.h"
#include "kit/side_panel.h"

#include <QVBoxLayout>

MessagesView::MessagesView(Workspace& workspace, MessageDesk& desk,
                           std::function<void(const boost::json::object&)> onSelectOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk), onSelectOrder_(std::move(onSelectOrder)) {
  screen_placeholder::build(this, QStringLiteral("İletişim"), QStringLiteral("inbox"));
}

MessagesPanel::MessagesPanel(Workspace& workspace, MessageDesk& desk, std::function<void()> onClose,
                             std::function<void()> onExpand, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk), onClose_(std::move(onClose)), onExpand_(std::move(onExpand)) {
  setObjectName(QStringLiteral("messages-panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* expand = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Tam ekranda aç"),
                                                std::nullopt, [this] {
                                                  if (onExpand_) onExpand_();
                                                });
  expand->setObjectName(QStringLiteral("messages-panel-expand"));
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                               [this] {
                                                 if (onClose_) onClose_();
                                               });
  close->setObjectName(QStringLiteral("messages-panel-close"));
  layout->addWidget(new PanelHeader(QStringLiteral("Mesajlar"), QString(), nullptr, QString(), {expand, close}));
  layout->addWidget(new components::EmptyState(QStringLiteral("Mesajlar"), QString(), QStringLiteral("inbox")), 1);
}

namespace messages {
Task<bool> startCourierConversation(QWidget*, Workspace&, MessageDesk&) { return resolvedTask(false); }
Task<void> sendBroadcast(QWidget*, Workspace&) { return resolvedTask(); }
}  // namespace messages
