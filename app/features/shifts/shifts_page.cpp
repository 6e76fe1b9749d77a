/*
 * Shows one week of the shift plan and keeps it current by polling, by listening for events and by
 * reloading after edits. Every read goes through load, which numbers its requests so that only the
 * newest reply counts, and ends in sync, which redraws the whole page from the week, the plan and
 * the error. The other methods change that state and then call sync, load or both, and never touch
 * the labels directly. Dialogs report back through callbacks that first check the page still
 * exists.
 */
#include "features/shifts/shifts_page.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/event_stream.h"
#include "core/workspace.h"
#include "features/dispatch/h3_dispatch_help_button.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_settings_dialog.h"
#include "features/shifts/shift_slot_dialog.h"
#include "features/shifts/shift_week_grid.h"
#include "kit/buttons.h"
#include "kit/count_badge.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/inline_banner.h"
#include "kit/notice_host.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <boost/json.hpp>

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <optional>

namespace json = boost::json;
using theme::TextStyle;

namespace {

// One poll a minute, whether or not events arrive.
constexpr qint64 kPollMs = 60'000;
// Quiet time that must follow the last event before the plan is read again.
constexpr qint64 kEventPauseMs = 600;

// A missing key or a value that is not a boolean counts as false.
bool flag(const json::value& record, std::string_view key) {
  const auto& v = data::member(record, key);
  return v.is_bool() && v.get_bool();
}

}  // namespace

ShiftsPage::ShiftsPage(Workspace& workspace, int initialWeek, QWidget* parent)
    : QWidget(parent), workspace_(workspace), week_(initialWeek) {
  setObjectName(QStringLiteral("shifts-page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* settings = components::makeButton(QStringLiteral("Vardiya Ayarları"), QStringLiteral("outlined"));
  settings->setObjectName(QStringLiteral("shift-settings-open"));
  connect(settings, &QPushButton::clicked, this, [this] { openSettings(); });
  auto* oneOff = components::makeButton(QStringLiteral("Tek Seferlik Vardiya Ekle"), QStringLiteral("filled"));
  oneOff->setObjectName(QStringLiteral("shift-one-off-open"));
  connect(oneOff, &QPushButton::clicked, this, [this] { addOneOff(); });
  auto* help = new H3DispatchHelpButton(QStringLiteral("Vardiyalar"), [this] {
    shifts::showShiftHelp(
        this,
        ShiftHelp{QStringLiteral("Vardiyalar"),
                  {QStringLiteral("Haftalık plan her salı 04:00'te, bir sonraki haftadan sonraki hafta için "
                                  "yayınlanır; her an iki hafta açıktır."),
                   QStringLiteral(
                       "Kuryeler açık vardiyaları onaysız alır; siz her vardiyada kurye ekleyip çıkarabilirsiniz."),
                   QStringLiteral("Geç başlayan kurye için yalnız uyarı gelir."),
                   QStringLiteral("Vardiyalar kurye kazancını etkilemez.")}});
  });
  help->setObjectName(QStringLiteral("shift-help-publication"));
  layout->addWidget(new components::PageHeading(QStringLiteral("Vardiyalar"), QString(), {help, settings, oneOff}));

  auto* line = new QHBoxLayout;
  line->setSpacing(12);
  // The last value of each tab is its week offset from the current week, the same number that
  // week_ holds and showWeek receives.
  tabs_ =
      new components::FilterTabs({{std::nullopt, QStringLiteral("shift-week-0"), QStringLiteral("Bu Hafta"), 0},
                                  {std::nullopt, QStringLiteral("shift-week-1"), QStringLiteral("Gelecek Hafta"), 1},
                                  {std::nullopt, QStringLiteral("shift-week-2"), QStringLiteral("2 Hafta Sonra"), 2}},
                                 week_, [this](const QVariant& v) { showWeek(v.toInt()); });
  line->addWidget(tabs_, 0);
  weekLabel_ = components::makeLabel(QString(), TextStyle::bodyStrong);
  weekLabel_->setObjectName(QStringLiteral("shift-week-label"));
  line->addWidget(weekLabel_);
  pending_ = new QWidget;
  pending_->setObjectName(QStringLiteral("shift-pending-extensions"));
  auto* ph = new QHBoxLayout(pending_);
  ph->setContentsMargins(0, 0, 0, 0);
  pendingBadge_ = new components::CountBadge(0, Tone::warning);
  ph->addWidget(pendingBadge_);
  ph->addWidget(components::makeLabel(QStringLiteral("Uzatma talebi"), TextStyle::body));
  line->addWidget(pending_);
  onBreak_ = components::makeLabel(QString(), TextStyle::body);
  onBreak_->setObjectName(QStringLiteral("shift-on-break"));
  line->addWidget(onBreak_);
  line->addStretch(1);
  layout->addLayout(line);
  reservations_ = components::makeLabel(QString(), TextStyle::small, nullptr, theme::color(theme::mutedInk));
  reservations_->setObjectName(QStringLiteral("shift-break-reservations"));
  layout->addWidget(reservations_);
  auto* disabledAction = components::makeButton(QStringLiteral("Vardiya Ayarları"), QStringLiteral("text"));
  connect(disabledAction, &QPushButton::clicked, this, [this] { openSettings(); });
  disabled_ =
      new components::InlineBanner(QStringLiteral("Vardiyalar kapalı."), Tone::warning, {.trailing = disabledAction});
  disabled_->setObjectName(QStringLiteral("shifts-disabled"));
  layout->addWidget(disabled_);

  auto* bodyHost = new QWidget;
  // The three pages of this stack exclude each other, and sync alone picks the one to show.
  body_ = new QStackedLayout(bodyHost);
  loading_ = new velmora_loader::VelmoraLoadingView(64);
  errorLine_ = new components::ErrorLine(
      QString(), [this] { load(); }, true);
  gridScroll_ = new QScrollArea;
  gridScroll_->setObjectName(QStringLiteral("shift-week-grid"));
  gridScroll_->setWidgetResizable(true);
  gridScroll_->setFrameShape(QFrame::NoFrame);
  gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The record a card passes here belongs to the plan on screen, so openSlot copies the id it
  // needs later.
  grid_ = new ShiftWeekGrid([this](const json::object& slot) { openSlot(slot); });
  gridScroll_->setWidget(grid_);
  body_->addWidget(loading_);
  body_->addWidget(errorLine_);
  body_->addWidget(gridScroll_);
  layout->addWidget(bodyHost, 1);

  eventTimer_ = new Timer(workspace_.clock(), this);
  eventTimer_->setSingleShot(true);
  eventTimer_->setInterval(kEventPauseMs);
  connect(eventTimer_, &Timer::timeout, this, [this] { load(); });
  pollTimer_ = new Timer(workspace_.clock(), this);
  pollTimer_->setInterval(kPollMs);
  connect(pollTimer_, &Timer::timeout, this, [this] { load(); });
  connect(&workspace_.events(), &EventStream::received, this, [this](const json::object& event) {
    if (data::textOf(data::member(event, "type")) != QLatin1String("courier.shift.updated")) return;
    // Restarting the single-shot timer merges a burst into one read: events at 0, 400 and 800 ms
    // cause one load at 1400 ms. Under a steady stream of events the poll still reads the plan.
    eventTimer_->stop();
    eventTimer_->start();
  });
  pollTimer_->start();
  // Drawn before the first request so that the loading view and the week label are there while the
  // reply is awaited.
  sync();
  load();
}

ShiftsPage::~ShiftsPage() {
  // Loads that finish later see a moved counter and drop their reply.
  ++requestSerial_;
}

// Reads the plan of the selected week and shows it. The result is the plan, or nothing when the
// read failed, was overtaken by a later load or outlived the page, so callers cannot tell these
// apart from the result alone. A failure is recorded in error_ and does not reach the caller as a
// failed task.
Task<std::optional<json::object>> ShiftsPage::load() {
  // The number is taken together with the week's range. If load 4 is out for week 0 and the user
  // picks week 1, load 5 starts and reply 4 is dropped, so it cannot appear under the wrong week.
  const int serial = ++requestSerial_;
  const auto range = shifts::shiftWeekRange(workspace_.clock().now(), week_);
  QPointer<ShiftsPage> self(this);
  return workspace_.api()
      .request(shifts::shiftPlanPath(workspace_.centerId(), range.first, range.second))
      .next(nullptr, [self, serial](const Task<json::value>& t) -> std::optional<json::object> {
        // The page must be checked first, since the serial is read through it.
        if (!self || self->requestSerial_ != serial) return std::nullopt;
        try {
          // A reply that is not the plan (truncated, ill-typed) fails like a lost one: the
          // week on screen stays.
          json::object plan = api::recordOf(t.get());
          // This passes a copy, because the same plan is also returned to the caller.
          self->applyPlan(plan);
          return plan;
        } catch (...) {
          self->error_ = api::friendlyError(std::current_exception());
          self->sync();
          return std::nullopt;
        }
      });
}

void ShiftsPage::applyPlan(json::object plan) {
  // The grid expects its plan to stay unchanged until the next apply, so replacing plan_ has to be
  // followed at once by sync, which applies the new one.
  plan_ = std::move(plan);
  error_.reset();
  sync();
}

// Picking the week already shown does nothing, not even a reload. For another week the old plan is
// dropped first, so the loading view replaces it instead of leaving last week's cards under the
// new label.
void ShiftsPage::showWeek(int week) {
  if (week == week_) return;
  week_ = week;
  plan_.reset();
  error_.reset();
  sync();
  load();
}

// Puts a changed or new slot on screen without waiting for the server, then reads the plan to
// confirm it. A slot whose id is not in the plan is appended, and the grid leaves it out if its
// date is in another week. Without a plan there is nothing to change, and no read is started.
void ShiftsPage::replaceSlot(const json::object& slot) {
  if (!plan_) return;
  const QString id = data::textOf(data::member(slot, "id"));
  // The list is rebuilt aside and moved in at the end, so slot has been copied before the old
  // records are destroyed.
  json::array slotList;
  bool found = false;
  for (const auto& old : data::rows(data::member(*plan_, "slots"))) {
    if (data::sameId(data::member(old, "id"), id)) {
      slotList.push_back(slot);
      found = true;
    } else {
      slotList.push_back(old);
    }
  }
  if (!found) slotList.push_back(slot);
  (*plan_)["slots"] = std::move(slotList);
  sync();
  load();
}

// Gives the dialog two ways back: one puts a changed slot into the page, the other reloads the
// plan and returns this slot as it stands now.
void ShiftsPage::openSlot(const json::object& slot) {
  QPointer<ShiftsPage> self(this);
  // The id is copied because a reload replaces the plan that slot may be part of.
  const QString id = data::textOf(data::member(slot, "id"));
  ShiftSlotDialog::open(
      this, workspace_, slot,
      [self](const json::object& changed) {
        if (self) self->replaceSlot(changed);
      },
      [self, id]() -> Task<std::optional<json::object>> {
        if (!self) return resolvedTask(std::optional<json::object>());
        return self->load().next(nullptr,
                                 [id](const Task<std::optional<json::object>>& t) -> std::optional<json::object> {
                                   // An overtaken or failed load gives no plan, so the dialog gets
                                   // the same empty answer as for a slot that is no longer in the
                                   // week.
                                   if (!t.isOk() || !t.get()) return std::nullopt;
                                   for (const auto& s : data::rows(data::member(*t.get(), "slots")))
                                     if (data::sameId(data::member(s, "id"), id)) return s.as_object();
                                   return std::nullopt;
                                 });
      });
}

void ShiftsPage::addOneOff() {
  QPointer<ShiftsPage> self(this);
  ShiftFormDialog::open(this, workspace_).then(this, [self](const Task<std::optional<ShiftFormDialog::Saved>>& t) {
    // A dialog closed without saving has an empty result and leaves the page as it is.
    if (!self || !t.isOk() || !t.get()) return;
    if (t.get()->slot) {
      self->replaceSlot(*t.get()->slot);
    } else {
      // Saved without a slot in the answer: there is nothing to show ahead of the server, so only
      // the read follows.
      self->load();
    }
  });
}

// The dialog starts from a plan, so with none on screen one is loaded first. If that load yields
// nothing, no dialog opens.
void ShiftsPage::openSettings() {
  QPointer<ShiftsPage> self(this);
  // Holds the guarded pointer rather than this, since it may run after a load that the page did
  // not outlive.
  auto withPlan = [self](const json::object& plan) {
    if (!self) return;
    ShiftSettingsDialog::open(self, self->workspace_, plan).then(self, [self](const Task<bool>& saved) {
      if (!self || !saved.isOk() || !saved.get()) return;
      // The notice waits for the reload to finish so that the page already shows the new state,
      // but it appears even if that reload failed, because the settings themselves were saved.
      self->load().then(self, [self](const Task<std::optional<json::object>>&) {
        if (self) components::notice(self, QStringLiteral("Vardiya ayarları kaydedildi."));
      });
    });
  };
  if (plan_) {
    withPlan(*plan_);
    return;
  }
  load().then(this, [withPlan](const Task<std::optional<json::object>>& t) {
    if (t.isOk() && t.get()) withPlan(*t.get());
  });
}

// Redraws everything from week_, plan_ and error_, and can be called at any time, with or without
// a plan.
void ShiftsPage::sync() {
  const QDate monday = shifts::shiftWeekStart(workspace_.clock().now(), week_);
  tabs_->setValue(week_);
  weekLabel_->setText(shifts::shiftWeekLabel(monday));
  const json::object empty;
  // A reference to plan_ itself, not a copy: the grid goes on using the records after this
  // function returns.
  const json::object& plan = plan_ ? *plan_ : empty;
  const qint64 pending = data::integer(data::member(plan, "pendingExtensions"));
  pendingBadge_->set(pending, Tone::warning);
  pending_->setVisible(pending > 0);
  QStringList breaks;
  for (const auto& b : data::rows(data::member(plan, "onBreak")))
    breaks << data::textOf(data::member(b, "fullName")) + QStringLiteral(" (") +
                  shifts::shiftClock(data::textOf(data::member(b, "endsAt"))) + QLatin1Char(')');
  onBreak_->setText(breaks.isEmpty() ? QString() : QStringLiteral("Molada: ") + breaks.join(QStringLiteral(", ")));
  onBreak_->setVisible(!breaks.isEmpty());
  const QString queue = plan_ ? shifts::breakReservationsLine(plan) : QString();
  reservations_->setText(queue);
  reservations_->setVisible(!queue.isEmpty());
  // Asked only once a plan is there, since an absent flag reads as false and the banner would
  // otherwise show during loading.
  disabled_->setVisible(plan_ && !flag(data::member(plan, "settings"), "enabled"));
  // The plan is tested before the error, so a failed poll leaves the week on screen and the error
  // line appears only when there is nothing else to show.
  if (plan_) {
    // The day is counted at UTC+3 whatever the machine's zone: 22:30 UTC is already 01:30 of the
    // next day here.
    const QDate today = workspace_.clock().now().toUTC().addSecs(3 * 3600).date();
    grid_->apply(plan, monday, today);
    body_->setCurrentWidget(gridScroll_);
  } else if (error_) {
    errorLine_->setMessage(*error_);
    body_->setCurrentWidget(errorLine_);
  } else {
    body_->setCurrentWidget(loading_);
  }
}
