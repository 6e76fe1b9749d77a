#pragma once
// A message of a conversation as a bubble: its sender, body and date, and the report
// action on the other side's messages.

#include <boost/json.hpp>

#include <QWidget>

#include <functional>

class MessageText;
class QLabel;
class QPushButton;

// One message; the body is shown as plain text.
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
