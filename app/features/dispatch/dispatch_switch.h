#pragma once
// What the map's dispatch switches ("O" and "H") share: a letter switch whose state lives
// in the centre.

#include "core/async.h"

#include <QString>
#include <QWidget>

#include <optional>

class MapLetterButton;
class Workspace;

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
