#pragma once
// The support chat with one courier inside the dispatch panel. Until the conversation
// view is built it shows the empty state with its composer; the unsent text lives in the
// message desk's drafts under "courier:" and the courier id.

#include <boost/json.hpp>

#include <QHash>
#include <QWidget>

class QLineEdit;
class QPushButton;
class Workspace;

class CourierChat : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 2000;
  CourierChat(Workspace& workspace, const boost::json::object& courier, QHash<QString, QString>& drafts,
              QWidget* parent = nullptr);
  QString draftKey() const;
  QLineEdit* composer() const { return composer_; }
  QPushButton* sendButton() const { return send_; }

 private:
  Workspace& workspace_;
  boost::json::object courier_;
  QHash<QString, QString>& drafts_;
  QLineEdit* composer_ = nullptr;
  QPushButton* send_ = nullptr;
};
