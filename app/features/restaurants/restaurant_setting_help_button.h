#pragma once
// The help mark beside a restaurant setting: it opens a dialog that explains the setting
// in a few lines.

#include "features/dispatch/h3_dispatch_help_button.h"

#include <QString>
#include <QStringList>

class RestaurantSettingHelpButton : public H3DispatchHelpButton {
  Q_OBJECT
 public:
  RestaurantSettingHelpButton(const QString& title, QStringList lines, const QString& key, QWidget* parent = nullptr);
  // Opens the explanation.
  void openHelp();

 private:
  QString title_;
  QStringList lines_;
};
