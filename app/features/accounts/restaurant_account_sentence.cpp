/*
 * Builds two labels from one account object: the balance sentence and, under it, the due text. The
 * work is done once in the constructor, so a changed account needs a new widget.
 */
#include "features/accounts/restaurant_account_sentence.h"

#include "core/data.h"
#include "core/kurus.h"
#include "domain/account_rules.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "features/accounts/restaurant_account_tone.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/statement_parts.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

using data::member;
using restaurant_account_tone::isTrue;
using restaurant_account_tone::toneOf;
using theme::TextStyle;

RestaurantAccountSentence::RestaurantAccountSentence(const boost::json::object& account, const QString& restaurantId,
                                                     QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // a balance the account does not state or beyond the 64-bit range is no value: "—", grey
  const kurus::Amount balance = restaurant_accounts::statedBalance(boost::json::value(account));
  // A missing or non-boolean flag counts as not overdue.
  const bool overdue = isTrue(member(account, "overdue"));
  const Tone tone = toneOf(restaurant_accounts::balanceTone(balance.value_or(0), overdue));
  // The tone colours the sentence only when the balance is known and not 0.
  sentence_ =
      components::makeLabel(statement_words::restaurantRowSentence(balance), TextStyle::bodyStrong, this,
                            balance.value_or(0) != 0 ? statement_parts::toneInk(tone) : theme::color(theme::mutedInk));
  // Without an id the label stays unnamed, so such sentences do not share the bare prefix as their
  // name.
  if (!restaurantId.isEmpty()) sentence_->setObjectName(QStringLiteral("restaurant-sentence-") + restaurantId);
  column->addWidget(sentence_);
  const QString dueText = statement_period::statementDueText(boost::json::value(account));
  due_ =
      components::makeLabel(dueText, TextStyle::small, this, theme::color(overdue ? theme::danger : theme::mutedInk));
  // The label is made even for an empty text and just hidden, so due() returns a valid pointer
  // either way.
  due_->setVisible(!dueText.isEmpty());
  column->addWidget(due_);
}
