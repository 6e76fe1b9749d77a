#pragma once
// Turkish wording of the sales figures shared by the money screens.

#include <QString>

namespace sales {

// A day "yyyy-MM-dd" as "dd.MM.yyyy" and the Turkish weekday ("05.03.2026 Perşembe");
// any other text is given back unchanged.
QString salesDayLabel(const QString& day);

}  // namespace sales
