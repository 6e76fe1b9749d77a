#pragma once
// Money figures as the service may write them, for the tables that check what a view shows
// of each: two that no 64-bit kuruş amount holds (shown as "—", never as 0) and one that
// it does; and figures of the wrong type, which no screen reads either.

#include <array>
#include <cstddef>
#include <string_view>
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

// Amounts stored in a form no kuruş figure is read from: texts that are not whole decimal
// digits, a boolean, a list, and a whole number beyond the 64-bit range as a number and as a
// text of digits. Each is shown "—" and left out of every sum, net and sentence, never 0.
inline constexpr std::array<const char*, 6> kUnreadableMoneyFigures{
    {R"("12,5")", R"("abc")", "true", "[1]", "9223372036854775808", R"("9223372036854775808")"}};

// kMoneyFigures, a text of whole digits (read as its number) and every unreadable figure,
// as the lists and cards write them.
inline std::vector<MoneyFigure> storedMoneyFigures() {
  std::vector<MoneyFigure> all(kMoneyFigures.begin(), kMoneyFigures.end());
  all.push_back({R"("12345")", "123,45 ₺"});
  for (const char* figure : kUnreadableMoneyFigures)
    if (std::string_view(figure) != kMoneyFigures[0].figure) all.push_back({figure, "—"});
  return all;
}

}  // namespace velmora::test
