/*
 * Adds a show/hide button to the form field and keeps it on the right end of the input. A click or
 * setPasswordShown() changes the flag, and sync() derives echo mode, icon and tooltip from it. The
 * button is not in a layout, so placeEye() runs again whenever the field, the input or the input's
 * box moves or changes size.
 */
#include "features/entry/password_field.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

PasswordField::PasswordField(const QString& label, FieldValidator validator, bool autofocus,
                             std::function<void()> onEnter, QWidget* trailing, QWidget* parent)
    : FormField(label, QStringLiteral("lock"), std::move(validator), trailing, parent), autofocus_(autofocus) {
  setOnEnter(std::move(onEnter));
  // The eye sits over the input but belongs to the field, so a screen that disables only
  // the input while it works (the login) keeps the eye usable.
  eye_ = new QToolButton(this);
  eye_->setObjectName(QStringLiteral("password-eye"));
  eye_->setCursor(Qt::PointingHandCursor);
  eye_->setAutoRaise(true);
  eye_->setFocusPolicy(Qt::NoFocus);
  theme::setRole(eye_, "bare");
  // Keeps long text out from under the eye, which covers the strip from 32 to 6 pixels before the
  // right edge.
  edit_->setTextMargins(0, 0, 30, 0);
  connect(eye_, &QToolButton::clicked, this, [this] {
    // The state changes before the signal, so a listener reads the new one. Calls to
    // setPasswordShown() from code emit nothing.
    setPasswordShown(!passwordShown_);
    emit eyePressed();
  });
  edit_->installEventFilter(this);
  // The box is watched too: when it moves, the input moves with it inside the field but gets no
  // event of its own.
  edit_->parentWidget()->installEventFilter(this);
  sync();
}

void PasswordField::setPasswordShown(bool shown) {
  passwordShown_ = shown;
  sync();
}

void PasswordField::setEyeTooltips(const QString& whileHidden, const QString& whileShown) {
  tipHidden_ = whileHidden;
  tipShown_ = whileShown;
  sync();
}

void PasswordField::sync() {
  edit_->setEchoMode(passwordShown_ ? QLineEdit::Normal : QLineEdit::Password);
  eye_->setIcon(theme::icon(passwordShown_ ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                            theme::color(theme::mutedInk)));
  eye_->setToolTip(passwordShown_ ? tipShown_ : tipHidden_);
  eye_->setFixedSize(26, 26);
  placeEye();
}

void PasswordField::placeEye() {
  const QPoint origin = edit_->mapTo(this, QPoint(0, 0));
  // An input at (0, 20), 300 wide and 38 high, puts the 26-pixel button at x = 268 and y = 26.
  eye_->move(origin.x() + edit_->width() - 32, origin.y() + (edit_->height() - 26) / 2);
  eye_->raise();
}

void PasswordField::resizeEvent(QResizeEvent* event) {
  FormField::resizeEvent(event);
  placeEye();
}

bool PasswordField::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == edit_ || watched == edit_->parentWidget()) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeEye();
  // The event is only observed; the base class decides whether it goes on to the input.
  return FormField::eventFilter(watched, event);
}

void PasswordField::showEvent(QShowEvent* event) {
  FormField::showEvent(event);
  sync();
  if (autofocus_) edit_->setFocus();
}
