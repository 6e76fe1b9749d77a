/*
 * Moves, removes and relabels rows and combo box items in place, touching only what differs from
 * the wanted state.
 */
#include "kit/kept_rows.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>

namespace kept_rows {

void place(QBoxLayout* list, QWidget* widget, int index) {
  if (list->indexOf(widget) == index) return;
  // Taken out first, so that the index counts the list without this widget and it lands exactly
  // there.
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

void followOptions(QComboBox* box, const std::vector<std::pair<QString, QString>>& options, int from) {
  // Inserting and removing can shift the current item for a moment, which listeners must not take
  // for a choice.
  const QSignalBlocker block(box);
  const QVariant current = box->currentData();
  int at = from;
  for (const auto& [value, label] : options) {
    if (at < box->count() && box->itemData(at).toString() == value) {
      if (box->itemText(at) != label) box->setItemText(at, label);
    } else {
      // A value found further down is removed there and inserted here, which amounts to a move.
      // With items B, C and options C, B, C goes from 1 to 0 and B then matches at 1.
      for (int later = at + 1; later < box->count(); ++later) {
        if (box->itemData(later).toString() == value) {
          box->removeItem(later);
          break;
        }
      }
      box->insertItem(at, label, value);
    }
    ++at;
  }
  while (box->count() > at) box->removeItem(box->count() - 1);
  // Looked up by value, since the current item may have moved. When its value is gone, the box
  // keeps whatever it selected itself.
  const int index = box->findData(current);
  if (index >= 0 && index != box->currentIndex()) box->setCurrentIndex(index);
}

}  // namespace kept_rows
