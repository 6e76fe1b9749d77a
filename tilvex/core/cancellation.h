#pragma once
// Cancellation tokens carried by asynchronous tile work. Nobody is told of a
// cancellation: holders poll isCancelled() at fixed points. Tokens stay on the UI thread.

#include <memory>
#include <vector>

namespace tilvex {

class CancellationToken;
using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

class CancellationToken {
 public:
  CancellationToken() = default;
  virtual ~CancellationToken() = default;
  CancellationToken(const CancellationToken&) = delete;
  CancellationToken& operator=(const CancellationToken&) = delete;

  static CancellationTokenPtr create() { return std::make_shared<CancellationToken>(); }

  // The process-wide token that nobody cancels; cancel() on it is ignored.
  static const CancellationTokenPtr& none();

  virtual bool isCancelled() const { return cancelled_; }
  // One way only; calling it again changes nothing.
  void cancel();

 protected:
  bool cancelled_ = false;
};

// Cancelled when its own flag is set, or when it has members and every member is
// cancelled (joined members are asked recursively). The member list only grows.
class JoinedCancellationToken final : public CancellationToken {
 public:
  static std::shared_ptr<JoinedCancellationToken> create() {
    return std::make_shared<JoinedCancellationToken>();
  }

  bool isCancelled() const override;
  // A null member counts as CancellationToken::none().
  void add(CancellationTokenPtr member);
  const std::vector<CancellationTokenPtr>& members() const { return members_; }

 private:
  std::vector<CancellationTokenPtr> members_;
};

// `token` when given, CancellationToken::none() otherwise.
inline const CancellationTokenPtr& tokenOrNone(const CancellationTokenPtr& token) {
  return token ? token : CancellationToken::none();
}

}  // namespace tilvex
