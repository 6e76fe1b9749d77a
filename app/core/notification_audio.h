#pragma once
// Plays the notification sound once for each burst of live events the staff should
// notice and did not cause themselves, through the host's "velmora/notification_audio"
// channel.

#include "core/clock.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <unordered_set>

class NotificationAudio : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRememberedIds = 2048;
  static constexpr qint64 kDelayMs = 300;

  using Enabled = std::function<bool()>;
  using CurrentUser = std::function<QString()>;
  // Loads the sound's bytes; empty when it cannot be read.
  using SoundSource = std::function<QByteArray()>;

  NotificationAudio(Enabled isEnabled, CurrentUser currentUserId, Clock& clock = systemClock(),
                    QObject* parent = nullptr);
  ~NotificationAudio() override;

  void onEvent(const boost::json::object& event);
  bool shouldPlay(const boost::json::object& event) const;
  void dispose();

  // The bytes of "assets/sounds/notification.wav".
  static QByteArray notificationSound();
  void setSoundSource(SoundSource source) { sound_ = std::move(source); }

 private:
  void play();

  Enabled isEnabled_;
  CurrentUser currentUserId_;
  Clock& clock_;
  SoundSource sound_;
  std::deque<QString> seenOrder_;
  std::unordered_set<QString> seen_;
  QPointer<Timer> pendingPlay_;
  bool disposed_ = false;
};
