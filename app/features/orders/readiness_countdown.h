#pragma once
// The per-second readiness text of one order (how long until it is ready, or how late it
// is), coloured by its tone and ticking on the shared SecondClock while it is shown.

#include <boost/json.hpp>

#include <QLabel>

class ReadinessCountdown : public QLabel {
  Q_OBJECT
 public:
  explicit ReadinessCountdown(const boost::json::object& order, QWidget* parent = nullptr);
  ~ReadinessCountdown() override;
  void setOrder(const boost::json::object& order);
  void refresh();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  boost::json::object order_;
  bool listening_ = false;
};
