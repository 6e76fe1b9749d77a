#pragma once
// The host program's method channels as the application sees them. The host registers
// the handler of "velmora/notification_audio" when its main window is made; the
// application calls it and ignores its errors and the absence of a handler.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace host_channel {

struct MethodReply {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::Success;
  QString code;
  QString message;
  static MethodReply success() { return {}; }
  static MethodReply error(QString code, QString message) {
    return {Kind::Error, std::move(code), std::move(message)};
  }
  static MethodReply notImplemented() { return {Kind::NotImplemented, {}, {}}; }
};

class MethodChannel {
 public:
  virtual ~MethodChannel() = default;
  // The argument of "play" is a QByteArray (the channel's byte list).
  virtual MethodReply invoke(const QString& method, const QVariant& argument) = 0;
};

inline constexpr const char* kNotificationAudio = "velmora/notification_audio";

// The handler registered by the host, or null when there is none.
void setNotificationAudioChannel(MethodChannel* channel);
MethodChannel* notificationAudioChannel();

}  // namespace host_channel
