/*
 * Builds one table row and runs its actions one at a time. A button click goes through press(),
 * which locks all the row's buttons, starts the action and unlocks them when its task ends,
 * whether it succeeded or not.
 */
#include "features/couriers/bulk_setting_row.h"

#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

BulkSettingRow::BulkSettingRow(const QString& key, const QString& name, const QString& share, QList<Action> actions,
                               QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(8);
  auto* title = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
  // Cut once, here, at 320 pixels; the tooltip keeps the full name.
  title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, 320));
  title->setToolTip(components::plainToolTip(name));
  title->setMinimumWidth(60);
  // Ignored drops the text's width hint, so the name gives way to the share and the buttons, down
  // to 60 pixels.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1);
  share_ = components::makeLabel(share, theme::TextStyle::label, this, theme::color(theme::mutedInk));
  share_->setObjectName(key + QStringLiteral("-share"));
  row->addWidget(share_);
  for (int i = 0; i < actions_.size(); ++i) {
    auto* button = new QPushButton(actions_[i].label, this);
    button->setObjectName(key + QStringLiteral("-action-") + QString::number(i));
    button->setCursor(Qt::PointingHandCursor);
    theme::setRole(button, "small-outline");
    connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
    buttons_.append(button);
    row->addWidget(button);
  }
}

void BulkSettingRow::setShare(const QString& share) { share_->setText(share); }
QString BulkSettingRow::share() const { return share_->text(); }

void BulkSettingRow::press(int index) {
  if (busy_ || index < 0 || index >= actions_.size() || !actions_[index].run) return;
  busy_ = true;
  for (auto* b : buttons_) b->setEnabled(false);
  Task<void> running;
  // An action that throws before it returns a task becomes a failed task, so the continuation
  // below still unlocks the row.
  try {
    running = actions_[index].run();
  } catch (...) {
    running = Task<void>::failed(std::current_exception());
  }
  running.then(this, [this](const Task<void>&) {
    busy_ = false;
    for (auto* b : buttons_) b->setEnabled(true);
  });
}
