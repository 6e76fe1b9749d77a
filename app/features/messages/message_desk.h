#pragma once
// The shared state of the messages screen and the messages side panel: the mode (tab),
// the selected thread with its kind, the search text and the unsent composer texts.
// Both views read one desk, so a selection, a search or a draft made in one is found in
// the other. Observable: changed() after each change.

#include <boost/json.hpp>

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class MessageDesk : public QObject {
  Q_OBJECT
 public:
  // 0 "Mesajlar", 1 "Üyelik Talepleri", 2 "Bildirim Yayınla", 3 "Şikâyetler",
  // 4 "Müdahale Gerekenler".
  static constexpr int kConversations = 0;
  static constexpr int kMemberships = 1;
  static constexpr int kAnnouncements = 2;
  static constexpr int kReports = 3;
  static constexpr int kInterventions = 4;

  explicit MessageDesk(QObject* parent = nullptr);
  ~MessageDesk() override;

  int mode() const { return mode_; }
  const std::optional<boost::json::object>& selected() const { return selected_; }
  // 0 courier support thread, 1 order conversation; kept when the selection is cleared.
  int selectedKind() const { return selectedKind_; }
  const QString& query() const { return query_; }
  // Unsent texts by conversation path (or "courier:" + courier id); lent by reference.
  QHash<QString, QString>& drafts() { return drafts_; }
  const QHash<QString, QString>& drafts() const { return drafts_; }
  bool isDisposed() const { return disposed_; }

  // Notifies only when the mode changes.
  void setMode(int mode);
  // Always notifies; the kind is stored only when given.
  void select(std::optional<boost::json::object> thread, std::optional<int> kind = std::nullopt);
  // Always notifies.
  void search(const QString& text);
  void dispose();

 signals:
  void changed();

 private:
  void notify();

  int mode_ = kInterventions;
  std::optional<boost::json::object> selected_;
  int selectedKind_ = 0;
  QString query_;
  QHash<QString, QString> drafts_;
  bool disposed_ = false;
};
