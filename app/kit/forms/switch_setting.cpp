/*
 * A settings row whose switch shows the last value passed in, not the last click. A click is
 * undone at once and handed to flip(), which runs the change action, locks the switch until the
 * task ends and then shows value_ again. The new state appears only after the owner calls
 * setValue().
 */
#include "kit/forms/switch_setting.h"

#include "core/api.h"
#include "kit/notice_host.h"
#include "kit/one_line_label.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>

using theme::TextStyle;

SwitchSetting::SwitchSetting(const QString& key, const QString& label, bool value,
                             std::function<Task<void>(bool)> onChanged, QWidget* help, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(8);
  // A long label goes onto further lines rather than widen the row.
  auto* title = new components::OneLineLabel(label, TextStyle::bodyStrong, this);
  title->setObjectName(QStringLiteral("setting-label"));
  title->setWordWrap(true);
  row->addWidget(title);
  if (help) row->addWidget(help);
  row->addStretch(1);
  switch_ = new QCheckBox(this);
  switch_->setObjectName(key + QStringLiteral("-switch"));
  switch_->setProperty("variant", QStringLiteral("switch"));
  switch_->setCursor(Qt::PointingHandCursor);
  switch_->setChecked(value_);
  row->addWidget(switch_);
  connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
    // The box has already toggled itself when clicked arrives, so it is put back until the owner
    // accepts the change. setChecked() does not emit clicked, so this does not call itself again.
    switch_->setChecked(value_);
    flip(on);
  });
}

void SwitchSetting::setValue(bool value) {
  value_ = value;
  switch_->setChecked(value);
}

void SwitchSetting::flip(bool on) {
  if (busy_) return;
  busy_ = true;
  switch_->setEnabled(false);
  Task<void> task;
  // An action that throws before it returns a task becomes a failed task, so the continuation
  // below handles both kinds of failure and unlocks the switch.
  try {
    task = onChanged_ ? onChanged_(on) : resolvedTask();
  } catch (...) {
    task = Task<void>::failed(std::current_exception());
  }
  task.then(this, [this](const Task<void>& t) {
    if (t.isFailed()) components::notice(this, api::friendlyError(t.error()), true);
    busy_ = false;
    switch_->setEnabled(true);
    switch_->setChecked(value_);
  });
}
