#pragma once
// What the views of the long settings tables' filters share: the filter button, the panel
// of one drop-down chip per filter and the bar of active filters hold no state of their
// own; the page keeps the filter values and passes them in these forms.

#include <QList>
#include <QPair>
#include <QString>

namespace settings_list_filter_views {
// (option value, option label) pairs; filter key -> value; (filter key, text) pairs.
using Options = QList<QPair<QString, QString>>;
using Values = QList<QPair<QString, QString>>;
using Active = QList<QPair<QString, QString>>;
}  // namespace settings_list_filter_views

// What a filter chip needs to know of a filter.
struct FilterChipSpec {
  QString key;
  QString label;
  settings_list_filter_views::Options options;
};
