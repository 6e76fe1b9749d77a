#pragma once
// Merges concurrent asynchronous calls for one key into one running call. The running
// task sees a joined token that is cancelled only once every caller's token is
// cancelled (a caller without a token joins CancellationToken::none() and keeps the
// flight alive). UI thread only.

#include "tilvex/core/cancellation.h"
#include "tilvex/core/future.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace tilvex {

template <class K, class T, class Hash = std::hash<K>>
class SingleFlight {
 public:
  using Task = std::function<Future<T>(const CancellationTokenPtr&)>;

  // Every caller of `key` while its flight runs receives the same outcome, after the
  // flight's entry was cleaned up. A task that throws instead of returning a future
  // fails the flight with that error.
  Future<T> run(const K& key, const Task& task, CancellationTokenPtr cancellation = nullptr) {
    CancellationTokenPtr token = cancellation ? std::move(cancellation) : CancellationToken::none();
    if (auto it = flights_.find(key); it != flights_.end()) {
      it->second->token->add(std::move(token));
      return it->second->future;
    }
    auto flight = std::make_shared<Flight>();
    flight->token = JoinedCancellationToken::create();
    flight->token->add(std::move(token));
    flights_[key] = flight;

    Future<T> started;
    try {
      started = task(flight->token);
    } catch (...) {
      started = Future<T>::failed(std::current_exception());
    }
    Promise<T> out;
    flight->future = out.future();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<Flight> weakFlight = flight;
    started.then(nullptr, [this, alive, weakFlight, key, out](const Future<T>& f) mutable {
      if (!alive.expired()) {
        auto it = flights_.find(key);
        auto mine = weakFlight.lock();
        if (it != flights_.end() && mine && it->second == mine) flights_.erase(it);
      }
      out.settleFrom(f);
    });
    return out.future();
  }

  // Forgets every flight. Running tasks go on and their callers still get the
  // outcome; the next call of any key starts a new flight.
  void clear() { flights_.clear(); }

  bool isRunning(const K& key) const { return flights_.count(key) != 0; }
  std::size_t size() const { return flights_.size(); }

 private:
  struct Flight {
    std::shared_ptr<JoinedCancellationToken> token;
    Future<T> future;
  };
  std::unordered_map<K, std::shared_ptr<Flight>, Hash> flights_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilvex
