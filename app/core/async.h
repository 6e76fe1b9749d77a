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
// A continuation that wants to keep the value calls task.take() instead: it moves the
// value out when no one else can still read it (see take()), and copies it otherwise.
//
// A task whose every Promise is gone before it settled can never settle: its waiters are
// dropped then (and one attached later is dropped at once), so what they hold is released,
// their own handles of the task included. Nothing runs for them.
//
// Tasks, promises and continuations live on the UI thread. Work that would hold it up
// (reading large replies) goes to a Worker through offThread(): the work runs there and
// its task settles back on the UI thread, through the event loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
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
  // The value was moved out by Task::take().
  bool taken = false;
  // The Task handles of this state, waiters' own handles included (promises are not
  // counted). Everything runs on one thread.
  std::size_t handles = 0;
  std::vector<std::function<void()>> waiters;
  // The Promise copies of this state. Atomic: offThread's promise may go on its worker.
  std::atomic<std::size_t> producers = 0;
  // The thread that made the state (the UI thread), the only one that drops its waiters.
  const std::thread::id home = std::this_thread::get_id();

  bool abandoned() const { return !settled && producers == 0; }

  // The last promise went unsettled: the waiters can never run, so they are dropped with
  // what they hold. A promise let go on another thread (an answer that came after the
  // application object had closed) leaves them, as no other thread may touch them.
  void abandon() {
    if (std::this_thread::get_id() != home) return;
    auto dropped = std::move(waiters);
    waiters.clear();
  }

  void settle() {
    settled = true;
    auto run = std::move(waiters);
    waiters.clear();
    // Each waiter (with the handle it holds) is released once it has run, so the last
    // one to run can be the only reader left.
    for (auto& w : run) {
      auto once = std::move(w);
      w = nullptr;
      once();
    }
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
  Task(const Task& other) : state_(other.state_) { retain(); }
  Task(Task&& other) noexcept : state_(std::move(other.state_)) {}
  Task& operator=(const Task& other) {
    if (this != &other) {
      Task copy(other);
      swap(copy);
    }
    return *this;
  }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Task() { release(); }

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
      if (state_->taken) throw std::logic_error("Task::get after the value was taken");
      return static_cast<const T&>(*state_->value);
    }
  }

  // The value for keeping, or the failure rethrown. Only on a settled task. The value is
  // moved out when this handle is the only one left (no other Task copy, no waiter still
  // to run); otherwise it is copied, so every other reader still sees it. After a move,
  // get() and take() on this task fail (only a handle made later by Promise::task() could
  // still ask).
  template <class U = T, std::enable_if_t<!std::is_void_v<U>, int> = 0>
  U take() const {
    if (!isSettled()) throw std::logic_error("Task::take on an unsettled task");
    if (state_->error) std::rethrow_exception(state_->error);
    if (state_->taken) throw std::logic_error("Task::take after the value was taken");
    if (state_->handles == 1) {
      state_->taken = true;
      U out(std::move(*state_->value));
      state_->value.reset();
      return out;
    }
    return *state_->value;
  }

  // fn(const Task<T>&) runs once settled, unless context is gone by then.
  template <class F>
  void then(QObject* context, F&& fn) const {
    attach(Task(*this), context, std::forward<F>(fn));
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
          // The inner task is handed over, so the value can be moved on when this
          // chain is its only reader.
          R::attach(fn(t), nullptr, [promise](const R& r) mutable { promise.settleFrom(r); });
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
  template <class X>
  friend class Task;
  explicit Task(std::shared_ptr<async_detail::State<T>> s) : state_(std::move(s)) { retain(); }

  void retain() {
    if (state_) ++state_->handles;
  }
  void release() {
    if (state_) --state_->handles;
    state_.reset();
  }
  void swap(Task& other) noexcept { state_.swap(other.state_); }

  // then() on a handle of its own: the waiter keeps `self` and hands it to fn.
  template <class F>
  static void attach(Task self, QObject* context, F&& fn) {
    auto state = self.state_;
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    auto call = [self = std::move(self), guard, guarded, fn = std::forward<F>(fn)]() mutable {
      if (guarded && !guard) return;
      fn(static_cast<const Task&>(self));
    };
    if (state->abandoned()) return;  // it will never run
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

  std::shared_ptr<async_detail::State<T>> state_;
};

template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<async_detail::State<T>>()) { state_->producers = 1; }
  Promise(const Promise& other) : state_(other.state_) {
    if (state_) ++state_->producers;
  }
  Promise(Promise&& other) noexcept : state_(std::move(other.state_)) {}
  Promise& operator=(const Promise& other) {
    if (this != &other) {
      Promise copy(other);
      state_.swap(copy.state_);
    }
    return *this;
  }
  Promise& operator=(Promise&& other) noexcept {
    if (this != &other) {
      auto incoming = std::move(other.state_);
      release();
      state_ = std::move(incoming);
    }
    return *this;
  }
  ~Promise() { release(); }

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
      // Moved on when `other` has no reader left but this one.
      resolve(other.take());
    }
  }

 private:
  void release() {
    if (!state_) return;
    // Held here while the waiters go: the last of them may hold the last handle.
    auto state = std::move(state_);
    if (--state->producers == 0 && !state->settled) state->abandon();
  }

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

// Runs jobs away from the caller: background::worker() is the run's one background
// thread, background::lookups() gives each job a thread of its own; ManualWorker
// (core/background.h) runs them when a test says so.
class Worker {
 public:
  virtual ~Worker() = default;
  // Runs job once, after the caller has returned. Whether jobs run one at a time, in the
  // order posted, is the worker's own rule.
  virtual void post(std::function<void()> job) = 0;
};

namespace async_detail {

// Queues deliver() to run on the UI thread at a later turn of its event loop. Refused
// (false, nothing queued, deliver dropped on the calling thread) when there is no
// application object or it is being destroyed: its post routine marks it closing under
// the lock this check and the queueing hold, so no thread reaches it past that point.
bool toUiThread(std::function<void()> deliver);

}  // namespace async_detail

// Runs work() through `worker` and settles the returned task on the UI thread through
// its event loop, so the tasks of a worker that runs its jobs in order settle in that
// order. work() touches nothing the UI thread uses meanwhile: it gets what it needs by
// value and hands back what it made. A result that arrives once the application object
// is being destroyed is dropped.
template <class F>
auto offThread(Worker& worker, F work) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  Promise<R> promise;
  Task<R> out = promise.task();
  // Held by pointer so the job and the delivery copy no value.
  auto job = std::make_shared<F>(std::move(work));
  // The job holds the one promise: a worker that drops the job unrun lets the task go.
  worker.post([promise = std::move(promise), job]() mutable {
    auto result = std::make_shared<std::optional<async_detail::Stored<R>>>();
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<R>) {
        (*job)();
        result->emplace();
      } else {
        result->emplace((*job)());
      }
    } catch (...) {
      error = std::current_exception();
    }
    job.reset();  // what the work captured goes here, off the UI thread
    // The promise moves on with the result: the last reference to the task's state, and
    // the value in it, is then dropped on the UI thread.
    async_detail::toUiThread([promise = std::move(promise), result = std::move(result), error]() mutable {
      if (error) {
        promise.reject(error);
      } else if constexpr (std::is_void_v<R>) {
        promise.resolve();
      } else {
        promise.resolve(std::move(**result));
      }
    });
  });
  return out;
}

