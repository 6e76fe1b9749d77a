#pragma once
// The messages screen "İletişim", the content of the shell's messages side panel and the
// message actions the command palette runs. Both views read one MessageDesk, so the
// selection, the search text and the unsent texts are the same in both.

#include "core/async.h"
#include "features/interventions/interventions_feed.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QWidget>

#include <functional>

class MessageDesk;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;
class ThreadList;
class Workspace;
namespace components {
class FilterTabs;
class SearchField;
}  // namespace components

// The search field bound to a desk ("Konuşma ara").
class DeskSearch : public QWidget {
  Q_OBJECT
 public:
  DeskSearch(MessageDesk& desk, QWidget* parent = nullptr);
  components::SearchField* field() const { return field_; }

 private:
  components::SearchField* field_;
};

// The order column beside an order conversation.
class OrderSummary : public QWidget {
  Q_OBJECT
 public:
  OrderSummary(Workspace& workspace, QString orderId, std::function<void(const boost::json::object&)> onSelectOrder,
               QWidget* parent = nullptr);

 private:
  void sync();
  // The order while it is active (none once delivered, cancelled or gone), read in place:
  // the record lasts until the next refresh.
  const boost::json::object* activeOrder() const;
  Workspace& workspace_;
  QString orderId_;
  std::function<void(const boost::json::object&)> onSelectOrder_;
  QWidget* empty_ = nullptr;
  QWidget* body_ = nullptr;
  class Lines;
  Lines* lines_ = nullptr;
};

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

// The side panel's column (key "messages-panel").
class MessagesPanel : public QWidget {
  Q_OBJECT
 public:
  MessagesPanel(Workspace& workspace, MessageDesk& desk, std::function<void()> onClose, std::function<void()> onExpand,
                QWidget* parent = nullptr);

 private:
  void sync();
  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void()> onClose_;
  std::function<void()> onExpand_;
  QStackedLayout* stack_ = nullptr;
  QWidget* threadPage_ = nullptr;
  QPointer<QWidget> conversationPage_;
  QString shownKey_;
};

namespace messages {
// Opens the form that starts a courier conversation; true when one was started (it is
// then the desk's selected thread).
Task<bool> startCourierConversation(QWidget* context, Workspace& workspace, MessageDesk& desk);
// Opens the form that publishes an announcement.
Task<void> sendBroadcast(QWidget* context, Workspace& workspace);
}  // namespace messages
