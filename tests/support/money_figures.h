#pragma once
// Money figures as the service may write them, for the tables that check what a view shows
// of each: two that no 64-bit kuruş amount holds (shown as "—", never as 0) and one that
// it does; and figures of the wrong type, which no screen reads either.

#include <array>
#include <cstddef>
#include <vector>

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
// Stored amounts of the wrong type: a text that is no whole number, a boolean, an object.
// Every screen shows them as "—", in the lists and the settings rows alike.
inline constexpr std::array<MoneyFigure, 4> kMistypedMoneyFigures{
    {{"\"12,5\"", "—"}, {"\"abc\"", "—"}, {"true", "—"}, {"{}", "—"}}};

// A table of figures followed by the mistyped ones.
template <std::size_t N>
std::vector<MoneyFigure> withMistyped(const std::array<MoneyFigure, N>& figures) {
  std::vector<MoneyFigure> out(figures.begin(), figures.end());
  out.insert(out.end(), kMistypedMoneyFigures.begin(), kMistypedMoneyFigures.end());
  return out;
}

}  // namespace velmora::test
