#pragma once
// The view of the order detail's automatic-decision explainer: DispatchDecisionPanel loads
// the service's decision record of one order and shows it through this view.

#include "features/dispatch/dispatch_decision.h"
#include "kit/kept_rows.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QPushButton;
class QLabel;
namespace components {
class Overline;
}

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
