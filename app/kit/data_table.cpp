/*
 * Paints a scrolling table straight onto the viewport, with no widget per row or cell. The columns
 * give a table width and cell positions, the scroll bars give the offsets, and painting and hit
 * testing both work from these. Rows, columns and size changes all pass through
 * updateScrollBars(), so the ranges follow the content. Cursor, hover and selection are looked up
 * at paint time, so a change to any of them needs just a repaint. Mouse and keyboard both end in
 * the onOpen callback with the chosen row.
 */
#include "kit/data_table.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "kit/text_helpers.h"
#include "kit/theme.h"

namespace {
constexpr int kEndSpace = 12;    // space at both ends of header and rows
constexpr int kBar = 2;          // the left border of a row
constexpr int kCellRight = 12;   // space on the right of each cell's content
}  // namespace

DataTableLite::DataTableLite(std::vector<TableColumn> columns, std::function<QString(const Row&)> rowKey,
                             int rowExtent, QWidget* parent)
    : QAbstractScrollArea(parent), columns_(std::move(columns)), rowKey_(std::move(rowKey)), rowExtent_(rowExtent) {
  setObjectName(QStringLiteral("table"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events would arrive only while a button is held, and hover would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the viewport before a paint, so paintEvent() has to fill all of it itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontalScrollBar()->setObjectName(QStringLiteral("table-sideways"));
  setFont(theme::font(theme::TextStyle::body));
  updateScrollBars();
}

void DataTableLite::setColumns(std::vector<TableColumn> columns) {
  columns_ = std::move(columns);
  updateScrollBars();
  viewport()->update();
}

// The cursor is a row index, not tied to a row's identity: after a replacement it stays at the
// same position, or moves to the new last row if the list got shorter.
void DataTableLite::setRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  clampCursor();
  updateScrollBars();
  viewport()->update();
}

void DataTableLite::setIsSelected(std::function<bool(const Row&)> isSelected) {
  isSelected_ = std::move(isSelected);
  viewport()->update();
}

// Columns of width 100, minWidth 120 and plain flex 2 need 100 + 120 + 80 + 26 = 326. The 26
// equals both end spaces plus the row's left border, which cellGeometry() takes off again, so the
// two must change together.
int DataTableLite::narrowestWidth(const std::vector<TableColumn>& columns) {
  int sum = 0;
  for (const TableColumn& c : columns) {
    if (c.width) {
      sum += *c.width;
    } else if (c.minWidth) {
      sum += *c.minWidth;
    } else {
      sum += c.flex * 40;
    }
  }
  return sum + 26;
}

int DataTableLite::narrowestWidth() const { return narrowestWidth(columns_); }

bool DataTableLite::scrollsSideways() const { return narrowestWidth() > viewport()->width(); }

int DataTableLite::tableWidth() const { return std::max(viewport()->width(), narrowestWidth()); }

// For width 326 with one fixed column of 100 and two of flex 1 and 2, inner is 300 and free is
// 200. The running totals are 66 and 200, so the flexible cells get 66 and 134, and the cells
// start at 14, 114 and 180.
std::vector<std::pair<int, int>> DataTableLite::cellGeometry(int width) const {
  std::vector<std::pair<int, int>> cells;
  const int inner = width - 2 * kEndSpace - kBar;
  int fixed = 0;
  int flexSum = 0;
  for (const TableColumn& c : columns_) {
    if (c.width) {
      fixed += *c.width;
    } else {
      flexSum += std::max(0, c.flex);
    }
  }
  const int free = std::max(0, inner - fixed);
  int x = kBar + kEndSpace;
  int flexUsed = 0;
  int flexGiven = 0;
  for (const TableColumn& c : columns_) {
    int w;
    if (c.width) {
      w = *c.width;
    } else {
      // Hand out the free width by share; the last flexible column takes the rounding rest.
      flexUsed += std::max(0, c.flex);
      // The product is taken in 64 bits so that a large width times a large share cannot overflow
      // before the division.
      const int upto = flexSum > 0 ? static_cast<int>(static_cast<qint64>(free) * flexUsed / flexSum) : 0;
      w = upto - flexGiven;
      flexGiven = upto;
    }
    cells.emplace_back(x, w);
    x += w;
  }
  return cells;
}

int DataTableLite::visibleRowsHeight() const { return std::max(0, viewport()->height() - headerHeight); }

void DataTableLite::updateScrollBars() {
  const bool sideways = narrowestWidth() > viewport()->width();
  // The policy comes first because a bar that appears takes height from the viewport, and the
  // vertical range below is computed from that height.
  setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  horizontalScrollBar()->setRange(0, sideways ? narrowestWidth() - viewport()->width() : 0);
  horizontalScrollBar()->setPageStep(viewport()->width());
  const int content = static_cast<int>(rows_.size()) * rowExtent_;
  // With 100 rows of 40 px and 400 px for rows, the range ends at 3600, where the last row touches
  // the bottom edge.
  verticalScrollBar()->setRange(0, std::max(0, content - visibleRowsHeight()));
  verticalScrollBar()->setPageStep(visibleRowsHeight());
  verticalScrollBar()->setSingleStep(rowExtent_);
}

// An empty list gives -1, meaning no cursor. The change is silent: cursorChanged is not emitted
// from here.
void DataTableLite::clampCursor() {
  const int n = static_cast<int>(rows_.size());
  if (cursor_ >= n) cursor_ = n - 1;
}

// Accepts -1 to clear the cursor and clamps anything beyond the ends. It does not scroll to the
// row. The name hides QWidget::setCursor, which is why the pointer shape is set on the viewport
// instead.
void DataTableLite::setCursor(int index) {
  const int n = static_cast<int>(rows_.size());
  const int c = n == 0 ? -1 : std::clamp(index, -1, n - 1);
  if (c == cursor_) return;
  cursor_ = c;
  emit cursorChanged(cursor_);
  viewport()->update();
}

// With the bar at 100 and rows of 40 px, a point at y = 60 lies at 60 - 34 + 100 = 126 in the
// content, which is row 3. The header and the space below the last row give -1.
int DataTableLite::rowAt(const QPoint& pos) const {
  if (pos.y() < headerHeight) return -1;
  const int y = pos.y() - headerHeight + verticalScrollBar()->value();
  const int index = y / rowExtent_;
  return index >= 0 && index < static_cast<int>(rows_.size()) ? index : -1;
}

// Worked out anew on each call, so scrolling under a resting pointer moves the hover without a
// mouse event.
int DataTableLite::hoveredRow() const { return pointer_ ? rowAt(*pointer_) : -1; }

// Scrolls by the least amount: a row above the view goes to its top edge, a row below it to its
// bottom edge, and a row fully in view moves nothing.
void DataTableLite::ensureCursorVisible() {
  if (cursor_ < 0) return;
  QScrollBar* bar = verticalScrollBar();
  const int top = cursor_ * rowExtent_;
  const int bottom = top + rowExtent_;
  if (top < bar->value()) {
    bar->setValue(top);
  } else if (bottom > bar->value() + visibleRowsHeight()) {
    bar->setValue(bottom - visibleRowsHeight());
  }
}

void DataTableLite::keyPressEvent(QKeyEvent* e) {
  const int n = static_cast<int>(rows_.size());
  switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
      e->accept();
      if (n == 0) return;
      const int step = e->key() == Qt::Key_Down ? 1 : -1;
      // From no cursor (-1) both keys land on row 0, since -2 and 0 both clamp to 0.
      const int c = std::clamp(cursor_ + step, 0, n - 1);
      if (c != cursor_) {
        cursor_ = c;
        emit cursorChanged(cursor_);
      }
      ensureCursorVisible();
      viewport()->update();
      return;
    }
    case Qt::Key_Return:
      if (cursor_ >= 0 && cursor_ < n) {
        e->accept();
        if (onOpen_) onOpen_(rows_[cursor_]);
        return;
      }
      e->ignore();
      return;
    default:
      // Ignored keys travel on to the parent widget, so its own key handling still works while the
      // table has focus.
      e->ignore();
      return;
  }
}

void DataTableLite::mousePressEvent(QMouseEvent* e) {
  pressedRow_ = e->button() == Qt::LeftButton ? rowAt(e->position().toPoint()) : -1;
  e->accept();
}

void DataTableLite::mouseReleaseEvent(QMouseEvent* e) {
  const int row = e->button() == Qt::LeftButton ? rowAt(e->position().toPoint()) : -1;
  const int pressed = pressedRow_;
  pressedRow_ = -1;
  // A click counts only when press and release hit the same row; dragging to another row, or off
  // the rows, cancels it.
  if (row < 0 || row != pressed) return;
  setFocus(Qt::MouseFocusReason);
  setCursor(row);
  viewport()->update();
  if (onOpen_) {
    const Row copy = rows_[row];  // onOpen may replace the rows
    onOpen_(copy);
  }
}

void DataTableLite::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // The old row has to be read before pointer_ changes; comparing the two avoids a repaint for
  // each move within one row.
  const int before = hoveredRow();
  pointer_ = at;
  const int row = hoveredRow();
  viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (row != before) viewport()->update();
}

void DataTableLite::leaveEvent(QEvent* e) {
  QAbstractScrollArea::leaveEvent(e);
  if (!pointer_) return;
  // Read before the reset, because hoveredRow() is -1 once the pointer is gone.
  const bool hovering = hoveredRow() >= 0;
  pointer_.reset();
  if (hovering) viewport()->update();
}

void DataTableLite::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // The cursor row is tinted only while the table has focus, so gaining or losing focus changes
  // the picture.
  viewport()->update();
}

void DataTableLite::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}

void DataTableLite::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateScrollBars();
}

// Repaints everything rather than shifting pixels, since the header must stay in place while the
// rows move.
void DataTableLite::scrollContentsBy(int, int) { viewport()->update(); }

void DataTableLite::paintEvent(QPaintEvent* event) {
  // takeRows() empties the list without touching the cursor, so the bound is checked again before
  // drawing.
  clampCursor();
  QPainter p(viewport());
  const int w = tableWidth();
  const int x0 = -horizontalScrollBar()->value();
  const int vh = viewport()->height();
  p.fillRect(viewport()->rect(), theme::color(theme::white));
  const auto cells = cellGeometry(w);

  // Rows (only those in view and in the area being painted: a table as high as all its
  // rows inside a scrolling page paints only the rows the page shows).
  const int scrollY = verticalScrollBar()->value();
  const int n = static_cast<int>(rows_.size());
  const QRect area = event->rect();
  const int top = std::max(0, area.top() - headerHeight);
  const int bottom = std::min(visibleRowsHeight(), area.bottom() + 1 - headerHeight);
  const int first = std::max(0, (scrollY + top) / rowExtent_);
  // A paint area that ends inside the header makes bottom negative, and last then falls before
  // first so that no row is drawn. Otherwise, with rows of 40 px, scrollY 100 and bottom 400, the
  // rows run from 2 to 12.
  const int last = bottom < 0 ? first - 1 : std::min(n - 1, (scrollY + bottom) / rowExtent_);
  const int hovered = hoveredRow();
  const bool focused = hasFocus();
  const QFont bodyFont = theme::font(theme::TextStyle::body);
  p.setFont(bodyFont);
  const QFontMetrics fm(bodyFont);
  p.setClipRect(QRect(0, headerHeight, viewport()->width(), std::max(0, vh - headerHeight)));
  int painted = 0;
  for (int i = first; i <= last; ++i) {
    const Row& row = rows_[i];
    const int y = headerHeight + i * rowExtent_ - scrollY;
    const QRect rowRect(x0, y, w, rowExtent_);
    const bool selected = isSelected_ && isSelected_(row);
    QColor bg = theme::color(theme::white);
    // Selection wins over hover and cursor, so a selected row looks the same under the pointer.
    if (selected) {
      bg = theme::color(theme::brandSoft);
    } else if (i == hovered || (focused && i == cursor_)) {
      bg = theme::color(theme::fieldFill);
    }
    p.fillRect(rowRect, bg);
    if (selected) p.fillRect(QRect(x0, y, kBar, rowExtent_), theme::color(theme::brand));
    p.fillRect(QRect(x0, y + rowExtent_ - 1, w, 1), theme::color(theme::line));
    for (size_t c = 0; c < columns_.size() && c < cells.size(); ++c) {
      const TableColumn& col = columns_[c];
      const QRect box(x0 + cells[c].first, y, std::max(0, cells[c].second - kCellRight), rowExtent_ - 1);
      if (col.paint) {
        p.save();
        // Setting a clip replaces the old one, so the cell box is intersected with the rows' clip;
        // otherwise a half-scrolled row's painter could draw outside the rows area.
        p.setClipRect(box.intersected(p.clipBoundingRect().toAlignedRect()));
        col.paint(p, box, row, selected);
        p.restore();
        p.setFont(bodyFont);
      } else if (col.text) {
        p.setPen(theme::color(theme::ink));
        const QString text = fm.elidedText(col.text(row), Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignVCenter | (col.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, text);
      }
    }
    ++painted;
  }
  lastPainted_ = painted;

  // Header (never scrolls vertically).
  p.setClipping(false);
  // Drawn after the rows and with their clip lifted, because that clip leaves out the header
  // strip. It uses the same x0 as the rows, so it follows sideways scrolling.
  p.fillRect(QRect(x0, 0, w, headerHeight), theme::color(theme::fieldFill));
  p.fillRect(QRect(x0, headerHeight - 1, w, 1), theme::color(theme::line));
  const QFont headerFont = theme::font(theme::TextStyle::overline);
  p.setFont(headerFont);
  p.setPen(theme::color(theme::mutedInk));
  const QFontMetrics hfm(headerFont);
  for (size_t c = 0; c < columns_.size() && c < cells.size(); ++c) {
    const TableColumn& col = columns_[c];
    const QRect box(x0 + cells[c].first, 0, std::max(0, cells[c].second - kCellRight), headerHeight - 1);
    const QString caps = components::turkishCaps(col.label);
    const int align = Qt::AlignVCenter | (col.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine;
    const QStringList words = caps.split(u' ', Qt::SkipEmptyParts);
    // One test of whether a text fits, the one that cuts it: a label kept on one line by a
    // rounded advance was then cut by the unrounded width, where it should have wrapped.
    auto fits = [&](const QString& text) { return hfm.elidedText(text, Qt::ElideRight, box.width()) == text; };
    // A single word has no place to break, so it stays on one line and is cut with an ellipsis if
    // too wide.
    if (fits(caps) || words.size() < 2) {
      p.drawText(box, align, hfm.elidedText(caps, Qt::ElideRight, box.width()));
      continue;
    }
    // A label wider than its column goes onto two lines: the words that fit on the first,
    // the rest on the second (cut only when even that line is too wide).
    QString first = words.front();
    // The first word is taken even if it does not fit by itself; it is then cut when drawn. For
    // three words where two fit, the first line gets two and the second line one.
    qsizetype next = 1;
    while (next < words.size() && fits(first + u' ' + words[next])) first += u' ' + words[next++];
    const QString second = words.mid(next).join(u' ');
    const int line = hfm.lineSpacing();
    // Centres the pair of lines: in the 33 px box a line spacing of 12 leaves 9, so the first line
    // starts 4 px down.
    const int top = box.top() + (box.height() - 2 * line) / 2;
    p.drawText(QRect(box.left(), top, box.width(), line), align, hfm.elidedText(first, Qt::ElideRight, box.width()));
    p.drawText(QRect(box.left(), top + line, box.width(), line), align,
               hfm.elidedText(second, Qt::ElideRight, box.width()));
  }
}
