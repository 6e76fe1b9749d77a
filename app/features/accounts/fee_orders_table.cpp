/*
 * Paints a table of fee deliveries in which each row is a single widget that draws its six cells
 * itself, without child labels. setRows() makes the table match a whole list and append() extends
 * it; both find rows by key in rows_, get a block from blockFor(), position the row with place()
 * and finish with showBlocks(). A row's position alone fixes where it stands: position / kBlock is
 * its block and position % kBlock its slot, so positions must stay gapless.
 */
#include "features/accounts/fee_orders_table.h"

#include "kit/forms/money_tile.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using theme::TextStyle;

namespace {

// Flex widths and alignment of the six columns.
constexpr int kFeeFlex[6] = {2, 2, 3, 2, 2, 2};
const QStringList& feeHeads() {
  static const QStringList heads{QStringLiteral("Saat"),          QStringLiteral("Sipariş"),
                                 QStringLiteral("Kanal"),         QStringLiteral("Mesafe"),
                                 QStringLiteral("Hizmet bedeli"), QStringLiteral("İade bedeli")};
  return heads;
}

// Header and rows share this, which keeps their columns aligned. The width left after padding and
// gaps is split by flex out of 13: at 700 px, inner is 700 - 24 - 50 = 626, so a flex of 2 gets 96
// px and a flex of 3 gets 144. Integer division leaves 2 px unused at the right.
void paintFeeCells(QPainter& p, const QRect& rect, const QStringList& cells, const QList<QColor>& colors, bool header) {
  const int padding = 12, gap = 10;
  int total = 0;
  for (int f : kFeeFlex) total += f;
  const int inner = rect.width() - 2 * padding - gap * 5;
  int x = rect.left() + padding;
  const QFontMetrics fm(p.font());
  for (int i = 0; i < 6 && i < cells.size(); ++i) {
    const int w = inner * kFeeFlex[i] / total;
    // A very narrow table makes inner negative, hence the floor of 0. The bottom pixel is kept
    // free for the separator line.
    const QRect box(x, rect.top(), std::max(0, w), rect.height() - 1);
    p.setPen(colors.value(i, header ? theme::color(theme::mutedInk) : theme::color(theme::ink)));
    p.drawText(box, Qt::AlignVCenter | (i >= 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
               fm.elidedText(cells[i], Qt::ElideRight, box.width()));
    x += w + gap;
  }
  p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme::color(theme::line));
}

}  // namespace

// Declared outside the unnamed namespace because the header's forward declaration names this same
// class.
class FeeOrderRow : public QWidget {
 public:
  FeeOrderRow(FeeOrdersTable::Row row, bool header, QWidget* parent) : QWidget(parent), header_(header) {
    setObjectName(row.key);
    setFixedHeight(header ? 30 : 40);
    // Tells Qt not to clear the background first, so paintEvent() has to fill the whole rect
    // before drawing text.
    setAttribute(Qt::WA_OpaquePaintEvent);
    set(std::move(row));
  }
  void set(FeeOrdersTable::Row row) {
    // Unchanged figures cost no repaint. The key is not compared, as the table calls this with a
    // row of the key the widget was made for.
    if (row.cells == row_.cells && row.serviceFeeKurus == row_.serviceFeeKurus &&
        row.returnFeeKurus == row_.returnFeeKurus)
      return;
    row_ = std::move(row);
    // The channel is repeated in full as a tooltip, since the painted cell may be cut short with
    // an ellipsis.
    setToolTip(header_ ? QString() : components::plainToolTip(row_.cells.value(2)));
    update();
  }
  QString text() const { return row_.cells.join(QStringLiteral(" | ")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::color(header_ ? theme::fieldFill : theme::white));
    QFont font = theme::font(header_ ? TextStyle::label : TextStyle::body, header_ ? QFont::DemiBold : QFont::Normal);
    if (header_) font.setPixelSize(12);
    p.setFont(font);
    QList<QColor> colors;
    if (!header_) {
      // The two fee columns fade when the fee is zero or has no value.
      colors = {QColor(),
                QColor(),
                QColor(),
                QColor(),
                theme::color(row_.serviceFeeKurus.value_or(0) == 0 ? theme::faintInk : theme::ink),
                theme::color(row_.returnFeeKurus.value_or(0) == 0 ? theme::faintInk : theme::ink)};
    }
    paintFeeCells(p, rect(), row_.cells, colors, header_);
  }

 private:
  FeeOrdersTable::Row row_;
  bool header_;
};

FeeOrdersTable::FeeOrdersTable(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plain-table"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(new FeeOrderRow({QStringLiteral("plain-table-header"), feeHeads()}, true, this));
  empty_ = components::makeLabel(QStringLiteral("Bu dönemde ücretlendirilen teslimat yok."), TextStyle::small, this,
                                 theme::color(theme::mutedInk));
  empty_->setObjectName(QStringLiteral("plain-table-empty"));
  empty_->setContentsMargins(12, 12, 12, 12);
  column_->addWidget(empty_);
}

QWidget* FeeOrdersTable::blockFor(int position) {
  const int b = position / kBlock;
  // Position 450 lies in block 2, so blocks 0 to 2 must exist afterwards.
  while (blocks_.size() <= b) {
    // Rows stand in blocks, so no row has hundreds of shown siblings, which Qt compares
    // one by one on every update; a new block is filled before it is shown.
    auto* block = new QWidget;
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(0);
    blocks_ << block;
  }
  return blocks_[b];
}

void FeeOrdersTable::showBlocks() {
  // A block not yet parented to the table is one just made. Going through blocks_ in order keeps
  // the layout in the same order as the positions.
  for (QWidget* block : std::as_const(blocks_))
    if (block->parentWidget() != this) column_->addWidget(block);
}

void FeeOrdersTable::place(FeeOrderRow* row, int position) {
  QWidget* block = blockFor(position);
  auto* list = static_cast<QVBoxLayout*>(block->layout());
  if (row->parentWidget() == block) {
    kept_rows::place(list, row, position % kBlock);
    return;
  }
  // A kept row moving to another block.
  if (QWidget* old = row->parentWidget(); old && old->layout()) old->layout()->removeWidget(row);
  // setParent() hides a widget, which is why show() follows. Callers place rows in rising
  // position, so the slots before this one in the block are already filled.
  row->setParent(block);
  list->insertWidget(position % kBlock, row);
  row->show();
}

void FeeOrdersTable::setRows(const QList<Row>& rows) {
  QSet<QString> seen;
  int position = 0;
  for (const Row& row : rows) {
    // A repeated key is skipped without using up a position, so keys a, b, a give two rows and the
    // first a counts.
    if (seen.contains(row.key)) continue;
    seen.insert(row.key);
    // A reference into the hash: a new key starts as null and is filled in below. Nothing may
    // insert into rows_ while it is in use.
    FeeOrderRow*& widget = rows_[row.key];
    if (widget) {
      widget->set(row);
    } else {
      widget = new FeeOrderRow(row, false, blockFor(position));
    }
    place(widget, position++);
  }
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    // Rows go before the surplus blocks because a row's layout is reached through its block. The
    // count of blocks kept below is rounded up: 200 rows need 1, 201 need 2 and 0 need none.
    QWidget* block = it.value()->parentWidget();
    kept_rows::drop(block ? static_cast<QVBoxLayout*>(block->layout()) : nullptr, it.value());
    it = rows_.erase(it);
  }
  // Blocks left without rows go.
  while (blocks_.size() > (position + kBlock - 1) / kBlock) kept_rows::drop(column_, blocks_.takeLast());
  showBlocks();
  empty_->setVisible(rows_.isEmpty());
}

void FeeOrdersTable::append(const QList<Row>& rows) {
  // The next free position equals the row count because keys are unique and positions have no
  // gaps. With 200 rows shown, the next one goes to block 1, slot 0.
  int position = static_cast<int>(rows_.size());
  for (const Row& row : rows) {
    // Also catches a key repeated within `rows`, as the first one is already in rows_; here the
    // later figures win.
    if (FeeOrderRow* shown = rows_.value(row.key)) {
      shown->set(row);
      continue;
    }
    auto* widget = new FeeOrderRow(row, false, blockFor(position));
    rows_.insert(row.key, widget);
    place(widget, position++);
  }
  showBlocks();
  empty_->setVisible(rows_.isEmpty());
}

QWidget* FeeOrdersTable::row(const QString& key) const { return rows_.value(key); }

QString FeeOrdersTable::rowText(const QString& key) const {
  const FeeOrderRow* row = rows_.value(key);
  return row ? row->text() : QString();
}
