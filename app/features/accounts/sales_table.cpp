/*
 * Paints a text table by hand and turns clicks into row numbers. The owner supplies a row count
 * and callbacks through setRows(); painting and rowOf() then pull text and keys from them on
 * demand. Row geometry rests on the two height constants, which sizeHint(), rowsIn(), the paint
 * and the mouse handler share, so a change in one place must hold in the others.
 */
#include "features/accounts/sales_table.h"

#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using theme::TextStyle;

namespace {

constexpr int kCellPadding = 6;

}  // namespace

SalesTable::SalesTable(QList<Column> columns, QWidget* parent) : QWidget(parent), columns_(std::move(columns)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SalesTable::setColumns(QList<Column> columns) {
  columns_ = std::move(columns);
  update();
}

// The callbacks are kept until the next call, so whatever they read must live that long. The
// layout is asked for a new height just when the count changes; a repaint follows either way.
void SalesTable::setRows(int count, Cell cell, Key key, Tap tap) {
  const bool resized = count != count_;
  count_ = std::max(0, count);
  cell_ = std::move(cell);
  key_ = std::move(key);
  tap_ = std::move(tap);
  setCursor(tap_ && count_ > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (resized) updateGeometry();
  update();
}

int SalesTable::rowOf(const QString& key) const {
  for (int i = 0; i < count_; ++i) {
    if (rowKey(i) == key) return i;
  }
  return -1;
}

void SalesTable::tapRow(int row) {
  if (row >= 0 && row < count_ && tap_) tap_(row);
}

// With no rows the height is 42, the box the empty text is drawn in; three rows give 30 + 3 * 40 =
// 150.
QSize SalesTable::sizeHint() const {
  if (count_ == 0) return {200, 12 + 18 + 12};
  return {200, kHeaderHeight + count_ * kRowHeight};
}

QSize SalesTable::minimumSizeHint() const { return {0, sizeHint().height()}; }

// An area from y 100 to 199 gives first = 70 / 40 = 1 and last = 169 / 40 + 1 = 5, so partly
// exposed rows 1 and 4 are included.
std::pair<int, int> SalesTable::rowsIn(const QRect& area) const {
  if (count_ == 0) return {0, 0};
  const int top = std::max(0, area.top() - kHeaderHeight);
  const int bottom = area.bottom() - kHeaderHeight;
  if (bottom < 0) return {0, 0};
  const int first = std::min(count_, top / kRowHeight);
  const int last = std::min(count_, bottom / kRowHeight + 1);
  return {first, last};
}

void SalesTable::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const int w = width();
  if (count_ == 0) {
    p.setFont(theme::font(TextStyle::small));
    p.setPen(theme::color(theme::mutedInk));
    p.drawText(QRect(0, 12, w, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Bu dönemde sipariş yok."));
    painted_ = 0;
    return;
  }
  int flexSum = 0;
  for (const auto& c : columns_) flexSum += std::max(1, c.flex);
  QList<QPair<int, int>> spans;  // x, width of each column
  double x = 0;
  for (const auto& c : columns_) {
    const double cw = flexSum ? w * double(std::max(1, c.flex)) / flexSum : 0;
    // Both edges are rounded from the running sum, so columns meet without gaps: three equal
    // columns in 100 pixels become 33, 34 and 33 wide.
    spans << qMakePair(int(std::round(x)), int(std::round(x + cw)) - int(std::round(x)));
    x += cw;
  }
  const QRect area = event->rect();
  const QColor rule = theme::color(theme::line);
  if (area.top() < kHeaderHeight) {
    QFont header = theme::font(TextStyle::label, QFont::DemiBold);
    header.setPixelSize(12);
    p.setFont(header);
    p.setPen(theme::color(theme::mutedInk));
    for (int c = 0; c < columns_.size(); ++c) {
      const QRect cell(spans[c].first + kCellPadding, 0, spans[c].second - 2 * kCellPadding, kHeaderHeight);
      p.drawText(cell, (columns_[c].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(columns_[c].label, Qt::ElideRight, cell.width()));
    }
    p.fillRect(0, kHeaderHeight - 1, w, 1, rule);
  }
  const QFont body = theme::font(TextStyle::body);
  p.setFont(body);
  const QFontMetrics metrics(body);
  const QColor ink = theme::color(theme::ink);
  const auto [first, last] = rowsIn(area);
  for (int r = first; r < last; ++r) {
    const int top = kHeaderHeight + r * kRowHeight;
    p.setPen(ink);
    for (int c = 0; c < columns_.size(); ++c) {
      const QString text = cell_(r, c);
      if (text.isEmpty()) continue;
      const QRect cell(spans[c].first + kCellPadding, top, spans[c].second - 2 * kCellPadding, kRowHeight - 1);
      p.drawText(cell, (columns_[c].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                 metrics.elidedText(text, Qt::ElideRight, cell.width()));
    }
    p.fillRect(0, top + kRowHeight - 1, w, 1, rule);
  }
  painted_ = last - first;
}

void SalesTable::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || count_ == 0) return;
  const int y = int(event->position().y()) - kHeaderHeight;
  // Integer division rounds toward zero, so without this check a click on the header would count
  // as row 0.
  if (y < 0) return;
  tapRow(y / kRowHeight);
}
