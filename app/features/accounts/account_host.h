#pragma once
// What the courier and restaurant money accounts share: the small layout helpers, the
// parts of one account's detail (AccountDetailView: the "Hesap" card and the tabbed lists
// under it) and the account dialog's frame. AccountList lists every account of a kind;
// StatementTabHost is the account summary's tab that holds the list and a detail.

#include "domain/statement_period.h"
#include "kit/data_table.h"

#include <boost/json.hpp>

#include <QString>

#include <functional>
#include <vector>

class AccountDetailView;
class AccountDialogFrame;
class QFrame;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class Workspace;
namespace components {
class FilterTabs;
class SectionCard;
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

// The frame of an account dialog: `overline` over the name, the detail that `makeDetail`
// makes for a period as its body (kept on the frame's period), and "Hesap Özeti'nde aç"
// asking the account summary for this account.
AccountDialogFrame* accountFrame(Workspace& workspace, bool courier, const QString& id, const QString& name,
                                 const QString& overline,
                                 std::function<AccountDetailView*(const StatementPeriod&)> makeDetail);

}  // namespace account_host
