#pragma once
// The help dialog of an automatic-dispatch setting: what happens when the value grows and
// when it shrinks, each with its schematic picture.

#include "features/dispatch/h3_dispatch_help.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class H3DispatchHelpDialog : public QDialog {
  Q_OBJECT
 public:
  H3DispatchHelpDialog(const QString& key, const QString& title, const H3DispatchHelp& help, QWidget* parent = nullptr);
};
