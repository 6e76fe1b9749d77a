#include "features/restaurants/restaurant_balance.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/accounts/money_dialogs.h"
#include "features/orders/history_filters.h"
#include "features/restaurants/restaurant_accounts.h"
#include "features/restaurants/restaurant_detail.h"
#include "kit/components.h"
#include "kit/forms/statement_parts.h"
#include "kit/forms/statement_words.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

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
  const QDate day = history_filters::istanbulDayOf(now);
  const QDate first(day.year(), day.month(), 1);
  const QDateTime from = history_filters::istanbulDayStart(first);
  const QDateTime to = history_filters::istanbulDayStart(first.addMonths(1)).addMSecs(-1);
  return {history_filters::isoUtc(from), history_filters::isoUtc(to)};
}

namespace {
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

  stack_ = new QStackedWidget(body);
  retry_ = components::makeButton(QStringLiteral("Hesap alınamadı · Yenile"), QStringLiteral("text"), stack_);
  retry_->setObjectName(QStringLiteral("restaurant-balance-retry"));
  retry_->setIcon(theme::icon(QStringLiteral("refresh"), QColor(theme::danger)));
  retry_->setStyleSheet(QStringLiteral("color: #B42E2E;"));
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

  poll_ = new Timer(workspace_.clock(), this);
  poll_->setInterval(15'000);
  connect(poll_, &Timer::timeout, this, [this] { load(); });
  poll_->start();
  sync();
  load();
}

bool RestaurantBalanceCard::polling() const { return poll_->isActive(); }

void RestaurantBalanceCard::setReloadCounter(int counter) {
  if (counter == reloadCounter_) return;
  reloadCounter_ = counter;
  load();
}

Task<void> RestaurantBalanceCard::load() {
  const int ticket = ++requests_;
  const auto [from, to] = restaurant_detail::istanbulMonthRange(workspace_.clock().now());
  const QString path = api::path(QStringLiteral("restaurant-balances"), id_) + QStringLiteral("?from=") + enc(from) +
                       QStringLiteral("&to=") + enc(to) + QStringLiteral("&limit=200&offset=0");
  QPointer<RestaurantBalanceCard> self(this);
  return workspace_.api().get(path).next(this, [self, ticket](const Task<json::value>& t) {
    if (!self || ticket != self->requests_) return;
    try {
      json::object reply = data::obj(t.get());
      // A reply about another restaurant is never shown as this one's.
      if (data::textOf(data::member(reply, "restaurantId")) == self->id_)
        self->balance_ = std::move(reply);
      else
        self->balance_.reset();
      self->error_.reset();
    } catch (const ApiException& e) {
      if (e.statusCode() == 403) self->poll_->stop();
      self->error_ = api::friendlyError(e);
    } catch (...) {
      self->error_ = api::friendlyError(std::current_exception());
    }
    self->loading_ = false;
    self->sync();
  });
}

void RestaurantBalanceCard::record(bool received) {
  const std::int64_t balance = balance_ ? data::integer(data::member(*balance_, "balanceKurus")) : 0;
  QPointer<RestaurantBalanceCard> self(this);
  restaurant_accounts::recordRestaurantPayment(this, workspace_, balance, received, id_)
      .then(this, [self](const Task<bool>& t) {
        if (!self || !t.isOk() || !t.get()) return;
        self->load().then(self, [self](const Task<void>&) {
          if (self && self->onChanged_) self->onChanged_();
        });
      });
}

void RestaurantBalanceCard::open() {
  QString name = balance_ ? data::textOf(data::member(*balance_, "restaurantName")) : QString();
  if (name.isEmpty()) name = name_;
  if (name.isEmpty()) name = workspace_.restaurantName(id_);
  QPointer<RestaurantBalanceCard> self(this);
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
  return due_->text().isEmpty() ? sentence_->text() : sentence_->text() + QLatin1Char('\n') + due_->text();
}

void RestaurantBalanceCard::sync() {
  open_->setVisible(balance_.has_value());
  if (!balance_) {
    stack_->setCurrentWidget(error_ ? static_cast<QWidget*>(retry_) : loading_ ? loader_ : static_cast<QWidget*>(dash_));
    return;
  }
  const std::int64_t kurus = data::integer(data::member(*balance_, "balanceKurus"));
  const json::value& overdue = data::member(*balance_, "overdue");
  const bool late = overdue.is_bool() && overdue.as_bool();
  const Tone tone = kurus == 0 ? Tone::neutral : late ? Tone::danger : kurus < 0 ? Tone::success : Tone::warning;
  sentence_->setText(statement_words::restaurantSettlementSentence(kurus));
  QPalette p = sentence_->palette();
  p.setColor(QPalette::WindowText, statement_parts::toneInk(tone));
  sentence_->setPalette(p);
  QString due = statement_parts::statementDueText(json::value(*balance_));
  if (!due.isEmpty()) due[0] = QLocale(QLocale::Turkish).toUpper(due.left(1)).at(0);
  due_->setText(due);
  due_->setVisible(!due.isEmpty());
  QPalette dp = due_->palette();
  dp.setColor(QPalette::WindowText, QColor(late ? theme::danger : theme::mutedInk));
  due_->setPalette(dp);
  actions_->setVisible(workspace_.api().canWriteFinance());
  stack_->setCurrentWidget(sentence_->parentWidget());
}
