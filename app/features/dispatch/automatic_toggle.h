#pragma once
// The map's dispatch switches: "O" turns the service's automatic dispatch on and off and
// shows whether it works right now (paused, outside its hours), "H" switches the centre's
// courier-pool mode. Both are letter buttons (DispatchSwitch) the live page places over its
// map.

#include "core/async.h"
#include "features/dispatch/dispatch_switch.h"
#include "features/dispatch/h3_dispatch_settings.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class Workspace;

enum class AutomaticDispatchLook { on, off, paused };

struct AutomaticPause {
  bool paused = false;
  std::optional<QDateTime> until;
};

namespace automatic_toggle {

AutomaticPause centerAutomaticPause(const boost::json::object& center, const QDateTime& now);
// "14:30" -> "14:30'a".
QString clockWithDative(const QString& clock);
std::pair<AutomaticDispatchLook, QString> automaticDispatchButtonView(bool enabled, const boost::json::object& center,
                                                                     const QDateTime& now);
// The failure dialog of both switches; completes when it closes.
Task<void> explainFailure(QWidget* context, const QString& title, std::exception_ptr error);

}  // namespace automatic_toggle

class AutomaticDispatchToggle : public DispatchSwitch {
  Q_OBJECT
 public:
  explicit AutomaticDispatchToggle(Workspace& workspace, QWidget* parent = nullptr);

 private:
  bool stored() const override;
  Task<void> send(bool target) override;
  QString failureTitle(bool target) const override;
  Look look(bool on) const override;
  std::optional<H3DispatchSaved> saved_;
};

class PoolModeButton : public DispatchSwitch {
  Q_OBJECT
 public:
  explicit PoolModeButton(Workspace& workspace, QWidget* parent = nullptr);

 private:
  bool stored() const override;
  Task<void> send(bool target) override;
  QString failureTitle(bool target) const override;
  Look look(bool on) const override;
  // The mode the service confirmed and the centre version read before that request.
  std::optional<std::pair<bool, QString>> lastSet_;
};
