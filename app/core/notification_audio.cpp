#include "core/notification_audio.h"

#include "core/assets.h"
#include "core/data.h"
#include "core/host_channel.h"


namespace {

QString text(const boost::json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

}  // namespace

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
  const QString id = text(event, "id");
  if (id.isEmpty()) return;
  if (seen_.count(id)) return;
  seen_.insert(id);
  seenOrder_.push_back(id);
  while (int(seenOrder_.size()) > kRememberedIds) {
    seen_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  if (!isEnabled_()) return;
  if (!shouldPlay(event) || pendingPlay_) return;
  pendingPlay_ = clock_.singleShot(kDelayMs, this, [this] {
    pendingPlay_ = nullptr;
    if (!disposed_ && isEnabled_()) play();
  });
}

bool NotificationAudio::shouldPlay(const boost::json::object& event) const {
  const boost::json::object payload = data::obj(data::member(event, "payload"));
  const QString type = text(event, "type");
  const QString me = currentUserId_();
  if (!me.isEmpty() && (text(payload, "actorUserId") == me || text(payload, "senderUserId") == me)) return false;
  if (type == QLatin1String("order.status.updated")) {
    const auto& notify = data::member(payload, "notifyCenter");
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
  return type == QLatin1String("center.membership-request.created") ||
         type == QLatin1String("communication.report.updated") ||
         type == QLatin1String("center.account.deletion-requested");
}

void NotificationAudio::play() {
  const QByteArray bytes = sound_ ? sound_() : QByteArray();
  if (bytes.isEmpty()) return;  // the next qualifying event tries again
  if (disposed_ || !isEnabled_()) return;
  if (host_channel::MethodChannel* channel = host_channel::notificationAudioChannel()) {
    // Errors of the host ("INVALID_SOUND", "PLAYBACK_FAILED") are not the user's concern.
    channel->invoke(QStringLiteral("play"), bytes);
  }
}

void NotificationAudio::dispose() {
  disposed_ = true;
  if (pendingPlay_) {
    pendingPlay_->stop();
    pendingPlay_->deleteLater();
    pendingPlay_ = nullptr;
  }
}
