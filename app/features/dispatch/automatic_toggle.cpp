/*
 * Supplies the state, texts and requests behind two letter buttons on the map. Each button works
 * out its on/off state in stored() from the centre record plus what it remembers of its own last
 * request, since the record held locally can lag behind the reply. For automatic dispatch, look()
 * sends that state and the workspace clock through automaticDispatchButtonView, which tests
 * switched off, then paused, then the schedule. The two send() paths differ in order: the
 * automatic switch refreshes the workspace before it saves, the pool switch sends its change and
 * refreshes after the reply.
 */
#include "features/dispatch/automatic_toggle.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/order_sheet.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace automatic_toggle {

// A pause needs paused to be a real boolean true. Without pausedUntil it has no end; with one it
// holds while the end lies strictly after now, so a pause until 14:30 is over at 14:30 sharp. A
// text that does not parse gives an invalid date and counts as no pause.
AutomaticPause centerAutomaticPause(const json::object& center, const QDateTime& now) {
  const json::object control = data::obj(data::member(center, "automaticOfferControl"));
  const json::value& paused = data::member(control, "paused");
  if (!paused.is_bool() || !paused.get_bool()) return {};
  const QString until = data::textOf(data::member(control, "pausedUntil"));
  if (until.isEmpty()) return {true, std::nullopt};
  const QDateTime end = QDateTime::fromString(until, Qt::ISODateWithMs);
  if (end.isValid() && end > now) return {true, end};
  return {};
}

// The Turkish ending follows the number spoken last: the minutes, or the hour when the minutes are
// zero. "14:25" looks at 25, digit 5, and becomes "14:25'e"; "09:00" looks at 9 and becomes
// "09:00'a".
QString clockWithDative(const QString& clock) {
  const QStringList parts = clock.split(QLatin1Char(':'));
  bool ok = false;
  const int hours = parts.size() > 0 ? parts[0].toInt(&ok) : 0;
  const int minutes = parts.size() > 1 ? parts[1].toInt() : 0;
  const int n = minutes != 0 ? minutes : (ok ? hours : 0);
  // Indexed by the last digit. Entry 0 is a filler, because round numbers take their ending from
  // the tens instead.
  static const char* const byDigit[] = {"", "e", "ye", "e", "e", "e", "ya", "ye", "e", "a"};
  QString ending;
  const int d = n % 10;
  if (d != 0) {
    ending = QString::fromLatin1(byDigit[d]);
  } else {
    // Twenty (yirmi) and fifty (elli) end in a front vowel and take "ye"; 10, 30, 40 and zero take
    // "a". So "14:20" gives 'ye and "14:30" gives 'a.
    const int tens = n / 10;
    ending = tens == 2 || tens == 5 ? QStringLiteral("ye") : QStringLiteral("a");
  }
  return clock + QLatin1Char('\'') + ending;
}

// The first matching state wins: a pause is reported before the schedule is looked at, and a
// switched-off service shows neither. Paused and out-of-hours share the paused look and differ in
// the text alone.
std::pair<AutomaticDispatchLook, QString> automaticDispatchButtonView(bool enabled, const json::object& center,
                                                                      const QDateTime& now) {
  if (!enabled) return {AutomaticDispatchLook::off, QStringLiteral("Otomatik atama kapalı. Açmak için tıklayın.")};
  const AutomaticPause pause = centerAutomaticPause(center, now);
  if (pause.paused) {
    if (pause.until) {
      const QString clock =
          order_sheet::istanbulClock(json::string(pause.until->toUTC().toString(Qt::ISODateWithMs).toStdString()));
      return {AutomaticDispatchLook::paused, QStringLiteral("Otomatik atama saat ") + clockWithDative(clock) +
                                                 QStringLiteral(" kadar duraklatıldı. Kapatmak için tıklayın.")};
    }
    return {AutomaticDispatchLook::paused, QStringLiteral("Otomatik atama duraklatıldı. Kapatmak için tıklayın.")};
  }
  const json::object settings = h3_dispatch_settings::h3DispatchSettingsOf(center);
  json::array windows;
  // A value that is not an array leaves windows empty, and the schedule is then judged on that
  // empty list.
  if (const json::array* list = data::member(settings, "activeWindows").if_array())
    for (const json::value& w : *list) windows.push_back(data::obj(w));
  switch (h3_dispatch_settings::h3DispatchScheduleAt(windows, now)) {
    case H3Schedule::closed:
      return {AutomaticDispatchLook::paused,
              QStringLiteral("Otomatik atama bu saatte kapalı. Kapatmak için tıklayın.")};
    case H3Schedule::outside:
      return {AutomaticDispatchLook::paused,
              QStringLiteral("Otomatik atama saat aralığı dışında. Kapatmak için tıklayın.")};
    case H3Schedule::on: break;
  }
  return {AutomaticDispatchLook::on, QStringLiteral("Otomatik atama açık. Kapatmak için tıklayın.")};
}

// The dialog belongs to the window around context, or stands without a parent when context is
// null. The closing next() drops the dialog's result code, so callers learn that it closed and not
// how.
Task<void> explainFailure(QWidget* context, const QString& title, std::exception_ptr error) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("dispatch-switch-failure"));
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle, dialog));
  auto* sentence = components::makeLabel(api::friendlyError(error), theme::TextStyle::body, dialog);
  sentence->setObjectName(QStringLiteral("dispatch-switch-failure-text"));
  sentence->setWordWrap(true);
  layout->addWidget(sentence);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), dialog);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(ok);
  layout->addLayout(row);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace automatic_toggle

// ---- "O" ------------------------------------------------------------------------------------

AutomaticDispatchToggle::AutomaticDispatchToggle(Workspace& workspace, QWidget* parent)
    : DispatchSwitch(workspace, QStringLiteral("O"), QStringLiteral("automatic-dispatch-toggle"), parent) {
  // Called in this constructor's body because virtual calls made from the base constructor would
  // not yet reach the overrides of this class.
  sync();
}

// H3DispatchSaved::current receives both the centre record and the last saved reply, so a fresh
// save can count before the record catches up. Anything but a boolean true reads as off.
bool AutomaticDispatchToggle::stored() const {
  const json::object settings = H3DispatchSaved::current(workspace_.center(), saved_);
  const json::value& on = data::member(settings, "enabled");
  return on.is_bool() && on.get_bool();
}

DispatchSwitch::Look AutomaticDispatchToggle::look(bool on) const {
  const auto [shown, tooltip] =
      automatic_toggle::automaticDispatchButtonView(on, workspace_.center(), workspace_.clock().now());
  return {.tooltip = tooltip, .warning = shown == AutomaticDispatchLook::paused};
}

QString AutomaticDispatchToggle::failureTitle(bool target) const {
  return target ? QStringLiteral("Otomatik atama açılamadı") : QStringLiteral("Otomatik atama kapatılamadı");
}

// The save sends just the enabled field and goes out after the refresh whatever its outcome, as
// that step does not look at the task. The last step has no context object, hence the QPointer
// test before saved_ is written. The reply is stored with the centre's updatedAt as it reads at
// that moment.
Task<void> AutomaticDispatchToggle::send(bool target) {
  QPointer<AutomaticDispatchToggle> self(this);
  Workspace* ws = &workspace_;
  return ws->refresh()
      .next(this,
            [ws, target](const Task<void>&) {
              return h3_dispatch_settings::saveH3DispatchSettings(*ws, json::object{{"enabled", target}});
            })
      .next(nullptr, [self, ws](const Task<json::object>& t) {
        const json::object saved = t.get();
        if (self) self->saved_ = H3DispatchSaved{saved, data::textOf(data::member(ws->center(), "updatedAt"))};
      });
}

// ---- "H" ------------------------------------------------------------------------------------

PoolModeButton::PoolModeButton(Workspace& workspace, QWidget* parent)
    : DispatchSwitch(workspace, QStringLiteral("H"), QStringLiteral("pool-mode-toggle"), parent) {
  sync();
}

// The confirmed mode wins over the centre record only while the record still carries the version
// seen before the request. With lastSet_ {true, "v1"} and a centre at "v1" saying false, the
// answer is true; once updatedAt differs from "v1", the record decides.
bool PoolModeButton::stored() const {
  const json::object& center = workspace_.center();
  const json::value& mode = data::member(center, "courierPoolModeEnabled");
  const bool stored = mode.is_bool() && mode.get_bool();
  if (lastSet_ && lastSet_->first != stored && data::textOf(data::member(center, "updatedAt")) == lastSet_->second)
    return lastSet_->first;
  return stored;
}

// The button is shown only when courierPoolEnabled is a boolean true; a missing setting hides it.
DispatchSwitch::Look PoolModeButton::look(bool on) const {
  const json::value& allowed =
      data::member(data::member(workspace_.center(), "manualDispatchActionSettings"), "courierPoolEnabled");
  return {
      .tooltip =
          on ? QStringLiteral("Havuz modu açık: bekleyen ve sonraki bütün siparişler havuzda. Kapatmak için tıklayın.")
             : QStringLiteral("Havuz modu kapalı. Açınca bekleyen ve sonraki bütün siparişler havuza açılır."),
      .shown = allowed.is_bool() && allowed.get_bool()};
}

QString PoolModeButton::failureTitle(bool target) const {
  return target ? QStringLiteral("Havuz modu açılamadı") : QStringLiteral("Havuz modu kapatılamadı");
}

// The version is read before the request goes out, so that stored() can tell a centre record from
// before the change from a later one.
Task<void> PoolModeButton::send(bool target) {
  const QString version = data::textOf(data::member(workspace_.center(), "updatedAt"));
  QPointer<PoolModeButton> self(this);
  Workspace* ws = &workspace_;
  return workspace_.api()
      .request(api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("courier-pool-mode")),
               QStringLiteral("PATCH"), json::object{{"enabled", target}})
      .next(nullptr, [self, ws, target, version](const Task<json::value>& t) {
        // The reply is taken as the record only when it is one; otherwise the centre is
        // read again and shows what it holds.
        const auto reply = api::changedRecord(t.get());
        if (!self) return;
        if (reply) {
          const json::value& mode = data::member(*reply, "courierPoolModeEnabled");
          // A reply without a boolean mode is taken to confirm the requested target.
          self->lastSet_ = std::make_pair(mode.is_bool() ? mode.get_bool() : target, version);
        } else {
          // With no record in the reply nothing is confirmed, so the remembered mode is dropped
          // and the centre record alone decides.
          self->lastSet_.reset();
        }
        ws->refresh(!reply);
      });
}
