#pragma once
// Money figures as the service may write them, for the tables that check what a view shows
// of each: two that no 64-bit kuruş amount holds (shown as "—", never as 0) and one that
// it does.

#include <array>

namespace velmora::test {

struct MoneyFigure {
  const char* figure;  // as the service writes it
  const char* shown;
};

// The amount as the lists and cards write it.
inline constexpr std::array<MoneyFigure, 3> kMoneyFigures{
    {{"9223372036854775808", "—"}, {"-1e300", "—"}, {"12345", "123,45 ₺"}}};
// The amount as the order screens and the settings rows write it, the sign first.
inline constexpr std::array<MoneyFigure, 3> kOrderMoneyFigures{
    {{"9223372036854775808", "—"}, {"-1e300", "—"}, {"12345", "₺123,45"}}};

}  // namespace velmora::test
