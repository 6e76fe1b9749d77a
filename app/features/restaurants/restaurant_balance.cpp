/*
 * Shows one restaurant's money in two cards: the balance with its payment actions, and the order
 * and money figures of a chosen period. Each card loads on creation, on its own timer and when the
 * reload counter changes, then sets its view in sync(). Requests are numbered and a reply that is
 * not the latest is dropped, so a slow answer cannot overwrite a newer one. A failed read leaves
 * the last data in place. The balance card also reloads after a payment or a change in the account
 * view, and tells its owner through onChanged_.
 */
#include "features/restaurants/restaurant_balance.h"

#include "core/api.h"
#include "core/kurus.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/account_rules.h"
#include "features/accounts/money_dialogs.h"
#include "domain/history_filters.h"
#include "features/accounts/restaurant_accounts.h"
#include "features/restaurants/card.h"
#include "features/restaurants/menu_chip.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/forms/pickers.h"
#include "kit/buttons.h"
#include "kit/plain_text.h"
#include "core/async.h"
#include "domain/statement_period.h"
#include "kit/forms/account_actions.h"
#include "kit/forms/statement_parts.h"
#include "domain/statement_words.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace json = boost::json;

std::pair<QString, QString> restaurant_detail::istanbulMonthRange(const QDateTime& now) {
  // The month is Istanbul's, not the computer's. At 22:00 UTC on 31 May it is already 1 June there
  // (UTC+3), so the range runs from 21:00 UTC on 31 May to 1 ms before 21:00 UTC on 30 June.
  const QDate day = history_filters::istanbulDayOf(now);
  const QDate first(day.year(), day.month(), 1);
  const QDateTime from = history_filters::istanbulDayStart(first);
  // Counting from the first day makes the step of one month exact, and December goes on to 1
  // January of the next year. Taking off 1 ms keeps the end inside the month.
  const QDateTime to = history_filters::istanbulDayStart(first.addMonths(1)).addMSecs(-1);
  return {history_filters::isoUtc(from), history_filters::isoUtc(to)};
}

namespace {
// Encoding keeps characters such as "+", "&" and ":" in a value from changing the meaning of the
// query.
QString enc(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }
}  // namespace

RestaurantBalanceCard::RestaurantBalanceCard(Workspace& workspace, const QString& restaurantId, const QString& name,
                                             int reloadCounter, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(restaurantId), name_(name), reloadCounter_(reloadCounter),
      onChanged_(std::move(onChanged)) {
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->addWidget(components::makeLabel(QStringLiteral("Hesap"), theme::TextStyle::sectionTitle, body));
  head->addStretch(1);
  open_ = components::makeButton(QStringLiteral("Ayrıntı ›"), QStringLiteral("text"), body);
  open_->setObjectName(QStringLiteral("restaurant-balance-open"));
  connect(open_, &QPushButton::clicked, this, [this] { open(); });
  head->addWidget(open_);
  col->addLayout(head);

  // One of four pages is on show: retry, loader, dash or balance. sync() picks it, and shownText()
  // reads that choice back.
  stack_ = new QStackedWidget(body);
  retry_ = components::makeButton(QStringLiteral("Hesap alınamadı · Yenile"), QStringLiteral("text"), stack_);
  retry_->setObjectName(QStringLiteral("restaurant-balance-retry"));
  retry_->setIcon(theme::icon(QStringLiteral("refresh"), QColor(theme::danger)));
  theme::setRole(retry_, "danger");
  connect(retry_, &QPushButton::clicked, this, [this] { load(); });
  loader_ = new velmora_loader::VelmoraLoadingView(28, stack_);
  dash_ = components::makeLabel(QStringLiteral("—"), theme::TextStyle::sectionTitle, stack_);
  dash_->setObjectName(QStringLiteral("restaurant-balance-none"));
  auto* shown = new QWidget(stack_);
  auto* sc = new QVBoxLayout(shown);
  sc->setContentsMargins(0, 0, 0, 0);
  sc->setSpacing(2);
  sentence_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, shown);
  sentence_->setObjectName(QStringLiteral("restaurant-balance-sentence"));
  QFont f = sentence_->font();
  f.setPixelSize(17);
  sentence_->setFont(f);
  sentence_->setWordWrap(true);
  sc->addWidget(sentence_);
  due_ = components::makeLabel(QString(), theme::TextStyle::small, shown);
  due_->setObjectName(QStringLiteral("restaurant-balance-due"));
  sc->addWidget(due_);
  // The flag given to record() is the direction: true for money received from the restaurant,
  // false for money paid to it.
  actions_ = new AccountActions(
      {{QStringLiteral("restaurant-transfer-receive"), QStringLiteral("Restorandan ödeme aldım"),
        QStringLiteral("arrow_downward"), [this] { record(true); }},
       {QStringLiteral("restaurant-transfer-pay"), QStringLiteral("Restorana ödeme yaptım"),
        QStringLiteral("arrow_upward"), [this] { record(false); }}},
      shown);
  sc->addSpacing(10);
  sc->addWidget(actions_);
  stack_->addWidget(retry_);
  stack_->addWidget(loader_);
  stack_->addWidget(dash_);
  stack_->addWidget(shown);
  col->addWidget(stack_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new restaurant_detail::Card(body, QStringLiteral("restaurant-balance"), this));

  // The timer runs on the workspace's clock, which is also where load() takes the month from, so
  // both follow one source of time.
  poll_ = new Timer(workspace_.clock(), this);
  poll_->setInterval(15'000);
  connect(poll_, &Timer::timeout, this, [this] { load(); });
  poll_->start();
  // The first page added to the stack is the retry button, so the right page has to be picked
  // before the first reply arrives.
  sync();
  load();
}

bool RestaurantBalanceCard::polling() const { return poll_->isActive(); }

void RestaurantBalanceCard::setReloadCounter(int counter) {
  // Only a difference counts, not the value, so an owner can pass the same counter again without
  // causing a read.
  if (counter == reloadCounter_) return;
  reloadCounter_ = counter;
  load();
}

Task<void> RestaurantBalanceCard::load() {
  // If a poll is request 4 and a reload after a payment is request 5, reply 4 is dropped even when
  // it arrives last.
  const int ticket = ++requests_;
  // Worked out at each load, so a card left open past the end of the month moves on to the new one
  // by itself.
  const auto [from, to] = restaurant_detail::istanbulMonthRange(workspace_.clock().now());
  const QString path = api::path(QStringLiteral("restaurant-balances"), id_) + QStringLiteral("?from=") + enc(from) +
                       QStringLiteral("&to=") + enc(to) + QStringLiteral("&limit=200&offset=0");
  QPointer<RestaurantBalanceCard> self(this);
  return workspace_.api().get(path).next(this, [self, ticket](const Task<json::value>& t) {
    if (!self || ticket != self->requests_) return;
    try {
      json::object reply = api::recordOf(t.get());
      // A reply about another restaurant is never shown as this one's.
      if (data::sameId(data::member(reply, "restaurantId"), self->id_))
        self->balance_ = std::move(reply);
      else
        self->balance_.reset();
      // Cleared even when the reply was about another restaurant: the read itself worked, and the
      // card then shows the dash instead of the retry button.
      self->error_.reset();
    } catch (const ApiException& e) {
      // 403 means that access is refused, and asking again every 15 seconds would not change that.
      // Other failures keep the timer going.
      if (e.statusCode() == 403) self->poll_->stop();
      // An earlier balance stays in balance_, and sync() prefers it to the error, so the retry
      // page appears only when there is no balance to show.
      self->error_ = api::friendlyError(e);
    } catch (...) {
      self->error_ = api::friendlyError(std::current_exception());
    }
    self->loading_ = false;
    self->sync();
  });
}

void RestaurantBalanceCard::record(bool received) {
  // A balance not read yet or not readable is passed on as none, and the payment can still be
  // recorded.
  const kurus::Amount balance = balance_ ? restaurant_accounts::statedBalance(json::value(*balance_)) : std::nullopt;
  QPointer<RestaurantBalanceCard> self(this);
  restaurant_accounts::recordRestaurantPayment(this, workspace_, balance, received, id_)
      .then(this, [self](const Task<bool>& t) {
        // A payment that failed or was not made changes nothing, so there is neither a reload nor
        // a call to the owner.
        if (!self || !t.isOk() || !t.get()) return;
        // The owner is told once this card's reload is over. A failed read does not prevent that,
        // because load() turns the failure into error_.
        self->load().then(self, [self](const Task<void>&) {
          if (self && self->onChanged_) self->onChanged_();
        });
      });
}

void RestaurantBalanceCard::open() {
  // The name comes from the balance last read, then from the constructor, then from the workspace;
  // an empty one passes on to the next.
  QString name = balance_ ? data::textOf(data::member(*balance_, "restaurantName")) : QString();
  if (name.isEmpty()) name = name_;
  if (name.isEmpty()) name = workspace_.restaurantName(id_);
  QPointer<RestaurantBalanceCard> self(this);
  // The callback may come after the card is gone, hence the guard. Here the owner is told at once,
  // without waiting for the card's own reload.
  restaurant_accounts::showRestaurantAccount(this, workspace_, name, id_, [self] {
    if (!self) return;
    self->load();
    if (self->onChanged_) self->onChanged_();
  });
}

QString RestaurantBalanceCard::shownText() const {
  if (stack_->currentWidget() == retry_) return retry_->text();
  if (stack_->currentWidget() == dash_) return dash_->text();
  if (stack_->currentWidget() == loader_) return QStringLiteral("Yükleniyor");
  // The due line is joined only when it has text, so a balance without one gives no trailing line
  // break.
  return due_->text().isEmpty() ? sentence_->text() : sentence_->text() + QLatin1Char('\n') + due_->text();
}

void RestaurantBalanceCard::sync() {
  open_->setVisible(balance_.has_value());
  if (!balance_) {
    // An error comes before loading. load() does not set loading_ again, so the loader can stand
    // only until the first reply and later polls do not bring it back.
    stack_->setCurrentWidget(error_ ? static_cast<QWidget*>(retry_) : loading_ ? loader_ : static_cast<QWidget*>(dash_));
    return;
  }
  // A balance the record does not state or that cannot be read is no value: "—", as before a
  // balance is read and as the directory's row shows it, never a closed account, with no
  // side, tone or due date. The payment actions stay: recording a payment needs no balance.
  const kurus::Amount read = restaurant_accounts::statedBalance(json::value(*balance_));
  const json::value& overdue = data::member(*balance_, "overdue");
  // Late needs both a readable balance and an overdue flag that is really a boolean true; a
  // missing flag counts as not late.
  const bool late = read && overdue.is_bool() && overdue.as_bool();
  const std::int64_t balance = read.value_or(0);
  // Zero or unreadable is neutral even when marked overdue. Otherwise overdue is danger on either
  // side of zero; when not overdue, -500 gives success and 500 gives warning.
  const Tone tone = balance == 0 ? Tone::neutral : late ? Tone::danger : balance < 0 ? Tone::success : Tone::warning;
  sentence_->setText(statement_words::restaurantSettlementSentence(read));
  QPalette p = sentence_->palette();
  p.setColor(QPalette::WindowText, read ? statement_parts::toneInk(tone) : theme::color(theme::mutedInk));
  sentence_->setPalette(p);
  QString due = read ? statement_period::statementDueText(json::value(*balance_)) : QString();
  // The Turkish locale makes a leading "i" into "İ", where the general rule would give "I". The
  // test for empty text must come first, since the first character is replaced in place.
  if (!due.isEmpty()) due[0] = QLocale(QLocale::Turkish).toUpper(due.left(1)).at(0);
  due_->setText(due);
  due_->setVisible(!due.isEmpty());
  QPalette dp = due_->palette();
  dp.setColor(QPalette::WindowText, QColor(late ? theme::danger : theme::mutedInk));
  due_->setPalette(dp);
  // Asked at each sync, so the buttons follow a change of rights at the next reply.
  actions_->setVisible(workspace_.api().canWriteFinance());
  // The balance page has no member of its own and is reached as the parent of its sentence.
  stack_->setCurrentWidget(sentence_->parentWidget());
}

// ---- period summary ------------------------------------------------------------------------

namespace {

QString iso(const QDateTime& t) { return history_filters::isoUtc(t); }

QLabel* tileValue(QWidget* parent, Tone tone) {
  // Starts with the same sign that countText() gives for a missing count.
  auto* value = components::makeLabel(QStringLiteral("–"), theme::TextStyle::bodyStrong, parent);
  QFont f = value->font();
  f.setPixelSize(22);
  f.setBold(true);
  value->setFont(f);
  QPalette p = value->palette();
  p.setColor(QPalette::WindowText, statement_parts::toneInk(tone));
  value->setPalette(p);
  return value;
}

// The label is also the end of the object name, so changing the wording changes the name the tile
// is found by. The inner label is handed out through value for sync() to fill.
QWidget* tile(const QString& label, Tone tone, QLabel** value, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("restaurant-period-") + label);
  theme::setRole(box, "table-card");
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(2);
  col->addWidget(components::makeLabel(label, theme::TextStyle::small, box, QColor(theme::mutedInk)));
  *value = tileValue(box, tone);
  col->addWidget(*value);
  return box;
}

// caption may be null for a row without a count, as for the service fee; amount must point to a
// label pointer.
QWidget* moneyRow(const QString& label, QLabel** amount, QLabel** caption, QWidget* parent) {
  auto* row = new QFrame(parent);
  row->setObjectName(QStringLiteral("restaurant-period-money-") + label);
  row->setFrameShape(QFrame::NoFrame);
  theme::setRole(row, "table-row");
  auto* r = new QHBoxLayout(row);
  r->setContentsMargins(0, 8, 0, 8);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(components::makeLabel(label, theme::TextStyle::bodyStrong, row));
  if (caption) {
    *caption = components::makeLabel(QString(), theme::TextStyle::small, row, QColor(theme::mutedInk));
    left->addWidget(*caption);
  }
  r->addLayout(left, 1);
  *amount = components::makeLabel(QString(), theme::TextStyle::bodyStrong, row);
  r->addWidget(*amount);
  return row;
}

// The count is the reply's "total", not the number of items in it. A total that is missing or not
// a number gives none, which is shown as a dash and not as 0.
std::optional<qint64> totalOf(const std::optional<json::value>& v) {
  if (!v || !v->is_object()) return std::nullopt;
  const json::value& total = data::member(*v, "total");
  if (!total.is_number()) return std::nullopt;
  return data::integer(total);
}

QString countText(const std::optional<qint64>& n) { return n ? QString::number(*n) : QStringLiteral("–"); }

}  // namespace

// The order of the six paths is fixed, since load(), apply() and sync() go by index: 0 created, 1
// cancelled, 2 delivered, 3 delivered with cash, 4 delivered with card, 5 the balance. A change of
// order has to be made in all of them.
std::array<QString, 6> RestaurantPeriodSummary::paths(const json::object& restaurant, HistoryDate period,
                                                      const std::optional<forms::DateRange>& range, const QDateTime& now) {
  QDateTime minute = now.toUTC();
  // Cuts the seconds off, so a period without an end of its own runs to the next full minute: at
  // 14:37:42 that is 14:38:00. Now lies inside it, and calls within the same minute give the same
  // paths.
  minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
  const HistoryDateRange bounds = history_filters::historyDateRange(
      period, now, range ? std::optional<QDate>(range->start) : std::nullopt,
      range ? std::optional<QDate>(range->end) : std::nullopt);
  // A period without a start begins when the restaurant was created; if that is missing too, the
  // parts below leave the start out of the query.
  const QString from = bounds.from.value_or(data::textOf(data::member(restaurant, "createdAt")));
  const QString to = bounds.to.value_or(iso(minute.addSecs(60)));
  const QDateTime toAt = QDateTime::fromString(to, Qt::ISODateWithMs);
  // The count of created orders ends 1 ms before the other reads, so 14:38:00.000 becomes
  // 14:37:59.999. An end that cannot be parsed is sent as it is.
  const QString createdTo = toAt.isValid() ? iso(toAt.addMSecs(-1)) : to;
  const QString id = enc(data::textOf(data::member(restaurant, "id")));
  const QString fromPart = from.isEmpty() ? QString() : QStringLiteral("from=") + enc(from) + QLatin1Char('&');
  const QString completedFromPart =
      from.isEmpty() ? QString() : QStringLiteral("completedFrom=") + enc(from) + QLatin1Char('&');
  // Cancelled and delivered orders are chosen by the time they were completed, not created. An
  // order created before the period and delivered in it counts as delivered but not as created, so
  // the tiles need not add up.
  const QString completedRange = completedFromPart + QStringLiteral("completedTo=") + enc(to);
  const QString history = QStringLiteral("/orders?scope=HISTORY&restaurantId=") + id;
  // One item is enough, because totalOf() reads only the total.
  const QString page = QStringLiteral("&limit=1&offset=0");
  return {
      QStringLiteral("/orders?scope=ALL&restaurantId=") + id + QLatin1Char('&') + fromPart + QStringLiteral("to=") +
          enc(createdTo) + page,
      history + QStringLiteral("&status=CANCELLED&") + completedRange + page,
      history + QStringLiteral("&status=DELIVERED&") + completedRange + page,
      history + QStringLiteral("&status=DELIVERED&collectionMethod=CASH&") + completedRange + page,
      history + QStringLiteral("&status=DELIVERED&collectionMethod=POS&") + completedRange + page,
      api::path(QStringLiteral("restaurant-balances"), data::textOf(data::member(restaurant, "id"))) + QLatin1Char('?') +
          fromPart + QStringLiteral("to=") + enc(to) + page,
  };
}

RestaurantPeriodSummary::RestaurantPeriodSummary(Workspace& workspace, const json::object& restaurant, int openCount,
                                                 int reloadCounter, QWidget* parent)
    : QWidget(parent), workspace_(workspace), restaurant_(restaurant), openCount_(openCount),
      reloadCounter_(reloadCounter) {
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QList<restaurant_detail::MenuChip::Option> options;
  for (HistoryDate d : {HistoryDate::thisMonth, HistoryDate::lastMonth, HistoryDate::today, HistoryDate::yesterday,
                        HistoryDate::last7, HistoryDate::last30, HistoryDate::all, HistoryDate::custom}) {
    // The custom entry has its own wording, as no days are chosen while the menu is made;
    // afterwards the chip's label names them from range_.
    const QString label = d == HistoryDate::custom ? QStringLiteral("Gün veya Aralık Seç")
                                                   : restaurant_detail::_periodLabel(d, std::nullopt);
    options.append({QVariant(int(d)), restaurant_detail::historyDateName(d), label});
  }
  // The period travels as an int inside the QVariant. sync() has to pass the same type, because
  // the tick comes from comparing the option's value with the selected one.
  chip_ = new restaurant_detail::MenuChip(QStringLiteral("restaurant-period-choice"), QStringLiteral("calendar"),
                                          restaurant_detail::_periodLabel(period_, range_), false, options,
                                          QVariant(int(period_)),
                                          [this](const QVariant& v) { choose(HistoryDate(v.toInt())); }, body);
  auto* chipRow = new QHBoxLayout;
  chipRow->addWidget(chip_);
  chipRow->addStretch(1);
  col->addLayout(chipRow);
  col->addSpacing(10);
  auto* row1 = new QHBoxLayout;
  row1->setSpacing(8);
  row1->addWidget(tile(QStringLiteral("Oluşturulan"), Tone::neutral, &created_, body), 1);
  row1->addWidget(tile(QStringLiteral("Teslim"), Tone::success, &delivered_, body), 1);
  col->addLayout(row1);
  col->addSpacing(8);
  auto* row2 = new QHBoxLayout;
  row2->setSpacing(8);
  row2->addWidget(tile(QStringLiteral("Açık"), Tone::warning, &open_, body), 1);
  row2->addWidget(tile(QStringLiteral("İptal"), Tone::danger, &cancelled_, body), 1);
  col->addLayout(row2);
  // The three money rows share this parent, so sync() can hide them together and shown() can
  // recognise them by it.
  money_ = new QWidget(body);
  auto* mc = new QVBoxLayout(money_);
  mc->setContentsMargins(0, 8, 0, 0);
  mc->setSpacing(0);
  mc->addWidget(moneyRow(QStringLiteral("Kapıda nakit"), &cash_, &cashCaption_, money_));
  mc->addWidget(moneyRow(QStringLiteral("Kapıda kart"), &card_, &cardCaption_, money_));
  mc->addWidget(moneyRow(QStringLiteral("Hizmet bedeli"), &fee_, nullptr, money_));
  col->addWidget(money_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new restaurant_detail::Card(body, QStringLiteral("restaurant-period"), this));

  poll_ = new Timer(workspace_.clock(), this);
  poll_->setInterval(30'000);
  connect(poll_, &Timer::timeout, this, [this] { load(); });
  poll_->start();
  // Puts the owner's open count on show at once, while the other figures stay dashes until the
  // first replies.
  sync();
  load();
}

RestaurantPeriodSummary::~RestaurantPeriodSummary() {
  // Makes the ticket of a read still under way out of date, so its result is no longer applied.
  ++requests_;
  poll_->stop();
}

void RestaurantPeriodSummary::setReloadCounter(int counter) {
  if (counter == reloadCounter_) return;
  reloadCounter_ = counter;
  load();
}

// The open count comes from the owner and not from a read, so only the view is set again.
void RestaurantPeriodSummary::setOpenCount(int count) {
  openCount_ = count;
  sync();
}

void RestaurantPeriodSummary::load() {
  // The reads of one load share a ticket and are applied together after the last answer, so the
  // figures change at once and not one by one.
  const int ticket = ++requests_;
  const std::array<QString, 6> all = paths(restaurant_, period_, range_, workspace_.clock().now());
  const bool finance = workspace_.api().canWriteFinance();
  struct Gather {
    std::array<std::optional<json::value>, 6> results;
    int waiting = 0;
  };
  auto gather = std::make_shared<Gather>();
  // Without the right to write finance the balance read, the last in the array, is left out. Its
  // result stays empty, and apply() then leaves the breakdown alone.
  gather->waiting = finance ? 6 : 5;
  QPointer<RestaurantPeriodSummary> self(this);
  for (int i = 0; i < gather->waiting; ++i) {
    api::expectRecord(workspace_.api().get(all[std::size_t(i)]))
        .then(this, [self, ticket, gather, i](const Task<json::value>& t) {
          try {
            gather->results[std::size_t(i)] = t.get();
          } catch (...) {
            // A failed read keeps the figure shown (a dash when none was read for this
            // period); nothing else is reported.
          }
          // Counted down for a failed read as well; otherwise one failure would keep the other
          // five from being applied.
          if (--gather->waiting > 0) return;
          // After a change of period the whole batch of the earlier one is dropped here, so its
          // figures cannot appear under the new label.
          if (!self || ticket != self->requests_) return;
          self->apply(gather->results);
        });
  }
}

// A read that answered without a usable total does replace its figure, with a dash; only a read
// that failed leaves it.
void RestaurantPeriodSummary::apply(const std::array<std::optional<json::value>, 6>& results) {
  // Only the reads that answered replace what is shown: during an outage the figures of
  // the last good read stay (a new period starts from dashes, see clear()).
  for (std::size_t i = 0; i < 5; ++i)
    if (results[i]) counts_[i] = totalOf(results[i]);
  // Empty when the read failed or was not sent, and the breakdown then stays. A reply that came
  // clears it first, so one about another restaurant shows no money.
  if (const auto& balance = results[5]) {
    breakdown_.reset();
    if (balance->is_object() &&
        data::sameId(data::member(*balance, "restaurantId"), data::textOf(data::member(restaurant_, "id")))) {
      const json::object period = data::obj(data::member(*balance, "period"));
      breakdown_ = data::obj(data::member(period, "breakdown"));
    }
  }
  sync();
}

// Needed when the period changes: apply() keeps a figure whose read failed, so without this the
// old period's numbers could stay under the new label.
void RestaurantPeriodSummary::clear() {
  counts_.fill(std::nullopt);
  breakdown_.reset();
}

void RestaurantPeriodSummary::choose(HistoryDate period) {
  // A custom period needs its days first, so nothing changes until the picker answers and
  // chooseDays() takes over. The other periods apply at once.
  if (period == HistoryDate::custom) {
    QPointer<RestaurantPeriodSummary> self(this);
    forms::pickDays(this, workspace_.clock().now(), range_)
        .then(this, [self](const Task<std::optional<forms::DateRange>>& t) {
          if (!self || !t.isOk() || !t.get()) {
            if (self) self->sync();  // the chip goes back to the period shown
            return;
          }
          self->chooseDays(*t.get());
        });
    return;
  }
  period_ = period;
  // Days belong to a custom period only; old ones left here would still go into the chip's label
  // and the paths.
  range_.reset();
  clear();
  sync();
  load();
}

void RestaurantPeriodSummary::chooseDays(const forms::DateRange& range) {
  period_ = HistoryDate::custom;
  range_ = range;
  // Cleared and shown before the load, so dashes stand under the new days while the reads run.
  clear();
  sync();
  load();
}

QString RestaurantPeriodSummary::chipLabel() const { return restaurant_detail::_periodLabel(period_, range_); }

// Finds a figure by the Turkish label above it. An unknown label, or a money row that is not on
// show, gives an empty text.
QString RestaurantPeriodSummary::shown(const QString& label) const {
  const std::pair<const char*, QLabel*> all[] = {{"Oluşturulan", created_}, {"Teslim", delivered_},
                                                 {"Açık", open_},           {"İptal", cancelled_},
                                                 {"Kapıda nakit", cash_},   {"Kapıda kart", card_},
                                                 {"Hizmet bedeli", fee_}};
  for (const auto& [name, shownLabel] : all) {
    if (label != QString::fromUtf8(name)) continue;
    // An amount sits in its row and the row in money_, so the grandparent tells a money row from a
    // tile. isHidden() asks about money_ itself and is right even before the window is shown.
    if (shownLabel->parentWidget() && shownLabel->parentWidget()->parentWidget() == money_ && money_->isHidden())
      return QString();
    return shownLabel->text();
  }
  return QString();
}

void RestaurantPeriodSummary::sync() {
  chip_->set(restaurant_detail::_periodLabel(period_, range_), false, QVariant(int(period_)));
  created_->setText(countText(counts_[0]));
  cancelled_->setText(countText(counts_[1]));
  // The breakdown's own count goes before the counted read, so the tile comes from the same reply
  // as the money below it. The read's total is used when there is no breakdown or its count is not
  // a number.
  std::optional<qint64> delivered = counts_[2];
  if (breakdown_) {
    const json::value& n = data::member(*breakdown_, "deliveredOrderCount");
    if (n.is_number()) delivered = data::integer(n);
  }
  delivered_->setText(countText(delivered));
  open_->setText(QString::number(openCount_));
  // The breakdown carries the money when it states the cash collected; a figure it states
  // that cannot be read shows "—" in its row, as every stored amount does.
  const bool money = breakdown_ && !data::member(*breakdown_, "courierCashCollectionKurus").is_null();
  money_->setVisible(money);
  if (money) {
    cash_->setText(statement_words::statementMoney(kurus::of(data::member(*breakdown_, "courierCashCollectionKurus"))));
    // The two captions come from reads of their own, so one can say "– paket" while the amount
    // beside it is known.
    cashCaption_->setText(countText(counts_[3]) + QStringLiteral(" paket"));
    card_->setText(statement_words::statementMoney(kurus::of(data::member(*breakdown_, "courierPosCollectionKurus"))));
    cardCaption_->setText(countText(counts_[4]) + QStringLiteral(" paket"));
    fee_->setText(statement_words::statementMoney(kurus::of(data::member(*breakdown_, "deliveryServiceKurus"))));
  }
}
