/*
 * Defines the screen table and the rules for which screens are listed and when the messages panel
 * docks. A screen is known by its position in the table, so reordering it would also move the
 * finance check on index 6.
 */
#include "shell/shell.h"

#include "core/api.h"
#include "kit/style_role.h"

namespace shell {

const std::array<Screen, 8>& screens() {
  static const std::array<Screen, 8> table = {{
      {QStringLiteral("Harita"), QStringLiteral("map")},
      {QStringLiteral("Siparişler"), QStringLiteral("parcel")},
      {QStringLiteral("Kuryeler"), QStringLiteral("two_wheeler")},
      {QStringLiteral("Restoranlar"), QStringLiteral("shop")},
      {QStringLiteral("İletişim"), QStringLiteral("chat")},
      {QStringLiteral("Operasyon Özeti"), QStringLiteral("chart")},
      {QStringLiteral("Hesap Özeti"), QStringLiteral("wallet")},
      {QStringLiteral("Ayarlar"), QStringLiteral("sliders")},
  }};
  return table;
}

bool destinationVisible(const Api& api, int index) { return index == 6 ? api.canWriteFinance() : true; }

QList<int> visibleScreenDigits(const Api& api) {
  QList<int> out;
  for (int i = 0; i < 8; ++i) {
    if (destinationVisible(api, i)) out << i;
  }
  return out;
}

// With a 380 px panel, a width of 1400 leaves 1020 and docks; 1300 leaves 920 and does not.
bool messagesDocked(double availableWidth, double panelWidth) { return availableWidth - panelWidth >= 1000.0; }

}  // namespace shell
