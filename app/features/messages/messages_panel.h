#pragma once
// The content of the shell's messages side panel (key "messages-panel"): the threads
// with their search, or the selected conversation, read from the same MessageDesk as the
// messages screen.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class MessageDesk;
class PanelHeader;
class QStackedLayout;
class Workspace;

// The side panel's column (key "messages-panel").
class MessagesPanel : public QWidget {
  Q_OBJECT
 public:
  MessagesPanel(Workspace& workspace, MessageDesk& desk, std::function<void()> onClose, std::function<void()> onExpand,
                QWidget* parent = nullptr);

 private:
  void sync();
  void syncHeader();
  // The header's "Tam ekranda aç" and "Kapat" buttons, made for each page of the column.
  std::pair<QWidget*, QWidget*> windowButtons();
  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void()> onClose_;
  std::function<void()> onExpand_;
  QStackedLayout* stack_ = nullptr;
  QWidget* threadPage_ = nullptr;
  QPointer<QWidget> conversationPage_;
  QPointer<PanelHeader> conversationHeader_;
  QString shownKey_;
};
