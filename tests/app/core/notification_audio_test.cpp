// The notification sound: one sound per burst, 300 ms after its first event, for the
// kinds the staff should notice and did not cause; repeats dropped; host errors ignored.

#include "core/clock.h"
#include "core/host_channel.h"
#include "core/notification_audio.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QFile>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// The host's channel as a recorder, answering with a chosen reply.
class RecordingChannel : public host_channel::MethodChannel {
 public:
  struct Call {
    QString method;
    QVariant argument;
  };
  std::vector<Call> calls;
  // Tests replace this to make the host fail. The call is recorded before the reply is returned,
  // so a failed playback still counts in sounds().
  host_channel::MethodReply reply = host_channel::MethodReply::success();

  host_channel::MethodReply invoke(const QString& method, const QVariant& argument) override {
    calls.push_back({method, argument});
    return reply;
  }
};

class NotificationAudioTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RecordingChannel channel;
  // This and userId are read through the lambdas given to the constructor, so a test can change
  // them while audio is alive and no setter is called.
  bool enabled = true;
  QString userId = QStringLiteral("usr_me");
  std::unique_ptr<NotificationAudio> audio;
  int serial = 0;

  void SetUp() override {
    // The channel is registered as a plain pointer to a fixture member, so TearDown must
    // unregister it before the fixture is destroyed.
    host_channel::setNotificationAudioChannel(&channel);
    audio = std::make_unique<NotificationAudio>([this] { return enabled; }, [this] { return userId; }, clock);
  }
  void TearDown() override {
    // The audio goes first, so no object that might still play is left when the channel is
    // unregistered.
    audio.reset();
    host_channel::setNotificationAudioChannel(nullptr);
  }

  json::object event(const std::string& type, json::object payload = {}, std::string id = {}) {
    // Generated ids run "ev1", "ev2" and so on, which keeps unrelated events from being dropped as
    // repeats. An empty id is replaced here, so a test that needs one must write it into the
    // object itself.
    if (id.empty()) id = "ev" + std::to_string(++serial);
    return json::object{{"id", id}, {"type", type}, {"payload", std::move(payload)}};
  }
  // Feeds one event and lets its timer run out; true when it made a sound.
  bool plays(const json::object& e) {
    const size_t before = channel.calls.size();
    audio->onEvent(e);
    // This also runs out a timer left by an earlier event, so a true result belongs to this event
    // only when nothing was pending before.
    clock.advance(NotificationAudio::kDelayMs);
    return channel.calls.size() > before;
  }
  size_t sounds() const { return channel.calls.size(); }
};

}  // namespace

// The events arrive at 0, 50 and 100 ms, and the clock then moves to 299 and 300. A timer
// restarted by each event would sound at 400 instead, and one timer per event would add sounds at
// 350 and 400, which the last advance would reveal.
TEST_F(NotificationAudioTest, ABurstPlaysOnceThreeHundredMillisecondsAfterItsFirstEvent) {
  const json::object created = json::object{{"notificationKind", "NEW_ORDER"}, {"notifyCenter", true}};
  audio->onEvent(event("order.status.updated", created));
  clock.advance(50);
  audio->onEvent(event("center.membership-request.created"));
  clock.advance(50);
  audio->onEvent(event("dispatch.intervention.updated", json::object{{"status", "OPEN"}}));
  clock.advance(199);
  EXPECT_EQ(sounds(), 0u) << "299 ms after the first event";
  clock.advance(1);
  ASSERT_EQ(sounds(), 1u) << "300 ms after the first event, not after the last";
  clock.advance(1000);
  EXPECT_EQ(sounds(), 1u) << "the later events of the burst share the one sound";

  // The sound is the application's asset, sent whole as the "play" argument.
  const RecordingChannel::Call& call = channel.calls.front();
  EXPECT_EQ(call.method, QStringLiteral("play"));
  ASSERT_EQ(call.argument.typeId(), QMetaType::QByteArray);
  const QByteArray bytes = call.argument.toByteArray();
  ASSERT_GE(bytes.size(), 12);
  EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
  // A RIFF file starts with a four-byte tag and a four-byte size, so the form type is at offset 8
  // and 12 bytes are the least that can be checked.
  EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
  EXPECT_LE(bytes.size(), 2'000'000) << "the host refuses larger sounds";
  QFile asset(QStringLiteral(VELMORA_SOURCE_ASSETS "/sounds/notification.wav"));
  ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
  EXPECT_EQ(bytes, asset.readAll());

  // A new burst after the first one plays again.
  EXPECT_TRUE(plays(event("communication.report.updated")));
}

TEST_F(NotificationAudioTest, PerTypeRule) {
  struct Case {
    const char* name;
    std::string type;
    json::object payload;
    bool sound;
  };
  // For a status, a false notifyCenter or the kind NONE silences it, while a null notifyCenter
  // counts as absent. Courier support needs the action MESSAGE and a messageId that is not null,
  // and a missing role passes where CENTER_STAFF does not. An own action is recognised by
  // actorUserId or senderUserId, and a type without a rule stays silent.
  const std::vector<Case> cases = {
      {"status with neither member", "order.status.updated", {}, true},
      {"status flagged for the centre", "order.status.updated", {{"notificationKind", "ORDER_DELIVERED"}, {"notifyCenter", true}}, true},
      {"status not for the centre", "order.status.updated", {{"notificationKind", "NEW_ORDER"}, {"notifyCenter", false}}, false},
      {"status of kind NONE", "order.status.updated", {{"notificationKind", "NONE"}}, false},
      {"status with a null notifyCenter", "order.status.updated", {{"notifyCenter", nullptr}}, true},
      {"restaurant message to the centre", "order.message.created", {{"channel", "RESTAURANT_CENTER"}, {"senderRole", "RESTAURANT_STAFF"}}, true},
      {"message on another channel", "order.message.created", {{"channel", "COURIER_CUSTOMER"}, {"senderRole", "RESTAURANT_STAFF"}}, false},
      {"centre message on the restaurant channel", "order.message.created", {{"channel", "RESTAURANT_CENTER"}, {"senderRole", "CENTER_STAFF"}}, false},
      {"message without a channel", "order.message.created", {{"senderRole", "RESTAURANT_STAFF"}}, false},
      {"courier support message", "courier.support.updated", {{"action", "MESSAGE"}, {"messageId", "m1"}, {"senderRole", "COURIER"}}, true},
      {"courier support without a role", "courier.support.updated", {{"action", "MESSAGE"}, {"messageId", "m1"}}, true},
      {"courier support read", "courier.support.updated", {{"action", "READ"}, {"messageId", "m1"}, {"senderRole", "COURIER"}}, false},
      {"courier support without messageId", "courier.support.updated", {{"action", "MESSAGE"}, {"senderRole", "COURIER"}}, false},
      {"courier support with a null messageId", "courier.support.updated", {{"action", "MESSAGE"}, {"messageId", nullptr}}, false},
      {"courier support by centre staff", "courier.support.updated", {{"action", "MESSAGE"}, {"messageId", "m1"}, {"senderRole", "CENTER_STAFF"}}, false},
      {"open intervention", "dispatch.intervention.updated", {{"status", "OPEN"}}, true},
      {"intervention without status", "dispatch.intervention.updated", {}, true},
      {"resolved intervention", "dispatch.intervention.updated", {{"status", "RESOLVED"}}, false},
      {"membership request", "center.membership-request.created", {}, true},
      {"message report", "communication.report.updated", {}, true},
      {"account deletion request", "center.account.deletion-requested", {}, true},
      {"agreement", "restaurant.agreement.updated", {}, false},
      {"broadcast", "broadcast-notification.published", {}, false},
      {"balance entry", "restaurant.balance.entry.created", {}, false},
      {"integration", "restaurant.integration.updated", {}, false},
      {"location", "courier.location.updated", {{"courierId", "k1"}}, false},
      {"heartbeat", "heartbeat", {}, false},
      {"unknown kind", "something.else", {}, false},
      {"own action", "center.membership-request.created", {{"actorUserId", "usr_me"}}, false},
      {"own message", "order.message.created", {{"channel", "RESTAURANT_CENTER"}, {"senderRole", "RESTAURANT_STAFF"}, {"senderUserId", "usr_me"}}, false},
      {"own status change", "order.status.updated", {{"actorUserId", "usr_me"}}, false},
      {"someone else's action", "communication.report.updated", {{"actorUserId", "usr_other"}}, true},
  };
  for (const Case& c : cases) {
    const json::object e = event(c.type, c.payload);
    // Asking first must leave no trace: if shouldPlay remembered the id, plays would drop the same
    // event as a repeat and the cases that expect a sound would fail.
    EXPECT_EQ(audio->shouldPlay(e), c.sound) << c.name;
    EXPECT_EQ(plays(e), c.sound) << c.name;
  }
}

TEST_F(NotificationAudioTest, WithoutASignedInUserAnEmptyActorIsNoOwnAction) {
  // The user id and the actor id are now both empty, so a bare comparison would take the event for
  // the user's own and silence it.
  userId.clear();
  EXPECT_TRUE(plays(event("center.membership-request.created", json::object{{"actorUserId", ""}})));
  EXPECT_TRUE(plays(event("communication.report.updated")));
}

TEST_F(NotificationAudioTest, RepeatsAreDroppedWithinTheLast2048Ids) {
  const json::object first = event("communication.report.updated", {}, "first");
  EXPECT_TRUE(plays(first));
  EXPECT_FALSE(plays(first)) << "the same id again (a replay after a reconnection)";

  // 2,047 newer ids: "first" is still remembered.
  for (int i = 0; i < 2047; ++i) audio->onEvent(event("restaurant.agreement.updated"));
  // With "first" itself the window is now exactly full at 2,048. The silent agreement events take
  // up places too, since ids are remembered whether or not their type sounds. This repeat must not
  // move "first" to the newest place, or the single id that follows could not push it out.
  EXPECT_FALSE(plays(first));
  // One more makes 2,048 newer ids: "first" has been forgotten and plays again.
  audio->onEvent(event("restaurant.agreement.updated"));
  EXPECT_TRUE(plays(first));
}

// Through long runs of ids that come back after every distance, within the window and
// past it (texts and numbers, a number the same id as its text), an event sounds exactly
// when its id is not among the last 2,048 ids remembered.
TEST_F(NotificationAudioTest, TheLastIdsAreRememberedThroughLongRuns) {
  std::deque<std::string> model;  // the ids remembered, oldest first
  // The fixed seed gives the same sequence in each run, so a failing step can be reproduced.
  std::mt19937 random(7);
  // With 1500 ids nothing drawn from that pool is forgotten, with 2100 an id is now and then
  // pushed out before it returns, and with 6000 most have been forgotten by then. The model and
  // the audio carry on from one pool to the next.
  const std::array<int, 3> pools{1500, 2100, 6000};  // how many ids come back, round the window
  int step = 0;
  for (const int pool : pools) {
    for (int i = 0; i < 3 * NotificationAudio::kRememberedIds; ++i, ++step) {
      const int n = int(random() % unsigned(pool));
      const std::string id = std::to_string(n);
      json::object e = event("communication.report.updated");
      // About a third of the ids are sent as numbers. The model keeps text alone, so 42 and "42"
      // must count as one id.
      if (random() % 3 == 0)
        e["id"] = n;
      else
        e["id"] = id;
      const bool remembered = std::find(model.begin(), model.end(), id) != model.end();
      ASSERT_EQ(plays(e), !remembered) << "id " << id << " at step " << step;
      // A repeat leaves the order as it is: age counts from when the id was remembered, not from
      // when it was last seen.
      if (remembered) continue;
      model.push_back(id);
      if (int(model.size()) > NotificationAudio::kRememberedIds) model.pop_front();
    }
  }
}

// The id is recorded before the setting matters, so an event that arrived in silence does not
// sound when it is replayed after sound is switched on. The last event has a new id and shows that
// sound is really on again.
TEST_F(NotificationAudioTest, IdsAreRememberedEvenWhileSoundIsOff) {
  enabled = false;
  const json::object e = event("center.account.deletion-requested", {}, "del-1");
  EXPECT_FALSE(plays(e));
  enabled = true;
  EXPECT_FALSE(plays(e)) << "already handled while sound was off";
  EXPECT_TRUE(plays(event("center.account.deletion-requested")));
}

TEST_F(NotificationAudioTest, SwitchingOffWithinTheDelayCancelsTheSound) {
  audio->onEvent(event("communication.report.updated"));
  clock.advance(200);
  // Changing the flag tells the audio nothing, so it has to read the setting again when the timer
  // runs out at 300 ms, not just when the event arrives.
  enabled = false;
  clock.advance(100);
  EXPECT_EQ(sounds(), 0u);
  enabled = true;
  clock.advance(1000);
  EXPECT_EQ(sounds(), 0u) << "the cancelled sound does not come back";
  EXPECT_TRUE(plays(event("communication.report.updated"))) << "a new event starts a new timer";
}

TEST_F(NotificationAudioTest, EventsWithoutAnIdAreIgnored) {
  // Built by hand because event() would fill in an id. The three forms tried are a missing, an
  // empty and a null id.
  json::object noId{{"type", "communication.report.updated"}, {"payload", json::object{}}};
  EXPECT_FALSE(plays(noId));
  noId["id"] = "";
  EXPECT_FALSE(plays(noId));
  noId["id"] = nullptr;
  EXPECT_FALSE(plays(noId));
}

TEST_F(NotificationAudioTest, HostErrorsMissingHandlerAndMissingSoundAreSilent) {
  channel.reply = host_channel::MethodReply::error(QStringLiteral("PLAYBACK_FAILED"), QStringLiteral("no device"));
  // True here means that the host was called, not that it played: the recorder counts the call and
  // then returns the error.
  EXPECT_TRUE(plays(event("communication.report.updated")));
  channel.reply = host_channel::MethodReply::notImplemented();
  EXPECT_TRUE(plays(event("communication.report.updated"))) << "the next qualifying event tries again";

  host_channel::setNotificationAudioChannel(nullptr);
  audio->onEvent(event("communication.report.updated"));
  // The timer has to run out before the recorder is registered again, otherwise this event's sound
  // would still be pending and could reach it.
  clock.advance(NotificationAudio::kDelayMs);  // no handler: nothing happens, nothing breaks
  host_channel::setNotificationAudioChannel(&channel);
  EXPECT_TRUE(plays(event("communication.report.updated")));

  int loads = 0;
  // The source counts its calls and returns no bytes, as for a sound that cannot be read; the host
  // must then not be called at all.
  audio->setSoundSource([&] {
    ++loads;
    return QByteArray();
  });
  EXPECT_FALSE(plays(event("communication.report.updated"))) << "an unreadable sound plays nothing";
  // The lambda refers to a local of this test, so it is replaced before that local goes away; the
  // count of 1 below shows that it was asked once, for the one sound that was due.
  audio->setSoundSource(&NotificationAudio::notificationSound);
  EXPECT_TRUE(plays(event("communication.report.updated")));
  EXPECT_EQ(loads, 1);
}

TEST_F(NotificationAudioTest, DisposeCancelsThePendingSoundAndLaterEvents) {
  audio->onEvent(event("communication.report.updated"));
  clock.advance(100);
  // The sound was due at 300 ms and is cancelled at 100.
  audio->dispose();
  clock.advance(1000);
  EXPECT_EQ(sounds(), 0u);
  EXPECT_FALSE(plays(event("communication.report.updated")));
  // A timer left in the clock could still fire after the audio is gone, so both the pending one
  // and any from the later event must be absent.
  EXPECT_EQ(clock.pendingTimers(), 0);
}
