#pragma once
// The list of every money account of one kind (couriers or restaurants).

#include "kit/data_table.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class MoneyTile;
class QStackedWidget;
namespace components {
class TableFooter;
}  // namespace components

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
