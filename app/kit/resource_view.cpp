/*
 * Reads a value through the load function and shows one of three stacked pages: loader, error line
 * or content. start() begins a read and cancels a waiting retry; the outcome reaches settled(),
 * which holds a good value or schedules the next try, and draw() picks the page. The held value
 * outlives later reads, so a failed refresh need not blank the screen. Only the task in current_
 * counts, so a new start supersedes the read before it.
 */
#include "kit/resource_view.h"

#include <QStackedLayout>

#include <algorithm>

#include "core/api.h"
#include "core/clock.h"
#include "kit/error_line.h"
#include "kit/velmora_loader.h"

// The first read starts inside the constructor, so load is called before the object is handed
// back. A null content is replaced by an empty widget, so the stack has its third page.
ResourceView::ResourceView(Clock& clock, Reads reads, Load load, QWidget* content, Present present, QVariant reloadKey,
                           std::optional<QString> cacheKey, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      reads_(reads),
      load_(std::move(load)),
      content_(content ? content : new QWidget()),
      present_(std::move(present)),
      reloadKey_(std::move(reloadKey)),
      cacheKey_(std::move(cacheKey)),
      errorText_([](std::exception_ptr e) { return api::friendlyError(e); }) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  loader_ = new velmora_loader::VelmoraLoadingView(48, this);
  errorLine_ = new components::ErrorLine(QString(), [this] { reload(); }, true, this);
  stack_->addWidget(loader_);
  stack_->addWidget(errorLine_);
  stack_->addWidget(content_);
  start();
}

ResourceView::~ResourceView() = default;

qint64 ResourceView::retryDelayMs(int failuresBefore) {
  const int n = std::clamp(failuresBefore, 0, 4);
  // The wait doubles from 5 s to 10, 20 and 40; the fifth step would be 80 s and is cut to 60.
  // Clamping the count also bounds the shift.
  return std::clamp<qint64>(5000LL << n, 5000, 60000);
}

bool ResourceView::readable(Reads reads, const Value& reply) {
  return reads == Reads::record ? reply.is_object() : reply.is_array();
}

qint64 ResourceView::pendingRetryMs() const { return retry_ && retry_->isActive() ? retryDelay_ : -1; }

void ResourceView::setReloadKey(const QVariant& key) {
  if (key == reloadKey_) return;
  reloadKey_ = key;
  start();
}

// Starts no read: it only redraws, since the key decides whether a held value may stand in for a
// failed read.
void ResourceView::setCacheKey(std::optional<QString> key) {
  if (key == cacheKey_) return;
  cacheKey_ = std::move(key);
  draw();
}

void ResourceView::reload() { start(); }

void ResourceView::start() {
  if (retry_) {
    // start() may be running from this timer's own timeout, so the timer is deleted later rather
    // than at once.
    retry_->deleteLater();
    retry_->stop();
    retry_ = nullptr;
    retryDelay_ = -1;
  }
  requestKey_ = cacheKey_;
  // A missing or throwing load becomes a failed task, so it takes the same path as a failed read,
  // retry included.
  try {
    current_ = load_ ? load_() : Task<Value>::failedWith(api::failure(QStringLiteral("İstek başlatılamadı.")));
  } catch (...) {
    current_ = Task<Value>::failed(std::current_exception());
  }
  // A reply of another kind than the screen reads (null from a truncated or empty 2xx body,
  // a text, a list where a record belongs) is a failed read: what is shown stays.
  current_ = current_.next(nullptr, [reads = reads_](const Task<Value>& t) {
    if (!readable(reads, t.get())) throw api::unreadableReply();
    return t.take();
  });
  const Task<Value> task = current_;
  const std::optional<QString> key = requestKey_;
  task.then(this, [this, task, key](const Task<Value>&) {
    if (!(task == current_)) return;  // superseded: dropped
    requestKey_ = key;
    settled(task);
  });
  draw();
}

void ResourceView::settled(const Task<Value>& task) {
  if (task.isOk()) {
    held_ = task.get();
    heldKey_ = requestKey_;
    ++heldGeneration_;
    failures_ = 0;
  } else {
    // A value held under another key does not count, so the fallback is asked then too.
    const bool validHeld = held_.has_value() && heldKey_ == requestKey_;
    if (!validHeld && fallback_) {
      std::optional<Value> fb = fallback_();
      // An empty list counts as no fallback, while an empty record is accepted.
      const bool empty = !fb || !readable(reads_, *fb) || (fb->is_array() && fb->as_array().empty());
      if (!empty) {
        held_ = std::move(*fb);
        heldKey_ = requestKey_;
        ++heldGeneration_;
      }
    }
    // Taken before the count rises, so the first failure waits 5 s; a success sets the count back
    // to 0.
    retryDelay_ = retryDelayMs(failures_);
    ++failures_;
    retry_ = new Timer(clock_, this);
    retry_->setSingleShot(true);
    connect(retry_, &Timer::timeout, this, [this] { start(); });
    retry_->start(retryDelay_);
  }
  draw();
}

void ResourceView::presentHeld() {
  // Each held value is presented once, so redraws and failed retries do not rebuild the content.
  // The generation is marked before present_ runs, so a draw from inside it does not present the
  // value again.
  if (presentedGeneration_ != heldGeneration_) {
    presentedGeneration_ = heldGeneration_;
    if (present_) present_(*held_, [this] { reload(); });
  }
  stack_->setCurrentWidget(content_);
  showing_ = Showing::content;
}

void ResourceView::draw() {
  if (current_.isSettled() && current_.isOk()) {
    presentHeld();
  } else if (current_.isSettled()) {
    if (held_ && heldKey_ == cacheKey_) {
      presentHeld();
    } else {
      errorLine_->setMessage(errorText_ ? errorText_(current_.error()) : QStringLiteral("Bir sorun oluştu."));
      stack_->setCurrentWidget(errorLine_);
      showing_ = Showing::error;
    }
  } else if (held_) {
    presentHeld();
  } else {
    stack_->setCurrentWidget(loader_);
    showing_ = Showing::loader;
  }
  emit changed();
}
