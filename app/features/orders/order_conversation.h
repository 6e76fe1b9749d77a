#pragma once
// The order's conversation with the restaurant, as the order detail's messages tab shows
// it until the messages desk brings its own conversation view: the thread read with the
// channel and the centre as participant (again every 15 s and on every live message
// event), marked read up to its last message, and a composer while the order is active
// (a closed line otherwise).

#include "core/async.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QWidget>

class Workspace;
class Timer;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class OrderConversation : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kReloadMs = 15'000;
  static constexpr int kMaxLength = 2000;

  OrderConversation(Workspace& workspace, const QString& path, const QString& channel, const QString& participant,
                    bool open, QWidget* parent = nullptr);
  ~OrderConversation() override;

  Task<void> load();
  // Sends the composer's text; completes when the service answered.
  Task<void> send();
  const boost::json::array& messages() const { return messages_; }
  bool open() const { return open_; }
  QLineEdit* composer() const { return composer_; }
  QPushButton* sendButton() const { return send_; }
  QLabel* closedLine() const { return closed_; }
  QLabel* errorLine() const { return error_; }

 private:
  void show(const boost::json::value& reply);
  void markRead();
  void syncComposer();
  QString query() const;

  Workspace& workspace_;
  QString path_;
  QString channel_;
  QString participant_;
  bool open_;
  boost::json::array messages_;
  QString lastRead_;
  bool sending_ = false;
  int serial_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Timer* timer_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* error_ = nullptr;
  QLineEdit* composer_ = nullptr;
  QPushButton* send_ = nullptr;
  QLabel* closed_ = nullptr;
};
