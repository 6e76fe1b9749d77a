#pragma once
// The messages screen "İletişim" and the message actions the command palette runs. The
// screen and the shell's messages side panel (MessagesPanel) read one MessageDesk, so the
// selection, the search text and the unsent texts are the same in both.

#include "core/async.h"
#include "features/interventions/interventions_feed.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QWidget>

#include <functional>

class MessageDesk;
class QVBoxLayout;
class Workspace;
namespace components {
class FilterTabs;
}  // namespace components

class MessagesView : public QWidget {
  Q_OBJECT
 public:
  MessagesView(Workspace& workspace, MessageDesk& desk, std::function<void(const boost::json::object&)> onSelectOrder,
               QWidget* parent = nullptr);
  // The interventions feed while the screen shows "Müdahale Gerekenler", else null.
  InterventionsFeed* feed() const { return feed_; }
  // The mode whose body is shown (4 when the desk's mode has no tab).
  int shownMode() const { return shownMode_; }
  components::FilterTabs* tabs() const { return tabs_; }
  QWidget* body() const { return body_; }

 private:
  void sync();
  void syncTabs();
  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void(const boost::json::object&)> onSelectOrder_;
  components::FilterTabs* tabs_ = nullptr;
  QVBoxLayout* panel_ = nullptr;
  QPointer<QWidget> body_;
  QPointer<InterventionsFeed> feed_;
  int shownMode_ = -1;
};

namespace messages {
// Opens the form that starts a courier conversation; true when one was started (it is
// then the desk's selected thread).
Task<bool> startCourierConversation(QWidget* context, Workspace& workspace, MessageDesk& desk);
// Opens the form that publishes an announcement.
Task<void> sendBroadcast(QWidget* context, Workspace& workspace);
}  // namespace messages
