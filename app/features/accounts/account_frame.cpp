/*
 * Builds the header, period chips and body of an account dialog, shows that frame in a modal
 * window, and places an account's card and lists. The frame holds the current period: a chip or a
 * caller goes through setPeriod, which updates the chips and then the body's callback. Closing is
 * only a signal from the frame, which openAccountDialog turns into the end of the dialog.
 * AccountSplit positions its children by hand instead of with a layout, so a change of its size or
 * of the stacked card's height has to reach relayout.
 */
#include "features/accounts/account_frame.h"

#include "domain/account_rules.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using theme::TextStyle;

// ---- AccountDialogFrame ----------------------------------------------------------------------

AccountDialogFrame::AccountDialogFrame(const QString& title, const QString& overline,
                                       std::function<void()> onOpenSummary, BodyBuilder body, Clock* clock,
                                       QWidget* parent)
    : QWidget(parent), period_{QStringLiteral("THIS_MONTH"), std::nullopt}, onOpenSummary_(std::move(onOpenSummary)) {
  setObjectName(QStringLiteral("account-dialog-frame"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* over = components::makeLabel(overline, TextStyle::overline, this, theme::color(theme::mutedInk));
  over->setObjectName(QStringLiteral("account-overline"));
  QFont overFont = over->font();
  overFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  over->setFont(overFont);
  titles->addWidget(over);
  auto* heading = components::makeLabel(title, TextStyle::pageTitle, this);
  heading->setObjectName(QStringLiteral("account-title"));
  QFont headingFont = theme::font(TextStyle::pageTitle, QFont::Bold);
  headingFont.setPixelSize(18);
  heading->setFont(headingFont);
  // Ignoring the label's width hint keeps a long name from forcing the dialog wider; the stretch
  // of 1 on `titles` gives the heading the width the two buttons leave.
  heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titles->addWidget(heading);
  top->addLayout(titles, 1);
  auto* summary = components::makeButton(QStringLiteral("Hesap Özeti'nde aç"), QStringLiteral("text"), this);
  summary->setObjectName(QStringLiteral("account-open-statement"));
  summary->setIcon(theme::icon(QStringLiteral("arrow_forward"), theme::color(theme::brand), 16));
  connect(summary, &QPushButton::clicked, this, &AccountDialogFrame::openSummary);
  top->addWidget(summary, 0, Qt::AlignVCenter);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                              [this] { emit closeRequested(); }, QColor(), 32, this);
  close->setObjectName(QStringLiteral("account-close"));
  top->addWidget(close, 0, Qt::AlignVCenter);
  column->addLayout(top);
  column->addSpacing(8);

  chips_ = new StatementPeriodChips(period_, [this](const StatementPeriod& p) { setPeriod(p); },
                                    QStringLiteral("account-period-"), this, clock);
  column->addWidget(chips_, 0, Qt::AlignLeft);
  column->addSpacing(12);

  // The body is built once, for the starting THIS_MONTH period, and stays in place; later periods
  // reach it only through body_.setPeriod.
  body_ = body(period_);
  if (body_.view) column->addWidget(body_.view, 1);
}

void AccountDialogFrame::setPeriod(const StatementPeriod& period) {
  // The chips' own callback lands here too, so an unchanged period stops here and neither the
  // chips nor the body are told again.
  if (period == period_) return;
  period_ = period;
  chips_->setPeriod(period_);
  if (body_.setPeriod) body_.setPeriod(period_);
}

void AccountDialogFrame::openSummary() {
  // Copied to the stack first, so the call after the signal does not depend on this frame, which
  // closing the dialog may take down.
  auto action = onOpenSummary_;
  emit closeRequested();
  if (action) action();
}

namespace account_frame {

// The dialog's layout makes the frame a child of the dialog, so the frame must not be owned or
// deleted elsewhere. The dialog's result code is dropped: the returned task only says that it
// closed.
Task<void> openAccountDialog(QWidget* context, AccountDialogFrame* frame) {
  QWidget* window = context ? context->window() : nullptr;
  auto* dialog = new QDialog(window);
  dialog->setObjectName(QStringLiteral("account-dialog"));
  dialog->setWindowTitle(frame->findChild<QLabel*>(QStringLiteral("account-title"))->text());
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(frame);
  QObject::connect(frame, &AccountDialogFrame::closeRequested, dialog, [dialog] { dialog->done(QDialog::Rejected); });
  const QSize area = window ? window->size() : QSize(1228, 828);
  // The floor of 320 wins over the margin in a small window. A 1000 by 700 window gives 952 by
  // 652, and the 1228 by 828 fallback gives exactly 1180 by 780.
  dialog->resize(std::max(320, std::min(area.width() - 48, 1180)), std::max(320, std::min(area.height() - 48, 780)));
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace account_frame

// ---- AccountSplit ----------------------------------------------------------------------------

AccountSplit::AccountSplit(QWidget* card, QWidget* lists, QWidget* parent)
    : QWidget(parent), card_(card), lists_(lists) {
  setObjectName(QStringLiteral("account-split"));
  outer_ = new QScrollArea(this);
  outer_->setObjectName(QStringLiteral("account-scroll"));
  outer_->setFrameShape(QFrame::NoFrame);
  // relayout fixes the canvas size itself; a resizable area would stretch the canvas to the
  // viewport instead.
  outer_->setWidgetResizable(false);
  outer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("account-canvas"));
  outer_->setWidget(canvas_);
  cardScroll_ = new QScrollArea(canvas_);
  cardScroll_->setObjectName(QStringLiteral("account-card-scroll"));
  cardScroll_->setFrameShape(QFrame::NoFrame);
  cardScroll_->setWidgetResizable(true);
  cardScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cardScroll_->setWidget(card_);
  lists_->setParent(canvas_);
  card_->installEventFilter(this);
  setMinimumHeight(200);
}

// A layout request on the card means its contents may have changed size. Stacked, the card's
// height was set from the old contents, so the lists below have to move; side by side, the card's
// own scroll area absorbs the change. The event is only observed and still reaches the card.
bool AccountSplit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_ && (event->type() == QEvent::LayoutRequest) && !sideBySide_) relayout();
  return QWidget::eventFilter(watched, event);
}

void AccountSplit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Side by side, the canvas is exactly as large as the view and the card scrolls on its own.
// Stacked, the canvas is taller and scrolls as one, with the card at full height and without a
// bar.
void AccountSplit::relayout() {
  const int w = width();
  const int h = height();
  outer_->setGeometry(0, 0, w, h);
  sideBySide_ = w >= account_layout::kSideBySideWidth;
  if (sideBySide_) {
    const int cw = account_layout::cardWidth(w);
    outer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setFixedSize(w, h);
    cardScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cardScroll_->setGeometry(0, 0, cw, h);
    lists_->setGeometry(cw + 12, 0, std::max(0, w - cw - 12), h);
  } else {
    outer_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int inner = std::max(0, w - (outer_->verticalScrollBar()->isVisible() ? outer_->verticalScrollBar()->width() : 0));
    // A card with wrapping text grows taller as it narrows, so its height is asked for at the
    // width it will really get.
    const int ch = card_->hasHeightForWidth() ? card_->heightForWidth(inner) : card_->sizeHint().height();
    cardScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardScroll_->setGeometry(0, 0, inner, ch);
    lists_->setGeometry(0, ch + 12, inner, 520);
    // A card 300 px high puts the lists at y 312 and makes the canvas 832 px high, the range the
    // outer area scrolls over.
    canvas_->setFixedSize(inner, ch + 12 + 520);
  }
}

QRect AccountSplit::cardGeometry() const { return cardScroll_->geometry(); }
QRect AccountSplit::listsGeometry() const { return lists_->geometry(); }
