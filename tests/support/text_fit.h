#pragma once
// Whether the parts of a view stand apart and can be pressed: labels and other parts drawn
// over one another, and whether a button takes a press at the middle of what shows of it.
// (Whether a label's text fits: clippedLabels in fit_check.h.)

#include "support/press_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRect>
#include <QStringList>
#include <optional>
#include <QWidget>

namespace velmora::test {

// Pairs of visible widgets of `parts` whose boxes overlap in the window.
inline QStringList overlapping(const QList<QWidget*>& parts) {
  QStringList out;
  for (int i = 0; i < parts.size(); ++i) {
    for (int j = i + 1; j < parts.size(); ++j) {
      const QRect a(parts[i]->mapTo(parts[i]->window(), QPoint(0, 0)), parts[i]->size());
      const QRect b(parts[j]->mapTo(parts[j]->window(), QPoint(0, 0)), parts[j]->size());
      if (a.intersects(b)) out << parts[i]->objectName() + QStringLiteral(" over ") + parts[j]->objectName();
    }
  }
  return out;
}

// The middle of what shows of `button`, in its own coordinates, when a press there
// reaches it (nothing else is on top); else none.
inline std::optional<QPoint> pressPoint(QAbstractButton* button) {
  const QRect shown = shownRect(button);
  if (shown.isEmpty() || !button->isVisible()) return std::nullopt;
  QWidget* top = button->window()->childAt(shown.center());
  while (top && top != button) top = top->parentWidget();
  if (top != button) return std::nullopt;
  return button->mapFrom(button->window(), shown.center());
}

}  // namespace velmora::test
