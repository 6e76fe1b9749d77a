/*
 * Builds the requests and texts for one courier's performance figures, and runs the two widgets
 * that show those figures and edit the courier's work settings. In the card, a period becomes a
 * UTC from/to pair, the reply is stored whole, and sync() words it into rows. In both widgets an
 * action changes fields or sends a request, and sync() then rewrites the child widgets from the
 * fields, so a field change needs a sync() to be seen. Replies come back later, so their
 * continuations hold a QPointer to the widget, and the card also numbers its loads to drop
 * outdated replies. After a change the settings widget asks the workspace to refresh and takes the
 * newer records through setInputs().
 */
#include "features/couriers/courier_operation_settings.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "domain/learned_value_texts.h"
#include "features/dispatch/h3_dispatch_help_button.h"
#include "domain/order_sheet.h"
#include "features/zones/zone_help.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/info_setting.h"
#include "kit/forms/settings_list.h"
#include "kit/forms/switch_setting.h"
#include "kit/forms/pickers.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "domain/statement_words.h"
#include "kit/theme.h"
#include "kit/tap_frame.h"
#include "kit/style_role.h"
#include "kit/chevron.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace json = boost::json;

namespace courier_operation_settings {

// Rounding comes before the split into hours: 3599 s gives 59.98 + 0.5, floored to 60, so the text
// is "1 sa 0 dk" and never "60 dk". 90 s gives "2 dk", 29 s gives "0 dk".
QString performanceDuration(double seconds) {
  // Written as a negated comparison so that NaN also becomes 0; "seconds <= 0" would let it
  // through to the integer cast, where the result is undefined.
  if (!(seconds > 0)) seconds = 0;
  const qint64 m = static_cast<qint64>(std::floor(seconds / 60.0 + 0.5));
  if (m < 60) return QStringLiteral("%1 dk").arg(m);
  return QStringLiteral("%1 sa %2 dk").arg(m / 60).arg(m % 60);
}

// The end is settled first, because the earliest allowed start is counted back from it. The start
// is then the period's own, else the courier's creation, and is finally raised to that limit when
// it lies before it.
std::pair<QString, QString> courierPerformanceRange(HistoryDate period, const QDateTime& now, const QString& createdAt,
                                                    std::optional<QDate> first, std::optional<QDate> last) {
  const HistoryDateRange bounds = history_filters::historyDateRange(period, now, first, last);
  QDateTime to;
  if (bounds.to) {
    to = QDateTime::fromString(*bounds.to, Qt::ISODateWithMs);
  } else {
    // An open end is the start of the next minute: 12:34:20 is cut to 12:34:00 and becomes
    // 12:35:00. The present moment therefore lies inside the range, and loads within the same
    // minute ask for the same end.
    const qint64 minute = now.toMSecsSinceEpoch() / 60'000 * 60'000;
    to = QDateTime::fromMSecsSinceEpoch(minute + 60'000, Qt::UTC);
  }
  // 34,560,000 s is 400 days of 86,400 s.
  const QDateTime floor = to.addSecs(-34'560'000);
  QDateTime start;
  // The creation text is wrapped in a JSON value because timeOf() reads one. If it gives no time,
  // start stays invalid and the next check replaces it.
  if (bounds.from) start = QDateTime::fromString(*bounds.from, Qt::ISODateWithMs);
  else if (const auto ms = order_sheet::timeOf(json::value(createdAt.toStdString())))
    start = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
  // Covers both a missing or unreadable start and one too far back: a courier created 500 days
  // before the end is asked from 400 days before it.
  if (!start.isValid() || start < floor) start = floor;
  return {history_filters::isoUtc(start), history_filters::isoUtc(to)};
}

// Gives 8 rows, or 11 with the three money sums. The sums go in before the average, which moves
// from index 7 to 10, so an index does not stand for a fixed figure and callers must take the
// label together with the value.
std::vector<std::pair<QString, QString>> courierPerformanceRows(const json::object& r, bool money) {
  auto n = [&](std::string_view k) { return data::integer(data::member(r, k)); };
  // The average divides by the number of measured waits, not by the deliveries. 600 s over 4 waits
  // gives "10 dk · ort. 3 dk", as 150 s rounds up to 3 minutes. With no measured wait a dash is
  // returned, which also keeps the division away from zero.
  auto waiting = [&](std::string_view total, std::string_view count) {
    const std::int64_t c = n(count);
    if (c < 1) return QStringLiteral("–");
    return performanceDuration(double(n(total))) + QStringLiteral(" · ort. ") +
           performanceDuration(double(n(total)) / double(c));
  };
  std::vector<std::pair<QString, QString>> rows{
      {QStringLiteral("Başarılı Teslim"), QString::number(n("deliveredCount"))},
      {QStringLiteral("İptal"), QString::number(n("cancelledCount"))},
      {QStringLiteral("İade"), QString::number(n("returnedCount"))},
      {QStringLiteral("Toplam Çevrimiçi Süre"), performanceDuration(double(n("onlineSeconds")))},
      {QStringLiteral("Restoranda Bekleme"), waiting("restaurantWaitSeconds", "restaurantWaitMeasuredCount")},
      {QStringLiteral("Teslimde Bekleme"), waiting("dropoffWaitSeconds", "dropoffWaitMeasuredCount")},
      {QStringLiteral("Gördüme Basmadığı"), QString::number(n("missedAcknowledgementCount"))}};
  // Both sides must agree to show money: the caller's right, and a reply that does not carry
  // moneyHidden as a true boolean. A flag of another type does not hide the sums.
  const json::value& hidden = data::member(r, "moneyHidden");
  if (money && !(hidden.is_bool() && hidden.as_bool())) {
    // (kurus::of: a sum beyond the 64-bit range is written "—")
    auto sum = [&](std::string_view k) { return statement_words::statementMoney(kurus::of(data::member(r, k))); };
    rows.push_back({QStringLiteral("Toplam Hak Ediş"), sum("earningKurus")});
    rows.push_back({QStringLiteral("Toplam Nakit İadesi"), sum("cashReturnedKurus")});
    rows.push_back({QStringLiteral("Toplam POS"), sum("posCollectedKurus")});
  }
  // A null average means there is nothing to average and is written as a dash, so it can't be
  // mistaken for a real "0 dk".
  const json::value& average = data::member(r, "averageDeliverySeconds");
  rows.push_back({QStringLiteral("Ortalama Teslim Süresi"),
                  average.is_null() ? QStringLiteral("–") : performanceDuration(data::number(average))});
  return rows;
}

// The type is tested before the number is read, and zero, negative or non-finite factors give
// none. CourierOperationSettings::sync() hides the row on none.
std::optional<QString> courierSpeedFactorText(const std::optional<json::object>& settings) {
  if (!settings) return std::nullopt;
  const json::value& v = data::member(*settings, "speedFactor");
  if (!v.is_number()) return std::nullopt;
  const double f = data::number(v);
  if (!std::isfinite(f) || f <= 0) return std::nullopt;
  return h3_learned_values::h3SpeedFactorText(f);
}

}  // namespace courier_operation_settings

namespace {

// The order here is the order of the menu, and sync() looks up the button's text in the same list,
// so a period missing here would leave the button blank. The labels are UTF-8 bytes and must be
// read with fromUtf8.
const std::vector<std::pair<HistoryDate, const char*>>& periods() {
  static const std::vector<std::pair<HistoryDate, const char*>> list{
      {HistoryDate::thisMonth, "Bu Ay"}, {HistoryDate::lastMonth, "Geçen Ay"},      {HistoryDate::today, "Bugün"},
      {HistoryDate::yesterday, "Dün"},   {HistoryDate::last7, "Son 7 Gün"},         {HistoryDate::last30, "Son 30 Gün"},
      {HistoryDate::all, "Tüm Tarihler"}, {HistoryDate::custom, "Gün veya Aralık Seç"}};
  return list;
}

}  // namespace

// Builds the head and an empty box for the rows, collapsed. No request goes out and the timer does
// not run until toggle() or setPeriod() is called.
CourierPerformanceCard::CourierPerformanceCard(Workspace& workspace, json::object courier, QWidget* parent)
    : QFrame(parent), workspace_(workspace), courier_(std::move(courier)) {
  setObjectName(QStringLiteral("courier-performance"));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 4, 12, 8);
  auto* head = new QHBoxLayout;
  auto* toggleArea = new components::TapFrame([this] { toggle(); }, this);
  toggleArea->setMinimumHeight(36);
  toggleArea->setObjectName(QStringLiteral("courier-performance-toggle"));
  auto* tr = new QHBoxLayout(toggleArea);
  tr->setContentsMargins(0, 0, 0, 0);
  tr->addWidget(components::makeLabel(QStringLiteral("Performans"), theme::TextStyle::bodyStrong, toggleArea));
  tr->addStretch(1);
  head->addWidget(toggleArea, 1);
  periodButton_ = new QToolButton(this);
  periodButton_->setObjectName(QStringLiteral("courier-performance-period"));
  periodButton_->setToolTip(QStringLiteral("Dönem"));
  periodButton_->setIcon(theme::icon(QStringLiteral("calendar"), QColor(theme::mutedInk)));
  periodButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  periodButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(periodButton_);
  for (const auto& [value, label] : periods()) {
    QAction* a = menu->addAction(QString::fromUtf8(label));
    // A plain copy for the lambda, since C++17 does not let a lambda capture a structured binding.
    const HistoryDate v = value;
    connect(a, &QAction::triggered, this, [this, v] {
      if (v != HistoryDate::custom) {
        setPeriod(v);
        return;
      }
      // The day picker answers later, when the card may be gone. It opens on the custom range in
      // use, if there is one, and the period changes after a choice is made, not when the menu
      // entry is pressed.
      QPointer<CourierPerformanceCard> self(this);
      forms::pickDays(
          this, workspace_.clock().now(),
          range_ ? std::optional<forms::DateRange>(forms::DateRange{range_->first, range_->second}) : std::nullopt)
          .then(this, [self](const Task<std::optional<forms::DateRange>>& t) {
            // A cancelled picker gives an empty result; like a failed one, it leaves the period,
            // range and figures as they were.
            if (!self || !t.isOk() || !t.get()) return;
            self->setPeriod(HistoryDate::custom, std::make_pair(t.get()->start, t.get()->end));
          });
    });
  }
  periodButton_->setMenu(menu);
  head->addWidget(periodButton_);
  // The chevron at the card's right edge, as every collapsible card has it; a press on it
  // opens and closes the card as one on the title does.
  auto* arrowArea = new components::TapFrame([this] { toggle(); }, this);
  arrowArea->setObjectName(QStringLiteral("courier-performance-chevron"));
  auto* ar = new QHBoxLayout(arrowArea);
  ar->setContentsMargins(8, 0, 0, 0);
  arrow_ = new components::Chevron(arrowArea);
  ar->addWidget(arrow_);
  head->addWidget(arrowArea);
  col->addLayout(head);
  rowsBox_ = new QWidget(this);
  rows_ = new QVBoxLayout(rowsBox_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  col->addWidget(rowsBox_);
  // The timer runs on the workspace's clock, the same one load() takes the present moment from. It
  // is set up here but started in toggle().
  timer_ = new Timer(workspace_.clock(), this);
  timer_->setInterval(60'000);
  connect(timer_, &Timer::timeout, this, [this] { load(); });
  sync();
}

CourierPerformanceCard::~CourierPerformanceCard() {
  // Makes the ticket of any load still under way outdated, so its reply is dropped.
  ++loads_;
  timer_->stop();
}

// Stopping the timer first covers closing, and on opening it restarts so that the next load comes
// a full minute after this one. sync() runs before load(), so figures kept from an earlier opening
// show at once while new ones are fetched.
void CourierPerformanceCard::toggle() {
  expanded_ = !expanded_;
  timer_->stop();
  sync();
  if (expanded_) {
    load();
    timer_->start();
  }
}

// The old figures are dropped before sync(), otherwise they would stand under the new period's
// label until the reply came. The rows stay hidden until then. A range given with a period other
// than custom is ignored.
void CourierPerformanceCard::setPeriod(HistoryDate period, std::optional<std::pair<QDate, QDate>> range) {
  period_ = period;
  range_ = period == HistoryDate::custom ? range : std::nullopt;
  figures_.reset();
  sync();
  load();
}

void CourierPerformanceCard::load() {
  // Each load takes the next number and a reply counts if its number is still the latest. With
  // loads 4 and 5 under way, a late reply to 4 finds loads_ at 5 and is dropped, so a slow answer
  // for the former period can't replace the current one.
  const int ticket = ++loads_;
  const auto [from, to] = courier_operation_settings::courierPerformanceRange(
      period_, workspace_.clock().now(), data::textOf(data::member(courier_, "createdAt")),
      range_ ? std::optional<QDate>(range_->first) : std::nullopt,
      range_ ? std::optional<QDate>(range_->second) : std::nullopt);
  const QString id = data::textOf(data::member(courier_, "id"));
  // The times are percent-encoded because they are query values; a colon, for example, travels as
  // %3A.
  const QString path = api::path(QStringLiteral("couriers"), id, QStringLiteral("performance")) +
                       QStringLiteral("?from=") + QString::fromLatin1(QUrl::toPercentEncoding(from)) +
                       QStringLiteral("&to=") + QString::fromLatin1(QUrl::toPercentEncoding(to));
  QPointer<CourierPerformanceCard> self(this);
  workspace_.api().get(path).then(this, [self, ticket, id](const Task<json::value>& t) {
    // A failed load leaves the figures on screen untouched; while the card is expanded, the next
    // timer tick asks again.
    if (!self || ticket != self->loads_ || !t.isOk()) return;
    json::object reply;
    try {
      // A reply that is not a record is treated like a failed load: the exception ends here and
      // the earlier figures stay.
      reply = api::recordOf(t.get());
    } catch (...) {
      return;
    }
    // Figures about another courier are never shown as this one's.
    if (!data::sameId(data::member(reply, "courierId"), id)) return;
    self->figures_ = std::move(reply);
    self->sync();
  });
}

// Derives what the card shows from expanded_, period_, range_ and figures_, so it can be called
// after a change to any of them, in any state.
void CourierPerformanceCard::sync() {
  arrow_->setOpen(expanded_);
  periodButton_->setVisible(expanded_);
  QString label;
  for (const auto& [value, text] : periods())
    if (value == period_) label = QString::fromUtf8(text);
  // One day reads "5 Aralık 2025"; a range reads "5 Ara – 12 Aralık 2025", with the year written
  // once, at the end. Custom without a range keeps the menu's wording.
  if (period_ == HistoryDate::custom && range_) {
    const QLocale tr(QLocale::Turkish);
    label = range_->first == range_->second
                ? tr.toString(range_->first, QStringLiteral("d MMMM yyyy"))
                : tr.toString(range_->first, QStringLiteral("d MMM")) + QStringLiteral(" – ") +
                      tr.toString(range_->second, QStringLiteral("d MMMM yyyy"));
  }
  periodButton_->setText(label);
  rowsBox_->setVisible(expanded_ && figures_.has_value());
  // The line widgets keep their old texts inside the hidden box; they are rewritten before the box
  // has figures to show again.
  if (!expanded_ || !figures_) return;
  // The lines are kept (the figures' rows come in a fixed order) and take the new texts.
  const auto rows = courier_operation_settings::courierPerformanceRows(*figures_, workspace_.api().canWriteFinance());
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    // lines_ grows by one whenever i reaches its end, so lines_[i] below always exists. Later
    // calls reuse the same widgets.
    if (i == lines_.size()) {
      PerformanceLine made;
      made.widget = new QWidget(rowsBox_);
      made.widget->setObjectName(QStringLiteral("courier-performance-%1").arg(i));
      made.widget->setMinimumHeight(40);
      auto* lr = new QHBoxLayout(made.widget);
      lr->setContentsMargins(0, 0, 0, 0);
      made.label = components::makeLabel(QString(), theme::TextStyle::body, made.widget, QColor(theme::mutedInk));
      lr->addWidget(made.label);
      lr->addStretch(1);
      made.value = components::makeLabel(QString(), theme::TextStyle::bodyStrong, made.widget);
      made.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      lr->addWidget(made.value);
      rows_->addWidget(made.widget);
      lines_.append(made);
    }
    const PerformanceLine& line = lines_[i];
    // Labels are compared as well as values, because the row at an index changes when the money
    // rows come or go. Unchanged texts are left alone during the minute refresh.
    if (line.label->text() != rows[size_t(i)].first) line.label->setText(rows[size_t(i)].first);
    if (line.value->text() != rows[size_t(i)].second) line.value->setText(rows[size_t(i)].second);
    line.widget->show();
  }
  for (int i = static_cast<int>(rows.size()); i < lines_.size(); ++i) lines_[i].widget->hide();
}

// ---- CourierOperationSettings ------------------------------------------------------------

CourierOperationSettings::CourierOperationSettings(Workspace& workspace, json::object courier,
                                                   std::optional<json::object> settings, Save save, QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(std::move(courier)), settings_(std::move(settings)),
      save_(std::move(save)) {
  // The rows are made with placeholder values; the sync() at the end fills them from the courier
  // and its settings.
  setObjectName(QStringLiteral("courier-operation-settings"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  automatic_ = new SwitchSetting(QStringLiteral("courier-automatic"), QStringLiteral("Otomatik Gönderim"), true,
                                 [this](bool on) { return setAutomatic(on); });
  capacity_ = new EditableSetting(QStringLiteral("courier-capacity"), QStringLiteral("Paket Kapasitesi"), QString(),
                                  QString(), all_settings::parseCapacitySetting, [this](std::int64_t v) {
                                    // The save operation receives just the changed field, not the
                                    // whole settings record.
                                    return save_(json::object{{"maxActivePackages", v}});
                                  });
  QList<QWidget*> rows{automatic_, capacity_};
  // The right is read once, at construction. Without it returnExtra_ stays null, which is why
  // sync() tests the pointer before using the row.
  if (workspace_.api().canWriteFinance()) {
    returnExtra_ = new EditableSetting(QStringLiteral("courier-return-extra"), QStringLiteral("İade Ücreti"), QString(),
                                       QString(), all_settings::parseMoneySetting, [this](std::int64_t v) {
                                         return save_(json::object{{"returnPricing", all_settings::returnPricingWithExtra(v)}});
                                       });
    rows << returnExtra_;
  }
  // The learned speed factor carries its illustrated explanation when the guide has one.
  QWidget* speedHelp = nullptr;
  if (const auto help = operation_zone_help::courierSpeedFactorHelp()) {
    speedHelp = new H3DispatchHelpButton(help->title, [this] {
      // Looked up again at each press, so the dialog shows the entry as it is then, and nothing
      // opens if there is none.
      const auto entry = operation_zone_help::courierSpeedFactorHelp();
      if (!entry) return;
      auto* dialog = new OperationZoneHelpDialog(*entry, this);
      dialog->setObjectName(QStringLiteral("courier-speed-factor-dialog"));
      // The dialog is a child of this widget, so without this closed dialogs would pile up until
      // the widget itself is destroyed.
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      components::dimWindowBehind(dialog);
      dialog->open();
    });
    speedHelp->setObjectName(QStringLiteral("courier-speed-factor-help"));
  }
  speed_ = new InfoSetting(QStringLiteral("courier-speed-factor"), QStringLiteral("Hız Katsayısı"), QString(), speedHelp);
  rows << speed_;
  col->addWidget(new SettingsList(rows, this));
  offline_ = components::makeButton(QStringLiteral("Çevrimdışına Al"), QStringLiteral("danger"), this);
  offline_->setObjectName(QStringLiteral("courier-offline"));
  connect(offline_, &QPushButton::clicked, this, [this] { takeOffline(); });
  col->addWidget(offline_);
  sync();
}

// pendingAutomatic_ is kept on purpose: automaticShown() decides by the version in the new record
// whether the choice still applies. busy_ is kept too, as a request may still be running.
void CourierOperationSettings::setInputs(json::object courier, std::optional<json::object> settings) {
  courier_ = std::move(courier);
  settings_ = std::move(settings);
  sync();
}

namespace {

// The control's version as read (0 when missing); one that is no whole number throws
// api::unreadableReply().
json::value controlVersion(const json::object& courier) {
  return api::stampAsRead(data::member(data::member(courier, "automaticOfferControl"), "version"), api::Stamp::version,
                          0);
}

}  // namespace

// After a successful change the record here is still the old one, so the sent choice is shown as
// long as the record carries the version it was sent against. Switching off at version 7 stores
// (false, 7): a record still at 7 shows off, and once one with another version arrives its own
// paused flag decides. This keeps the switch from jumping back between the reply and the refresh.
bool CourierOperationSettings::automaticShown() const {
  const json::value& control = data::member(courier_, "automaticOfferControl");
  if (pendingAutomatic_) {
    try {
      if (pendingAutomatic_->second == controlVersion(courier_)) return pendingAutomatic_->first;
    } catch (...) {
      // an unreadable version is no version the pending choice was sent against
    }
  }
  // A missing or non-boolean flag counts as not paused, so the switch shows on.
  const json::value& paused = data::member(control, "paused");
  return !(paused.is_bool() && paused.as_bool());
}

// Sends the choice with the control version it was based on and returns the task to the switch
// row. Nothing is marked pending until the service has accepted the change.
Task<void> CourierOperationSettings::setAutomatic(bool on) {
  json::value version;
  try {
    version = controlVersion(courier_);
  } catch (...) {
    // Nothing is sent: the row shows the failure and the courier is read again.
    workspace_.refresh();
    return Task<void>::failed(std::current_exception());
  }
  // The service stores the opposite of the switch: turning automatic offering on sends paused as
  // false.
  const json::object body{{"paused", !on}, {"expectedControlVersion", version},
                          {"reason", json::object{{"code", "MANUAL_REBALANCE"}}}};
  QPointer<CourierOperationSettings> self(this);
  return workspace_.api()
      .mutate(api::path(QStringLiteral("couriers"), data::textOf(data::member(courier_, "id")),
                        QStringLiteral("automatic-offer-control")),
              body, QStringLiteral("PATCH"))
      .next(this, [self, on, version](const Task<json::value>& t) {
        // Rethrows a failed request, so the returned task fails and the lines below, which would
        // show the choice as accepted, are not reached.
        t.get();
        if (!self) return;
        // Set before sync(), which reads it through automaticShown(), and with the version that
        // was sent, not one read now.
        self->pendingAutomatic_ = std::make_pair(on, version);
        self->sync();
        self->workspace_.refresh();
      });
}

// Asks for confirmation, sends the change, then refreshes the workspace. busy_ is held from the
// confirmed answer until the refresh has ended, and the button is disabled for that time.
void CourierOperationSettings::takeOffline() {
  if (busy_) return;
  QPointer<CourierOperationSettings> self(this);
  components::confirm(this, QStringLiteral("Çevrimdışına Al"), data::textOf(data::member(courier_, "fullName")),
                      QStringLiteral("Çevrimdışına Al"), true)
      .then(this, [self](const Task<bool>& answer) {
        // busy_ is tested again because it is not set while the question is open, so a second
        // question could have been answered in the meantime.
        if (!self || !answer.isOk() || !answer.get() || self->busy_) return;
        self->busy_ = true;
        self->sync();
        Workspace& ws = self->workspace_;
        // A plain switch of the courier's state: sent without an idempotency key.
        ws.api()
            .request(api::path(QStringLiteral("couriers"), data::textOf(data::member(self->courier_, "id")),
                               QStringLiteral("availability")),
                     QStringLiteral("PATCH"), json::object{{"availability", "OFFLINE"}})
            .next(self, [&ws](const Task<json::value>& t) {
              // Rethrows a failed request, which skips the refresh and takes the error on to the
              // last step.
              t.get();
              return ws.refresh();
            })
            .then(self, [self](const Task<void>& t) {
              if (!self) return;
              if (!t.isOk()) {
                // Parented to the window, not to this widget, so the message stays open if the
                // settings block is rebuilt or removed.
                auto* dialog = new QDialog(self->window());
                dialog->setObjectName(QStringLiteral("courier-offline-failure"));
                dialog->setWindowTitle(QStringLiteral("Çevrimdışına Alınamadı"));
                auto* col = new QVBoxLayout(dialog);
                col->addWidget(components::makeLabel(QStringLiteral("Çevrimdışına Alınamadı"), theme::TextStyle::sectionTitle, dialog));
                col->addWidget(components::makeLabel(api::friendlyError(t.error()), theme::TextStyle::body, dialog));
                auto* ok = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), dialog);
                QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
                col->addWidget(ok, 0, Qt::AlignRight);
                components::openModal(dialog);
              }
              // Reached after success and failure alike; otherwise the button would stay disabled.
              self->busy_ = false;
              self->sync();
            });
      });
}

// Rewrites the rows from the courier, the settings, the pending choice and busy_. It must run
// after a change to any of these.
void CourierOperationSettings::sync() {
  automatic_->setValue(automaticShown());
  // The courier's own limit wins; without settings, or with a null override, the center's
  // automatic capacity is shown. The conditional yields a temporary value, which the const
  // reference keeps alive to the end of the function.
  const json::value& own = settings_ ? data::member(data::member(*settings_, "overrides"), "maxActivePackages") : json::value();
  const std::int64_t capacity = own.is_null() ? data::automaticCourierCapacity(json::value(workspace_.center()))
                                              : data::integer(own);
  // Two texts: the one displayed and the one the editor starts from. An override of 4 gives "4
  // paket" and "4".
  capacity_->setValue(QStringLiteral("%1 paket").arg(capacity), QString::number(capacity));
  if (returnExtra_ && settings_) {
    showMoneySetting(*returnExtra_, all_settings::returnServiceExtraKurus(data::member(*settings_, "returnPricing")));
  } else if (returnExtra_) {
    // nothing read (yet, or the read failed): no value, and the editor opens empty
    returnExtra_->setUnreadable(std::nullopt);
    returnExtra_->setValue(QString(), QString());
  }
  const auto speed = courier_operation_settings::courierSpeedFactorText(settings_);
  // Without a usable factor the whole row disappears, together with its help button.
  speed_->setVisible(speed.has_value());
  speed_->setText(speed.value_or(QString()));
  // The button is there for a courier whose availability is exactly "ONLINE"; any other or missing
  // value hides it.
  offline_->setVisible(data::textOf(data::member(courier_, "availability")) == QLatin1String("ONLINE"));
  offline_->setEnabled(!busy_);
}
