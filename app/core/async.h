#pragma once
// The one async idiom of the program.
//
// An operation in flight is a Task<T>: a shared handle that any number of callers may
// hold and wait on (single flight: hand the same Task to every caller). A continuation
// is attached with then(context, fn): it runs once the task settles, and never after
// `context` has been destroyed. Continuations attached before settling run in the order
// attached, synchronously from resolve()/reject(); a continuation attached to a task that
// has already settled is posted to the event loop (queued on context), so attaching never
// re-enters the caller.
//
// Inside the continuation call task.get(): it returns the value or rethrows the failure.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

template <class T>
class Task;

namespace async_detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct State {
  std::optional<Stored<T>> value;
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

template <class X>
struct IsTask : std::false_type {};
template <class X>
struct IsTask<Task<X>> : std::true_type {};

}  // namespace async_detail

template <class T>
class Promise;

template <class T>
class Task {
 public:
  using Value = T;
  Task() = default;

  bool isValid() const { return static_cast<bool>(state_); }
  bool isSettled() const { return state_ && state_->settled; }
  bool isOk() const { return isSettled() && !state_->error; }
  bool isFailed() const { return isSettled() && state_->error; }
  std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

  // The value, or the failure rethrown. Only on a settled task.
  decltype(auto) get() const {
    if (!isSettled()) throw std::logic_error("Task::get on an unsettled task");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return static_cast<const T&>(*state_->value);
    }
  }

  // fn(const Task<T>&) runs once settled, unless context is gone by then.
  template <class F>
  void then(QObject* context, F&& fn) const {
    auto state = state_;
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    auto call = [state, guard, guarded, fn = std::forward<F>(fn)]() mutable {
      if (guarded && !guard) return;
      fn(Task<T>(state));
    };
    if (state->settled) {
      QObject* target = guarded ? context : nullptr;
      if (target) {
        QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
      } else {
        call();
      }
    } else {
      state->waiters.push_back(std::move(call));
    }
  }

  // Chains a step: fn(const Task<T>&) returns U or Task<U>; the result is a Task<U>.
  // A failure thrown by fn settles the new task with that failure.
  template <class F>
  auto next(QObject* context, F&& fn) const {
    using R = std::invoke_result_t<F, const Task<T>&>;
    if constexpr (async_detail::IsTask<R>::value) {
      using U = typename R::Value;
      Promise<U> promise;
      Task<U> out = promise.task();
      then(context, [promise, fn = std::forward<F>(fn)](const Task<T>& t) mutable {
        try {
          R inner = fn(t);
          inner.then(nullptr, [promise](const R& r) mutable { promise.settleFrom(r); });
        } catch (...) {
          promise.reject(std::current_exception());
        }
      });
      return out;
    } else {
      Promise<R> promise;
      Task<R> out = promise.task();
      then(context, [promise, fn = std::forward<F>(fn)](const Task<T>& t) mutable {
        try {
          if constexpr (std::is_void_v<R>) {
            fn(t);
            promise.resolve();
          } else {
            promise.resolve(fn(t));
          }
        } catch (...) {
          promise.reject(std::current_exception());
        }
      });
      return out;
    }
  }

  static Task<T> failed(std::exception_ptr error) {
    Promise<T> p;
    p.reject(std::move(error));
    return p.task();
  }
  template <class E>
  static Task<T> failedWith(E e) {
    return failed(std::make_exception_ptr(std::move(e)));
  }

  bool operator==(const Task& other) const { return state_ == other.state_; }

 private:
  friend class Promise<T>;
  explicit Task(std::shared_ptr<async_detail::State<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<async_detail::State<T>> state_;
};

template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<async_detail::State<T>>()) {}

  Task<T> task() const { return Task<T>(state_); }
  bool isSettled() const { return state_->settled; }

  template <class... A>
  void resolve(A&&... value) {
    if (state_->settled) return;
    if constexpr (std::is_void_v<T>) {
      state_->value.emplace();
    } else {
      state_->value.emplace(std::forward<A>(value)...);
    }
    state_->settle();
  }
  void reject(std::exception_ptr error) {
    if (state_->settled) return;
    state_->error = std::move(error);
    state_->settle();
  }
  template <class E>
  void rejectWith(E e) {
    reject(std::make_exception_ptr(std::move(e)));
  }
  void settleFrom(const Task<T>& other) {
    if (other.isFailed()) {
      reject(other.error());
    } else if constexpr (std::is_void_v<T>) {
      resolve();
    } else {
      resolve(other.get());
    }
  }

 private:
  std::shared_ptr<async_detail::State<T>> state_;
};

template <class T>
Task<T> resolvedTask(T value) {
  Promise<T> p;
  p.resolve(std::move(value));
  return p.task();
}
inline Task<void> resolvedTask() {
  Promise<void> p;
  p.resolve();
  return p.task();
}

// Single flight: run() starts the operation only when none is in flight and hands every
// caller the same Task until it settles.
template <class T>
class SingleFlight {
 public:
  template <class Start>
  Task<T> run(Start&& start) {
    if (current_.isValid() && !current_.isSettled()) return current_;
    current_ = start();
    auto* self = this;
    auto alive = alive_;
    current_.then(nullptr, [self, alive, task = current_](const Task<T>&) {
      if (*alive && self->current_ == task) self->current_ = Task<T>();
    });
    return current_;
  }
  bool running() const { return current_.isValid() && !current_.isSettled(); }
  Task<T> current() const { return current_; }
  ~SingleFlight() { *alive_ = false; }

 private:
  Task<T> current_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
