#pragma once
// What the courier and restaurant money accounts share: the small layout helpers, the
// list of every account of a kind (AccountList), one account's detail (AccountDetailView:
// the "Hesap" card and the tabbed lists under it), the account dialog's frame and
// StatementTabHost, the tab of the account summary that lists every account of a kind
// and shows one account's detail in the list's place.

#include "core/async.h"
#include "domain/statement_period.h"
#include "features/accounts/statement_view.h"
#include "kit/data_table.h"
#include "kit/filter_tabs.h"
#include "kit/forms/account_actions.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/statement_excel_button.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/section_card.h"
#include "kit/table_footer.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QLayout;
class QStackedWidget;
class QVBoxLayout;
class ResourceView;
class Workspace;
namespace components {
class FilterTabs;
class SectionCard;
class TableFooter;
}  // namespace components

namespace account_host {

inline const QString kSep = QStringLiteral(" · ");

QFrame* divider(QWidget* parent);
QLabel* smallGrey(const QString& text, QWidget* parent);
// The statement query of a period, every payment kind.
QString statementQuery(const StatementPeriod& period);
// The object members of a JSON list as table rows.
std::vector<DataTableLite::Row> rowsOf(const boost::json::value& list);

// The "Hesap" card of one account: the detail fills `column`.
struct EquationCard {
  components::SectionCard* card;
  QWidget* body;
  QVBoxLayout* column;
};
EquationCard equationCard(const QString& key, const QString& periodLabel);

// The tabbed lists of one account: a tab row, a line, and the stacked lists. `onSelect`
// gets the chosen tab's value.
struct AccountLists {
  QWidget* body;
  components::FilterTabs* tabs;
  QStackedWidget* lists;
};
AccountLists accountLists(std::function<void(int)> onSelect);

// A table over its empty state (page 0 the table, page 1 the empty state).
QStackedWidget* tableOrEmpty(DataTableLite* table, const QString& emptyTitle, const QString& icon);

}  // namespace account_host

class AccountDialogFrame;
class AccountSplit;
class MoneyTile;

// The list of every account of one kind: its four money tiles over the table of the
// accounts, in a panel with the footer. Keys: `key` + "-list", "-table", "-row-" + the
// row's `idField`, "-footer"; opening a row calls `onOpen` with its `idField` and
// `nameField`. The table takes its wide columns from account_layout::kWideListWidth on.
class AccountList : public QWidget {
  Q_OBJECT
 public:
  DataTableLite* table() const { return table_; }
  int columnCount() const { return wide_ ? 7 : 5; }
  MoneyTile* tile(int index) const { return tiles_[index]; }

 protected:
  AccountList(const QString& key, QList<MoneyTile*> tiles, const char* idField, const char* nameField,
              const QString& emptyTitle, const QString& emptyIcon,
              std::function<void(const QString& id, const QString& name)> onOpen, QWidget* parent);
  // The table's columns at the narrow or the wide width.
  virtual std::vector<TableColumn> columns(bool wide) const = 0;
  // Sets the columns when the width class changed (derived constructors call it first).
  void syncColumns();
  // The rows, or the empty state without any, and the footer's text.
  void showRows(const std::vector<DataTableLite::Row>& rows, const QString& footer);
  void resizeEvent(QResizeEvent*) override;

  QList<MoneyTile*> tiles_;

 private:
  QStackedWidget* body_;
  DataTableLite* table_;
  components::TableFooter* footer_;
  bool wide_ = false;
  bool columnsSet_ = false;
};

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

namespace account_host {
// The frame of an account dialog: `overline` over the name, the detail that `makeDetail`
// makes for a period as its body (kept on the frame's period), and "Hesap Özeti'nde aç"
// asking the account summary for this account.
AccountDialogFrame* accountFrame(Workspace& workspace, bool courier, const QString& id, const QString& name,
                                 const QString& overline,
                                 std::function<AccountDetailView*(const StatementPeriod&)> makeDetail);
}  // namespace account_host

// The list of every account of one kind for the shared period, and one account's
// detail in its place once chosen: the back button and the chosen name, the period
// chips, the refresh and Excel buttons, and the account summary's requests to open an
// account of this kind.
class StatementTabHost : public QWidget, public StatementPeriodPage {
  Q_OBJECT
 public:
  using Chosen = std::optional<std::pair<QString, QString>>;  // id, name
  // The kind's names (object name, button keys, statement path, Excel kinds) follow
  // from `courier`.
  struct Spec {
    bool courier = false;
    QString subtitle;  // the heading's
    QString allName;   // the back button and the Excel label without a choice
    std::function<QWidget*(std::function<void(const QString& id, const QString& name)> open)> makeList;
    std::function<void(QWidget* list, const boost::json::value& statement)> showStatement;
    std::function<QWidget*(Workspace& workspace, const QString& id, const StatementPeriod& period, int reload)> makeDetail;
    std::function<void(QWidget* detail, const StatementPeriod& period, int reload)> syncDetail;
  };

  // A spec with the four hooks filled for a list type (made from the open action, shown
  // by setStatement) and a detail type (made from the workspace, id, period and reload
  // count; kept current by setPeriod and setHostCounter).
  template <class List, class Detail>
  static Spec withViews(Spec spec) {
    spec.makeList = [](std::function<void(const QString&, const QString&)> open) -> QWidget* {
      return new List(std::move(open));
    };
    spec.showStatement = [](QWidget* list, const boost::json::value& data) { static_cast<List*>(list)->setStatement(data); };
    spec.makeDetail = [](Workspace& w, const QString& id, const StatementPeriod& period, int reload) -> QWidget* {
      return new Detail(w, id, period, reload);
    };
    spec.syncDetail = [](QWidget* detail, const StatementPeriod& period, int reload) {
      auto* d = static_cast<Detail*>(detail);
      d->setPeriod(period);
      d->setHostCounter(reload);
    };
    return spec;
  }

  StatementTabHost(Workspace& workspace, StatementPeriod period, std::function<void(const StatementPeriod&)> onPeriod,
                   components::FilterTabs* tabs, Spec spec, QWidget* parent = nullptr);
  void setPeriod(const StatementPeriod& period) override;
  void reload();
  ResourceView* resource() const { return resource_; }
  boost::json::object excelBody() const;
  QString excelLabel() const;

 protected:
  void open(const QString& id, const QString& name);
  void closeDetail();
  const Chosen& current() const { return chosen_; }
  QWidget* listWidget() const { return list_; }
  QWidget* detailWidget() const { return detail_; }

 private:
  void takeRequest();
  void sync();
  // "couriers" or "restaurants": button keys and the statement path.
  QString key() const;
  // "courier-account" or "restaurant-account": keys of the back button and the name.
  QString itemKey() const;

  Workspace& workspace_;
  StatementPeriod period_;
  std::function<void(const StatementPeriod&)> onPeriod_;
  Spec spec_;
  Chosen chosen_;
  int reload_ = 0;

  StatementExcelButton* excel_;
  QWidget* back_;
  QLabel* name_;
  StatementPeriodChips* chips_;
  QStackedWidget* body_;
  ResourceView* resource_;
  QWidget* list_;
  QPointer<QWidget> detail_;
};
