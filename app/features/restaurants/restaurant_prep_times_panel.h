/*
 * Declares a widget that holds one restaurant's preparation-time view as JSON, together with the
 * ids picked for a shared edit and the categories opened on screen. Callers name categories and
 * products by their string ids, while the private side works with the group and edit target types
 * of the rules. The changed() signal and the read-only accessors are how outside code follows its
 * state.
 */
#pragma once
// The panel of one restaurant's products' preparation times (the rules in
// restaurant_prep_times_rules.h). It keeps its own copy of the view; a change never
// refreshes the Workspace.

#include "core/async.h"
#include "features/restaurants/restaurant_prep_times_rules.h"

#include <boost/json.hpp>

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;

// The panel of one restaurant's preparation times.
class RestaurantPrepTimesPanel : public QWidget {
  Q_OBJECT
 public:
  RestaurantPrepTimesPanel(Workspace& workspace, QString restaurantId, std::function<void()> onClose,
                           QWidget* parent = nullptr);
  // Defined out of line because Card is only declared here: destroying cardParts_ needs the
  // complete type.
  ~RestaurantPrepTimesPanel() override;

  void load();
  // Sends change or reset parts; answers an error text or none.
  Task<std::optional<QString>> submit(const boost::json::object& parts);
  void setSelecting(bool selecting);
  void toggleCategory(const QString& category);
  void toggleExpanded(const QString& category);
  void pressProduct(const QString& productId);
  void editCategoryDefault(const QString& category);
  void editCategoryAll(const QString& category);
  void applySelection();

  // The accessors for the view and the two sets return references to members, so copy the result
  // before calling something that may change the panel.
  const std::optional<boost::json::object>& view() const { return view_; }
  const QSet<QString>& selectedIds() const { return selected_; }
  const QSet<QString>& expanded() const { return expanded_; }
  bool selecting() const { return selecting_; }
  QString errorText() const { return error_; }

 signals:
  void changed();

 private:
  struct Card;
  void applyView(const std::optional<boost::json::object>& reply);
  void syncCards();
  std::unique_ptr<Card> makeCard(const restaurant_prep_times::PrepTimeCategoryGroup& group);
  void refresh();
  void edit(const restaurant_prep_times::PrepTimeEditTarget& target);
  std::optional<boost::json::object> categoryView(const QString& category) const;
  std::optional<boost::json::object> productView(const QString& productId) const;

  // Held by reference, so the Workspace must outlive the panel.
  Workspace& workspace_;
  QString restaurantId_;
  std::function<void()> onClose_;
  std::optional<boost::json::object> view_;
  QString builtFor_;
  QString error_;
  QSet<QString> expanded_;
  QSet<QString> selected_;
  bool selecting_ = false;
  bool autoExpanded_ = false;

  // These pointers have no initial value, so the constructor must set each one before any method
  // reads it.
  QWidget* header_;
  QPushButton* select_;
  QWidget* loader_;
  QWidget* errorLine_;
  QLabel* empty_;
  QWidget* list_;
  QVBoxLayout* cards_;
  QWidget* footer_;
  QLabel* footerText_;
  QPushButton* apply_;
  std::vector<std::unique_ptr<Card>> cardParts_;
};
