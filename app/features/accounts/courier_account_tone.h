#pragma once
// The colour of a courier's money sentence (inside app/features/accounts only): the
// statement list and the courier detail's money card share it.

#include "core/kurus.h"
#include "domain/tone.h"
#include "kit/forms/statement_parts.h"
#include "kit/theme.h"

#include <QColor>

#include <cstdint>

namespace courier_account_tone {

// The colour of a courier sentence: grey when cash and pay are equal (or both 0, with
// `greyAtZeroOnly`) or either is no value, else the tone of the larger side.
inline QColor sentenceInk(kurus::Amount cashKurus, kurus::Amount payKurus, bool greyAtZeroOnly) {
  if (!cashKurus || !payKurus) return theme::color(theme::mutedInk);
  const std::int64_t cash = *cashKurus, pay = *payKurus;
  if (greyAtZeroOnly ? (cash == 0 && pay == 0) : cash == pay) return theme::color(theme::mutedInk);
  if (cash == pay) return statement_parts::toneInk(Tone::neutral);
  return statement_parts::toneInk(cash > pay ? Tone::success : Tone::warning);
}

}  // namespace courier_account_tone
