#pragma once
// The live page's side panel of manual dispatch, with two faces: a courier (its packages,
// and more packages to give it) or a restaurant (its waiting and active packages, a
// courier to pick from the suggestions or the chooser, the pool). It holds no dispatch
// state of its own: everything comes from the shell's DispatchController. Row commands
// on assigned packages run through an order panel of its own.

#include "features/dispatch/dispatch_controller.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OrderListView;
class OrderPanel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class SheetPillTabs;
class CourierChat;
class CourierPhoto;
class Navigator;
class PanelHeader;
namespace components {
class AppIconButton;
class CountBadge;
class InlineBanner;
}  // namespace components

class DispatchPanel : public QWidget {
  Q_OBJECT
 public:
  using OrderAction = std::function<void(const boost::json::object&)>;
  using NameAction = std::function<std::function<void()>(const boost::json::object&)>;

  DispatchPanel(DispatchController& controller, OrderAction openOrder, QHash<QString, QString>& drafts,
                Navigator& navigator, NameAction restaurantNameAction, QWidget* parent = nullptr);
  ~DispatchPanel() override;

  int tab() const { return tab_; }
  OrderPanel& actions() const { return *actions_; }
  // The labels of the shortcut cells shown now.
  QStringList shortcutLabels() const;
  // The badge text of a shortcut cell ("" when hidden).
  QString shortcutBadge(const QString& label) const;
  // How many suggestion tiles the window's height allows (0, 2 or 3).
  int suggestionLimit() const;
  // The courier ids of the suggestion tiles shown.
  QStringList suggestionIds() const { return suggestionIds_; }
  OrderListView* list() const { return list_; }
  QPushButton* assignButton() const { return assign_; }
  QPushButton* poolButton() const { return pool_; }
  QPushButton* chooserButton() const { return chooser_; }

  void selectTab(int tab);
  void showChat(bool on);
  // The courier chooser "Kurye Seç".
  void chooseCourier();
  // Assign or publish, after the operator's questions.
  void run(DispatchAction action);
  void sync();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void actionsChanged();
  void syncShortcuts();
  void syncSuggestions();
  bool assigningTab() const;
  void route();
  void balance();

  QPointer<DispatchController> controller_;
  OrderAction openOrder_;
  QHash<QString, QString>& drafts_;
  Navigator& navigator_;
  NameAction restaurantNameAction_;
  OrderPanel* actions_ = nullptr;

  int tab_ = 0;
  bool chatShown_ = false;
  QString identity_;
  std::optional<QString> restaurantSeen_;

  PanelHeader* header_ = nullptr;
  CourierPhoto* photo_ = nullptr;
  QString photoCourier_;
  QLabel* shopTile_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* close_ = nullptr;
  QWidget* shortcuts_ = nullptr;
  QHBoxLayout* shortcutLayout_ = nullptr;
  QStringList shortcutKeys_;
  QHash<QString, QWidget*> cells_;
  QHash<QString, components::CountBadge*> badges_;
  QWidget* body_ = nullptr;
  SheetPillTabs* tabs_ = nullptr;
  QWidget* chip_ = nullptr;
  QLabel* chipText_ = nullptr;
  components::AppIconButton* chipDelete_ = nullptr;
  QWidget* selectionLine_ = nullptr;
  QLabel* selectionCount_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  OrderListView* list_ = nullptr;
  QWidget* emptyAssigning_ = nullptr;
  QWidget* emptyOther_ = nullptr;
  components::InlineBanner* error_ = nullptr;
  QWidget* fitLoader_ = nullptr;
  QLabel* fitLine_ = nullptr;
  QWidget* footer_ = nullptr;
  QWidget* suggestions_ = nullptr;
  QVBoxLayout* suggestionLayout_ = nullptr;
  QStringList suggestionIds_;
  struct SuggestionTile {
    QPushButton* button = nullptr;
    QLabel* rank = nullptr;
    CourierPhoto* photo = nullptr;
    QLabel* name = nullptr;
    QLabel* line = nullptr;
    QLabel* note = nullptr;
    QLabel* load = nullptr;
    int height = 0;
    boost::json::object courier;
  };
  SuggestionTile makeTile(const QString& id, const boost::json::object& courier);
  QWidget* suggestionTitle_ = nullptr;
  QHash<QString, SuggestionTile> tiles_;
  QPushButton* chooser_ = nullptr;
  QPushButton* assign_ = nullptr;
  QPushButton* pool_ = nullptr;
  QWidget* chatBox_ = nullptr;
  QVBoxLayout* chatLayout_ = nullptr;
  CourierChat* chat_ = nullptr;
};

// "Kurye Seç": the candidate couriers, ranked first, with a search. It follows the
// controller: its rows are kept by courier id and updated in place, so the list keeps its
// scroll and the row under the pointer.
class CourierChooserDialog : public QDialog {
  Q_OBJECT
 public:
  CourierChooserDialog(DispatchController& controller, QWidget* parent = nullptr);
  const std::optional<boost::json::object>& chosen() const { return chosen_; }
  QStringList courierIds() const { return ids_; }
  void setQuery(const QString& text);
  void choose(const QString& courierId);
  QPushButton* row(const QString& courierId) const;

 private:
  struct Row {
    QPushButton* button = nullptr;
    CourierPhoto* photo = nullptr;
    QLabel* rank = nullptr;
    QLabel* name = nullptr;
    QLabel* detail = nullptr;
    QString look;  // what the row's styles were made from
  };
  void sync();
  Row makeRow(const boost::json::object& courier);
  QPointer<DispatchController> controller_;
  QString query_;
  QStringList ids_;
  QVBoxLayout* list_ = nullptr;
  QHash<QString, Row> rows_;
  QWidget* none_ = nullptr;
  std::optional<boost::json::object> chosen_;
};
