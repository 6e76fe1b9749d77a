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

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

  // The last kRememberedIds ids, oldest first round a ring, found through chains by
  // their hashes: an event (a thousand location fixes a second on a busy centre) is
  // remembered without a text object or a node of its own.
  class RecentIds {
   public:
    explicit RecentIds(int capacity);
    bool contains(std::string_view id) const;
    // Remembers an id not remembered yet, forgetting the oldest when full.
    void add(std::string_view id);

   private:
    struct Entry {
      std::string id;
      std::size_t hash = 0;
      int next = -1;  // the next entry of the same chain
    };
    int& headOf(std::size_t hash) { return heads_[hash & (heads_.size() - 1)]; }
    std::vector<Entry> ring_;
    std::vector<int> heads_;  // a power of two, the first entry of each chain
    int oldest_ = 0, count_ = 0;
  };

  Enabled isEnabled_;
  CurrentUser currentUserId_;
  Clock& clock_;
  SoundSource sound_;
  RecentIds seen_{kRememberedIds};
  QPointer<Timer> pendingPlay_;
  bool disposed_ = false;
};
