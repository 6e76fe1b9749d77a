#pragma once
// The centre's staff sub-accounts (owner only) and the devices its staff are signed in on.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;
class Workspace;
namespace components {
class ErrorLine;
class StatusPill;
}

namespace staff_accounts {
// "/center/accounts/staff/<id>" with the id as one encoded path segment.
QString staffPath(const QString& id);
}  // namespace staff_accounts

class StaffAccounts : public QWidget {
  Q_OBJECT
 public:
  StaffAccounts(Workspace& workspace, QList<QWidget*> header = {}, QWidget* parent = nullptr);
  // Reads the list; only the newest read started may change the page.
  void load();
  // With no account creates one, with an account edits it.
  void edit(const std::optional<boost::json::object>& account = std::nullopt);
  const QList<boost::json::object>& rows() const { return rows_; }
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  bool locked() const { return locked_; }
  // The row widget shown for an account id (nullptr when none).
  QWidget* rowWidget(const QString& id) const;

 private:
  // One account's row; kept across reads and updated in place.
  struct Row {
    QWidget* widget = nullptr;
    QWidget* rule = nullptr;
    QLabel* name = nullptr;
    QLabel* detail = nullptr;
    components::StatusPill* status = nullptr;
    QHBoxLayout* end = nullptr;
    QWidget* endWidget = nullptr;
    std::optional<bool> owner;
  };
  void sync();
  Row& rowFor(const QString& id);
  void fill(Row& row, const QString& id, const boost::json::object& account);
  Workspace& workspace_;
  bool locked_;
  QString shownCenter_;
  int readSerial_ = 0;
  QList<boost::json::object> rows_;
  std::optional<QString> error_;
  bool busy_ = false;
  QPushButton* add_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  QLabel* caption_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QLabel* none_ = nullptr;
  QHash<QString, Row> rowWidgets_;
};

namespace device_sessions {
// "5 Ocak 2025 14:03:07" at UTC+3, "" when not a time.
QString deviceActivityTime(const QString& value);
QString lastUsedLabel(const QString& value);
QString eventLabel(const QString& code);
}  // namespace device_sessions

class DeviceSessions : public QWidget {
  Q_OBJECT
 public:
  DeviceSessions(Workspace& workspace, QWidget* footer = nullptr, QWidget* parent = nullptr);
  void load();
  void end(const boost::json::object& session);
  void activity(const boost::json::object& session);
  const std::optional<QList<boost::json::object>>& rows() const { return rows_; }
  // The row widget shown for a session id (nullptr when none).
  QWidget* rowWidget(const QString& id) const;

 private:
  // One session's row; kept across reads and updated in place.
  struct Row {
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLabel* detail = nullptr;
    QHBoxLayout* line = nullptr;
    QWidget* endWidget = nullptr;
    std::optional<bool> current;
  };
  void sync();
  Row& rowFor(const QString& id);
  void fill(Row& row, const QString& id, const boost::json::object& session);
  // The session as last read, none when it is no longer listed.
  std::optional<boost::json::object> sessionOf(const QString& id) const;
  Workspace& workspace_;
  std::optional<QList<boost::json::object>> rows_;
  std::optional<QString> error_;
  QStackedLayout* stack_;
  components::ErrorLine* errorLine_;
  QLabel* empty_;
  QWidget* listHost_;
  QVBoxLayout* list_;
  QHash<QString, Row> rowWidgets_;
};
