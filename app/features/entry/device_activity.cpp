#include "features/entry/device_activity.h"

#include "core/api.h"

#include <QEvent>
#include <QVBoxLayout>

DeviceActivityScope::DeviceActivityScope(Api& api, QWidget* child, QWidget* parent)
    : QWidget(parent), api_(api), child_(child) {
  setObjectName(QStringLiteral("device-activity-scope"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
  // The window is known once the scope has been placed in it.
  QMetaObject::invokeMethod(this, [this] { attach(); }, Qt::QueuedConnection);
}

DeviceActivityScope::~DeviceActivityScope() {
  if (watched_) watched_->removeEventFilter(this);
}

void DeviceActivityScope::attach() {
  QWidget* top = window();
  if (top && top != watched_) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = top;
    top->installEventFilter(this);
  }
  // A minimised or explicitly hidden window is hidden; anything else (also a window not
  // shown yet) counts as in use.
  const bool hidden = top && ((top->windowState() & Qt::WindowMinimized) ||
                              (top->testAttribute(Qt::WA_WState_ExplicitShowHide) && top->isHidden()));
  if (!hidden) _show();
}

bool DeviceActivityScope::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_) {
    switch (event->type()) {
      case QEvent::WindowStateChange:
        if (watched_->windowState() & Qt::WindowMinimized) {
          _hide();
        } else if (watched_->isVisible()) {
          _show();
        }
        break;
      case QEvent::Hide:
        _hide();
        break;
      case QEvent::Show:
        if (!(watched_->windowState() & Qt::WindowMinimized)) _show();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DeviceActivityScope::_show() {
  if (open_) return;
  open_ = true;
  _send(QStringLiteral("OPEN"));
}

void DeviceActivityScope::_hide() {
  if (!open_) return;
  open_ = false;
  _send(QStringLiteral("CLOSE"));
}

void DeviceActivityScope::_send(const QString& event) {
  Api::Object body;
  body["event"] = event.toStdString();
  // Success and failure are both ignored; the request outlives the scope.
  api_.request(QStringLiteral("/auth/device-activity"), QStringLiteral("POST"), body)
      .then(nullptr, [](const Task<Api::Value>& t) { (void)t.error(); });
}
