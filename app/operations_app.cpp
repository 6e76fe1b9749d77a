#include "operations_app.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "features/entry/device_activity.h"
#include "features/entry/login.h"
#include "features/entry/window_placement.h"
#include "features/updates/desktop_updates.h"
#include "features/updates/update_startup_view.h"
#include "kit/notice_host.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

OperationsApp::ShellFactory& shellFactory() {
  static OperationsApp::ShellFactory factory;
  return factory;
}

QWidget* placeholderShell(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("desktop-shell-placeholder"));
  frame->setAutoFillBackground(true);
  QPalette pal = frame->palette();
  pal.setColor(QPalette::Window, theme::color(theme::pageBackground));
  frame->setPalette(pal);
  return frame;
}

}  // namespace

void OperationsApp::setShellFactory(ShellFactory factory) { shellFactory() = std::move(factory); }

OperationsApp::OperationsApp(Api& api, DesktopUpdates& updates, Preferences& preferences, Clock& clock, QWidget* parent)
    : QWidget(parent), api_(api), updates_(updates), preferences_(preferences), clock_(clock) {
  setObjectName(QStringLiteral("operations-app"));
  setWindowTitle(QStringLiteral("Velmora Operasyon"));
  frameTimer_ = new Timer(clock_, this);
  frameTimer_->setSingleShot(true);
  connect(frameTimer_, &Timer::timeout, this, [this] {
    try {
      window_placement::rememberWindowFrame(frameWindow_, preferences_);
    } catch (...) {
      // The previous saved frame stays.
    }
  });

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  loading_ = new QWidget(this);
  loading_->setObjectName(QStringLiteral("operations-loading"));
  loading_->setAutoFillBackground(true);
  QPalette pal = loading_->palette();
  pal.setColor(QPalette::Window, theme::color(theme::pageBackground));
  loading_->setPalette(pal);
  auto* ll = new QVBoxLayout(loading_);
  ll->addWidget(new velmora_loader::VelmoraLoadingView(64, loading_));
  stack_->addWidget(loading_);

  connect(&api_, &Api::changed, this, [this] { sync(); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  QMetaObject::invokeMethod(this, [this] {
    if (!frameWindow_) setFrameWindow(window());
  }, Qt::QueuedConnection);
  boot();
}

OperationsApp::~OperationsApp() {
  frameTimer_->stop();
  if (frameWindow_) frameWindow_->removeEventFilter(this);
}

void OperationsApp::setFrameWindow(QWidget* window) {
  if (frameWindow_) frameWindow_->removeEventFilter(this);
  frameWindow_ = window;
  if (frameWindow_) frameWindow_->installEventFilter(this);
}

bool OperationsApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frameWindow_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        rememberFrame();
        break;
      case QEvent::WindowStateChange: {
        // Maximising and un-maximising save; minimising, restoring and full screen do not.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowMaximized;
        const bool is = frameWindow_->windowState() & Qt::WindowMaximized;
        if (was != is) rememberFrame();
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void OperationsApp::rememberFrame() {
  frameTimer_->stop();
  frameTimer_->start(kFrameSaveDelayMs);
}

void OperationsApp::boot() {
  QPointer<OperationsApp> self(this);
  DesktopUpdates* updates = &updates_;
  api_.restore().then(nullptr, [self, updates](const Task<void>& t) {
    const bool failed = t.isFailed();
    if (self) {
      if (failed) self->restoreError_ = kRestoreError;
      self->ready_ = true;
      self->sync();
    }
    // Started also when the view is gone: the updater lives for the whole run.
    updates->initialize();
  });
}

void OperationsApp::endSessionOverlays() {
  QWidget* frame = window();
  // Its notices, such as the new-message notice that waits for its "Aç".
  if (auto* host = components::NoticeHost::of(frame)) host->clear();
  // Its dialogs: the screens open them over the window, not inside the session's view,
  // and several of them work on the session's records.
  for (QDialog* dialog : frame->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  }
}

void OperationsApp::sync() {
  if (!ready_) return;
  Route next;
  if (updates_.startupPending()) {
    next = Route::startupUpdate;
  } else if (!api_.session()) {
    next = Route::login;
  } else {
    next = Route::signedIn;
  }
  const bool sameSession = next == Route::signedIn && scope_ && scopeGeneration_ == api_.generation();
  if (next == route_ && (next != Route::signedIn || sameSession)) return;
  route_ = next;
  // A signed-in session that gives way (sign-out, an ended session, another account) takes
  // what it left over the window with it before the next view shows.
  if (scope_) endSessionOverlays();

  QWidget* shown = nullptr;
  if (next == Route::startupUpdate) {
    if (!startup_) {
      startup_ = new UpdateStartupView(updates_, clock_, this);
      stack_->addWidget(startup_);
    }
    shown = startup_;
  } else if (next == Route::login) {
    // Every login screen of the run starts with the restore failure, if there was one.
    login_ = new LoginView(api_, restoreError_, this);
    stack_->addWidget(login_);
    shown = login_;
  } else {
    QWidget* child = nullptr;
    if (shellFactory()) child = shellFactory()(api_, updates_, preferences_, nullptr);
    if (!child) child = placeholderShell(nullptr);
    scope_ = new DeviceActivityScope(api_, child, this);
    scopeGeneration_ = api_.generation();
    stack_->addWidget(scope_);
    shown = scope_;
  }
  stack_->setCurrentWidget(shown);
  // The views of the other routes end here (a new sign-in gets a new scope and shell).
  if (startup_ && shown != startup_) startup_->deleteLater(), startup_ = nullptr;
  if (login_ && shown != login_) login_->deleteLater(), login_ = nullptr;
  if (scope_ && shown != scope_) scope_->deleteLater(), scope_ = nullptr;
  for (int i = stack_->count() - 1; i >= 0; --i) {
    QWidget* w = stack_->widget(i);
    if (w != loading_ && w != shown && w != startup_ && w != login_ && w != scope_) {
      stack_->removeWidget(w);
      w->hide();
      w->deleteLater();
    }
  }
}
