/*
 * Shows the filters in force as removable chips, next to a clear button and a row count. Data
 * comes in through set, which the constructor also uses for the first build; clicks go out through
 * the two callbacks and change nothing here by themselves. The bar changes when its owner calls
 * set again. Chips are matched by filter key, so a filter that stays active keeps its widget while
 * its text or place changes.
 */
#include "kit/forms/settings_list_active_filters.h"

#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/forms/flow_layout.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace settings_list_filter_views;

SettingsListActiveFilters::SettingsListActiveFilters(const QString& keyPrefix, Active active, const QString& countLabel,
                                                     std::function<void(const QString&)> onRemove,
                                                     std::function<void()> onClear, QWidget* parent)
    : QWidget(parent), prefix_(keyPrefix), onRemove_(std::move(onRemove)), onClear_(std::move(onClear)) {
  setObjectName(keyPrefix + QStringLiteral("-active-filters"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  chipsBox_ = new QWidget(this);
  flow_ = new FlowLayout(chipsBox_, 6, 6);
  row->addWidget(chipsBox_, 1);
  clear_ = components::makeButton(QStringLiteral("Temizle"), QStringLiteral("text"), this);
  clear_->setObjectName(keyPrefix + QStringLiteral("-filter-clear"));
  connect(clear_, &QPushButton::clicked, this, [this] {
    if (onClear_) onClear_();
  });
  row->addWidget(clear_, 0, Qt::AlignTop);
  count_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
  count_->setObjectName(keyPrefix + QStringLiteral("-count"));
  row->addWidget(count_, 0, Qt::AlignTop | Qt::AlignRight);
  // Without this placeholder an empty first list would equal the still empty active_, and set
  // would return early without hiding the clear button.
  active_ = {{QStringLiteral("\x01"), QString()}};  // forces the first build
  set(active, countLabel);
}

QString SettingsListActiveFilters::countText() const { return count_->text(); }

void SettingsListActiveFilters::set(const Active& active, const QString& countLabel) {
  count_->setText(countLabel);
  // The count can change while the filters stay the same, so it is written before this early
  // return.
  if (active == active_) return;
  active_ = active;
  // The chips are kept by filter key: only their text changes, and they stand in the
  // order of the active filters.
  QHash<QString, QWidget*> old = chips_;
  chips_.clear();
  for (const auto& [key, label] : active_) {
    // take moves a reused chip out of old, so what remains there after the loop belongs to filters
    // no longer active. Going from status, city to city, courier reuses city, creates courier and
    // leaves status for removal.
    QWidget* chip = old.take(key);
    if (!chip) {
      chip = new QWidget(chipsBox_);
      chip->setObjectName(prefix_ + QStringLiteral("-active-") + key);
      chip->setAttribute(Qt::WA_StyledBackground, true);
      theme::setRole(chip, "soft-chip");
      auto* layout = new QHBoxLayout(chip);
      layout->setContentsMargins(10, 2, 4, 2);
      layout->setSpacing(2);
      auto* text = components::makeLabel(QString(), theme::TextStyle::label, chip, theme::color(theme::brand));
      text->setObjectName(chip->objectName() + QStringLiteral("-text"));
      layout->addWidget(text);
      // A plain copy for the lambda to capture: structured bindings cannot be captured before
      // C++20, and the button needs the key long after this loop.
      const QString k = key;
      auto* close = new components::AppIconButton(
          QStringLiteral("close"), QStringLiteral("Kaldır"), std::nullopt,
          [this, k] {
            if (onRemove_) onRemove_(k);
          },
          theme::color(theme::brand), 22, chip);
      close->setObjectName(prefix_ + QStringLiteral("-active-") + key + QStringLiteral("-remove"));
      layout->addWidget(close);
    }
    chip->findChild<QLabel*>(chip->objectName() + QStringLiteral("-text"))->setText(label);
    chips_.insert(key, chip);
  }
  for (QWidget* gone : std::as_const(old)) {
    flow_->removeWidget(gone);
    gone->hide();  // the deletion waits for the event loop: its remove button may be running
    gone->deleteLater();
  }
  while (QLayoutItem* item = flow_->takeAt(0)) delete item;
  for (const auto& [key, label] : active_) {
    QWidget* chip = chips_.value(key);
    if (flow_->indexOf(chip) < 0) flow_->addWidget(chip);
    chip->show();
  }
  clear_->setVisible(!active_.isEmpty());
}
