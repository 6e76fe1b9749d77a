/*
 * Declares a widget made from a title, a text, an icon name and an optional button; only text
 * label and icon name are readable afterwards.
 */
#pragma once

#include <QLabel>
#include <QWidget>

namespace components {

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& title, const QString& text, const QString& icon, QWidget* button = nullptr,
             QWidget* parent = nullptr);
  QLabel* textLabel() const { return text_; }
  const QString& iconName() const { return icon_; }

 private:
  QLabel* text_;
  QString icon_;
};

}  // namespace components
