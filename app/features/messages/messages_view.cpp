#include "features/messages/messages_view.h"

#include "features/interventions/interventions_feed.h"
#include "features/messages/message_desk.h"
#include "kit/forms/contract_dialog.h"
#include "kit/screen_placeholder.h"
#include "kit/side_panel.h"
#include "core/data.h"

#include <QVBoxLayout>

MessagesView::MessagesView(Workspace& workspace, MessageDesk& desk,
                           std::function<void(const boost::json::object&)> onSelectOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk), onSelectOrder_(std::move(onSelectOrder)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(16);
  layout_->addWidget(new components::PageHeading(QStringLiteral("İletişim")));
  connect(&desk_, &MessageDesk::changed, this, &MessagesView::syncMode);
  syncMode();
}

void MessagesView::syncMode() {
  if (desk_.mode() == shownMode_) return;
  shownMode_ = desk_.mode();
  if (body_) {
    layout_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  // Mode 4 is the interventions feed; leaving the mode ends it with its gathered pages.
  if (shownMode_ == MessageDesk::kInterventions) {
    feed_ = new InterventionsFeed(workspace_, onSelectOrder_, this);
    body_ = feed_;
  } else {
    body_ = new components::EmptyState(QStringLiteral("İletişim"), QString(), QStringLiteral("inbox"));
  }
  layout_->addWidget(body_, 1);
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
Task<bool> startCourierConversation(QWidget* context, Workspace& workspace, MessageDesk& desk) {
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  QPointer<MessageDesk> guard(&desk);
  return forms::editContract(context, workspace, QStringLiteral("/courier-support"),
                             QStringLiteral("CreateCourierSupportThreadInputSchema"),
                             QStringLiteral("Kurye ile Konuşma Başlat"), options)
      .next(nullptr, [guard](const Task<std::optional<boost::json::value>>& t) {
        const auto& reply = t.get();
        if (!reply || !reply->is_object()) return false;
        const boost::json::object thread = reply->get_object();
        if (data::textOf(data::member(thread, "id")).isEmpty() || !guard) return false;
        guard->select(thread, 0);
        return true;
      });
}

Task<void> sendBroadcast(QWidget* context, Workspace& workspace) {
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  options.submitLabel = QStringLiteral("Bildirimi yayınla");
  return forms::editContract(context, workspace, QStringLiteral("/broadcast-notifications"),
                             QStringLiteral("CreateBroadcastNotificationInputSchema"), QStringLiteral("Yeni Bildirim"),
                             options)
      .next(nullptr, [](const Task<std::optional<boost::json::value>>&) {});
}
}  // namespace messages
