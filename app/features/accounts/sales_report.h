#pragma once
// The order rows of a restaurant sales report, merged from its pages.

#include <boost/json.hpp>

#include <vector>

// The order rows of a report: the first page's items, then the further pages' rows when
// they belong to the shown query; a row whose id was already taken is dropped (rows
// without an id share the empty one). Pointers into the two lists.
std::vector<const boost::json::object*> mergeSalesRows(const boost::json::value& firstPageItems,
                                                       const boost::json::array* furtherRows);
