/*
 * Declares a square icon button that holds a replaceable click action and remembers its icon name
 * and colour, so that setting the same icon again costs no redraw.
 */
#pragma once

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace components {

// A square icon button with a tooltip (and an optional shortcut shown in it).
class AppIconButton : public QToolButton {
  Q_OBJECT
 public:
  AppIconButton(const QString& icon, const QString& tooltip, std::optional<QString> shortcut = std::nullopt,
                std::function<void()> onPressed = {}, QColor color = QColor(), int size = 32,
                QWidget* parent = nullptr);
  void setOnPressed(std::function<void()> onPressed);
  void setTooltipText(const QString& tooltip, std::optional<QString> shortcut = std::nullopt);
  // Leaving the colour out goes back to the muted ink, even when another colour was set before.
  void setIconName(const QString& icon, QColor color = QColor());
  static QString tooltipFor(const QString& tooltip, const std::optional<QString>& shortcut);

 private:
  std::function<void()> onPressed_;
  QString iconName_;
  QColor color_;
};

}  // namespace components
