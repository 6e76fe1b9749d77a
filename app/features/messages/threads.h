#pragma once
// The centre's two kinds of thread read into one value (ThreadRef): courier support
// threads (kind 0) and restaurant–centre order conversations (kind 1); the rules of
// closing, titles, ordering and search; and the thread list that the messages screen and
// side panel show (ThreadList).

#include "core/async.h"

#include <boost/json.hpp>

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class Clock;
class MessageDesk;
class QListView;
class QStackedLayout;
class Timer;
class Workspace;
namespace components {
class EmptyState;
class ErrorLine;
}  // namespace components

namespace messages {

namespace json = boost::json;

// closesAt parsed as an instant; none when absent or unreadable.
std::optional<QDateTime> closesAtOf(const json::object& record);
// canReply false, status "CLOSED", or closesAt reached (the moment itself counts).
bool supportThreadClosed(const json::object& record, const QDateTime& now);
// "HH:mm" for a time of today (Istanbul), else "d MMM".
QString shortTime(const QDateTime& time, const QDateTime& now);
// The path "/<collection>/<id>/messages". An id that cannot be one path segment (empty,
// "." or "..") gives a path every request refuses with the sentence for a bad id, so the
// conversation shows that sentence where its load errors show.
QString messagesPath(const QString& collection, const QString& id);

}  // namespace messages

struct ThreadRef {
  int kind = 0;  // 0 courier support thread, 1 order conversation
  boost::json::object thread;

  QString id() const;
  QString orderId() const;
  // The messages path, the id encoded as one segment ("" when the id cannot be one).
  QString path() const;
  QString title(const Workspace& workspace) const;
  QString subtitle(const Workspace& workspace) const;
  QString time() const;
  QString preview() const;
  qint64 unread() const;
  bool canSend(const QDateTime& now) const;
  std::optional<QDateTime> closesAt() const;
  // The conversation view of the thread (keyed by kind and id).
  QWidget* conversation(Workspace& workspace, MessageDesk& desk) const;
};

namespace messages {

// One thread as the list shows it, with what search and ordering read worked out once.
struct ThreadRow {
  ThreadRef ref;
  QString id;
  QString title;     // for kind 1 with " · " and the subtitle
  QString preview;
  QString searchKey; // searchKey(title + " " + subtitle + " " + preview)
  std::optional<qint64> timeMs;
  QString timeText;
  qint64 unread = 0;
};
ThreadRow threadRow(ThreadRef ref, const Workspace& workspace);
// The indices of the rows that match the query (data::searchKey of the trimmed query),
// unread first, then by time, newest first; rows without a readable time last.
std::vector<int> visibleThreads(const std::vector<ThreadRow>& rows, const QString& query);

}  // namespace messages

// The list of threads, keyed "page-threads" or "panel-threads". Loads when first shown,
// every 20 s and when the Workspace's unread key changes; filters and orders at every
// desk change without a request.
class ThreadList : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kPollMs = 20'000;
  ThreadList(Workspace& workspace, MessageDesk& desk, QWidget* parent = nullptr);
  ~ThreadList() override;

  // The ids of the rows shown, in order.
  QStringList shownIds() const;
  // "title | preview | unread" of a shown row.
  QString rowText(int index) const;
  bool rowSelected(int index) const;
  void clickRow(int index);
  const std::optional<QString>& error() const { return error_; }
  void load();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The threads made anew from the halves last read, filtered to the centre.
  void gather();
  // The rows made anew from the threads, with the names the Workspace holds now.
  void syncRows();
  void present();
  void onWorkspace();

  Workspace& workspace_;
  MessageDesk& desk_;
  // The last list each kind answered (courier support, order conversations), none until
  // that kind first reads.
  std::optional<boost::json::array> halves_[2];
  std::optional<std::vector<ThreadRef>> threads_;
  QString gatheredFor_;  // the centre the threads were filtered to
  std::vector<messages::ThreadRow> rows_;
  std::vector<int> shown_;
  std::optional<QString> error_;
  Timer* timer_ = nullptr;
  int loads_ = 0;
  QString unreadKey_;
  bool started_ = false;
  QStackedLayout* stack_ = nullptr;
  QWidget* loader_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  components::EmptyState* empty_ = nullptr;
  QListView* list_ = nullptr;
  class Model;
  Model* model_ = nullptr;
};
