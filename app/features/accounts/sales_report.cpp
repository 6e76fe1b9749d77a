/*
 * Joins the pages of order rows into one list of pointers for the sales table, skipping entries
 * that are not JSON objects.
 */
#include "features/accounts/sales_report.h"

#include "core/data.h"

#include <QSet>
#include <QString>

namespace json = boost::json;

// Ids 1, 2 followed by 2, 3 give 1, 2, 3, so the first page's copy wins; changing either list
// afterwards can leave the pointers dangling.
std::vector<const json::object*> mergeSalesRows(const json::value& firstPageItems, const json::array* furtherRows) {
  std::vector<const json::object*> out;
  QSet<QString> seen;
  const auto take = [&](const json::value& row) {
    if (!row.is_object()) return;
    const json::value* id = row.as_object().if_contains("id");
    const QString key = id ? data::textOf(*id) : QString();
    if (seen.contains(key)) return;
    seen.insert(key);
    out.push_back(&row.as_object());
  };
  if (firstPageItems.is_array()) {
    out.reserve(firstPageItems.as_array().size() + (furtherRows ? furtherRows->size() : 0));
    seen.reserve(int(out.capacity()));
    for (const auto& row : firstPageItems.as_array()) take(row);
  }
  if (furtherRows) {
    for (const auto& row : *furtherRows) take(row);
  }
  return out;
}
