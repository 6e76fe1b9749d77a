#include "tilvex/core/turkish_case.h"

namespace tilvex::text {

namespace {
constexpr char16_t kDottedCapitalI = u'\u0130';
constexpr char16_t kDotlessSmallI = u'\u0131';
}  // namespace

QString turkishUpper(const QString& text) {
  QString s = text;
  for (QChar& c : s) {
    if (c == QLatin1Char('i')) c = QChar(kDottedCapitalI);
  }
  // The dotless ı already maps to I in the standard mapping.
  return s.toUpper();
}

QString turkishLower(const QString& text) {
  QString s = text;
  for (QChar& c : s) {
    if (c == QLatin1Char('I')) c = QChar(kDotlessSmallI);
  }
  // The dotted İ maps to i plus a combining dot in the standard mapping; Turkish drops the dot.
  for (QChar& c : s) {
    if (c == QChar(kDottedCapitalI)) c = QLatin1Char('i');
  }
  return s.toLower();
}

}  // namespace tilvex::text
