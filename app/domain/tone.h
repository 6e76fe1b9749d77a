#pragma once
// The six tones every status element is coloured with, and the tone of the service's
// status and severity codes. The kit's theme gives each tone its colours.

#include <QString>

// The six tones (declaration order matters).
enum class Tone { neutral, brand, info, warning, danger, success };

namespace tone {

// Tone of a service status or severity code; exact and case-sensitive.
Tone ofStatus(const QString& code);

}  // namespace tone
