#pragma once
// The automatic-decision explainer of the order detail: DispatchDecisionPanel loads the
// service's decision record of one order and shows it through DispatchDecisionView; any
// failure, or a record without a decision, hides it and takes no space.

#include "features/dispatch/dispatch_decision.h"
#include "kit/kept_rows.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class Workspace;
class QVBoxLayout;
class QPushButton;
class QLabel;
namespace components {
class Overline;
}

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

// Draws one layout (object name "dispatch-decision"); the children carry the keys of
// their parts as object names ("dispatch-decision-summary", "dispatch-decision-fact-…").
class DispatchDecisionView : public QWidget {
  Q_OBJECT
 public:
  explicit DispatchDecisionView(QWidget* parent = nullptr);
  // Replaces the layout; the widgets are built again only when the layout changed.
  void setLayoutData(const dispatch_decision::DispatchDecisionLayout& layout, bool expanded);
  void setOnToggle(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }

 private:
  void fill();
  std::optional<dispatch_decision::DispatchDecisionLayout> layout_;
  bool expanded_ = false;
  std::function<void()> onToggle_;
  QVBoxLayout* box_ = nullptr;
  components::Overline* headline_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* facts_ = nullptr;
  QVBoxLayout* factRows_ = nullptr;
  QHash<QString, kept_rows::MadeRow> factCells_;
  QLabel* note_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QWidget* candidates_ = nullptr;
  QVBoxLayout* candidateRows_ = nullptr;
  QHash<QString, kept_rows::MadeRow> candidateLines_;
  components::Overline* movesHeading_ = nullptr;
  QWidget* moves_ = nullptr;
  QVBoxLayout* moveRows_ = nullptr;
  QHash<QString, kept_rows::MadeRow> moveEntries_;
};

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
