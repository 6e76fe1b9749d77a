#include "tilvex/core/cancellation.h"

namespace tilvex {

const CancellationTokenPtr& CancellationToken::none() {
  static const CancellationTokenPtr instance = std::make_shared<CancellationToken>();
  return instance;
}

void CancellationToken::cancel() {
  // The shared "none" token must stay alive for everyone that joined it.
  if (this == none().get()) return;
  cancelled_ = true;
}

bool JoinedCancellationToken::isCancelled() const {
  if (cancelled_) return true;
  if (members_.empty()) return false;
  for (const auto& m : members_) {
    if (!m->isCancelled()) return false;
  }
  return true;
}

void JoinedCancellationToken::add(CancellationTokenPtr member) {
  members_.push_back(member ? std::move(member) : none());
}

}  // namespace tilvex
