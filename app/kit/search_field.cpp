/*
 * Passes each change of the text to onChanged_ at once and, where a pause is set, restarts a
 * one-shot timer whose timeout hands over the text as it then stands.
 */
#include "core/clock.h"
#include "kit/search_field.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

SearchField::SearchField(const QString& hint, std::function<void(const QString&)> onChanged, bool autofocus,
                         QWidget* parent)
    : QLineEdit(parent), onChanged_(std::move(onChanged)), autofocus_(autofocus) {
  setObjectName(QStringLiteral("searchField"));
  setPlaceholderText(hint);
  setFixedHeight(36);
  setFont(theme::font(TextStyle::body));
  addAction(theme::icon(QStringLiteral("search"), theme::color(theme::mutedInk), 17), QLineEdit::LeadingPosition);
  setClearButtonEnabled(false);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (onChanged_) onChanged_(text);
    if (pause_) pause_->start();
  });
}

void SearchField::setPause(Clock& clock, int ms, std::function<void(const QString&)> fn) {
  // A second call replaces the timer and its callback; on the first call pause_ is null and delete
  // does nothing.
  delete pause_;
  paused_ = std::move(fn);
  pause_ = new Timer(clock, this);
  pause_->setSingleShot(true);
  pause_->setInterval(ms);
  connect(pause_, &Timer::timeout, this, [this] {
    if (paused_) paused_(text());
  });
}

void SearchField::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  if (autofocus_) {
    // Cleared on the first show, so hiding the field and showing it again does not pull the focus
    // back.
    autofocus_ = false;
    setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace components
