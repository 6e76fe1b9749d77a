#pragma once
// Rows kept by record id: a list that follows a model places the rows it keeps, in the
// model's order, and drops the ones whose record is gone, instead of deleting and making
// again every row on each notification (which loses hover, focus, open menus and scroll).

#include <QBoxLayout>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;

namespace kept_rows {

// Puts `widget` at `index` of `list`, moving it only when it stands elsewhere.
void place(QBoxLayout* list, QWidget* widget, int index);

// Takes a kept row away: out of the layout and the widget tree at once, its open popups
// (a menu opened from it) closed, and deleted on the next turn of the event loop.
void drop(QBoxLayout* list, QWidget* widget);

// Closes the popups (menus) opened from `widget` or its children.
void closePopups(QWidget* widget);

// Follows `options` (value, label) in the items of `box` from index `from` on, in place:
// an item whose value stays is kept (relabelled when its label changed), new values are
// inserted at their places, gone ones removed. The current item stays current while its
// value is listed. No signal of the box is sent.
void followOptions(QComboBox* box, const std::vector<std::pair<QString, QString>>& options, int from = 0);

// Drops the rows of `rows` (a map from record id to a row) whose id is not in `seen`;
// `widgetOf` gives a row's widget.
template <class Rows, class WidgetOf>
void dropNotSeen(Rows& rows, const QSet<QString>& seen, QBoxLayout* list, WidgetOf widgetOf) {
  for (auto it = rows.begin(); it != rows.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    drop(list, widgetOf(it.value()));
    it = rows.erase(it);
  }
}

template <class Rows>
void dropNotSeen(Rows& rows, const QSet<QString>& seen, QBoxLayout* list) {
  dropNotSeen(rows, seen, list, [](QWidget* w) { return w; });
}

// Follows `records` in `list` from `index` on, one widget kept per record id for as long
// as the id is listed: a new id gets `make(record)`, and every row, kept or new, is
// brought up to date by `update(widget, record)`; rows of ids gone are dropped. Returns
// the index after the last row.
template <class W, class Records, class IdOf, class Make, class Update>
int keep(QBoxLayout* list, QHash<QString, W*>& rows, const Records& records, IdOf idOf, Make make, Update update,
         int index = 0) {
  QSet<QString> seen;
  for (const auto& record : records) {
    const QString id = idOf(record);
    if (seen.contains(id)) continue;
    seen.insert(id);
    auto it = rows.find(id);
    if (it == rows.end()) it = rows.insert(id, make(record));
    update(it.value(), record);
    place(list, it.value(), index++);
  }
  dropNotSeen(rows, seen, list, [](QWidget* w) { return w; });
  return index;
}

// A row of a list whose rows are simple enough to be made again when their record
// changed: kept as it stands while its record's signature is the same.
struct MadeRow {
  QWidget* widget = nullptr;
  QString signature;
};

// Follows `records` in `list` from `index` on: a row is kept by id while its signature
// stays, made again (`make(record)`) when it changed or is new; rows of records gone
// are dropped.
template <class Records, class IdOf, class SignatureOf, class Make>
void follow(QBoxLayout* list, QHash<QString, MadeRow>& rows, const Records& records, IdOf idOf,
            SignatureOf signatureOf, Make make, int index = 0) {
  QSet<QString> seen;
  for (const auto& record : records) {
    const QString id = idOf(record);
    if (seen.contains(id)) continue;
    seen.insert(id);
    const QString signature = signatureOf(record);
    auto it = rows.find(id);
    if (it != rows.end() && it->signature != signature) {
      drop(list, it->widget);
      rows.erase(it);
      it = rows.end();
    }
    if (it == rows.end()) it = rows.insert(id, MadeRow{make(record), signature});
    place(list, it->widget, index++);
  }
  dropNotSeen(rows, seen, list, [](const MadeRow& row) { return row.widget; });
}

}  // namespace kept_rows
