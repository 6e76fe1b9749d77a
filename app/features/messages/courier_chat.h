#pragma once
// The support chat with one courier inside the dispatch panel: it opens the courier's
// open support thread in a conversation view, or starts one with a first message. The
// unsent text lives in the lent map (the message desk's drafts): under "courier:" and the
// courier id while there is no thread, under the thread's path once there is one.

#include "features/messages/composer.h"
#include "features/messages/conversation.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;
class Workspace;
namespace components {
class ErrorLine;
}

class CourierChat : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 2000;
  CourierChat(Workspace& workspace, const boost::json::object& courier, QHash<QString, QString>& drafts,
              QWidget* parent = nullptr);
  QString draftKey() const;
  // The first-message composer (null while a thread is shown).
  Composer* composer() const { return composer_; }
  Conversation* conversation() const { return conversation_; }
  const std::optional<boost::json::object>& thread() const { return thread_; }
  bool loading() const { return loading_; }
  bool sending() const { return sending_; }
  const std::optional<QString>& error() const { return error_; }

  void load();
  void sendFirst();

 private:
  void showThread();
  void sync();

  Workspace& workspace_;
  boost::json::object courier_;
  QHash<QString, QString>& drafts_;
  std::optional<boost::json::object> thread_;
  bool loading_ = true;
  bool sending_ = false;
  std::optional<QString> error_;
  int loads_ = 0;

  QStackedLayout* stack_ = nullptr;
  QWidget* loader_ = nullptr;
  QWidget* first_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  QWidget* empty_ = nullptr;
  Composer* composer_ = nullptr;
  QPointer<Conversation> conversation_;
};
