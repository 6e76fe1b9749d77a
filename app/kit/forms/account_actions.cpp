/*
 * Builds a column of outlined buttons in list order and wires each click to that item's callback.
 * The buttons are made once, in the constructor, so a changed list needs a new widget.
 */
#include "kit/forms/account_actions.h"

#include "kit/buttons.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QPushButton>
#include <QVBoxLayout>

AccountActions::AccountActions(QList<AccountAction> items, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("account-actions"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (const AccountAction& item : items) {
    auto* button = components::makeButton(item.label, QStringLiteral("outlined"), this);
    button->setObjectName(item.key);
    button->setIcon(theme::icon(item.icon, theme::color(theme::ink)));
    theme::setRole(button, "left");
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The click handler keeps its own copy, since the list ends with the constructor.
    const auto action = item.action;
    connect(button, &QPushButton::clicked, this, [action] {
      if (action) action();
    });
    column->addWidget(button);
  }
}
