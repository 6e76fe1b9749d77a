#pragma once
// The messages screen "İletişim", the content of the shell's messages side panel and the
// message actions the command palette runs.

#include "core/async.h"
#include "features/interventions/interventions_feed.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QWidget>

#include <functional>

class MessageDesk;
class QVBoxLayout;
class Workspace;

class MessagesView : public QWidget {
  Q_OBJECT
 public:
  MessagesView(Workspace& workspace, MessageDesk& desk, std::function<void(const boost::json::object&)> onSelectOrder,
               QWidget* parent = nullptr);
  // The interventions feed while the desk shows "Müdahale Gerekenler", else null.
  InterventionsFeed* feed() const { return feed_; }

 private:
  void syncMode();
  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void(const boost::json::object&)> onSelectOrder_;
  QVBoxLayout* layout_ = nullptr;
  QPointer<QWidget> body_;
  QPointer<InterventionsFeed> feed_;
  int shownMode_ = -1;
};

// The side panel's column (key "messages-panel").
class MessagesPanel : public QWidget {
  Q_OBJECT
 public:
  MessagesPanel(Workspace& workspace, MessageDesk& desk, std::function<void()> onClose, std::function<void()> onExpand,
                QWidget* parent = nullptr);

 private:
  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void()> onClose_;
  std::function<void()> onExpand_;
};

namespace messages {
// Opens the form that starts a courier conversation; true when one was started (it is
// then the desk's selected thread).
Task<bool> startCourierConversation(QWidget* context, Workspace& workspace, MessageDesk& desk);
// Opens the form that publishes an announcement.
Task<void> sendBroadcast(QWidget* context, Workspace& workspace);
}  // namespace messages
