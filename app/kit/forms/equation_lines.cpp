/*
 * Shows settlement lines as a column of AmountLine widgets, with a thin divider above a balance
 * line that is not the first. Each call of set turns the lines into a list of keyed entries and
 * hands it to kept_rows::keep with one function that makes a widget and one that fills it. The
 * constructor ends in set as well, so the first display and later updates take the same path.
 */
#include "kit/forms/equation_lines.h"

#include "kit/forms/amount_line.h"
#include "kit/kept_rows.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QVBoxLayout>

EquationLines::EquationLines(const QList<SettlementLine>& lines, const QString& keyPrefix, Note note, QWidget* parent)
    : QWidget(parent), prefix_(keyPrefix) {
  setObjectName(keyPrefix + QStringLiteral("lines"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  set(lines, note);
}

void EquationLines::set(const QList<SettlementLine>& lines, const Note& note) {
  // A balance line after the first has a divider above it; both are kept by the line's key.
  struct Item {
    // The "line " and "divider " prefixes keep a balance line and its divider apart, since both
    // ids end in the same key.
    QString id;
    // Points into the caller's list, so an Item is only good during this call of set.
    const SettlementLine* line;  // none for a divider
  };
  QList<Item> items;
  outline_.clear();
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].balance && i > 0) {
      items.append({QStringLiteral("divider ") + lines[i].key, nullptr});
      outline_ << QStringLiteral("divider");
    }
    items.append({QStringLiteral("line ") + lines[i].key, &lines[i]});
    outline_ << lines[i].key;
  }
  kept_rows::keep(
      column_, items_, items, [](const Item& item) { return item.id; },
      [this](const Item& item) -> QWidget* {
        // Made with empty content; the function below fills in label, amount and note.
        if (item.line) return new AmountLine(prefix_ + item.line->key, QString(), 0, false, QString(), QColor(), this);
        auto* divider = new QFrame(this);
        divider->setObjectName(QStringLiteral("equation-divider"));
        divider->setFixedHeight(1);
        theme::setRole(divider, "rule");
        return divider;
      },
      [&note](QWidget* widget, const Item& item) {
        if (!item.line) return;
        const SettlementLine& line = *item.line;
        static_cast<AmountLine*>(widget)->set(line.label, line.amountKurus, line.balance,
                                              note ? note(line.key).value_or(QString()) : QString());
      });
}

AmountLine* EquationLines::line(const QString& key) const {
  // The cast holds because an id starting with "line " is made only as an AmountLine; an unknown
  // key gives null.
  return static_cast<AmountLine*>(items_.value(QStringLiteral("line ") + key));
}
