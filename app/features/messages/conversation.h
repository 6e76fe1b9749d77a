#pragma once
// One conversation thread: its messages kept fresh (every 15 s and on live message
// events), read marks, sending, closing at its closing time, the unsent text kept in a
// map the caller lends, and the report action on the other side's messages. Serves the
// messages desk, the order detail (restaurant conversation) and the courier chat.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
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

// The text field and round send button. Enter alone sends; Shift+Enter and the other
// combinations edit as usual. The field never holds more than maxLength characters.
class Composer : public QWidget {
  Q_OBJECT
 public:
  Composer(int maxLength, const QString& hint, const QString& sendTooltip, std::function<void()> onSend,
           QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* sendButton() const { return send_; }
  QString text() const { return editor_->toPlainText(); }
  void setText(const QString& text);
  void setWritable(bool writable);
  void setBusy(bool busy);
  void setMaxLength(int maxLength) { maxLength_ = maxLength; }
  int maxLength() const { return maxLength_; }
  bool busy() const { return busy_; }

 signals:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void trySend();
  void sync();
  QPlainTextEdit* editor_;
  QPushButton* send_;
  std::function<void()> onSend_;
  int maxLength_;
  bool writable_ = true;
  bool busy_ = false;
};

// One message; the body is shown as plain text.
// The body of a message: plain text that wraps at word boundaries and, inside a word longer
// than the line, anywhere; selectable, and as tall as its text at the width it is given
// (its own width never grows with the text, so it keeps inside its bubble).
class MessageText : public QTextEdit {
  Q_OBJECT
 public:
  explicit MessageText(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return toPlainText(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The conversation scrolls, never the body.
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The widest line unwrapped (-1: not measured since the text or font changed), and the
  // last width asked for with its height.
  mutable int idealWidth_ = -1;
  mutable int hintWidth_ = -1;
  mutable int hintHeight_ = 0;
};

class MessageBubble : public QWidget {
  Q_OBJECT
 public:
  MessageBubble(const boost::json::object& message, bool own, bool reportable, bool reported,
                std::function<void()> onReport, QWidget* parent = nullptr);
  void setReported(bool reported);
  // Replaces the record when a reload brings a changed one (an edited or removed body).
  void setMessage(const boost::json::object& message);
  const boost::json::object& message() const { return message_; }
  MessageText* bodyView() const { return body_; }
  QLabel* senderLabel() const { return sender_; }

 private:
  boost::json::object message_;
  bool reportable_;
  QLabel* sender_ = nullptr;
  MessageText* body_ = nullptr;
  QLabel* date_ = nullptr;
  QPushButton* report_ = nullptr;
  QLabel* reported_ = nullptr;
};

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
