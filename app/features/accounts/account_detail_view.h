#pragma once
// One money account's detail (a courier's or a restaurant's), shared by the account
// summary and the account dialogs.

#include "core/async.h"
#include "domain/statement_period.h"
#include "kit/data_table.h"
#include "kit/filter_tabs.h"
#include "kit/forms/account_actions.h"
#include "kit/forms/money_sentence.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class AccountSplit;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class ResourceView;
class Workspace;
namespace components {
class FilterTabs;
class SectionCard;
}  // namespace components

// One account's detail: the "Hesap" card (keys `kind` + "-equation…") beside its tabbed
// lists (`kind` + "-lists"), from the account's statement for the period. The host's
// reload count and each entry recorded here read it again.
class AccountDetailView : public QWidget {
  Q_OBJECT
 public:
  void setPeriod(const StatementPeriod& period);
  // The host's reload count: a new value reads the statement again.
  void setHostCounter(int counter);
  // Entries recorded in this view.
  int ownCounter() const { return own_; }
  ResourceView* resource() const { return resource_; }
  AccountSplit* split() const { return split_; }

 protected:
  AccountDetailView(Workspace& workspace, const QString& id, StatementPeriod period, int hostCounter,
                    std::function<void()> onRecorded, const QString& kind, QWidget* parent);
  // The statement's path with its query.
  virtual QString statementPath() const = 0;
  virtual void selectListAt(int index) = 0;
  virtual void showStatement(const boost::json::value& data) = 0;
  // After each (re)load was set up.
  virtual void loaded() {}
  // Derived constructors make their card's parts in `cardColumn_` (shown and updated by
  // showStatement, never made again) and add their lists to `lists_`, then finish: the
  // counts line under the card, the card and the lists in their split, the first list
  // shown and the first read.
  void finish();
  void load();
  // A money entry of this view ended: when it was recorded, a new read and the host told.
  void afterRecord(const Task<bool>& recorded);
  // The card's last line: the statement's delivered, cancelled and returned counts.
  void showCounts(const boost::json::value& data);
  // Parts of the card: its sentence (bold, `pixelSize` px) and the payment buttons (kept
  // across loads, so they keep their focus), added to the card in turn.
  MoneySentence* addSentence(const QString& key, theme::TextStyle style, int pixelSize);
  QWidget* addPaymentActions(QList<AccountAction> actions);
  // The tabs' counts and the orders and movements tables (or their empty states).
  void showLists(QList<components::FilterTabItem> tabs, const std::vector<DataTableLite::Row>& orders,
                 const std::vector<DataTableLite::Row>& movements, int selected);
  // The two tables, each over its empty state, added to the lists.
  DataTableLite* addTable(DataTableLite* table, const QString& emptyTitle, const QString& icon, QStackedWidget*& stack);
  QString query() const;

  Workspace& workspace_;
  QString id_;
  QString kind_;
  StatementPeriod period_;
  int host_;
  int own_ = 0;
  std::function<void()> onRecorded_;

  ResourceView* resource_ = nullptr;
  AccountSplit* split_ = nullptr;
  components::SectionCard* card_;
  QWidget* cardBody_;
  QVBoxLayout* cardColumn_;
  QLabel* counts_ = nullptr;
  QWidget* listsBody_;
  components::FilterTabs* tabs_;
  QStackedWidget* lists_;
  QStackedWidget* ordersStack_ = nullptr;
  QStackedWidget* movementsStack_ = nullptr;
  DataTableLite* orders_ = nullptr;
  DataTableLite* movements_ = nullptr;
};
