/*
 * Lays out money tiles above a table that gives way to an empty state, with a footer below.
 * Derived classes supply the column sets and push rows in through showRows, while this class picks
 * the set from its own width on each resize. An opened row goes back to the caller as the id and
 * name read from its JSON.
 */
#include "features/accounts/account_list.h"

#include "domain/account_rules.h"
#include "features/accounts/account_tables.h"
#include "kit/empty_state.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/panel.h"
#include "kit/table_footer.h"

#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

AccountList::AccountList(const QString& key, QList<MoneyTile*> tiles, const char* idField, const char* nameField,
                         const QString& emptyTitle, const QString& emptyIcon,
                         std::function<void(const QString& id, const QString& name)> onOpen, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)) {
  setObjectName(key + QStringLiteral("-list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new MoneyTiles(QList<QWidget*>(tiles_.begin(), tiles_.end()), 190, this));

  auto* inner = new QWidget;
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(0, 0, 0, 0);
  innerColumn->setSpacing(0);
  body_ = new QStackedWidget(inner);
  // Copied into strings because the lambdas below outlive this call and should not depend on the
  // caller's pointers.
  const std::string id = idField, name = nameField;
  table_ = new DataTableLite(
      {}, [key, id](const DataTableLite::Row& r) { return key + QStringLiteral("-row-") + account_tables::txt(r, id); },
      52);
  table_->setObjectName(key + QStringLiteral("-table"));
  table_->setOnOpen([onOpen = std::move(onOpen), id, name](const DataTableLite::Row& r) {
    if (onOpen) onOpen(account_tables::txt(r, id), account_tables::txt(r, name));
  });
  body_->addWidget(table_);
  body_->addWidget(new components::EmptyState(emptyTitle, QString(), emptyIcon));
  innerColumn->addWidget(body_, 1);
  footer_ = new components::TableFooter(QString(), {}, inner);
  footer_->setObjectName(key + QStringLiteral("-footer"));
  innerColumn->addWidget(footer_);
  column->addWidget(new components::Panel(inner), 1);
}

void AccountList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  syncColumns();
}

// columns() is pure virtual, so this class's constructor cannot call this and the derived one
// must. columnsSet_ lets the first call through even for a narrow list, where `wide` already
// equals the initial wide_.
void AccountList::syncColumns() {
  const bool wide = width() >= account_layout::kWideListWidth;
  if (columnsSet_ && wide == wide_) return;
  wide_ = wide;
  columnsSet_ = true;
  table_->setColumns(columns(wide));
}

void AccountList::showRows(const std::vector<DataTableLite::Row>& rows, const QString& footer) {
  // The page numbers follow the order of addWidget in the constructor. The table is given an empty
  // list too, so rows of an earlier load do not linger behind the empty state.
  body_->setCurrentIndex(rows.empty() ? 1 : 0);
  footer_->setText(footer);
  table_->setRows(rows);
}
