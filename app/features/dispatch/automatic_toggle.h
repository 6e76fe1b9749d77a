#pragma once
// The map's dispatch switches: "O" turns the service's automatic dispatch on and off and
// shows whether it works right now (paused, outside its hours), "H" switches the centre's
// courier-pool mode. Both are letter buttons the live page places over its map.

#include "core/async.h"
#include "features/dispatch/h3_dispatch_settings.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class MapLetterButton;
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

// A letter switch over the map whose state lives in the centre: it shows the state asked
// for while the request runs and explains a failure in a dialog before showing the
// centre's state again.
class DispatchSwitch : public QWidget {
  Q_OBJECT
 public:
  bool enabled() const;
  void toggle();
  bool busy() const { return busy_; }
  MapLetterButton* button() const { return button_; }

 protected:
  struct Look {
    QString tooltip;
    bool warning = false;
    std::optional<bool> shown;  // left alone when unset
  };
  DispatchSwitch(Workspace& workspace, const QString& letter, const QString& objectName, QWidget* parent);
  // The state the centre holds, as far as this switch knows.
  virtual bool stored() const = 0;
  // Sends `target` to the service; settles once it answered.
  virtual Task<void> send(bool target) = 0;
  virtual QString failureTitle(bool target) const = 0;
  virtual Look look(bool on) const = 0;
  void sync();

  Workspace& workspace_;

 private:
  bool busy_ = false;
  std::optional<bool> pending_;
  MapLetterButton* button_;
};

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
