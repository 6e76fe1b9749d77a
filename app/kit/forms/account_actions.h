/*
 * Describes labelled actions and declares the widget that shows them as a column of buttons.
 */
#pragma once

#include <QWidget>

#include <functional>

struct AccountAction {
  QString key;
  QString label;
  QString icon;
  std::function<void()> action;
};

class AccountActions : public QWidget {
  Q_OBJECT
 public:
  explicit AccountActions(QList<AccountAction> items, QWidget* parent = nullptr);
};
