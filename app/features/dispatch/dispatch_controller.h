#pragma once
// The manual-dispatch session of one main window: which courier or restaurant the staff
// are dispatching for, the chosen courier and restaurant and the selected orders.
// Observable: changed() after each change.

#include <boost/json.hpp>

#include <QObject>
#include <QString>
#include <QStringList>

class Workspace;

enum class DispatchFocus { none, courier, restaurant };

class DispatchController : public QObject {
  Q_OBJECT
 public:
  explicit DispatchController(Workspace& workspace, QObject* parent = nullptr);
  ~DispatchController() override;

  // The current focus; none while the session is closed.
  DispatchFocus focus() const { return focus_; }
  bool hasFocus() const { return focus_ != DispatchFocus::none; }
  const QString& courierId() const { return courierId_; }
  const QString& restaurantId() const { return restaurantId_; }
  const QStringList& selectedOrders() const { return selectedOrders_; }
  // True while an assignment is being sent; close() waits for it to end.
  bool assigning() const { return assigning_; }
  bool isDisposed() const { return disposed_; }

  // Ends the session unless an assignment is being sent.
  void close();
  void selectCourier(const boost::json::object& courier);
  void selectRestaurant(const boost::json::object& restaurant);
  void dispose();

  // For the dispatch panel (and tests): marks an assignment in flight.
  void setAssigning(bool assigning);

 signals:
  void changed();

 private:
  bool ownCentre(const boost::json::object& record) const;

  Workspace& workspace_;
  DispatchFocus focus_ = DispatchFocus::none;
  QString courierId_;
  QString restaurantId_;
  QStringList selectedOrders_;
  QString error_;
  bool assigning_ = false;
  bool disposed_ = false;
};
