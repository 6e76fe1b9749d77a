#pragma once
// The compact text table of the sales report. It draws only the rows inside the exposed
// area and asks for their cells when it draws them, so ten thousand orders cost nothing
// until they scroll into view.

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class SalesTable : public QWidget {
  Q_OBJECT
 public:
  struct Column {
    QString label;
    int flex = 1;
    bool right = false;
  };
  static constexpr int kHeaderHeight = 30;
  static constexpr int kRowHeight = 40;

  using Cell = std::function<QString(int row, int column)>;
  using Key = std::function<QString(int row)>;
  using Tap = std::function<void(int row)>;

  explicit SalesTable(QList<Column> columns, QWidget* parent = nullptr);
  void setColumns(QList<Column> columns);
  // Replaces the rows: their number and how to read a cell, a key and a tap. Nothing is
  // read until a row is drawn.
  void setRows(int count, Cell cell, Key key, Tap tap = {});
  int rowCount() const { return count_; }
  int columnCount() const { return int(columns_.size()); }
  QString cellText(int row, int column) const { return cell_ ? cell_(row, column) : QString(); }
  QString rowKey(int row) const { return key_ ? key_(row) : QString(); }
  // The row with this key, or -1.
  int rowOf(const QString& key) const;
  void tapRow(int row);
  // Rows drawn by the last paint (for tests and the frame budget).
  int lastPaintedRows() const { return painted_; }
  // The rows [first, last) that a paint of `area` draws.
  std::pair<int, int> rowsIn(const QRect& area) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QList<Column> columns_;
  int count_ = 0;
  Cell cell_;
  Key key_;
  Tap tap_;
  int painted_ = 0;
};
