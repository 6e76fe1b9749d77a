#pragma once

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// One cell of a PlainTable row, described by what it shows: the table keeps a label per
// cell and sets these on it.
struct PlainCell {
  QString text;
  QColor color;  // the ink when not valid
  bool strong = false;
  bool right = false;  // amounts and counts stand right in their slot
  bool tip = false;    // the text is also the tooltip
  friend bool operator==(const PlainCell&, const PlainCell&) = default;
};

struct PlainColumn {
  QString label;
  int flex = 1;
  bool right = false;
};

// A row of a PlainTable: its cells, its key (the record's id, also the row widget's
// object name) and what a click on it does.
struct PlainRow {
  QList<PlainCell> cells;
  QString key;
  std::function<void()> onTap;
};

class PlainTableRow;

// A small table of text cells under a header, or its empty text without rows. setRows
// follows the rows in place: a row's widget and cell labels are kept by its key and only
// their texts, looks and click change; rows whose key is gone are dropped, new ones made.
class PlainTable : public QWidget {
  Q_OBJECT
 public:
  PlainTable(QList<PlainColumn> columns, QList<PlainRow> rows, const QString& emptyText, QWidget* parent = nullptr);
  void setRows(const QList<PlainRow>& rows);
  int rowCount() const { return static_cast<int>(order_.size()); }
  // The label of a cell of the row with this key; none for an unknown row or column.
  QLabel* cell(const QString& key, int column) const;

 private:
  QList<PlainColumn> columns_;
  QVBoxLayout* column_;
  QWidget* header_;
  QLabel* empty_;
  QHash<QString, PlainTableRow*> rows_;
  QStringList order_;  // the row ids, top to bottom
};
