/*
 * Declares a wrapper that sets a caption and a replaceable help line around a field; child and
 * trailing may be null.
 */
#pragma once

#include <QLabel>
#include <QWidget>

namespace components {

class FieldLabel : public QWidget {
  Q_OBJECT
 public:
  FieldLabel(const QString& label, QWidget* child, const QString& help = QString(), QWidget* trailing = nullptr,
             QWidget* parent = nullptr);
  void setHelp(const QString& help);

 private:
  QLabel* help_;
};

}  // namespace components
