#pragma once
// The table of the main window's screens and the sizes its rail and side panels share.

#include <QList>
#include <QString>

#include <array>

class Api;

namespace shell {

struct Screen {
  QString title;
  QString icon;
};
// The eight screens in index order (rail, palette and shortcuts share this table).
const std::array<Screen, 8>& screens();
// Index 6 (the account summary) only with the finance right; every other index always.
bool destinationVisible(const Api& api, int index);
// The indexes 0..7 that destinationVisible allows.
QList<int> visibleScreenDigits(const Api& api);
// The messages panel docks when the body keeps at least 1,000 px beside it.
bool messagesDocked(double availableWidth, double panelWidth);

inline constexpr double kMessagesMin = 320, kMessagesMax = 520, kMessagesDefault = 380;
inline constexpr double kDetailMin = 340, kDetailMax = 560, kDetailDefault = 400;
inline constexpr int kRailWide = 200, kRailNarrow = 64, kRailWideLayout = 160, kRailAnimationMs = 160;

}  // namespace shell
