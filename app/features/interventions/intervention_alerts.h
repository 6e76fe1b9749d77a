#pragma once
// The open dispatch interventions of the selected centre: which of them pop up as toasts
// (never on the first load of a centre, never while the notifications panel is open, at
// most three, 10 s each unless held under the pointer) and which the user has not seen
// yet (a seen-at mark per centre in the preferences, plus what was opened in this run).
// The desktop shell makes one when it starts, starts it at once and disposes it at its
// end; the bell, the panel and the toasts read it. Observable: changed() after each
// change.
//
// Loads may overlap (poll, live event, panel, retry); only the reply of the latest
// request of the current centre is applied.

#include "core/async.h"

#include <boost/json.hpp>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Preferences;
class Timer;
class Workspace;

enum class InterventionTargetKind { order, courier, restaurant, feed };

namespace intervention_alerts {
// The record an intervention concerns: its order, else its courier, else its
// restaurant; ("", feed) when it names none.
std::pair<QString, InterventionTargetKind> interventionTarget(const boost::json::object& item);
// "Otomatik atama" for an order kept out of automatic assignment, else the kind's label.
QString interventionCaption(const boost::json::object& item);
bool automaticDispatchExcluded(const boost::json::object& item);
}  // namespace intervention_alerts

class InterventionAlerts : public QObject {
  Q_OBJECT
 public:
  using Item = boost::json::object;

  static constexpr qint64 kToastLifeMs = 10'000;
  static constexpr qint64 kPollMs = 30'000;
  static constexpr qint64 kEventDelayMs = 300;
  static constexpr int kMaxToasts = 3;
  static constexpr int kListLimit = 30;

  InterventionAlerts(Workspace& workspace, Preferences& preferences, QObject* parent = nullptr);
  ~InterventionAlerts() override;

  // Newest first.
  const std::vector<Item>& items() const { return items_; }
  // The toasts on screen, newest first.
  const std::vector<Item>& toasts() const { return toasts_; }
  bool loaded() const { return loaded_; }
  const QString& error() const { return error_; }
  const QString& centerId() const { return centerId_; }
  const std::optional<QString>& seenAt() const { return seenAt_; }
  bool panelOpen() const { return panelOpen_; }
  void setPanelOpen(bool open) { panelOpen_ = open; }
  Workspace& workspace() const { return workspace_; }
  bool started() const { return started_; }
  bool isDisposed() const { return disposed_; }
  // True while the toast of that id runs its 10 s timer (false when held or gone).
  bool toastTimerRunning(const QString& id) const;

  int unread() const;
  bool isUnread(const Item& item) const;

  void start();
  // Never fails; a failure is kept in error().
  Task<void> load();
  void markOpened(const Item& item);
  void markAllSeen();
  void dismiss(const QString& id);
  void hold(const QString& id);
  void release(const QString& id);
  void clearToasts();
  void dispose();

  static QString _seenKey(const QString& centerId);
  static QString _openedKey(const Item& item);

 signals:
  void changed();

 private:
  void _apply(const boost::json::array& rows);
  void _show(const Item& item);
  void _schedule(const QString& id);
  void _cancelTimer(const QString& id);
  void _onEvent(const boost::json::object& event);
  void _workspaceChanged();
  void _removeAllToasts();

  Workspace& workspace_;
  Preferences& preferences_;
  std::vector<Item> items_;
  std::vector<Item> toasts_;
  bool loaded_ = false;
  QString error_;
  bool panelOpen_ = false;
  QString centerId_;
  QHash<QString, QString> lastDetected_;
  std::optional<QString> seenAt_;
  QSet<QString> opened_;
  QHash<QString, Timer*> toastTimers_;
  QMetaObject::Connection eventSubscription_;
  QMetaObject::Connection workspaceSubscription_;
  Timer* pollTimer_ = nullptr;
  QPointer<Timer> eventTimer_;
  int sequence_ = 0;
  bool disposed_ = false;
  bool started_ = false;
};
