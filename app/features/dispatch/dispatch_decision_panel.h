#pragma once
// The automatic-decision explainer of the order detail: it loads the service's decision
// record of one order and shows it through DispatchDecisionView; any failure, or a record
// without a decision, hides it and takes no space.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <optional>

class DispatchDecisionView;
class Workspace;

class DispatchDecisionPanel : public QWidget {
  Q_OBJECT
 public:
  DispatchDecisionPanel(Workspace& workspace, QString orderId, QString courierId, QWidget* parent = nullptr);
  // The detail's update: loads again when the order or the courier changed.
  void setOrder(const QString& orderId, const QString& courierId);
  const std::optional<boost::json::value>& record() const { return record_; }
  bool expanded() const { return expanded_; }
  DispatchDecisionView* view() const { return view_; }

 private:
  void load();
  void sync();
  Workspace& workspace_;
  QString orderId_;
  QString courierId_;
  std::optional<boost::json::value> record_;
  bool expanded_ = false;
  DispatchDecisionView* view_ = nullptr;
};
