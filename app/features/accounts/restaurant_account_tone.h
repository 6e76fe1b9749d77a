#pragma once
// The tone of a restaurant's balance as the views colour it (inside app/features/accounts
// only): the sentence, the account detail and the statement list share it.

#include "domain/account_rules.h"
#include "domain/tone.h"

#include <boost/json.hpp>

namespace restaurant_account_tone {

inline Tone toneOf(restaurant_accounts::BalanceTone tone) {
  switch (tone) {
    case restaurant_accounts::BalanceTone::danger: return Tone::danger;
    case restaurant_accounts::BalanceTone::success: return Tone::success;
    case restaurant_accounts::BalanceTone::warning: return Tone::warning;
    case restaurant_accounts::BalanceTone::neutral: break;
  }
  return Tone::neutral;
}

inline bool isTrue(const boost::json::value& v) { return v.is_bool() && v.get_bool(); }

}  // namespace restaurant_account_tone
