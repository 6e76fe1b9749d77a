/*
 * Keeps the open interventions of the current centre, counts the unread ones and raises
 * short-lived toasts for new ones. start() hooks up the event stream, the workspace and a poll
 * timer; each leads to load(), whose reply _apply() compares with the previous list. A sequence
 * number, raised by each load, centre change and dispose(), marks older replies as stale. Toasts
 * and their timers are kept apart and joined by id, so code that removes a toast also cancels its
 * timer. Changes are announced through changed().
 */
#include "features/interventions/intervention_alerts.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/workspace.h"

#include <algorithm>
#include <utility>

namespace json = boost::json;

namespace {

QString text(const json::object& item, std::string_view key) { return data::textOf(data::member(item, key)); }

const QString kExcludedPrefix = QStringLiteral("automatic-dispatch-excluded:");

}  // namespace

namespace intervention_alerts {

std::pair<QString, InterventionTargetKind> interventionTarget(const json::object& item) {
  // The order is the priority: an item with both an order and a courier leads to the order. With
  // none of the three ids the target is the feed, with an empty id.
  const std::pair<const char*, InterventionTargetKind> order[] = {{"orderId", InterventionTargetKind::order},
                                                                  {"courierId", InterventionTargetKind::courier},
                                                                  {"restaurantId", InterventionTargetKind::restaurant}};
  for (const auto& [key, kind] : order) {
    const QString id = text(item, key);
    if (!id.isEmpty()) return {id, kind};
  }
  return {QString(), InterventionTargetKind::feed};
}

QString interventionCaption(const json::object& item) {
  // Exclusions are told by the prefix of their id, and this test comes first, so their kind is not
  // looked at.
  if (automaticDispatchExcluded(item)) return QStringLiteral("Otomatik atama");
  return data::label(text(item, "kind"));
}

bool automaticDispatchExcluded(const json::object& item) { return text(item, "id").startsWith(kExcludedPrefix); }

}  // namespace intervention_alerts

InterventionAlerts::InterventionAlerts(Workspace& workspace, Preferences& preferences, QObject* parent)
    : QObject(parent), workspace_(workspace), preferences_(preferences) {}

InterventionAlerts::~InterventionAlerts() { dispose(); }

QString InterventionAlerts::_seenKey(const QString& centerId) {
  return QStringLiteral("notifications.seenAt.") + centerId;
}

// The detection time is part of the key, so an intervention detected again under the same id
// counts as unread even if it was opened before.
QString InterventionAlerts::_openedKey(const Item& item) {
  return text(item, "id") + QLatin1Char('|') + text(item, "detectedAt");
}

bool InterventionAlerts::toastTimerRunning(const QString& id) const {
  Timer* timer = toastTimers_.value(id);
  return timer && timer->isActive();
}

int InterventionAlerts::unread() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [this](const Item& i) { return isUnread(i); }));
}

bool InterventionAlerts::isUnread(const Item& item) const {
  if (opened_.contains(_openedKey(item))) return false;
  // Times are compared as text, which matches their order in time as long as they share one
  // format. One equal to the seen mark counts as seen.
  if (seenAt_ && text(item, "detectedAt") <= *seenAt_) return false;
  return true;
}

// Works once: a second call, or one after dispose(), does nothing, so signals are not connected
// twice.
void InterventionAlerts::start() {
  if (started_ || disposed_) return;
  started_ = true;
  eventSubscription_ = connect(&workspace_.events(), &EventStream::received, this, &InterventionAlerts::_onEvent);
  workspaceSubscription_ = connect(&workspace_, &Workspace::changed, this, &InterventionAlerts::_workspaceChanged);
  pollTimer_ = new Timer(workspace_.clock(), this);
  pollTimer_->setInterval(kPollMs);
  connect(pollTimer_, &Timer::timeout, this, [this] { load(); });
  pollTimer_->start();
  // The connection reports later changes only; this call picks up a centre that is already set and
  // makes the first load.
  _workspaceChanged();
}

Task<void> InterventionAlerts::load() {
  if (disposed_ || centerId_.isEmpty()) return resolvedTask();
  const QString center = centerId_;
  // Both values are captured so that the reply can be matched with the state at that time. If two
  // loads overlap, the first no longer has the latest number and its reply is ignored, whichever
  // arrives last.
  const int sequence = ++sequence_;
  Promise<void> done;
  api::expectRecord(
      workspace_.api().request(workspace_.scope(QStringLiteral("/dispatch-interventions?status=OPEN&limit=%1").arg(kListLimit))))
      .then(this, [this, center, sequence, done](const Task<json::value>& reply) mutable {
        const bool current = !disposed_ && centerId_ == center && sequence_ == sequence;
        if (current) {
          if (reply.isOk()) {
            _apply(data::rows(data::member(data::obj(reply.get()), "items")));
          } else {
            // A failed load changes the error text alone; the list and the baseline for new
            // entries stay.
            error_ = api::friendlyError(reply.error());
            emit changed();
          }
        }
        // Resolved for stale and failed replies too, so a caller waiting on the task is released;
        // the outcome is found in the error text.
        done.resolve();
      });
  return done.task();
}

void InterventionAlerts::_apply(const json::array& rows) {
  std::vector<Item> fresh;
  for (const auto& row : rows) {
    const json::object& item = row.get_object();
    if (text(item, "id").isEmpty() || text(item, "status") != QLatin1String("OPEN")) continue;
    fresh.push_back(item);
  }
  // Newest first; entries with equal times keep the order of the reply.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const Item& a, const Item& b) { return text(a, "detectedAt") > text(b, "detectedAt"); });

  QHash<QString, QString> detected;
  for (const auto& item : fresh) detected.insert(text(item, "id"), text(item, "detectedAt"));

  // Once the previous list was full, an entry that only moved up into it (because newer
  // ones closed) is older than everything it held and is not news.
  std::optional<QString> floor;
  // The oldest time of a full list becomes the floor. If that was 10:00, an entry from 09:50 that
  // now appears raises no toast. A shorter list held everything open, so no floor is needed.
  if (lastDetected_.size() >= kListLimit) {
    for (const QString& at : std::as_const(lastDetected_)) {
      if (!floor || at < *floor) floor = at;
    }
  }
  std::vector<Item> added;
  // The first load after a centre change only sets the baseline, otherwise every open entry would
  // pop up at once. While the panel is open new entries go to the list without a toast.
  if (loaded_ && !panelOpen_) {
    for (const auto& item : fresh) {
      const QString at = text(item, "detectedAt");
      auto before = lastDetected_.constFind(text(item, "id"));
      // New means an unknown id, or a known id with another detection time.
      const bool differs = before == lastDetected_.constEnd() || *before != at;
      if (differs && (!floor || at > *floor)) added.push_back(item);
    }
  }

  // Replaced only now, because the comparison above needs the previous times.
  lastDetected_ = std::move(detected);
  loaded_ = true;
  items_ = fresh;
  error_.clear();

  // Runs backwards so that erasing an entry does not shift those still to be visited. Toasts still
  // open take the fresh data and keep their running timer; the others go.
  for (auto i = static_cast<std::ptrdiff_t>(toasts_.size()) - 1; i >= 0; --i) {
    const QString id = text(toasts_[static_cast<std::size_t>(i)], "id");
    auto match =
        std::find_if(fresh.begin(), fresh.end(), [&](const Item& f) { return data::sameId(text(f, "id"), id); });
    if (match != fresh.end()) {
      toasts_[static_cast<std::size_t>(i)] = *match;
    } else {
      toasts_.erase(toasts_.begin() + i);
      _cancelTimer(id);
    }
  }
  // Oldest first, since _show() inserts at the front: for A, B, C with A newest, the calls are C,
  // B, A and the stack reads A, B, C.
  for (auto it = added.rbegin(); it != added.rend(); ++it) _show(*it);
  emit changed();
}

void InterventionAlerts::_show(const Item& item) {
  const QString id = text(item, "id");
  // An older toast for the same id is taken out first, so an id appears once and moves to the top.
  toasts_.erase(
      std::remove_if(toasts_.begin(), toasts_.end(), [&](const Item& t) { return data::sameId(text(t, "id"), id); }),
      toasts_.end());
  toasts_.insert(toasts_.begin(), item);
  _schedule(id);
  // The oldest toasts sit at the back and make room when the limit is passed.
  while (static_cast<int>(toasts_.size()) > kMaxToasts) {
    const QString last = text(toasts_.back(), "id");
    toasts_.pop_back();
    _cancelTimer(last);
  }
}

void InterventionAlerts::_cancelTimer(const QString& id) {
  // take() removes the entry before the timer is stopped. Deletion is deferred because dismiss()
  // gets here from the timer's own timeout.
  if (Timer* timer = toastTimers_.take(id)) {
    timer->stop();
    timer->deleteLater();
  }
}

void InterventionAlerts::_schedule(const QString& id) {
  // Replaces a running timer, so the toast gets its full life again.
  _cancelTimer(id);
  auto* timer = new Timer(workspace_.clock(), this);
  timer->setSingleShot(true);
  connect(timer, &Timer::timeout, this, [this, id] { dismiss(id); });
  toastTimers_.insert(id, timer);
  timer->start(kToastLifeMs);
}

void InterventionAlerts::dismiss(const QString& id) {
  _cancelTimer(id);
  const std::size_t before = toasts_.size();
  toasts_.erase(
      std::remove_if(toasts_.begin(), toasts_.end(), [&](const Item& t) { return data::sameId(text(t, "id"), id); }),
      toasts_.end());
  // Dismissing an id without a toast stays silent.
  if (toasts_.size() != before && !disposed_) emit changed();
}

// Drops the timer but not the toast, which then stays until it is released or removed by other
// means.
void InterventionAlerts::hold(const QString& id) { _cancelTimer(id); }

// Starts a full new life, not the remainder, and only if the toast is still there; otherwise a
// timer would be left without one.
void InterventionAlerts::release(const QString& id) {
  if (disposed_) return;
  for (const auto& t : toasts_) {
    if (data::sameId(text(t, "id"), id)) {
      _schedule(id);
      return;
    }
  }
}

void InterventionAlerts::_removeAllToasts() {
  for (auto it = toastTimers_.begin(); it != toastTimers_.end(); ++it) {
    it.value()->stop();
    it.value()->deleteLater();
  }
  toastTimers_.clear();
  toasts_.clear();
}

void InterventionAlerts::clearToasts() {
  const bool had = !toasts_.empty();
  _removeAllToasts();
  if (had && !disposed_) emit changed();
}

void InterventionAlerts::markOpened(const Item& item) {
  if (disposed_) return;
  opened_.insert(_openedKey(item));
  dismiss(text(item, "id"));
  // Emitted even when no toast was showing, because the unread count may have changed.
  emit changed();
}

void InterventionAlerts::markAllSeen() {
  if (disposed_ || items_.empty()) return;
  QString newest;
  // The mark is the newest time in the list, not the present moment, so an entry detected later
  // than those listed still counts as unread.
  for (const auto& item : items_) newest = std::max(newest, text(item, "detectedAt"));
  // The mark moves forward only; if it already covers the list, nothing is stored or announced.
  if (seenAt_ && newest <= *seenAt_) return;
  seenAt_ = newest;
  preferences_.setValue(_seenKey(centerId_), newest);
  emit changed();
}

void InterventionAlerts::_onEvent(const json::object& event) {
  if (disposed_) return;
  const QString type = text(event, "type");
  if (type == QLatin1String("dispatch.intervention.updated")) {
    const json::object payload = data::obj(data::member(event, "payload"));
    const QString id = text(payload, "interventionId");
    const json::value* status = payload.if_contains("status");
    // A closed intervention loses its toast at once instead of waiting for the delayed reload.
    if (!id.isEmpty() && status && !status->is_null() && data::textOf(*status) != QLatin1String("OPEN")) dismiss(id);
  } else if (type != QLatin1String("realtime.snapshot-required")) {
    return;
  }
  // The first event starts the delay and those arriving meanwhile join it, so a burst causes one
  // load. The pointer is cleared before that load, which lets the next event start a new delay.
  if (eventTimer_) return;
  eventTimer_ = workspace_.clock().singleShot(kEventDelayMs, this, [this] {
    eventTimer_ = nullptr;
    load();
  });
}

void InterventionAlerts::_workspaceChanged() {
  if (disposed_ || workspace_.centerId() == centerId_) return;
  centerId_ = workspace_.centerId();
  // Makes a pending reply stale even if the user leaves a centre and returns before it arrives,
  // when the centre id alone would match again.
  ++sequence_;
  items_.clear();
  lastDetected_.clear();
  opened_.clear();
  loaded_ = false;
  _removeAllToasts();
  error_.clear();
  seenAt_.reset();
  if (!centerId_.isEmpty()) {
    const QVariant stored = preferences_.value(_seenKey(centerId_));
    if (stored.isValid() && !stored.toString().isEmpty()) seenAt_ = stored.toString();
  }
  // Announced before loading, so listeners drop the previous centre's entries without waiting for
  // the reply.
  emit changed();
  if (!centerId_.isEmpty()) load();
}

void InterventionAlerts::dispose() {
  if (disposed_) return;
  // Set first, so that calls arriving from here on return early or stay silent. The destructor
  // calls this as well, and a repeated call does nothing.
  disposed_ = true;
  ++sequence_;
  if (pollTimer_) pollTimer_->stop();
  if (eventTimer_) eventTimer_->stop();
  disconnect(eventSubscription_);
  _removeAllToasts();
  if (started_) disconnect(workspaceSubscription_);
}
