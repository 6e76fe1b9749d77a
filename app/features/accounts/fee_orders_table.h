#pragma once
// The deliveries of a restaurant's service-fee statement as light painted rows kept by
// key, standing in blocks so that a long statement is added to without relayout.

#include "core/kurus.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class FeeOrderRow;
class QLabel;
class QVBoxLayout;

// The deliveries of a service-fee statement: a header and one painted row (40 px) per
// delivery, keyed "fees-order-" + its id. A row is kept by its key and shows its
// delivery's figures again on each statement; rows stand in blocks of kBlock.
class FeeOrdersTable : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBlock = 200;
  struct Row {
    QString key;
    QStringList cells;  // time, order, channel, distance, service fee, return fee
    kurus::Amount serviceFeeKurus = 0;  // none beyond the 64-bit range
    kurus::Amount returnFeeKurus = 0;
  };
  explicit FeeOrdersTable(QWidget* parent = nullptr);
  // Follows `rows` in place: rows of keys gone are dropped, new ones made.
  void setRows(const QList<Row>& rows);
  // Adds rows after the shown ones (a row whose key is shown is only updated).
  void append(const QList<Row>& rows);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // The row of a key (none when not shown) and the texts it paints.
  QWidget* row(const QString& key) const;
  QString rowText(const QString& key) const;

 private:
  // The block of a position, made (not yet shown) when there is none yet.
  QWidget* blockFor(int position);
  // Adds the blocks made since to the table.
  void showBlocks();
  // Puts `row` at `position` (its block and its place in it).
  void place(FeeOrderRow* row, int position);
  QVBoxLayout* column_;
  QLabel* empty_;
  QList<QWidget*> blocks_;
  QHash<QString, FeeOrderRow*> rows_;
};
