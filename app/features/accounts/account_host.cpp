/*
 * Supplies the widgets and data helpers that courier and restaurant accounts are assembled from.
 * The card, the lists and the table stack are made without a parent, so the caller has to place
 * them in a layout or under a parent that will own them. accountFrame joins a detail view made by
 * the caller to a dialog frame and routes the summary button to the workspace's statement request.
 */
#include "features/accounts/account_host.h"

#include "core/statement_request_notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_detail_view.h"
#include "features/accounts/account_frame.h"
#include "kit/empty_state.h"
#include "kit/filter_tabs.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using theme::TextStyle;

namespace account_host {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("divider"));
  line->setFixedHeight(1);
  theme::setRole(line, "rule");
  return line;
}

QLabel* smallGrey(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, TextStyle::small, parent, theme::color(theme::mutedInk));
  label->setWordWrap(true);
  return label;
}

// The payment filter is appended with "&", so it relies on period.query() already holding a first
// parameter.
QString statementQuery(const StatementPeriod& period) { return period.query() + QStringLiteral("&payment=ALL"); }

// Anything but an array gives no rows, and other members are skipped, so a row's index can differ
// from its index in the list: [null, {…}] gives one row, at 0.
std::vector<DataTableLite::Row> rowsOf(const boost::json::value& list) {
  std::vector<DataTableLite::Row> out;
  if (list.is_array())
    for (const auto& row : list.as_array())
      if (row.is_object()) out.push_back(row);
  return out;
}

EquationCard equationCard(const QString& key, const QString& periodLabel) {
  EquationCard out;
  out.body = new QWidget;
  out.column = new QVBoxLayout(out.body);
  out.column->setContentsMargins(0, 0, 0, 0);
  out.column->setSpacing(0);
  out.card = new components::SectionCard(QStringLiteral("Hesap"), out.body, periodLabel, {}, 16);
  out.card->setObjectName(key);
  return out;
}

AccountLists accountLists(std::function<void(int)> onSelect) {
  AccountLists out;
  out.body = new QWidget;
  auto* column = new QVBoxLayout(out.body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The tabs start empty with value 0 selected. Tab values must be convertible to int, because
  // toInt turns anything else into 0, which would select the first list's value.
  out.tabs = new components::FilterTabs({}, QVariant(0), [onSelect](const QVariant& v) { onSelect(v.toInt()); }, false,
                                        out.body);
  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(12, 10, 12, 10);
  tabRow->addWidget(out.tabs);
  tabRow->addStretch(1);
  column->addLayout(tabRow);
  column->addWidget(divider(out.body));
  out.lists = new QStackedWidget(out.body);
  column->addWidget(out.lists, 1);
  return out;
}

// The first page added is the current one, so the table shows until the caller switches to page 1.
QStackedWidget* tableOrEmpty(DataTableLite* table, const QString& emptyTitle, const QString& icon) {
  auto* stack = new QStackedWidget;
  stack->addWidget(table);
  stack->addWidget(new components::EmptyState(emptyTitle, QString(), icon));
  return stack;
}

AccountDialogFrame* accountFrame(Workspace& workspace, bool courier, const QString& id, const QString& name,
                                 const QString& overline,
                                 std::function<AccountDetailView*(const StatementPeriod&)> makeDetail) {
  // The summary callback keeps this pointer, so the workspace has to outlive the frame.
  Workspace* w = &workspace;
  return new AccountDialogFrame(
      name, overline, [w, courier, id, name] { w->statementRequest().setValue(StatementRequest{courier, id, name}); },
      [makeDetail = std::move(makeDetail)](const StatementPeriod& period) {
        AccountDetailView* detail = makeDetail(period);
        // The frame keeps the callback for its whole life, while the detail could be deleted
        // sooner; the guard then turns null and the new period is dropped.
        QPointer<AccountDetailView> guard(detail);
        return AccountDialogFrame::Body{detail, [guard](const StatementPeriod& p) {
                                          if (guard) guard->setPeriod(p);
                                        }};
      },
      &workspace.clock());
}

}  // namespace account_host
