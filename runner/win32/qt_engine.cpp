// The engine of the Windows build: Qt runs the application library (velmora_app) inside the
// host's window. The view the host gets is a plain child window (the container); the
// application's main window lives in it as a Qt child of that foreign window and follows its
// size. The host's Win32 message loop drives Qt: Qt's dispatcher works through messages to
// its own hidden window, which the loop dispatches like any other.
//
// Built only where Qt for Windows exists (runner/CMakeLists.txt); scripts/win32-check
// compiles it against the Qt headers at hand but cannot link it.
#include "runner/win32/engine.h"

#include "core/host_channel.h"
#include "kit/guarded_application.h"
#include "main.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <cstring>

namespace runner::win32 {

namespace {

constexpr const wchar_t* kContainerClass = L"VelmoraEngineView";

// The application's side of the host's channel handler.
class HostChannel final : public host_channel::MethodChannel {
 public:
  explicit HostChannel(ChannelHandler handler) : handler_(std::move(handler)) {}

  host_channel::MethodReply invoke(const QString& method, const QVariant& argument) override {
    ChannelCall call;
    call.method = method.toStdString();
    if (argument.typeId() == QMetaType::QByteArray) {
      const QByteArray bytes = argument.toByteArray();
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
      call.bytes.emplace(data, data + bytes.size());
    }
    const ChannelResult result = handler_(call);
    switch (result.kind) {
      case ChannelResult::Kind::Success:
        return host_channel::MethodReply::success();
      case ChannelResult::Kind::Error:
        return host_channel::MethodReply::error(QString::fromStdString(result.code),
                                                QString::fromStdString(result.message));
      case ChannelResult::Kind::NotImplemented:
        break;
    }
    return host_channel::MethodReply::notImplemented();
  }

 private:
  ChannelHandler handler_;
};

class QtEngine final : public Engine {
 public:
  explicit QtEngine(EngineProject project) : project_(std::move(project)) {}

  ~QtEngine() override {
    host_channel::setNotificationAudioChannel(nullptr);
    sound_.reset();
    window_.reset();  // the application's objects hang under its window
    foreign_.reset();
    if (container_) DestroyWindow(container_);
    app_.reset();
  }

  bool createView(int width, int height) override {
    if (QCoreApplication::instance()) return false;  // one engine per process
    arguments_.push_back("velmora_operasyon");
    for (const std::string& argument : project_.entryArguments) arguments_.push_back(argument);
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    argc_ = int(arguments_.size());
    app_ = std::make_unique<GuardedApplication>(argc_, argv_.data());
    // The host ends the run when its window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    WNDCLASSW containerClass{};
    containerClass.lpfnWndProc = &QtEngine::containerProcedure;
    containerClass.hInstance = GetModuleHandleW(nullptr);
    containerClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    containerClass.lpszClassName = kContainerClass;
    RegisterClassW(&containerClass);
    container_ = CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                 height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (!container_) return false;

    window_ = std::make_unique<QMainWindow>();
    window_->setWindowFlags(Qt::FramelessWindowHint);
    window_->winId();
    foreign_.reset(QWindow::fromWinId(WId(container_)));
    if (!foreign_ || !window_->windowHandle()) return false;
    window_->windowHandle()->setParent(foreign_.get());

    HostServices services;
    services.window = window_.get();
    for (const std::string& argument : project_.entryArguments) services.arguments << QString::fromStdString(argument);
    if (!applicationMain(services)) return false;
    // The host's window is the frame; the application's window fills the view.
    window_->setWindowState(Qt::WindowNoState);
    window_->setMinimumSize(0, 0);
    window_->show();
    fitView();
    return true;
  }

  HWND viewWindow() const override { return container_; }

  // Qt receives the messages of its own windows; the host's top-level messages are the host's.
  std::optional<LRESULT> handleTopLevelMessage(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }

  void reloadSystemFonts() override {
    if (!app_) return;
    QEvent changed(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(app_.get(), &changed);
  }

  void onNextFrame(std::function<void()> callback) override {
    frameCallbacks_.push_back(std::move(callback));
    scheduleFrame();
  }

  void forceRedraw() override {
    if (window_) window_->update();
    scheduleFrame();
  }

  // The application library carries the Qt forms of the six facilities (updater, file
  // dialog, secure store, screen information, URL launcher, window control); none is a
  // separate library in this build, so a registration only records the name.
  void registerPlugin(const char* pluginName) override { plugins_.emplace_back(pluginName); }

  void setChannelHandler(const char* channel, ChannelHandler handler) override {
    if (std::strcmp(channel, host_channel::kNotificationAudio) != 0) return;
    host_channel::setNotificationAudioChannel(nullptr);
    sound_.reset();
    if (!handler) return;
    sound_ = std::make_unique<HostChannel>(std::move(handler));
    host_channel::setNotificationAudioChannel(sound_.get());
  }

 private:
  static LRESULT CALLBACK containerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = windowObject<QtEngine>(window, message, lparam);
    if (self && self->container_ == window) {
      if (message == WM_SIZE) {
        self->fitView();
        return 0;
      }
      if (message == WM_SETFOCUS && self->window_) {
        SetFocus(reinterpret_cast<HWND>(self->window_->winId()));
        return 0;
      }
      if (message == WM_DESTROY) self->container_ = nullptr;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // The application's window covers the container; Qt sizes in device-independent pixels.
  void fitView() {
    if (!window_ || !container_) return;
    RECT client{};
    GetClientRect(container_, &client);
    const qreal ratio = window_->devicePixelRatioF() > 0 ? window_->devicePixelRatioF() : 1.0;
    window_->setGeometry(0, 0, qRound(client.right / ratio), qRound(client.bottom / ratio));
  }

  // A frame is drawn off screen once the pending layout settled, whether or not the host's
  // window shows yet (a hidden window gets no paint), then the callbacks run.
  void scheduleFrame() {
    if (frameScheduled_ || frameCallbacks_.empty() || !window_) return;
    frameScheduled_ = true;
    QTimer::singleShot(0, window_.get(), [this] {
      frameScheduled_ = false;
      window_->grab();
      std::vector<std::function<void()>> waiting;
      waiting.swap(frameCallbacks_);
      for (auto& callback : waiting) callback();
    });
  }

  EngineProject project_;
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> app_;
  HWND container_ = nullptr;
  std::unique_ptr<QWindow> foreign_;  // Qt's handle on the container
  std::unique_ptr<QMainWindow> window_;
  std::unique_ptr<HostChannel> sound_;
  std::vector<std::string> plugins_;
  std::vector<std::function<void()>> frameCallbacks_;
  bool frameScheduled_ = false;
};

}  // namespace

std::unique_ptr<Engine> createEngine(const EngineProject& project) { return std::make_unique<QtEngine>(project); }

// Qt writes its messages through the C streams, which the host has just reopened.
void resynchroniseEngineOutput() {}

}  // namespace runner::win32
