#pragma once
// ResourceView: the one way a screen shows something it must fetch first. It starts the
// request, shows the brand loader until the first result, keeps the last data on screen
// while a new request runs, shows one Turkish error line with "Tekrar dene" when it has
// nothing valid to show, and retries a failed request after 5, 10, 20, 40 and then every
// 60 seconds until one succeeds or the view goes away. A reply of another kind than the
// screen reads (a list or a text where a record belongs, a record where a list belongs,
// null) is a failed read: it is shown as any other failure, never as an empty screen.

#include <boost/json.hpp>

#include <QVariant>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "core/async.h"

class Clock;
class Timer;
class QStackedLayout;

namespace components {
class ErrorLine;
}
namespace velmora_loader {
class VelmoraLoadingView;
}

class ResourceView : public QWidget {
  Q_OBJECT
 public:
  using Value = boost::json::value;
  using Load = std::function<Task<Value>()>;
  // Shows data in the screen's content view; `reload` is the view's own reload.
  using Present = std::function<void(const Value& data, const std::function<void()>& reload)>;
  using Fallback = std::function<std::optional<Value>()>;
  using ErrorText = std::function<QString(std::exception_ptr)>;

  enum class Showing { loader, content, error };
  // The kind of reply a screen reads: a record (a JSON object) or a list.
  enum class Reads { record, list };

  // Starts the first request at once. `content` is the screen's view of the data (owned
  // by this view from now on); `present` fills it in place with a reply of the kind
  // `reads`.
  ResourceView(Clock& clock, Reads reads, Load load, QWidget* content, Present present, QVariant reloadKey = QVariant(),
               std::optional<QString> cacheKey = std::nullopt, QWidget* parent = nullptr);
  ~ResourceView() override;

  // Inputs a screen may change at a rebuild. Only a different reload key starts a request;
  // the others take effect at the next request or drawing.
  void setReloadKey(const QVariant& key);
  void setLoad(Load load) { load_ = std::move(load); }
  void setCacheKey(std::optional<QString> key);
  void setFallback(Fallback fallback) { fallback_ = std::move(fallback); }

  void reload();

  Showing showing() const { return showing_; }
  bool hasData() const { return held_.has_value(); }
  const Value* data() const { return held_ ? &*held_ : nullptr; }
  std::optional<QString> dataKey() const { return heldKey_; }
  int failures() const { return failures_; }
  // Milliseconds of the pending retry, or -1 when none is pending.
  qint64 pendingRetryMs() const;
  components::ErrorLine* errorLine() const { return errorLine_; }
  QWidget* content() const { return content_; }

  // Whether `reply` is of the kind `reads`.
  static bool readable(Reads reads, const Value& reply);

  // 5 s times 2^n (n = failures before this one, limited to 0..4), limited to 5..60 s.
  static qint64 retryDelayMs(int failuresBefore);

 signals:
  void changed();

 private:
  void start();
  void settled(const Task<Value>& task);
  void draw();
  void presentHeld();

  Clock& clock_;
  Reads reads_;
  Load load_;
  QWidget* content_;
  Present present_;
  QVariant reloadKey_;
  std::optional<QString> cacheKey_;
  Fallback fallback_;
  ErrorText errorText_;

  Task<Value> current_;
  std::optional<QString> requestKey_;
  std::optional<Value> held_;
  std::optional<QString> heldKey_;
  quint64 heldGeneration_ = 0;
  quint64 presentedGeneration_ = 0;
  int failures_ = 0;
  Timer* retry_ = nullptr;
  qint64 retryDelay_ = -1;
  Showing showing_ = Showing::loader;

  QStackedLayout* stack_;
  velmora_loader::VelmoraLoadingView* loader_;
  components::ErrorLine* errorLine_;
};
