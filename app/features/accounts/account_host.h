#pragma once
// What the courier and restaurant money accounts share: the small layout helpers, the
// parts of one account's detail (the "Hesap" card and the tabbed lists under it) and
// StatementTabHost, the tab of the account summary that lists every account of a kind
// and shows one account's detail in the list's place.

#include "features/accounts/statement_view.h"
#include "kit/data_table.h"
#include "kit/forms/statement_parts.h"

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
// Empties a layout, deleting its widgets and nested layouts.
// Empties a layout, deleting its widgets; `keep` (a widget kept across fills, such as
// buttons that must keep their focus) is only taken out.
void clearLayout(QLayout* layout, QWidget* keep = nullptr);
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

// The table of every account in a panel: the table over its empty state (page 1) and
// the footer. Keys: `key` + "-table", "-row-" + the row's `idField`, "-footer"; opening
// a row calls `onOpen` with its `idField` and `nameField`.
struct AccountTable {
  QWidget* panel;
  QStackedWidget* body;
  DataTableLite* table;
  components::TableFooter* footer;
};
AccountTable accountTable(const QString& key, const char* idField, const char* nameField, const QString& emptyTitle,
                          const QString& emptyIcon, std::function<void(const QString& id, const QString& name)> onOpen);

// A table over its empty state (page 0 the table, page 1 the empty state).
QStackedWidget* tableOrEmpty(DataTableLite* table, const QString& emptyTitle, const QString& icon);

}  // namespace account_host

// The list of every account of one kind for the shared period, and one account's
// detail in its place once chosen: the back button and the chosen name, the period
// chips, the refresh and Excel buttons, and the account summary's requests to open an
// account of this kind.
class StatementTabHost : public QWidget, public StatementPeriodPage {
  Q_OBJECT
 public:
  using Chosen = std::optional<std::pair<QString, QString>>;  // id, name
  struct Spec {
    bool courier = false;
    QString objectName;
    QString key;        // "couriers" or "restaurants": button keys and the statement path
    QString subtitle;   // the heading's
    QString allName;    // the back button and the Excel label without a choice
    QString itemKey;    // "courier-account" or "restaurant-account": keys of back and name
    QString kindAll;    // Excel kind of the whole list
    QString kindOne;    // Excel kind of one account
    std::function<QWidget*(std::function<void(const QString& id, const QString& name)> open)> makeList;
    std::function<void(QWidget* list, const boost::json::value& statement)> showStatement;
    std::function<QWidget*(Workspace& workspace, const QString& id, const StatementPeriod& period, int reload)> makeDetail;
    std::function<void(QWidget* detail, const StatementPeriod& period, int reload)> syncDetail;
  };

  // A spec with the four hooks filled for a list type (made from the open action, shown
  // by setStatement) and a detail type (made from the workspace, id, period and reload
  // count; kept current by setPeriod and `SetReload`).
  template <class List, class Detail, void (Detail::*SetReload)(int)>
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
      (d->*SetReload)(reload);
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
