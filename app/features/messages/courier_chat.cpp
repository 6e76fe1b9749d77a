#include "features/messages/courier_chat.h"

#include "core/data.h"
#include "kit/components.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CourierChat::CourierChat(Workspace& workspace, const boost::json::object& courier, QHash<QString, QString>& drafts,
                         QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(courier), drafts_(drafts) {
  setObjectName(QStringLiteral("courier-chat"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 8, 0, 0);
  v->addWidget(new components::EmptyState(QStringLiteral("Henüz mesaj yok"),
                                          QStringLiteral("İlk mesajınız kuryeyle yeni bir destek görüşmesi açar."),
                                          QStringLiteral("chat"), nullptr, this),
               1);
  auto* h = new QHBoxLayout;
  composer_ = new QLineEdit(this);
  composer_->setPlaceholderText(QStringLiteral("Mesaj yaz"));
  composer_->setMaxLength(kMaxLength);
  composer_->setText(drafts_.value(draftKey()));
  send_ = new QPushButton(QStringLiteral("Gönder"), this);
  send_->setEnabled(false);
  h->addWidget(composer_, 1);
  h->addWidget(send_);
  v->addLayout(h);
  connect(composer_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty()) drafts_.remove(draftKey());
    else drafts_.insert(draftKey(), text);
    send_->setEnabled(!text.trimmed().isEmpty() && text.size() <= kMaxLength);
  });
  send_->setEnabled(!composer_->text().trimmed().isEmpty());
}

QString CourierChat::draftKey() const {
  return QStringLiteral("courier:") + data::textOf(data::member(courier_, "id"));
}
