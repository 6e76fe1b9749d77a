#pragma once
// The centre's announcements: the recent ones ("Son 7 Gün") and the archive read in pages
// of 30 ("Arşiv"); the body of the desk's "Bildirim Yayınla".

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;
class Workspace;
namespace components {
class ErrorLine;
}

namespace messages {
// One announcement row: title, body and date.
QWidget* _announcementRow(const boost::json::object& record, QWidget* parent = nullptr);
// The announcements body (tabs, recent list or archive).
QWidget* makeAnnouncements(Workspace& workspace, QWidget* parent = nullptr);
}  // namespace messages

// The archive, keyed "broadcast-archive".
class BroadcastArchive : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 30;
  explicit BroadcastArchive(Workspace& workspace, QWidget* parent = nullptr);
  const std::vector<boost::json::object>& held() const { return held_; }
  bool loading() const { return loading_; }
  bool hasMore() const { return hasMore_; }
  const std::optional<QString>& error() const { return error_; }
  // The offset the next page is asked for with.
  int nextOffset() const;
  void load();

 private:
  void sync();
  Workspace& workspace_;
  std::vector<boost::json::object> held_;
  // Ids of other centres' announcements the pages held so far brought (they count in the
  // service's offset although they are not shown).
  QSet<QString> skipped_;
  bool loading_ = true;
  bool hasMore_ = false;
  std::optional<QString> error_;
  int serial_ = 0;
  QVBoxLayout* rows_ = nullptr;
  QWidget* loader_ = nullptr;
  QWidget* empty_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  QPushButton* more_ = nullptr;
};
