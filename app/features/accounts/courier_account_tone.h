#pragma once
// The colour of a courier's money sentence (inside app/features/accounts only): the
// statement list and the courier detail's money card share it.

#include "domain/tone.h"
#include "kit/forms/statement_parts.h"
#include "kit/theme.h"

#include <QColor>

#include <cstdint>

namespace courier_account_tone {

// The colour of a courier sentence: grey when cash and pay are equal (or both 0, with
// `greyAtZeroOnly`), else the tone of the larger side.
inline QColor sentenceInk(std::int64_t cash, std::int64_t pay, bool greyAtZeroOnly) {
  if (greyAtZeroOnly ? (cash == 0 && pay == 0) : cash == pay) return theme::color(theme::mutedInk);
  if (cash == pay) return statement_parts::toneInk(Tone::neutral);
  return statement_parts::toneInk(cash > pay ? Tone::success : Tone::warning);
}

}  // namespace courier_account_tone
