/*
 * Decides for each live event whether the notification sound is due and plays it after a short
 * delay. onEvent() drops ids it has seen, then types that never sound, then asks the switch and
 * shouldPlay(); what passes starts one timer, whose end calls play() to load the bytes and hand
 * them to the host. The remembered ids live in a fixed ring threaded with hash chains, so memory
 * use does not grow with the number of events.
 */
#include "core/notification_audio.h"

#include "core/assets.h"
#include "core/data.h"
#include "core/host_channel.h"

#include <algorithm>
#include <array>

namespace {

QString text(const boost::json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

// The event types that may sound; every other type never does.
constexpr std::array<std::string_view, 7> kSoundingTypes{"order.status.updated",
                                                         "order.message.created",
                                                         "courier.support.updated",
                                                         "dispatch.intervention.updated",
                                                         "center.membership-request.created",
                                                         "communication.report.updated",
                                                         "center.account.deletion-requested"};

// Whether the event's type is one that may sound (a type that is no text never is).
bool mayPlay(const boost::json::object& event) {
  const boost::json::value* type = event.if_contains("type");
  const boost::json::string* code = type ? type->if_string() : nullptr;
  if (!code) return false;
  const std::string_view kind(code->data(), code->size());
  return std::find(kSoundingTypes.begin(), kSoundingTypes.end(), kind) != kSoundingTypes.end();
}

}  // namespace

// The number of chain heads is a power of two, at least twice the ring, so a hash is turned into
// an index by a mask: 2048 entries get 4096 heads. A capacity below 1 counts as 1, which keeps the
// modulo in add() valid.
NotificationAudio::RecentIds::RecentIds(int capacity) : ring_(size_t(std::max(capacity, 1))) {
  std::size_t heads = 16;
  while (heads < 2 * ring_.size()) heads *= 2;
  heads_.assign(heads, -1);
}

bool NotificationAudio::RecentIds::contains(std::string_view id) const {
  const std::size_t hash = std::hash<std::string_view>{}(id);
  for (int at = heads_[hash & (heads_.size() - 1)]; at >= 0; at = ring_[size_t(at)].next) {
    const Entry& e = ring_[size_t(at)];
    // The full hashes are compared first, so texts are compared only when those agree; entries of
    // one chain may share just the low bits.
    if (e.hash == hash && e.id == id) return true;
  }
  return false;
}

// The caller must have checked contains() first: an id added twice would take two places in the
// ring.
void NotificationAudio::RecentIds::add(std::string_view id) {
  const int capacity = int(ring_.size());
  int slot = 0;
  if (count_ < capacity) {
    slot = (oldest_ + count_) % capacity;
    ++count_;
  } else {
    // the oldest leaves its chain and its place takes the new id
    slot = oldest_;
    oldest_ = (oldest_ + 1) % capacity;
    Entry& old = ring_[size_t(slot)];
    // The walk holds the address of the link rather than the entry, so taking out the first entry
    // of a chain or a later one is the same assignment. It must run before the slot is refilled
    // below, because the old hash tells which chain to search.
    for (int* link = &headOf(old.hash); *link >= 0; link = &ring_[size_t(*link)].next) {
      if (*link == slot) {
        *link = old.next;
        break;
      }
    }
  }
  Entry& e = ring_[size_t(slot)];
  e.id.assign(id);
  e.hash = std::hash<std::string_view>{}(id);
  int& head = headOf(e.hash);
  e.next = head;
  head = slot;
}

NotificationAudio::NotificationAudio(Enabled isEnabled, CurrentUser currentUserId, Clock& clock, QObject* parent)
    : QObject(parent),
      isEnabled_(std::move(isEnabled)),
      currentUserId_(std::move(currentUserId)),
      clock_(clock),
      sound_(&NotificationAudio::notificationSound) {}

NotificationAudio::~NotificationAudio() { dispose(); }

QByteArray NotificationAudio::notificationSound() {
  return assets::read(QStringLiteral("sounds/notification.wav"));
}

void NotificationAudio::onEvent(const boost::json::object& event) {
  if (disposed_) return;
  // The id as data::textOf reads it: a text where it lies, anything else as its text.
  const boost::json::value* idValue = event.if_contains("id");
  std::string otherId;
  std::string_view id;
  if (const boost::json::string* s = idValue ? idValue->if_string() : nullptr) {
    id = std::string_view(s->data(), s->size());
  } else if (idValue) {
    // id is only a view, so the converted text is kept in otherId, which outlives its use.
    otherId = data::textOf(*idValue).toStdString();
    id = otherId;
  }
  if (id.empty()) return;
  if (seen_.contains(id)) return;
  // Remembered before the type, the switch and the rules are tested: an event that came while the
  // sound was off stays silent if it is delivered again later.
  seen_.add(id);
  // (a type that never sounds is left before the preferences are asked)
  if (!mayPlay(event) || !isEnabled_()) return;
  // One timer serves a whole burst: with events at 0, 100 and 250 ms the sound is due once, at 300
  // ms, and an event at 350 ms starts a new wait. Later events do not push the time back.
  if (!shouldPlay(event) || pendingPlay_) return;
  pendingPlay_ = clock_.singleShot(kDelayMs, this, [this] {
    // Cleared first, so that the next event can start a timer again. The switch is asked anew
    // because it may have been turned off during the wait.
    pendingPlay_ = nullptr;
    if (!disposed_ && isEnabled_()) play();
  });
}

bool NotificationAudio::shouldPlay(const boost::json::object& event) const {
  const boost::json::object payload = data::obj(data::member(event, "payload"));
  const QString type = text(event, "type");
  const QString me = currentUserId_();
  // Events the user caused are silent, whether named as actor or as sender. With no current user
  // the test is skipped, so an empty id cannot match a missing one.
  if (!me.isEmpty() &&
      (data::sameId(text(payload, "actorUserId"), me) || data::sameId(text(payload, "senderUserId"), me)))
    return false;
  if (type == QLatin1String("order.status.updated")) {
    const auto& notify = data::member(payload, "notifyCenter");
    // Only an explicit false silences the event; a notifyCenter that is not a boolean leaves it
    // sounding.
    return text(payload, "notificationKind") != QLatin1String("NONE") && !(notify.is_bool() && !notify.as_bool());
  }
  if (type == QLatin1String("order.message.created")) {
    return text(payload, "channel") == QLatin1String("RESTAURANT_CENTER") &&
           text(payload, "senderRole") == QLatin1String("RESTAURANT_STAFF");
  }
  if (type == QLatin1String("courier.support.updated")) {
    const auto& message = data::member(payload, "messageId");
    return text(payload, "action") != QLatin1String("READ") && !message.is_null() &&
           text(payload, "senderRole") != QLatin1String("CENTER_STAFF");
  }
  if (type == QLatin1String("dispatch.intervention.updated")) {
    return text(payload, "status") != QLatin1String("RESOLVED");
  }
  // These types have no further condition. A type added to kSoundingTypes also needs a case in
  // this method, or it stays silent.
  return type == QLatin1String("center.membership-request.created") ||
         type == QLatin1String("communication.report.updated") ||
         type == QLatin1String("center.account.deletion-requested");
}

void NotificationAudio::play() {
  const QByteArray bytes = sound_ ? sound_() : QByteArray();
  if (bytes.isEmpty()) return;  // the next qualifying event tries again
  // Asked again after the load, since the sound source is a replaceable function that may itself
  // change the state.
  if (disposed_ || !isEnabled_()) return;
  if (host_channel::MethodChannel* channel = host_channel::notificationAudioChannel()) {
    // Errors of the host ("INVALID_SOUND", "PLAYBACK_FAILED") are not the user's concern.
    channel->invoke(QStringLiteral("play"), bytes);
  }
}

// Can be called more than once: the destructor calls it again, and by then no timer is left to
// stop.
void NotificationAudio::dispose() {
  disposed_ = true;
  if (pendingPlay_) {
    pendingPlay_->stop();
    pendingPlay_->deleteLater();
    pendingPlay_ = nullptr;
  }
}
