/*
 * Stacks the given rows in one column with a one-pixel divider between neighbours, and lets the
 * theme paint the card behind them.
 */
#include "kit/forms/settings_list.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QVBoxLayout>

SettingsList::SettingsList(QList<QWidget*> children, QWidget* parent) : QFrame(parent), rows_(std::move(children)) {
  setObjectName(QStringLiteral("settings-list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  for (int i = 0; i < rows_.size(); ++i) {
    // A divider goes before each row but the first: three rows get two, while an empty list or a
    // single row gets none.
    if (i > 0) {
      auto* divider = new QFrame(this);
      divider->setObjectName(QStringLiteral("settings-divider"));
      divider->setFixedHeight(1);
      theme::setRole(divider, "rule");
      column->addWidget(divider);
    }
    column->addWidget(rows_[i]);
  }
}

void SettingsList::paintEvent(QPaintEvent*) { theme::paintCard(*this); }
