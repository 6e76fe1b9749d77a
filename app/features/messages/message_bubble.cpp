/*
 * Builds one message row: a box at most 420 pixels wide with the body and date, and a sender line
 * when the message is not the user's own. The constructor decides which widgets exist;
 * setMessage() and setReported() later change only their texts and visibility.
 */
#include "features/messages/message_bubble.h"

#include "core/data.h"
#include "features/messages/message_text.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {
QString senderOf(const json::object& m) {
  // The first key that is present and not null wins, even if its text is empty: a null senderName
  // with senderFullName "Ada" gives "Ada". The role's label is used only when neither key has a
  // value.
  for (const char* key : {"senderName", "senderFullName"}) {
    if (m.contains(key) && !m.at(key).is_null()) return data::textOf(m.at(key));
  }
  const QString role = data::textOf(data::member(m, "senderRole"));
  return role.isEmpty() ? QString() : data::label(role);
}
}  // namespace

MessageBubble::MessageBubble(const json::object& message, bool own, bool reportable, bool reported,
                             std::function<void()> onReport, QWidget* parent)
    : QWidget(parent), message_(message), reportable_(reportable) {
  setObjectName(QStringLiteral("message-") + data::textOf(data::member(message, "id")));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(12, 3, 12, 3);
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("bubble"));
  box->setMaximumWidth(420);
  theme::setRole(box, own ? "own-bubble" : "bubble");
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 8, 12, 8);
  v->setSpacing(3);
  if (!own) {
    // One line, cut with an ellipsis where the bubble ends.
    sender_ = new components::OneLineLabel(senderOf(message), theme::TextStyle::small, box, QColor(theme::ink));
    QFont f = sender_->font();
    f.setBold(true);
    sender_->setFont(f);
    v->addWidget(sender_);
  }
  body_ = new MessageText(data::textOf(data::member(message, "body")), box);
  v->addWidget(body_);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  date_ = components::makeLabel(data::dateLabel(data::member(message, "createdAt")), theme::TextStyle::small, box,
                                QColor(theme::faintInk));
  footer->addWidget(date_);
  footer->addStretch(1);
  if (reportable) {
    report_ = new QPushButton(theme::icon(QStringLiteral("warning"), QColor(theme::danger), 12),
                              QStringLiteral("Şikâyet et"), box);
    report_->setObjectName(QStringLiteral("report-message-") + data::textOf(data::member(message, "id")));
    report_->setFlat(true);
    report_->setCursor(Qt::PointingHandCursor);
    theme::setRole(report_, "report");
    connect(report_, &QPushButton::clicked, this, [onReport] {
      if (onReport) onReport();
    });
    reported_ =
        components::makeLabel(QStringLiteral("Şikâyet alındı"), theme::TextStyle::small, box, QColor(theme::success));
    footer->addWidget(report_);
    footer->addWidget(reported_);
  }
  v->addLayout(footer);
  // The stretch takes the free width, so before the box it pushes own messages to the far end, and
  // after it keeps the others at the start.
  if (own) outer->addStretch(1);
  outer->addWidget(box);
  if (!own) outer->addStretch(1);
  // Has to come after the report widgets are made, since it shows one of the two and hides the
  // other.
  setReported(reported);
}

void MessageBubble::setReported(bool reported) {
  // Without the report action both pointers below are null.
  if (!reportable_) return;
  report_->setVisible(!reported);
  reported_->setVisible(reported);
}

// Expects a newer record of the same message: the object names, the side of the row and the report
// callback stay as the constructor set them.
void MessageBubble::setMessage(const json::object& message) {
  if (message == message_) return;
  message_ = message;
  body_->setText(data::textOf(data::member(message, "body")));
  date_->setText(data::dateLabel(data::member(message, "createdAt")));
  // Own bubbles have no sender label.
  if (sender_) sender_->setText(senderOf(message));
}
