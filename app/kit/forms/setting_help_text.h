#pragma once
// The help of a centre setting under its form field: what the setting does, then what
// raising and lowering the value changes, each beside a small muted arrow.

#include "core/contract_guide.h"

#include <QWidget>

class SettingHelpText : public QWidget {
  Q_OBJECT
 public:
  explicit SettingHelpText(const SettingHelp& help, QWidget* parent = nullptr);
  const SettingHelp& help() const { return help_; }

 private:
  SettingHelp help_;
};
