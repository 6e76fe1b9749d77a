/*
 * Shows a courier's cash, pay and net on a card with two stacked pages, one for waiting or failure
 * and one for the figures. The constructor builds both pages once and then calls set(), which
 * later statements go through as well, so the widgets stay and just their texts, colours and
 * visibility change. set() also decides whether the card can be tapped, and the mouse handler
 * reads that flag.
 */
#include "features/accounts/courier_money_card.h"

#include "core/kurus.h"
#include "domain/account_rules.h"
#include "domain/statement_words.h"
#include "features/accounts/courier_account_tone.h"
#include "kit/forms/statement_parts.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <boost/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

using courier_account_tone::sentenceInk;
using statement_words::statementMoney;
using theme::TextStyle;

CourierMoneyCard::CourierMoneyCard(std::optional<boost::json::value> statement, std::optional<QString> error,
                                   std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("courier-balance"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  stack_ = new QStackedWidget(this);
  column->addWidget(stack_);

  auto* waiting = new QWidget;
  waiting->setFixedHeight(56);
  auto* waitingColumn = new QVBoxLayout(waiting);
  waitingColumn->setContentsMargins(0, 0, 0, 0);
  loader_ = new velmora_loader::VelmoraLoader(28, QStringLiteral("Yükleniyor"), QColor(), waiting);
  waitingColumn->addWidget(loader_, 0, Qt::AlignCenter);
  error_ = components::makeLabel(QString(), TextStyle::small, waiting, theme::color(theme::mutedInk));
  error_->setObjectName(QStringLiteral("courier-money-error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  // Room for two lines of text plus 2 px, so a long failure text cannot stretch the card.
  error_->setMaximumHeight(QFontMetrics(error_->font()).lineSpacing() * 2 + 2);
  waitingColumn->addWidget(error_);
  stack_->addWidget(waiting);

  auto* shown = new QWidget;
  auto* shownColumn = new QVBoxLayout(shown);
  shownColumn->setContentsMargins(0, 0, 0, 0);
  shownColumn->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->addWidget(components::makeLabel(QStringLiteral("Hesap"), TextStyle::bodyStrong, shown));
  header->addStretch(1);
  auto* more = components::makeLabel(QStringLiteral("Ayrıntı ›"), TextStyle::label, shown, theme::color(theme::brand));
  header->addWidget(more);
  shownColumn->addLayout(header);
  auto* figures = new QHBoxLayout;
  figures->setSpacing(8);
  // Makes one captioned figure and returns its amount label, which set() fills later. Each box
  // gets stretch 1, so the three share the row evenly.
  auto figure = [&](const QString& label, const QString& key) {
    auto* box = new QWidget(shown);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(components::makeLabel(label, TextStyle::small, box, theme::color(theme::mutedInk)));
    auto* amount = components::makeLabel(QString(), TextStyle::bodyStrong, box);
    amount->setObjectName(key);
    // With the width hint ignored, a long amount does not push its own column wider than the
    // others.
    amount->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(amount);
    figures->addWidget(box, 1);
    return amount;
  };
  cash_ = figure(QStringLiteral("Kuryedeki nakit"), QStringLiteral("courier-money-cash"));
  pay_ = figure(QStringLiteral("Ödenecek hak ediş"), QStringLiteral("courier-money-pay"));
  net_ = figure(QStringLiteral("Net"), QStringLiteral("courier-money-net"));
  shownColumn->addLayout(figures);
  sentence_ = components::makeLabel(QString(), TextStyle::bodyStrong, shown);
  sentence_->setObjectName(QStringLiteral("courier-money-sentence"));
  sentence_->setWordWrap(true);
  shownColumn->addWidget(sentence_);
  // The waiting page was added first and is index 0, this one is index 1, and set() switches by
  // these numbers. set() runs after both are built because it writes to labels on either page.
  stack_->addWidget(shown);
  set(std::move(statement), std::move(error));
}

// No statement and no error means loading; an error without a statement hides the loader and shows
// the failure. When both are given the statement wins and the error is not shown.
void CourierMoneyCard::set(std::optional<boost::json::value> statement, std::optional<QString> error) {
  tappable_ = statement.has_value();
  setCursor(tappable_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!statement) {
    stack_->setCurrentIndex(0);
    loader_->setVisible(!error);
    error_->setVisible(error.has_value());
    error_->setText(error ? QStringLiteral("Hesap okunamadı. ") + *error : QString());
    return;
  }
  stack_->setCurrentIndex(1);
  const auto [cash, pay] = courier_accounts::moneyFigures(*statement);
  // A zero amount, or one that has no value, is written in plain ink; the tone colours the others.
  // For the net, cash 800 and pay 500 give 300 in the success tone, while cash 500 and pay 800
  // give the same 300 in the warning tone, so the colour carries the direction that the magnitude
  // drops.
  auto paint = [](QLabel* label, kurus::Amount amount, Tone tone) {
    label->setText(statement_words::statementMoney(amount));
    label->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(theme::css(amount.value_or(0) == 0 ? theme::color(theme::ink) : statement_parts::toneInk(tone))));
  };
  paint(cash_, cash, Tone::success);
  paint(pay_, pay, Tone::warning);
  // the distance between the two sides, "—" when it does not fit in 64 bits
  paint(net_, kurus::magnitude(kurus::subtract(pay, cash)),
        pay == cash  ? Tone::neutral
        : pay > cash ? Tone::warning
                     : Tone::success);
  sentence_->setText(statement_words::courierSettlementSentence(cash, pay));
  sentence_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(sentenceInk(cash, pay, false))));
}

void CourierMoneyCard::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // The release must fall inside the card, so dragging off before letting go cancels the tap.
  // onTap_ may be empty.
  if (tappable_ && onTap_ && rect().contains(event->position().toPoint())) onTap_();
}

void CourierMoneyCard::paintEvent(QPaintEvent*) { theme::paintCard(*this); }
