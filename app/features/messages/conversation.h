#pragma once
// One conversation thread: its messages kept fresh (every 15 s and on live message
// events), read marks, sending, closing at its closing time, the unsent text kept in a
// map the caller lends, and the report action on the other side's messages. Serves the
// messages desk, the order detail (restaurant conversation) and the courier chat.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class Composer;
class MessageBubble;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class Timer;
class Workspace;
namespace components {
class ErrorLine;
}

namespace messages {
// An ApiException with status 409 and "CONVERSATION_CLOSED" or "ORDER_CONVERSATION_CLOSED".
bool isClosedConversationError(std::exception_ptr error);
}  // namespace messages

struct ConversationOptions {
  QString path;
  std::optional<QString> channel;
  std::optional<QString> participantId;
  bool canSend = true;
  std::optional<QDateTime> closesAt;
  std::function<void()> onClosed;
  QString contentType = QStringLiteral("COURIER_SUPPORT_MESSAGE");
  // Unsent texts by path; not owned (the desk's or the courier chat's map).
  QHash<QString, QString>* drafts = nullptr;
};

class Conversation : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kReloadMs = 15'000;
  // The longest the closing timer is armed for at once (a system timer takes at most
  // 2^31 - 1 ms); a later closing is looked at again after this long.
  static constexpr qint64 kLongestArmMs = 3600LL * 1000;
  Conversation(Workspace& workspace, ConversationOptions options, QWidget* parent = nullptr);
  ~Conversation() override;

  const ConversationOptions& options() const { return options_; }
  const std::vector<boost::json::object>& messages() const { return messages_; }
  bool closed() const { return closedFlag_ || !options_.canSend; }
  bool loading() const { return loading_; }
  bool sending() const { return sending_; }
  const std::optional<QString>& error() const { return error_; }
  Composer* composer() const { return composer_; }
  QWidget* closedLine() const { return closedLine_; }
  QScrollArea* scrollArea() const { return scroll_; }
  int bubbleCount() const { return int(bubbles_.size()); }
  MessageBubble* bubble(const QString& id) const { return bubbles_.value(id); }
  // The read-mark path of this thread.
  QString readPath() const;

  Task<void> reload();
  void send();
  void report(const boost::json::object& message);
  void markClosed();

 private:
  void scheduleClosing();
  void armClosing();
  void presentMessages();
  void sync();
  QString userId() const;

  Workspace& workspace_;
  ConversationOptions options_;
  std::vector<boost::json::object> messages_;
  QSet<QString> reported_;
  bool loading_ = true;
  bool sending_ = false;
  bool marking_ = false;
  bool loaded_ = false;
  QString markedId_;
  std::optional<QString> error_;
  bool closedFlag_ = false;
  Timer* reloadTimer_ = nullptr;
  QPointer<Timer> closingTimer_;

  QStackedLayout* stack_ = nullptr;
  QWidget* loader_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  QWidget* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QHash<QString, MessageBubble*> bubbles_;
  QStringList order_;
  Composer* composer_ = nullptr;
  QWidget* closedLine_ = nullptr;
  bool stickToBottom_ = true;
};
