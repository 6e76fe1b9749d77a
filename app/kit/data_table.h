#pragma once
// DataTableLite: the table of every list screen. A fixed header over rows of one fixed
// height; only the rows in view are painted, so the cost does not grow with the row
// count. Keyboard cursor (Up, Down, Enter), hover, selection highlight, and sideways
// scrolling when the place is narrower than the columns need.

#include <boost/json.hpp>

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// One column of a DataTableLite.
struct TableColumn {
  using Row = boost::json::value;
  // How a cell is drawn: the row, the cell's content box (without its 12 px right space)
  // and whether the cell's row is selected.
  using Paint = std::function<void(QPainter& painter, const QRect& box, const Row& row, bool selected)>;

  QString label;
  int flex = 1;
  std::optional<int> width;
  std::optional<int> minWidth;
  // The cell's text (drawn in the body style, one line with an ellipsis) ...
  std::function<QString(const Row&)> text;
  // ... or a painter of its own, which wins when given.
  Paint paint;
  bool numeric = false;
};

class DataTableLite : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using Row = boost::json::value;

  static constexpr int headerHeight = 34;

  DataTableLite(std::vector<TableColumn> columns, std::function<QString(const Row&)> rowKey, int rowExtent = 40,
                QWidget* parent = nullptr);

  void setColumns(std::vector<TableColumn> columns);
  void setRows(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }
  // Gives up its rows, for a caller that keeps some in the next list (the table shows
  // none until it is given rows again).
  std::vector<Row> takeRows() { return std::exchange(rows_, {}); }
  void setOnOpen(std::function<void(const Row&)> onOpen) { onOpen_ = std::move(onOpen); }
  void setIsSelected(std::function<bool(const Row&)> isSelected);
  int rowExtent() const { return rowExtent_; }

  // The narrowest width: fixed widths, else minWidth, else flex * 40, plus 26.
  int narrowestWidth() const;
  static int narrowestWidth(const std::vector<TableColumn>& columns);
  // Left edges and widths of the cells for a table of the given width.
  std::vector<std::pair<int, int>> cellGeometry(int tableWidth) const;
  // Whether the table scrolls sideways in its current place.
  bool scrollsSideways() const;
  // Width the table is laid out at.
  int tableWidth() const;

  int cursor() const { return cursor_; }
  void setCursor(int index);
  int hoveredRow() const;
  int rowAt(const QPoint& viewportPos) const;
  // Rows painted by the last paint (for measurements).
  int lastPaintedRows() const { return lastPainted_; }

 signals:
  void cursorChanged(int cursor);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void updateScrollBars();
  void clampCursor();
  void ensureCursorVisible();
  int visibleRowsHeight() const;

  std::vector<TableColumn> columns_;
  std::vector<Row> rows_;
  std::function<QString(const Row&)> rowKey_;
  std::function<void(const Row&)> onOpen_;
  std::function<bool(const Row&)> isSelected_;
  int rowExtent_;
  int cursor_ = -1;
  // Where the pointer rests over the rows (viewport coordinates), none while it is away:
  // the hover is the row under it, whichever row moves there.
  std::optional<QPoint> pointer_;
  int pressedRow_ = -1;
  int lastPainted_ = 0;
};
