#include "features/accounts/account_tables.h"

#include "core/data.h"
#include "kit/forms/statement_words.h"
#include "kit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace account_tables {

std::int64_t num(const Row& row, std::string_view key) { return data::integer(data::member(row, key)); }
QString txt(const Row& row, std::string_view key) { return data::textOf(data::member(row, key)); }

namespace {

void setWidths(TableColumn& column, int flex, int width, int minWidth) {
  column.flex = flex;
  if (width > 0) column.width = width;
  if (minWidth > 0) column.minWidth = minWidth;
}

void paintLines(QPainter& p, const QRect& box, const QList<CellLine>& lines, bool right) {
  if (lines.isEmpty()) return;
  QList<QFont> fonts;
  int total = 0;
  for (const CellLine& line : lines) {
    QFont f = theme::font(line.small ? theme::TextStyle::small : theme::TextStyle::body,
                          line.strong ? QFont::Bold : QFont::Normal);
    if (line.strong && !line.small) f.setPixelSize(13);
    fonts << f;
    total += QFontMetrics(f).height();
  }
  int y = box.top() + (box.height() - total) / 2;
  for (int i = 0; i < lines.size(); ++i) {
    const QFontMetrics fm(fonts[i]);
    p.setFont(fonts[i]);
    p.setPen(lines[i].color.isValid() ? lines[i].color : theme::color(theme::ink));
    const QRect lineBox(box.left(), y, box.width(), fm.height());
    p.drawText(lineBox, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
               fm.elidedText(lines[i].text, Qt::ElideRight, box.width()));
    y += fm.height();
  }
}

}  // namespace

TableColumn textColumn(const QString& label, std::function<QString(const Row&)> text, int flex, int width,
                       int minWidth, bool strong) {
  TableColumn column;
  column.label = label;
  setWidths(column, flex, width, minWidth);
  if (strong) {
    column.paint = [text](QPainter& p, const QRect& box, const Row& row, bool) {
      paintLines(p, box, {{text(row), QColor(), true, false}}, false);
    };
  } else {
    column.text = std::move(text);
  }
  return column;
}

TableColumn moneyColumn(const QString& label, std::function<std::int64_t(const Row&)> kurus, int width) {
  TableColumn column;
  column.label = label;
  column.numeric = true;
  setWidths(column, 1, width, 0);
  column.paint = [kurus](QPainter& p, const QRect& box, const Row& row, bool) {
    const std::int64_t value = kurus(row);
    paintLines(p, box,
               {{statement_words::equationMoney(value), theme::color(value == 0 ? theme::faintInk : theme::ink),
                 false, false}},
               true);
  };
  return column;
}

TableColumn countColumn(const QString& label, std::function<std::int64_t(const Row&)> count, int width) {
  TableColumn column;
  column.label = label;
  column.numeric = true;
  setWidths(column, 1, width, 0);
  column.text = [count](const Row& row) { return QString::number(count(row)); };
  return column;
}

TableColumn linesColumn(const QString& label, std::function<QList<CellLine>(const Row&)> lines, int flex, int width,
                        int minWidth, bool right) {
  TableColumn column;
  column.label = label;
  column.numeric = right;
  setWidths(column, flex, width, minWidth);
  column.paint = [lines, right](QPainter& p, const QRect& box, const Row& row, bool) {
    paintLines(p, box, lines(row), right);
  };
  return column;
}

}  // namespace account_tables
