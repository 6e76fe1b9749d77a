#include "kit/kept_rows.h"

#include <QPointer>

namespace kept_rows {

void place(QBoxLayout* list, QWidget* widget, int index) {
  if (list->indexOf(widget) == index) return;
  list->removeWidget(widget);
  list->insertWidget(index, widget);
}

void closePopups(QWidget* widget) {
  if (!widget) return;
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    if (child->isWindow() && child->isVisible()) child->close();
  }
}

void drop(QBoxLayout* list, QWidget* widget) {
  if (!widget) return;
  if (list) list->removeWidget(widget);
  closePopups(widget);
  widget->hide();
  widget->setParent(nullptr);  // out of the tree at once; deleted on the next loop turn
  widget->deleteLater();
}

}  // namespace kept_rows
