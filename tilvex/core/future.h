#pragma once
// A small single-thread future for the engine's asynchronous steps.
//
// A Future<T> is a shared handle on one outcome: a value of T or an error
// (std::exception_ptr). Any number of holders may wait on it. then(context, fn) runs
// fn(future) once it has settled and never after `context` (a QObject) was destroyed.
// Continuations attached before settling run in the order attached, synchronously from
// the settling call; a continuation attached to a settled future is posted to the event
// loop when a context is given (so attaching never re-enters the caller) and runs at
// once without one.
//
// Futures and promises live on the UI thread only. Work on other threads hands its
// outcome back by a queued call and settles the promise there.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tilvex {

namespace future_detail {
template <class T>
struct State {
  std::optional<T> value;
  std::exception_ptr error;
  bool settled = false;
  std::vector<std::function<void()>> waiters;

  void settle() {
    settled = true;
    auto run = std::move(waiters);
    waiters.clear();
    for (auto& w : run) w();
  }
};
}  // namespace future_detail

template <class T>
class Promise;

template <class T>
class Future {
 public:
  using Value = T;
  Future() = default;

  bool isValid() const { return static_cast<bool>(state_); }
  bool isReady() const { return state_ && state_->settled; }
  bool hasValue() const { return isReady() && !state_->error; }
  bool hasError() const { return isReady() && state_->error; }
  std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

  // The value, or the error rethrown. Only on a settled future.
  const T& get() const {
    if (!isReady()) throw std::logic_error("Future::get on an unsettled future");
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }

  template <class F>
  void then(QObject* context, F&& fn) const {
    auto state = state_;
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    if (state->settled) {
      auto call = [state, guard, guarded, fn = std::forward<F>(fn)]() mutable {
        if (guarded && !guard) return;
        fn(Future<T>(state));
      };
      if (guarded) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
      } else {
        call();
      }
    } else {
      // A waiter holds its state weakly: a future whose promise is dropped unsettled is
      // freed with everything its continuations captured (a strong hold would be a cycle).
      std::weak_ptr<future_detail::State<T>> weak = state;
      state->waiters.push_back([weak, guard, guarded, fn = std::forward<F>(fn)]() mutable {
        if (guarded && !guard) return;
        if (auto s = weak.lock()) fn(Future<T>(s));
      });
    }
  }

  static Future<T> ready(T value);
  static Future<T> failed(std::exception_ptr error);

  // Identity of the shared outcome (two handles of one future compare equal).
  bool sameAs(const Future<T>& other) const { return state_ == other.state_; }

 private:
  friend class Promise<T>;
  explicit Future(std::shared_ptr<future_detail::State<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<future_detail::State<T>> state_;
};

template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<future_detail::State<T>>()) {}

  Future<T> future() const { return Future<T>(state_); }
  bool isSettled() const { return state_->settled; }

  // Each returns false (and changes nothing) when the promise had already settled.
  bool setValue(T value) {
    if (state_->settled) return false;
    state_->value.emplace(std::move(value));
    state_->settle();
    return true;
  }
  bool setError(std::exception_ptr error) {
    if (state_->settled) return false;
    state_->error = std::move(error);
    state_->settle();
    return true;
  }
  bool settleFrom(const Future<T>& f) {
    if (f.hasError()) return setError(f.error());
    return setValue(f.get());
  }

 private:
  std::shared_ptr<future_detail::State<T>> state_;
};

template <class T>
Future<T> Future<T>::ready(T value) {
  Promise<T> p;
  p.setValue(std::move(value));
  return p.future();
}

template <class T>
Future<T> Future<T>::failed(std::exception_ptr error) {
  Promise<T> p;
  p.setError(std::move(error));
  return p.future();
}

}  // namespace tilvex
