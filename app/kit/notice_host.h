#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;

namespace components {

struct NoticeAction {
  QString label;
  std::function<void()> onPressed;
};

// The message host of a window. The application frame makes one for its window; notices
// asked for in a window without a host are not shown.
class NoticeHost : public QObject {
  Q_OBJECT
 public:
  NoticeHost(QWidget* window, Clock& clock);
  ~NoticeHost() override;

  static NoticeHost* of(QWidget* context);

  // A notice with a `key` while the one on screen was shown with the same key updates that
  // one in place (its text and its action) instead of replacing it.
  void show(const QString& message, bool error, const std::optional<QString>& actionLabel,
            std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key = QString());
  // The notice on screen, or null.
  QWidget* current() const { return current_; }
  // The key the notice on screen was shown with ("" when none or without one).
  QString currentKey() const { return current_ ? key_ : QString(); }
  void dismiss();
  // Removes the notice on screen and the pictures of leaving ones at once (no exit
  // motion), for a window whose content ends, such as a session that is over.
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void leave(QFrame* notice);
  void update(const QString& message, const std::optional<QString>& actionLabel, std::function<void()> onAction);
  // Dismisses the notice on screen after its lifetime unless it was shown or updated since.
  void expireLater(int serial);
  // Shows the current notice, or keeps it waiting while a dialog stands over the window.
  void appear();
  // The modal dialog standing over the window (directly or over another of its dialogs).
  QWidget* dialogOver() const;

  QWidget* window_;
  Clock& clock_;
  QPointer<QFrame> current_;
  bool extraActions_ = false;
  QString key_;
  std::function<void()> action_;  // the trailing action of the notice on screen
  bool expires_ = false;          // the notice on screen goes by itself
  int serial_ = 0;
  QPointer<QWidget> waitingFor_;  // the dialog a waiting notice comes after
};

void notice(QWidget* context, const QString& message, bool error = false,
            const std::optional<QString>& actionLabel = std::nullopt, std::function<void()> onAction = {},
            const QList<NoticeAction>& actions = {}, const QString& key = QString());

}  // namespace components
