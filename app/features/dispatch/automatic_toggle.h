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
Task<void> _explain(QWidget* context, const QString& title, std::exception_ptr error);

}  // namespace automatic_toggle

class AutomaticDispatchToggle : public QWidget {
  Q_OBJECT
 public:
  explicit AutomaticDispatchToggle(Workspace& workspace, QWidget* parent = nullptr);
  bool enabled() const;
  void toggle();
  bool busy() const { return busy_; }
  MapLetterButton* button() const { return button_; }

 private:
  void sync();
  Workspace& workspace_;
  bool busy_ = false;
  std::optional<bool> pending_;
  std::optional<H3DispatchSaved> saved_;
  MapLetterButton* button_;
};

class PoolModeButton : public QWidget {
  Q_OBJECT
 public:
  explicit PoolModeButton(Workspace& workspace, QWidget* parent = nullptr);
  bool enabled() const;
  void toggle();
  bool busy() const { return busy_; }
  MapLetterButton* button() const { return button_; }

 private:
  void sync();
  Workspace& workspace_;
  bool busy_ = false;
  std::optional<bool> pending_;
  // The mode the service confirmed and the centre version read before that request.
  std::optional<std::pair<bool, QString>> lastSet_;
  MapLetterButton* button_;
};
