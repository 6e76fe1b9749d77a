/*
 * Holds one process-wide channel pointer, null until set; a replaced channel is not deleted.
 */
#include "core/host_channel.h"

namespace host_channel {

namespace {
MethodChannel* g_notificationAudio = nullptr;
}

void setNotificationAudioChannel(MethodChannel* channel) { g_notificationAudio = channel; }

MethodChannel* notificationAudioChannel() { return g_notificationAudio; }

}  // namespace host_channel
