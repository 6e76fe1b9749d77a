#pragma once
// The open dispatch interventions of the selected centre with their unread state and
// toasts. The shell starts it at once and disposes it at its end. Observable: changed().

#include <boost/json.hpp>

#include <QObject>
#include <QString>

#include <vector>

class Preferences;
class Workspace;

class InterventionAlerts : public QObject {
  Q_OBJECT
 public:
  InterventionAlerts(Workspace& workspace, Preferences& preferences, QObject* parent = nullptr);
  ~InterventionAlerts() override;

  const std::vector<boost::json::object>& items() const { return items_; }
  // Interventions not yet seen in the notifications panel.
  int unread() const { return unread_; }
  bool started() const { return started_; }
  bool isDisposed() const { return disposed_; }

  void start();
  void dispose();

 signals:
  void changed();

 private:
  Workspace& workspace_;
  Preferences& preferences_;
  std::vector<boost::json::object> items_;
  int unread_ = 0;
  bool started_ = false;
  bool disposed_ = false;
};
