/*
 * Turns JSON rows into table cells: small readers take a number, an amount or a text out of a row,
 * and the column builders wrap such readers in a TableColumn. Plain text and counts set
 * column.text, while strong, money and multi-line cells set column.paint and share paintLines,
 * which wraps, centres and colours them. The functions passed in are kept inside the column and
 * run later, so whatever they capture must live as long as the column.
 */
#include "features/accounts/account_tables.h"

#include "core/data.h"
#include "core/kurus.h"
#include "domain/statement_words.h"
#include "kit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace account_tables {

std::int64_t num(const Row& row, std::string_view key) { return data::integer(data::member(row, key)); }
kurus::Amount figure(const Row& row, std::string_view key) { return kurus::of(data::member(row, key)); }
// An explicit null is answered here and never reaches kurus::of, so {"total": null} gives no value
// while a missing key goes on to kurus::of like an ordinary figure.
kurus::Amount sumFigure(const boost::json::object& totals, std::string_view key) {
  const boost::json::value* v = totals.if_contains(key);
  return v && v->is_null() ? std::nullopt : kurus::of(data::member(totals, key));
}
QString txt(const Row& row, std::string_view key) { return data::textOf(data::member(row, key)); }

namespace {

// A width or minWidth of 0 means "not given" and leaves the column's own default in place; flex is
// set in either case.
void setWidths(TableColumn& column, int flex, int width, int minWidth) {
  column.flex = flex;
  if (width > 0) column.width = width;
  if (minWidth > 0) column.minWidth = minWidth;
}

// The text broken at word boundaries into at most maxLines lines of the width; the last
// line takes the rest, cut with an ellipsis.
QStringList wrapped(const QFontMetrics& fm, const QString& text, int width, int maxLines) {
  if (maxLines <= 1 || fm.horizontalAdvance(text) <= width) return {fm.elidedText(text, Qt::ElideRight, width)};
  QStringList lines;
  const QStringList words = text.split(QLatin1Char(' '));
  QString current;
  int i = 0;
  // Stops one line short of maxLines, because the last line takes the rest. For "one two three"
  // with maxLines 2 and room for "one two", that line is stored, current becomes "three", and the
  // code below adds it as the second line.
  for (; i < words.size() && lines.size() < maxLines - 1; ++i) {
    const QString candidate = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
    // A word too wide by itself is still taken when current is empty; breaking there would store
    // an empty line first.
    if (fm.horizontalAdvance(candidate) > width && !current.isEmpty()) {
      lines << current;
      current = words[i];
    } else {
      current = candidate;
    }
  }
  QStringList rest{current};
  for (; i < words.size(); ++i) rest << words[i];
  lines << fm.elidedText(rest.join(QLatin1Char(' ')).trimmed(), Qt::ElideRight, width);
  return lines;
}

// Works in two passes, since the block can only be centred once the wrapped height of all its
// lines is known. Two lines of 16 px in a box 52 px high total 32, so the first starts 10 px below
// the top.
void paintLines(QPainter& p, const QRect& box, const QList<CellLine>& lines, bool right) {
  if (lines.isEmpty()) return;
  struct Laid {
    QFont font;
    QStringList texts;
    QColor color;
  };
  QList<Laid> laid;
  int total = 0;
  for (const CellLine& line : lines) {
    QFont f = theme::font(line.small ? theme::TextStyle::small : theme::TextStyle::body,
                          line.strong ? QFont::Bold : QFont::Normal);
    if (line.strong && !line.small) f.setPixelSize(13);
    const QFontMetrics fm(f);
    const QStringList texts = wrapped(fm, line.text, box.width(), line.maxLines);
    total += fm.height() * static_cast<int>(texts.size());
    laid.append({f, texts, line.color.isValid() ? line.color : theme::color(theme::ink)});
  }
  int y = box.top() + (box.height() - total) / 2;
  for (const Laid& line : laid) {
    const QFontMetrics fm(line.font);
    p.setFont(line.font);
    p.setPen(line.color);
    for (const QString& text : line.texts) {
      p.drawText(QRect(box.left(), y, box.width(), fm.height()),
                 Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, text);
      y += fm.height();
    }
  }
}

}  // namespace

TableColumn textColumn(const QString& label, std::function<QString(const Row&)> text, int flex, int width,
                       int minWidth, bool strong) {
  TableColumn column;
  column.label = label;
  setWidths(column, flex, width, minWidth);
  // A strong cell sets paint instead of text, since the bold weight comes from paintLines.
  if (strong) {
    column.paint = [text](QPainter& p, const QRect& box, const Row& row, bool) {
      paintLines(p, box, {{.text = text(row), .strong = true}}, false);
    };
  } else {
    column.text = std::move(text);
  }
  return column;
}

TableColumn moneyColumn(const QString& label, std::function<kurus::Amount(const Row&)> amount, int width) {
  TableColumn column;
  column.label = label;
  column.numeric = true;
  setWidths(column, 1, width, 0);
  // The colour test folds a missing amount into 0, so both turn faint, but the text is made from
  // the amount itself and can still tell them apart.
  column.paint = [amount](QPainter& p, const QRect& box, const Row& row, bool) {
    const kurus::Amount value = amount(row);
    paintLines(p, box,
               {{.text = statement_words::equationMoney(value),
                 .color = theme::color(value.value_or(0) == 0 ? theme::faintInk : theme::ink)}},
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
  // One flag drives both the column's numeric setting and the side its lines are painted on, so
  // the two stay in step.
  column.numeric = right;
  setWidths(column, flex, width, minWidth);
  column.paint = [lines, right](QPainter& p, const QRect& box, const Row& row, bool) {
    paintLines(p, box, lines(row), right);
  };
  return column;
}

}  // namespace account_tables
