#pragma once
// Whether the words of a view can be read where they stand in their window: a label whose
// text needs more room than it has, a label that its parents show only in part, labels
// drawn over one another, and whether a button takes a press at the middle of what shows
// of it.

#include "support/press_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <optional>
#include <QWidget>

namespace velmora::test {

// The room `label`'s text needs at the label's present width.
inline QSize textNeeds(const QLabel* label) {
  const QMargins m = label->contentsMargins();
  if (label->wordWrap()) return {label->width(), label->heightForWidth(label->width())};
  const QFontMetrics metrics = label->fontMetrics();
  return {metrics.horizontalAdvance(label->text()) + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
}

// The labels under `root` with text whose ink is cut: by their own box or by a parent's.
inline QStringList clippedLabels(QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (l->text().isEmpty() || !l->isVisibleTo(root->window())) continue;
    const QSize needs = textNeeds(l);
    if (needs.width() > l->width() || needs.height() > l->height())
      out << QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                 .arg(l->text())
                 .arg(needs.width())
                 .arg(needs.height())
                 .arg(l->width())
                 .arg(l->height());
    const QRect whole(l->mapTo(l->window(), QPoint(0, 0)), l->size());
    if (shownRect(l) != whole) out << QStringLiteral("\"%1\" shows only in part").arg(l->text());
  }
  return out;
}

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
