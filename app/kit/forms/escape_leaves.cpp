#include "kit/forms/escape_leaves.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace forms {

namespace {

// Sees the keys the host's fields leave unhandled, as they travel up to the host.
class EscapeLeaves : public QObject {
 public:
  EscapeLeaves(QWidget* host, std::function<bool()> open, std::function<void()> leave)
      : QObject(host), open_(std::move(open)), leave_(std::move(leave)) {
    host->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !open_()) return false;
    event->accept();
    // The override only claims the key, so that it comes as a press.
    if (type == QEvent::KeyPress) leave_();
    return true;
  }

 private:
  std::function<bool()> open_;
  std::function<void()> leave_;
};

}  // namespace

void leaveOnEscape(QWidget* host, std::function<bool()> open, std::function<void()> leave) {
  new EscapeLeaves(host, std::move(open), std::move(leave));
}

}  // namespace forms
