#pragma once

#include <QDialog>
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
// asked for in a window without a host, or in none of its dialogs, are not shown.
class NoticeHost : public QObject {
  Q_OBJECT
 public:
  NoticeHost(QWidget* window, Clock& clock);
  ~NoticeHost() override;

  // The host of the window of `context`, or of the window a dialog holding it was opened
  // over (a card over a card too).
  static NoticeHost* of(QWidget* context);

  // A notice with a `key` while the one on screen was shown with the same key updates that
  // one in place (its text and its action) instead of replacing it. Asked for from inside
  // an open dialog of the window (`from`), it shows at once over that dialog, in the
  // window's corner, and passes to the window should the dialog close before it goes;
  // the window's own notice stays under the dialog's scrim meanwhile.
  void show(const QString& message, bool error, const std::optional<QString>& actionLabel,
            std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key = QString(),
            QWidget* from = nullptr);
  // The window's notice on screen, or null.
  QWidget* current() const { return current_; }
  // The notice shown over a dialog of the window, or null.
  QWidget* overDialog() const { return overDialog_; }
  // The key the notice on screen was shown with ("" when none or without one).
  QString currentKey() const { return current_ ? key_ : QString(); }
  // The room the window's page keeps free under it for the notice on screen: the notice's
  // height and 16 above and below it while a notice that stays until it is opened or
  // closed shows; 0 otherwise (one that goes by itself may lie over the page).
  int room() const;
  void dismiss();
  // Removes the notice on screen and the pictures of leaving ones at once (no exit
  // motion), for a window whose content ends, such as a session that is over.
  void clear();

 signals:
  void roomChanged(int room);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Request {
    QString message;
    bool error = false;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
    QList<NoticeAction> actions;
    QString key;
  };
  // A notice frame with its content; `overDialog` for the one over a dialog.
  QFrame* build(QWidget* parent, const Request& request, bool overDialog);
  // The place of a notice in the window: the bottom right corner of its pages' part beside
  // the side panels that reach down to it.
  QRect spotFor(QFrame* notice, bool extraActions) const;
  void place();
  void placeOverDialog();
  void showOverDialog(QDialog* dialog, Request request);
  void dismissOverDialog();
  // The dialog of the notice over it closed before the notice went: the window shows it.
  void passToWindow();
  void leave(QFrame* notice);
  void update(const QString& message, const std::optional<QString>& actionLabel, std::function<void()> onAction);
  // Dismisses the notice on screen after its lifetime unless it was shown or updated since.
  void expireLater(int serial);
  // Shows the current notice, or keeps it waiting while a dialog stands over the window.
  void appear();
  // The modal dialog standing over the window (directly or over another of its dialogs).
  QWidget* dialogOver() const;
  // Tells the page's keeper when room() changed.
  void announce();

  QWidget* window_;
  Clock& clock_;
  QPointer<QFrame> current_;
  bool extraActions_ = false;
  QString key_;
  std::function<void()> action_;  // the trailing action of the notice on screen
  bool expires_ = false;          // the notice on screen goes by itself
  int serial_ = 0;
  QPointer<QWidget> waitingFor_;  // the dialog a waiting notice comes after
  int room_ = 0;                  // the room last announced
  // The notice over a dialog, the dialog and what it was asked with.
  QPointer<QFrame> overDialog_;
  QPointer<QDialog> dialog_;
  Request dialogRequest_;
  bool dialogExtraActions_ = false;
  int dialogSerial_ = 0;
};

void notice(QWidget* context, const QString& message, bool error = false,
            const std::optional<QString>& actionLabel = std::nullopt, std::function<void()> onAction = {},
            const QList<NoticeAction>& actions = {}, const QString& key = QString());

}  // namespace components
