/*
 * Builds one dialog for entering an amount and a note, and fills it for restaurants and for
 * couriers through a MoneyDialogSpec of texts and functions. Typing runs sync(), which derives the
 * whole visible state from the field, busy_ and error_. save() checks the entry and asks for
 * confirmation when there is a warning, then send() posts it and either closes the dialog as
 * accepted or shows the failure. The record functions open the dialog and turn its result into
 * true or false.
 */
#include "features/accounts/money_dialogs.h"

#include "core/api.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "core/async.h"
#include "kit/forms/statement_parts.h"
#include "domain/statement_words.h"
#include "kit/theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using theme::TextStyle;

namespace {

QLabel* fieldCaption(const QString& text, QWidget* parent) {
  return components::makeLabel(text, TextStyle::label, parent, theme::color(theme::mutedInk));
}

// The amount field with its "₺" at the right end inside the frame, placed whenever the
// field takes its size (it is laid out after it was made).
class MoneyField : public QLineEdit {
 public:
  MoneyField(const QString& key, QWidget* parent) : QLineEdit(parent) {
    setObjectName(key);
    setPlaceholderText(QStringLiteral("0,00"));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setMinimumHeight(38);
    suffix_ = new QLabel(QStringLiteral("₺"), this);
    suffix_->setObjectName(key + QStringLiteral("-suffix"));
    // The 22 px on the right keep typed digits from running under the "₺", which place() puts 20
    // px from the right edge.
    setTextMargins(0, 0, 22, 0);
    place();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLineEdit::resizeEvent(e);
    place();
  }

 private:
  void place() {
    const QSize hint = suffix_->sizeHint();
    // The suffix is in no layout, so it has to be given its size and position by hand.
    suffix_->resize(hint);
    suffix_->move(width() - 20, (height() - hint.height()) / 2);
  }
  QLabel* suffix_;
};

QLineEdit* moneyField(const QString& key, QWidget* parent) { return new MoneyField(key, parent); }

}  // namespace

// The texts come from spec_, since spec has been moved from by the time the body runs. Every
// object name starts with the key prefix, which sets the two kinds of dialog apart.
MoneyEntryDialog::MoneyEntryDialog(Api& api, MoneyDialogSpec spec, QWidget* parent)
    : components::ScrimDialog(parent), api_(api), spec_(std::move(spec)) {
  setObjectName(spec_.keyPrefix + QStringLiteral("-dialog"));
  setWindowTitle(spec_.title);
  auto* column = new QVBoxLayout(card());
  column->setContentsMargins(components::cardInsets());
  column->setSpacing(10);

  auto* title = components::makeLabel(spec_.title, TextStyle::sectionTitle, this);
  title->setObjectName(spec_.keyPrefix + QStringLiteral("-title"));
  column->addWidget(title);

  auto* now = components::makeLabel(QStringLiteral("Şimdi: ") + spec_.nowText, TextStyle::body, this);
  now->setObjectName(spec_.keyPrefix + QStringLiteral("-now"));
  now->setWordWrap(true);
  column->addWidget(now);

  column->addWidget(fieldCaption(spec_.amountLabel, this));
  amount_ = moneyField(spec_.keyPrefix + QStringLiteral("-amount"), this);
  column->addWidget(amount_);
  // Each change of the text recomputes the warning, the after line and the Save button.
  connect(amount_, &QLineEdit::textChanged, this, &MoneyEntryDialog::sync);
  connect(amount_, &QLineEdit::returnPressed, this, &MoneyEntryDialog::save);

  column->addWidget(fieldCaption(QStringLiteral("Not (isteğe bağlı)"), this));
  note_ = new QLineEdit(this);
  note_->setObjectName(spec_.keyPrefix + QStringLiteral("-note"));
  note_->setPlaceholderText(spec_.noteHint);
  note_->setMaxLength(200);
  note_->setMinimumHeight(38);
  column->addWidget(note_);

  warning_ = new components::InlineBanner(QString(), Tone::warning, this);
  warning_->setObjectName(spec_.keyPrefix + QStringLiteral("-warning"));
  column->addWidget(warning_);

  next_ = components::makeLabel(QString(), TextStyle::bodyStrong, this);
  next_->setObjectName(spec_.keyPrefix + QStringLiteral("-next"));
  next_->setWordWrap(true);
  column->addWidget(next_);

  errorView_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::danger));
  errorView_->setObjectName(spec_.keyPrefix + QStringLiteral("-error"));
  errorView_->setWordWrap(true);
  column->addWidget(errorView_);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = components::makeCancelButton(this);
  cancel_->setObjectName(spec_.keyPrefix + QStringLiteral("-cancel"));
  // Goes to done() directly and not through reject(), so it needs its own busy check.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!busy_) done(QDialog::Rejected);
  });
  actions->addWidget(cancel_);
  save_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  save_->setObjectName(spec_.keyPrefix + QStringLiteral("-save"));
  save_->setMinimumWidth(104);
  // The button has no text of its own; this label inside it shows "Kaydet" and the busy state.
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, theme::color(theme::white), 18, save_);
  auto* saveRow = new QHBoxLayout(save_);
  saveRow->setContentsMargins(12, 0, 12, 0);
  saveRow->addWidget(saveLabel_, 0, Qt::AlignCenter);
  connect(save_, &QPushButton::clicked, this, &MoneyEntryDialog::save);
  actions->addWidget(save_);
  column->addLayout(actions);

  // The content keeps its width between the card's insets.
  card()->setFixedWidth(spec_.width + column->contentsMargins().left() + column->contentsMargins().right());
  amount_->setFocus();
  // Last, because sync() touches the widgets made above and gives the empty dialog its first
  // state.
  sync();
}

// None when the text gives no amount; Save is then disabled, and save() and send() return without
// doing anything.
std::optional<std::int64_t> MoneyEntryDialog::amount() const { return money_entries::amountOf(amount_->text()); }

// Call this after any change to busy_ or error_, as the widgets do not follow those fields by
// themselves. It does not clear error_, so a failure stays visible while the user corrects the
// amount, until the next send().
void MoneyEntryDialog::sync() {
  const auto value = amount();
  // The spec's functions may be left unset, which counts as no warning here and as no after line
  // below.
  const QString warning = value && spec_.warning ? spec_.warning(*value) : QString();
  warning_->setText(warning);
  warning_->setVisible(!warning.isEmpty());
  const auto after = value && spec_.after ? spec_.after(*value) : std::nullopt;
  if (after) {
    const auto& [text, color] = *after;
    next_->setText(QStringLiteral("Kayıttan sonra: ") + text);
    next_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
    next_->show();
  } else {
    next_->clear();
    next_->hide();
  }
  errorView_->setText(error_.value_or(QString()));
  errorView_->setVisible(error_.has_value());
  amount_->setEnabled(!busy_);
  note_->setEnabled(!busy_);
  cancel_->setEnabled(!busy_);
  save_->setEnabled(!busy_ && value.has_value());
  saveLabel_->setBusy(busy_);
}

void MoneyEntryDialog::save() {
  const auto value = amount();
  // Enter in the amount field gets here even when the Save button is disabled, so the conditions
  // are checked again. asking_ stops a second Enter from opening another question.
  if (!value || busy_ || asking_) return;
  // An id that would take the entry out of the money-entry paths would be sent as an
  // ordinary change, without the outbox: nothing is stored or sent for it.
  if (!money_entries::accountIdAccepted(spec_.accountId)) {
    error_ = money_entries::refusedAccountSentence();
    sync();
    return;
  }
  const QString warning = spec_.warning ? spec_.warning(*value) : QString();
  // Without a warning the entry goes out at once; otherwise the warning becomes the text of the
  // question.
  if (warning.isEmpty()) {
    send();
    return;
  }
  asking_ = true;
  // The answer comes later, when the dialog may already be gone; the pointer is then null and
  // nothing more happens.
  QPointer<MoneyEntryDialog> self(this);
  components::confirm(this, spec_.confirmTitle, warning + QStringLiteral(" Yine de kaydedilsin mi?"),
                      QStringLiteral("Yine de kaydet"), false)
      .then(this, [self](const Task<bool>& answer) {
        if (!self) return;
        // Cleared whatever the answer was, so that after a "no" the user can change the amount and
        // save again.
        self->asking_ = false;
        // A dialog closed while the question was open must not send, hence the visibility check.
        if (answer.isOk() && answer.get() && self->isVisible()) self->send();
      });
}

void MoneyEntryDialog::send() {
  // Read again from the field, because time may have passed since save() while the question was
  // open.
  const auto value = amount();
  if (!value || busy_) return;
  // The fields are disabled while the entry is on its way, which takes the keyboard focus
  // away from them: a refusal gives it back to the field the user was typing in.
  QPointer<QLineEdit> typing = focusWidget() == note_ ? note_ : amount_;
  busy_ = true;
  error_.reset();
  sync();
  const money_entries::Entry entry = spec_.entry(*value, note_->text());
  Task<boost::json::value> task;
  // An exception thrown before there is a task is turned into a failed task, so the handler below
  // is the one place that clears busy_. Without this the dialog could stay locked.
  try {
    task = api_.mutate(spec_.path(spec_.accountId), entry.body());
  } catch (...) {
    task = Task<boost::json::value>::failed(std::current_exception());
  }
  task.then(this, [this, typing](const Task<boost::json::value>& t) {
    busy_ = false;
    if (t.isOk()) {
      sync();
      done(QDialog::Accepted);
      return;
    }
    // The amount and note stay as typed for another try. sync() has to come before setFocus(),
    // because a disabled field cannot take the focus.
    error_ = api::friendlyError(t.error());
    sync();
    if (typing) typing->setFocus(Qt::OtherFocusReason);
  });
}

void MoneyEntryDialog::reject() {
  if (busy_) return;
  ScrimDialog::reject();
}

void MoneyEntryDialog::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // A close event counts as accepted unless it is ignored, so returning alone would let the
    // window close.
    event->ignore();
    return;
  }
  ScrimDialog::closeEvent(event);
}

// ---- restaurants -----------------------------------------------------------------------------

namespace restaurant_accounts {

// Nothing is opened or sent here; the function just fills the spec. Its lambdas capture by value
// because the dialog calls them long after this function has returned.
MoneyEntryDialog* _restaurantPaymentDialog(QWidget* parent, Api& api, kurus::Amount balance, bool received,
                                           const QString& restaurantId) {
  MoneyDialogSpec spec;
  spec.keyPrefix = QStringLiteral("restaurant-payment");
  spec.title = received ? QStringLiteral("Restorandan ödeme aldım") : QStringLiteral("Restorana ödeme yaptım");
  spec.nowText = statement_words::restaurantSettlementSentence(balance);
  spec.amountLabel = received ? QStringLiteral("Alınan tutar") : QStringLiteral("Ödenen tutar");
  spec.noteHint = QStringLiteral("Örn. havale, elden");
  spec.width = 380;
  spec.confirmTitle = received ? QStringLiteral("Alacaktan fazla") : QStringLiteral("Ödenecekten fazla");
  spec.accountId = restaurantId;
  spec.warning = [balance, received](std::int64_t amount) {
    // A balance without a value gives no warning and is not dereferenced.
    return balance ? restaurantPaymentWarning(amount, *balance, received) : QString();
  };
  spec.after = [balance, received](std::int64_t amount) -> std::optional<std::pair<QString, QColor>> {
    // A payment received raises the balance and one made lowers it. From -500, receiving 200 gives
    // -300 in the success tone, 500 gives 0 in the neutral tone, and 600 gives 100 in the warning
    // tone.
    const kurus::Amount next = received ? kurus::add(balance, amount) : kurus::subtract(balance, amount);
    if (!next) return std::nullopt;
    const Tone tone = *next == 0 ? Tone::neutral : *next < 0 ? Tone::success : Tone::warning;
    return std::make_pair(statement_words::restaurantSettlementSentence(*next), statement_parts::toneInk(tone));
  };
  spec.entry = [received](std::int64_t amount, const QString& note) {
    return restaurantPaymentEntry(received, amount, note);
  };
  spec.path = restaurantEntriesPath;
  return new MoneyEntryDialog(api, std::move(spec), parent);
}

Task<bool> recordRestaurantPayment(QWidget* context, Workspace& workspace, kurus::Amount balance, bool received,
                                   const QString& restaurantId) {
  auto* dialog = _restaurantPaymentDialog(context ? context->window() : nullptr, workspace.api(), balance, received,
                                          restaurantId);
  // The dialog is accepted in one place, after the send succeeded, so true means the entry was
  // recorded; cancelling gives false.
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

}  // namespace restaurant_accounts

// ---- couriers --------------------------------------------------------------------------------

namespace courier_accounts {

// Cash and pay are two separate sides and cashHandover picks the one this entry lowers. The same
// flag picks the texts, the warning and the kind of entry, so these cannot disagree.
MoneyEntryDialog* _courierMoneyDialog(QWidget* parent, Api& api, const QString& courierId, kurus::Amount cash,
                                      kurus::Amount pay, bool cashHandover) {
  MoneyDialogSpec spec;
  spec.keyPrefix = QStringLiteral("courier-money");
  spec.title = cashHandover ? QStringLiteral("Kuryeden nakit aldım") : QStringLiteral("Kuryeye ödeme yaptım");
  spec.nowText = statement_words::courierSettlementSentence(cash, pay);
  spec.amountLabel = cashHandover ? QStringLiteral("Alınan nakit") : QStringLiteral("Ödenen tutar");
  spec.noteHint = QStringLiteral("Örn. akşam teslimi");
  spec.width = 400;
  spec.confirmTitle = cashHandover ? QStringLiteral("Nakitten fazla") : QStringLiteral("Hak edişten fazla");
  spec.accountId = courierId;
  spec.warning = [cash, pay, cashHandover](std::int64_t amount) {
    // the side the entry moves decides the warning; one that is no value gives none
    if (!(cashHandover ? cash : pay)) return QString();
    // The side being moved has a value by now, so the 0 can stand in just for the other side.
    return courierMoneyWarning(amount, cash.value_or(0), pay.value_or(0), cashHandover);
  };
  spec.after = [cash, pay, cashHandover](std::int64_t amount) -> std::optional<std::pair<QString, QColor>> {
    // Just one side changes. With cash 800 and pay 500, a hand-over of 300 leaves 500 against 500,
    // neutral; a payout of 200 leaves 800 against 300, the success tone.
    const kurus::Amount cashAfter = cashHandover ? kurus::subtract(cash, amount) : cash;
    const kurus::Amount payAfter = cashHandover ? pay : kurus::subtract(pay, amount);
    // Both sides are needed for the sentence, so a missing value on the untouched side leaves the
    // line out too.
    if (!cashAfter || !payAfter) return std::nullopt;
    const Tone tone = cashAfter == payAfter ? Tone::neutral : cashAfter > payAfter ? Tone::success : Tone::warning;
    return std::make_pair(statement_words::courierSettlementSentence(*cashAfter, *payAfter),
                          statement_parts::toneInk(tone));
  };
  spec.entry = [cashHandover](std::int64_t amount, const QString& note) {
    return courierMoneyEntry(cashHandover, amount, note);
  };
  spec.path = courierEntriesPath;
  return new MoneyEntryDialog(api, std::move(spec), parent);
}

// The dialog is parented to the context's window, or to none without a context. The figures are a
// snapshot from the caller, and the before and after lines are worked out from them, not read
// again.
Task<bool> recordCourierMoney(QWidget* context, Workspace& workspace, const QString& courierId, kurus::Amount cash,
                              kurus::Amount pay, bool cashHandover) {
  auto* dialog =
      _courierMoneyDialog(context ? context->window() : nullptr, workspace.api(), courierId, cash, pay, cashHandover);
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

}  // namespace courier_accounts
