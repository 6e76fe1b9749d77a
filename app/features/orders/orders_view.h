#pragma once
// The order screens the shell places: the orders page, the past-orders page and the
// detail of one order.

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <unordered_map>

class QVBoxLayout;

#include "features/orders/order_detail.h"
#include "features/orders/order_history.h"

class OrderPanel;
class Workspace;
class QLabel;
class PanelHeader;
namespace components {
class InfoLine;
}

using OrderOpener = std::function<void(const boost::json::object&)>;

// The orders page "Siparişler" over a long-lived order panel, marked active while shown:
// the five tabs with counts, the search, the waiting sort, the list and the action bar.
class OrdersView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kRepaintMs = 30'000;
  OrdersView(Workspace& workspace, OrderPanel& panel, OrderOpener onOrder, std::function<void()> onHistory,
             QWidget* parent = nullptr);
  ~OrdersView() override;
  OrderPanel& panel() const { return *panel_; }
  void setQuery(const QString& text);
  // Starts a visit of the page as a page made anew starts (the shell keeps the page behind
  // the others): an empty search and its list from the top; the panel's tab, selection and
  // sort stay, as they do for a new page.
  void startVisit();
  class OrderListView* list() const { return list_; }
  class SheetTabsBar* tabs() const { return tabs_; }
  class OrderActionBar* actionBar() const { return bar_; }
  void sync();

  // The name texts the rows show.
  static std::optional<QString> courierOf(const Workspace& workspace, const boost::json::object& order);
  static QString restaurantOf(const Workspace& workspace, const boost::json::object& order);
  static bool matches(const Workspace& workspace, const boost::json::object& order, const QString& query);

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  // The tabs beside the search and the sort switch, or above them when the width is short.
  void arrangeLine();

 private:
  void connectPanel();
  Workspace& workspace_;
  QPointer<OrderPanel> panel_;
  OrderOpener onOrder_;
  std::function<void()> onHistory_;
  QString query_;
  QString listKey_;
  class Timer* repaint_ = nullptr;
  class SheetTabsBar* tabs_ = nullptr;
  class QBoxLayout* line_ = nullptr;
  class SearchFieldHolder* searchHolder_ = nullptr;
  QWidget* search_ = nullptr;
  class WaitingSortSwitch* sortSwitch_ = nullptr;
  class OrderListView* list_ = nullptr;
  class OrderActionBar* bar_ = nullptr;
  QVBoxLayout* panelLayout_ = nullptr;
  QMetaObject::Connection panelConnection_;
  class FrameGate* panelChanges_ = nullptr;
  // The folded search text of each order of the panel's sheet, made at its first search
  // and kept while the sheet is made of the same records.
  bool matchesQuery(const boost::json::object& order);
  // The order's folded search text, kept by its content revision (see revisionKeys_).
  QString revisionKey(const boost::json::object& order);
  std::pair<const OrderPanel*, quint64> searchFor_{nullptr, 0};
  QHash<const boost::json::object*, QString> searchKeys_;
  // The texts of the workspace's orders by their content revision, with the names they
  // were made with: a refresh's new sheet takes those of the orders that read as before
  // (the last sheet's, `keysBefore_`) instead of making every text again at the next key.
  struct RevisionKey {
    QString restaurant;
    std::optional<QString> courier;
    QString key;
  };
  std::unordered_map<quint64, RevisionKey> revisionKeys_, keysBefore_;
};
