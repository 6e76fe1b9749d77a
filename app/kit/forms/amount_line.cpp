/*
 * Shows one line of figures: a label with an optional note under it at the left, the amount at the
 * top right. The constructor creates the labels without text and leaves the rest to set, so the
 * first showing and later changes take the same path. A later call that omits the note clears the
 * former one.
 */
#include "kit/forms/amount_line.h"

#include "domain/statement_words.h"
#include "kit/busy_label.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using theme::TextStyle;

AmountLine::AmountLine(const QString& key, const QString& label, kurus::Amount amountKurus, bool balance,
                       const QString& note, QColor color, QWidget* parent)
    : QWidget(parent) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  label_ = components::makeLabel(QString(), TextStyle::body, this);
  label_->setWordWrap(true);
  left->addWidget(label_);
  note_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  note_->setObjectName(key + QStringLiteral("-note"));
  note_->setWordWrap(true);
  left->addWidget(note_);
  // The text column takes the spare width, so long labels wrap while the amount keeps its own
  // width.
  row->addLayout(left, 1);
  amount_ = components::makeLabel(QString(), TextStyle::body, this);
  amount_->setObjectName(key + QStringLiteral("-amount"));
  row->addWidget(amount_, 0, Qt::AlignTop | Qt::AlignRight);
  set(label, amountKurus, balance, note, color);
}

void AmountLine::set(const QString& label, kurus::Amount amountKurus, bool balance, const QString& note, QColor color) {
  const TextStyle style = balance ? TextStyle::bodyStrong : TextStyle::body;
  label_->setText(label);
  theme::applyTextStyle(label_, style);
  note_->setText(note);
  // Hidden when empty, so that it takes no height.
  note_->setVisible(!note.isEmpty());
  amount_->setText(statement_words::equationMoney(amountKurus));
  theme::applyTextStyle(amount_, style, color);
}
