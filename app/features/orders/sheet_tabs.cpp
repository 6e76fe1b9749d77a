/*
 * Holds the colours and fonts shared by pill tabs, and the colour blend used for their fades.
 */
#include "features/orders/sheet_tabs.h"

#include "kit/theme.h"

#include <algorithm>

namespace sheet_tabs {

// The header's extern declarations give these constants external linkage; without them each const
// would be private to its own file.
const QColor kBlue = theme::color(theme::indigo);
const QColor kSand = theme::color(theme::mapChipFill);
const QColor kInk = theme::color(theme::listInk);
const QColor kGrey = theme::color(theme::listMutedInk);

QFont labelFont(const QFont& base, bool compact) {
  QFont f = base;
  f.setPixelSize(compact ? 11 : 12);  // 11.5 / 12.5 px on whole pixels
  f.setWeight(QFont::Bold);
  return f;
}

// Same pixel size as the label but heavier, so counts must be measured with this font.
QFont countFont(const QFont& base, bool compact) {
  QFont f = labelFont(base, compact);
  f.setWeight(QFont::ExtraBold);
  return f;
}

// Blends each channel on its own: red 0.2 to 0.6 at t = 0.25 gives 0.3. Alpha is not carried over;
// the result is opaque.
QColor mix(const QColor& from, const QColor& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

}  // namespace sheet_tabs
