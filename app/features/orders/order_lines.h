#pragma once
// The lines of an order's contents: the title of one line and its detail lines (the
// chosen options, the removed ingredients, the note), and the quantity shown before it.

#include <QString>

#include <boost/json.hpp>

#include <cstdint>
#include <vector>

enum class OrderLineDetailKind { options, removed, note };

struct OrderLineDetail {
  OrderLineDetailKind kind;
  QString text;
  friend bool operator==(const OrderLineDetail&, const OrderLineDetail&) = default;
};

namespace order_lines {

// The trimmed productName, else the name as stored.
QString orderLineTitle(const boost::json::object& line);
// At most one detail of each kind, in the order options, removed, note.
std::vector<OrderLineDetail> orderLineDetails(const boost::json::object& line);
// The quantity of a line: the whole part of a number, the integer of a text, else 1.
std::int64_t lineQuantity(const boost::json::object& line);

}  // namespace order_lines
