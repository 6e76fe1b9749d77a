/*
 * Shows rows of text cells under a header and follows later row lists in place. setRows works out
 * an id for each row and hands the list to kept_rows::keep with two callbacks: one makes a row
 * widget, the other fills it. A row's set() then compares each cell with the one it last showed
 * and touches just the labels that differ. The header and the empty text swap visibility depending
 * on whether there are rows.
 */
#include "kit/forms/plain_table.h"

#include "kit/figure_label.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using theme::TextStyle;

// Header and data rows share this class so that both divide their width the same way; the columns
// line up although each row has its own layout.
class PlainTableRow : public QWidget {
 public:
  // The header row (its labels the column titles) or a row of cells, one label per column.
  PlainTableRow(const QList<PlainColumn>& columns, bool header, QWidget* parent) : QWidget(parent), header_(header) {
    if (header) {
      setFixedHeight(30);
    } else {
      setMinimumHeight(40);
    }
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the cells off the separator line that paintEvent draws there.
    row->setContentsMargins(12, 0, 12, 1);
    row->setSpacing(10);
    for (const PlainColumn& column : columns) {
      auto* slot = new QWidget(this);
      slot->setMinimumWidth(0);
      // Ignored makes the layout disregard the text's own width, so the flex alone decides: flex 2
      // beside flex 1 gets twice the spare width in each row, however long the texts are.
      slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      auto* slotLayout = new QHBoxLayout(slot);
      slotLayout->setContentsMargins(0, 0, 0, 0);
      // cells in equal-width figures, a text too wide for its slot cut at its end
      QLabel* label = header ? new QLabel(slot) : new components::FigureLabel(slot);
      label->setTextFormat(Qt::PlainText);
      label->setMinimumWidth(0);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      slotLayout->addWidget(label, 1, (column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      row->addWidget(slot, std::max(1, column.flex));
      labels_ << label;
      if (header) {
        label->setText(column.label);
        QFont f = theme::font(TextStyle::label);
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        theme::applyTextStyle(label, TextStyle::label, theme::color(theme::mutedInk));
        label->setFont(f);
        label->setAlignment((column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      }
    }
    shown_.resize(labels_.size());
  }

  // Sets the row's cells (cells beyond the columns are not shown) and its click.
  void set(const PlainRow& row) {
    onTap_ = row.onTap;
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    for (int i = 0; i < labels_.size(); ++i) {
      // A row with fewer cells than columns yields a default cell here, which clears what the
      // label showed before.
      const PlainCell cell = row.cells.value(i);
      // Until the first fill, shown_ holds default cells; without filled_ an empty first cell
      // would count as unchanged and its label would miss its style.
      if (filled_ && cell == shown_[i]) continue;
      shown_[i] = cell;
      QLabel* label = labels_[i];
      label->setText(cell.text);
      theme::applyTextStyle(label, cell.strong ? TextStyle::bodyStrong : TextStyle::body,
                            cell.color.isValid() ? cell.color : theme::color(theme::ink));
      label->setAlignment((cell.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      label->setProperty("fullText", cell.tip ? QVariant(cell.text) : QVariant());
      label->setToolTip(cell.tip ? components::plainToolTip(cell.text) : QString());
    }
    filled_ = true;
  }

  QLabel* label(int column) const { return labels_.value(column); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (header_) p.fillRect(rect(), theme::color(theme::fieldFill));
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the row cancels the click.
    if (!onTap_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Through a copy: the click may give the table new rows, and this row a new click.
    const std::function<void()> tap = onTap_;
    tap();
  }

 private:
  std::function<void()> onTap_;
  bool header_;
  QList<QLabel*> labels_;
  QList<PlainCell> shown_;
  bool filled_ = false;
};

PlainTable::PlainTable(QList<PlainColumn> columns, QList<PlainRow> rows, const QString& emptyText, QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)) {
  setObjectName(QStringLiteral("plain-table"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  header_ = new PlainTableRow(columns_, true, this);
  header_->setObjectName(QStringLiteral("plain-table-header"));
  column_->addWidget(header_);
  empty_ = components::makeLabel(emptyText, TextStyle::small, this, theme::color(theme::mutedInk));
  empty_->setObjectName(QStringLiteral("plain-table-empty"));
  empty_->setContentsMargins(12, 12, 12, 12);
  column_->addWidget(empty_);
  setRows(rows);
}

void PlainTable::setRows(const QList<PlainRow>& rows) {
  // A row without a key, or with one already taken, is kept by its place instead.
  QList<QPair<QString, const PlainRow*>> keyed;
  QSet<QString> taken;
  for (int i = 0; i < rows.size(); ++i) {
    QString id = rows[i].key;
    // Keys "a", "a" and "" become the ids "a", "a#1" and "#2".
    if (id.isEmpty() || taken.contains(id)) id += QLatin1Char('#') + QString::number(i);
    taken.insert(id);
    // These pointers reach into rows, so keyed must not outlive this call.
    keyed.append({id, &rows[i]});
  }
  order_.clear();
  kept_rows::keep(
      column_, rows_, keyed, [](const auto& k) { return k.first; },
      [this](const auto& k) {
        auto* row = new PlainTableRow(columns_, false, this);
        row->setObjectName(k.second->key);
        return row;
      },
      [this](PlainTableRow* row, const auto& k) {
        row->set(*k.second);
        order_ << k.first;
      },
      1);
  header_->setVisible(!rows_.isEmpty());
  empty_->setVisible(rows_.isEmpty());
}

// The lookup goes by id, so a second row with key "a" is found under its place id, such as "a#1".
QLabel* PlainTable::cell(const QString& key, int column) const {
  const PlainTableRow* row = rows_.value(key);
  return row ? row->label(column) : nullptr;
}
