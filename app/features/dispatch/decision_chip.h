#pragma once
// A timing chip of the order detail's automatic-decision explainer.

#include "features/dispatch/dispatch_decision.h"

#include <QSize>
#include <QWidget>

// A chip of a timing text, in the success, warning or danger tone.
class DecisionChip : public QWidget {
  Q_OBJECT
 public:
  explicit DecisionChip(const dispatch_decision::DispatchDecisionChip& chip, QWidget* parent = nullptr);
  const dispatch_decision::DispatchDecisionChip& chip() const { return chip_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  dispatch_decision::DispatchDecisionChip chip_;
};
