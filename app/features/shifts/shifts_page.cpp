#include "features/shifts/shifts_page.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/notifier.h"
#include "core/workspace.h"
#include "features/dispatch/h3_dispatch_help.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_settings_dialog.h"
#include "features/shifts/shift_slot_dialog.h"
#include "kit/buttons.h"
#include "kit/count_badge.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/inline_banner.h"
#include "kit/notice_host.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/status_pill.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <array>
#include <vector>

namespace json = boost::json;
using theme::TextStyle;

namespace {

constexpr qint64 kPollMs = 60'000;
constexpr qint64 kEventPauseMs = 600;

bool flag(const json::value& record, std::string_view key) {
  const auto& v = data::member(record, key);
  return v.is_bool() && v.get_bool();
}

}  // namespace

// ---- chips ------------------------------------------------------------------------------

ShiftCourierChips::ShiftCourierChips(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShiftCourierChips::setChips(QList<Chip> chips) {
  if (chips == chips_) return;
  const bool resized = chips.size() != chips_.size();
  chips_ = std::move(chips);
  if (resized) updateGeometry();
  update();
}

QSize ShiftCourierChips::sizeHint() const { return QSize(120, int(chips_.size()) * kLineHeight); }

void ShiftCourierChips::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont base = font();
  QFont small = base;
  small.setPixelSize(12);
  const QFontMetrics fm(small);
  for (int i = 0; i < chips_.size(); ++i) {
    const Chip& c = chips_[i];
    const int y = i * kLineHeight;
    p.setPen(Qt::NoPen);
    p.setBrush(c.dot);
    p.drawEllipse(QRectF(0, y + (kLineHeight - 8) / 2.0, 8, 8));
    p.setFont(small);
    int right = width();
    if (!c.badge.isEmpty()) {
      const int w = fm.horizontalAdvance(c.badge) + 10;
      const QRectF box(right - w, y + 2, w, kLineHeight - 4);
      p.setBrush(theme::toneSoft(Tone::warning));
      p.drawRoundedRect(box, 6, 6);
      p.setPen(theme::toneStrong(Tone::warning));
      p.drawText(box, Qt::AlignCenter, c.badge);
      right -= w + 4;
    }
    p.setPen(theme::color(theme::deepInk));
    p.drawText(QRect(14, y, std::max(0, right - 14), kLineHeight), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(c.name, Qt::ElideRight, std::max(0, right - 14)));
  }
}

bool ShiftCourierChips::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = help->pos().y() / kLineHeight;
    if (i >= 0 && i < chips_.size()) QToolTip::showText(help->globalPos(), components::plainToolTip(chips_[i].tip), this);
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

// ---- card --------------------------------------------------------------------------------

ShiftCard::ShiftCard(std::function<void(const json::object&)> onTap, QWidget* parent)
    : QFrame(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(10, 8, 10, 8);
  v->setSpacing(2);
  auto* top = new QHBoxLayout;
  range_ = components::makeLabel(QString(), TextStyle::bodyStrong, this);
  fill_ = new components::StatusPill(QStringLiteral("FILL"), QString(), Tone::neutral, this);
  top->addWidget(range_, 1);
  top->addWidget(fill_);
  v->addLayout(top);
  line_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  v->addWidget(line_);
  v->addSpacing(6);
  chips_ = new ShiftCourierChips(this);
  v->addWidget(chips_);
}

void ShiftCard::setSlot(const json::object& slot) {
  // Each view below compares before it changes, so an unchanged slot costs no repaint.
  slot_ = &slot;
  const QString id = data::textOf(data::member(slot, "id"));
  if (objectName() != QStringLiteral("shift-card-") + id) setObjectName(QStringLiteral("shift-card-") + id);
  const bool cancelled = flag(slot, "cancelled");
  const QString range = shifts::shiftRangeLabel(slot);
  if (range_->text() != range) range_->setText(range);
  QFont f = range_->font();
  if (f.strikeOut() != cancelled) {
    f.setStrikeOut(cancelled);
    range_->setFont(f);
  }
  static const json::array none;
  const json::array* entries = data::member(slot, "couriers").if_array();
  if (!entries) entries = &none;
  qint64 count = 0;
  int pending = 0;
  for (const auto& e : *entries) {
    if (!e.is_object()) continue;
    ++count;
    if (shifts::pendingShiftExtension(e)) ++pending;
  }
  const Tone tone = cancelled ? Tone::neutral : count < data::integer(data::member(slot, "capacity")) ? Tone::warning : Tone::success;
  const QString fill = shifts::shiftFillLabel(slot);
  if (fill_->text() != fill || fill_->tone() != tone) fill_->set(QStringLiteral("FILL"), fill, tone);
  const QString line = cancelled ? QStringLiteral("İptal edildi")
                       : data::textOf(data::member(slot, "source")) == QLatin1String("ONE_OFF") ? QStringLiteral("Tek seferlik")
                                                                                                  : QString();
  if (line_->text() != line) line_->setText(line);
  if (line_->isHidden() != line.isEmpty()) line_->setVisible(!line.isEmpty());
  QList<ShiftCourierChips::Chip> chips;
  for (const auto& entry : *entries) {
    if (!entry.is_object()) continue;
    const QString status = data::textOf(data::member(entry, "status"));
    const QString name = data::textOf(data::member(entry, "fullName"));
    QString badge;
    if (const auto request = shifts::pendingShiftExtension(entry))
      badge = QStringLiteral("+") + QString::number(data::integer(data::member(*request, "minutes"))) + QStringLiteral(" dk");
    chips.append({theme::toneStrong(shifts::courierShiftStatusTone(status)), name, badge,
                  name + QStringLiteral(" · ") + shifts::courierShiftStatusLabel(status)});
  }
  chips_->setChips(std::move(chips));
  const bool warn = pending >= 1;
  if (warn != warn_ || cancelled != cancelled_) {
    warn_ = warn;
    cancelled_ = cancelled;
    update();
  }
}

void ShiftCard::paintEvent(QPaintEvent*) {
  // Painted, not styled: a style sheet per card makes every change re-polish the card.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (cancelled_) p.setOpacity(0.55);
  p.setPen(QPen(warn_ ? theme::toneStrong(Tone::warning) : theme::color(theme::dayLine), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ShiftCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_ && slot_) {
    const json::object slot = *slot_;  // the tap may replace the plan
    onTap_(slot);
  }
  QFrame::mouseReleaseEvent(event);
}

// ---- grid --------------------------------------------------------------------------------

ShiftWeekGrid::ShiftWeekGrid(std::function<void(const json::object&)> onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  setMinimumWidth(kMinWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 24);
  row->setSpacing(8);
  for (int d = 0; d < 7; ++d) {
    Column c{};
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    c.header = new QFrame(column);
    c.header->setObjectName(QStringLiteral("shiftDayHeader"));
    c.header->setFixedHeight(40);
    auto* h = new QHBoxLayout(c.header);
    h->setContentsMargins(10, 0, 10, 0);
    c.weekday = components::makeLabel(QString(), TextStyle::bodyStrong, c.header);
    c.dayMonth = components::makeLabel(QString(), TextStyle::small, c.header, theme::color(theme::mutedInk));
    h->addWidget(c.weekday);
    h->addWidget(c.dayMonth, 1);
    v->addWidget(c.header);
    c.empty = components::makeLabel(QStringLiteral("—"), TextStyle::body, column, theme::color(theme::mutedInk));
    c.empty->setAlignment(Qt::AlignHCenter);
    v->addWidget(c.empty);
    c.cards = new QVBoxLayout;
    c.cards->setSpacing(8);
    v->addLayout(c.cards);
    v->addStretch(1);
    row->addWidget(column, 1, Qt::AlignTop);
    columns_.append(c);
  }
}

void ShiftWeekGrid::apply(const json::object& plan, QDate weekStart, QDate today) {
  const auto days = shifts::shiftWeekDays(weekStart);
  // The day's slots, as shifts::shiftSlotsOn orders them, without copying the records.
  QHash<QString, int> dayIndex;
  for (int d = 0; d < 7; ++d) dayIndex.insert(shifts::shiftDateKey(days[d]), d);
  std::array<std::vector<std::pair<QString, const json::object*>>, 7> byDay;
  if (const auto* list = data::member(plan, "slots").if_array()) {
    for (const auto& s : *list) {
      if (!s.is_object()) continue;
      const auto* date = s.get_object().if_contains("date");
      if (!date || !date->is_string()) continue;
      const auto it = dayIndex.constFind(QString::fromUtf8(date->get_string().data(), qsizetype(date->get_string().size())));
      if (it == dayIndex.constEnd()) continue;
      byDay[size_t(*it)].emplace_back(data::textOf(data::member(s, "startAt")), &s.get_object());
    }
  }
  for (int d = 0; d < 7; ++d) {
    Column& c = columns_[d];
    const QDate day = days[d];
    const QString key = shifts::shiftDateKey(day);
    const QString name = QStringLiteral("shift-day-") + key;
    if (c.header->parentWidget()->objectName() != name) {
      c.header->parentWidget()->setObjectName(name);
      c.weekday->setText(shifts::weekdayShortName(day.dayOfWeek()));
      c.dayMonth->setText(shifts::shiftDayMonth(day));
    }
    const bool isToday = day == today;
    if (c.weekday->property("today").toBool() != isToday) {
      c.weekday->setProperty("today", isToday);
      QPalette pal = c.dayMonth->palette();
      pal.setColor(QPalette::WindowText,
                   isToday ? theme::toneStrong(Tone::brand).darker(130) : theme::color(theme::deepInk));
      c.weekday->setPalette(pal);
    }
    theme::setRole(c.header, "day-head");
    theme::setStyleProperty(c.header, "today", isToday);
    auto& daySlots = byDay[size_t(d)];
    std::stable_sort(daySlots.begin(), daySlots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int i = 0;
    for (const auto& entry : daySlots) {
      if (i == c.views.size()) {
        auto* card = new ShiftCard(onOpen_, c.header->parentWidget());
        c.cards->addWidget(card);
        c.views.append(card);
      }
      c.views[i]->setSlot(*entry.second);
      if (c.views[i]->isHidden()) c.views[i]->show();
      ++i;
    }
    for (int j = i; j < c.views.size(); ++j)
      if (!c.views[j]->isHidden()) c.views[j]->hide();
    if (c.empty->isHidden() != !daySlots.empty()) c.empty->setVisible(daySlots.empty());
  }
}

ShiftCard* ShiftWeekGrid::card(const QString& slotId) const {
  for (const auto& c : columns_)
    for (auto* v : c.views)
      if (!v->isHidden() && v->objectName() == QStringLiteral("shift-card-") + slotId) return v;
  return nullptr;
}

int ShiftWeekGrid::cardCount() const {
  int n = 0;
  for (const auto& c : columns_)
    for (auto* v : c.views) n += v->isHidden() ? 0 : 1;
  return n;
}

// ---- page --------------------------------------------------------------------------------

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
    shifts::showShiftHelp(this, ShiftHelp{QStringLiteral("Vardiyalar"),
                                          {QStringLiteral("Haftalık plan her salı 04:00'te, bir sonraki haftadan sonraki hafta için yayınlanır; her an iki hafta açıktır."),
                                           QStringLiteral("Kuryeler açık vardiyaları onaysız alır; siz her vardiyada kurye ekleyip çıkarabilirsiniz."),
                                           QStringLiteral("Geç başlayan kurye için yalnız uyarı gelir."),
                                           QStringLiteral("Vardiyalar kurye kazancını etkilemez.")}});
  });
  help->setObjectName(QStringLiteral("shift-help-publication"));
  layout->addWidget(new components::PageHeading(QStringLiteral("Vardiyalar"), QString(), {help, settings, oneOff}));

  auto* line = new QHBoxLayout;
  line->setSpacing(12);
  tabs_ = new components::FilterTabs({{std::nullopt, QStringLiteral("shift-week-0"), QStringLiteral("Bu Hafta"), 0},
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
  body_ = new QStackedLayout(bodyHost);
  loading_ = new velmora_loader::VelmoraLoadingView(64);
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, true);
  gridScroll_ = new QScrollArea;
  gridScroll_->setObjectName(QStringLiteral("shift-week-grid"));
  gridScroll_->setWidgetResizable(true);
  gridScroll_->setFrameShape(QFrame::NoFrame);
  gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    eventTimer_->stop();
    eventTimer_->start();
  });
  pollTimer_->start();
  sync();
  load();
}

ShiftsPage::~ShiftsPage() {
  // Loads that finish later see a moved counter and drop their reply.
  ++requestSerial_;
}

Task<std::optional<json::object>> ShiftsPage::load() {
  const int serial = ++requestSerial_;
  const auto range = shifts::shiftWeekRange(workspace_.clock().now(), week_);
  QPointer<ShiftsPage> self(this);
  return workspace_.api()
      .request(shifts::shiftPlanPath(workspace_.centerId(), range.first, range.second))
      .next(nullptr, [self, serial](const Task<json::value>& t) -> std::optional<json::object> {
        if (!self || self->requestSerial_ != serial) return std::nullopt;
        try {
          // A reply that is not the plan (truncated, ill-typed) fails like a lost one: the
          // week on screen stays.
          json::object plan = api::recordOf(t.get());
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
  plan_ = std::move(plan);
  error_.reset();
  sync();
}

void ShiftsPage::showWeek(int week) {
  if (week == week_) return;
  week_ = week;
  plan_.reset();
  error_.reset();
  sync();
  load();
}

void ShiftsPage::replaceSlot(const json::object& slot) {
  if (!plan_) return;
  const QString id = data::textOf(data::member(slot, "id"));
  json::array slotList;
  bool found = false;
  for (const auto& old : data::rows(data::member(*plan_, "slots"))) {
    if (data::textOf(data::member(old, "id")) == id) {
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

void ShiftsPage::openSlot(const json::object& slot) {
  QPointer<ShiftsPage> self(this);
  const QString id = data::textOf(data::member(slot, "id"));
  ShiftSlotDialog::open(
      this, workspace_, slot,
      [self](const json::object& changed) {
        if (self) self->replaceSlot(changed);
      },
      [self, id]() -> Task<std::optional<json::object>> {
        if (!self) return resolvedTask(std::optional<json::object>());
        return self->load().next(nullptr, [id](const Task<std::optional<json::object>>& t) -> std::optional<json::object> {
          if (!t.isOk() || !t.get()) return std::nullopt;
          for (const auto& s : data::rows(data::member(*t.get(), "slots")))
            if (data::textOf(data::member(s, "id")) == id) return s.as_object();
          return std::nullopt;
        });
      });
}

void ShiftsPage::addOneOff() {
  QPointer<ShiftsPage> self(this);
  ShiftFormDialog::open(this, workspace_).then(this, [self](const Task<std::optional<json::object>>& t) {
    if (self && t.isOk() && t.get()) self->replaceSlot(*t.get());
  });
}

void ShiftsPage::openSettings() {
  QPointer<ShiftsPage> self(this);
  auto withPlan = [self](const json::object& plan) {
    if (!self) return;
    ShiftSettingsDialog::open(self, self->workspace_, plan).then(self, [self](const Task<bool>& saved) {
      if (!self || !saved.isOk() || !saved.get()) return;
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

void ShiftsPage::sync() {
  const QDate monday = shifts::shiftWeekStart(workspace_.clock().now(), week_);
  tabs_->setValue(week_);
  weekLabel_->setText(shifts::shiftWeekLabel(monday));
  const json::object empty;
  const json::object& plan = plan_ ? *plan_ : empty;
  const qint64 pending = data::integer(data::member(plan, "pendingExtensions"));
  pendingBadge_->set(pending, Tone::warning);
  pending_->setVisible(pending > 0);
  QStringList breaks;
  for (const auto& b : data::rows(data::member(plan, "onBreak")))
    breaks << data::textOf(data::member(b, "fullName")) + QStringLiteral(" (") + shifts::shiftClock(data::textOf(data::member(b, "endsAt"))) + QLatin1Char(')');
  onBreak_->setText(breaks.isEmpty() ? QString() : QStringLiteral("Molada: ") + breaks.join(QStringLiteral(", ")));
  onBreak_->setVisible(!breaks.isEmpty());
  const QString queue = plan_ ? shifts::breakReservationsLine(plan) : QString();
  reservations_->setText(queue);
  reservations_->setVisible(!queue.isEmpty());
  disabled_->setVisible(plan_ && !flag(data::member(plan, "settings"), "enabled"));
  if (plan_) {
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
