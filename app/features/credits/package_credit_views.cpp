/*
 * Gives each credit tone its five colours and colours a label through its palette.
 */
#include "features/credits/package_credit_views.h"

#include "kit/theme.h"

#include <QLabel>
#include <QPalette>

using package_credits::PackageCreditTone;

namespace package_credit_views {

// The values follow the field order of ToneColors: ground, frame, value, title, caption. All are
// QColor, so a swapped pair still compiles and shows only on screen.
ToneColors colorsOf(PackageCreditTone tone) {
  switch (tone) {
    case PackageCreditTone::normal:
      return {theme::color(theme::brandSoft), theme::color(theme::ownBubbleLine), theme::color(theme::brandDeep),
              theme::color(theme::brand), theme::color(theme::mutedInk)};
    case PackageCreditTone::warning:
      return {theme::color(theme::warningSoft), theme::color(theme::warningLine), theme::color(theme::warning),
              theme::color(theme::warning), theme::color(theme::warning)};
    case PackageCreditTone::danger:
      return {theme::color(theme::dangerSoft), theme::color(theme::dangerLine), theme::color(theme::danger),
              theme::color(theme::danger), theme::color(theme::danger)};
    case PackageCreditTone::unlimited:
      return {theme::color(theme::infoSoft), theme::color(theme::infoLine), theme::color(theme::info),
              theme::color(theme::info), theme::color(theme::ink)};
    case PackageCreditTone::unknown:
      break;
  }
  // Reached for the unknown tone, and also for a value outside the enum, which then gets the same
  // faint colours.
  return {theme::color(theme::fieldFill), theme::color(theme::line), theme::color(theme::faintInk),
          theme::color(theme::faintInk), theme::color(theme::faintInk)};
}

void color(QLabel* label, const QColor& c) {
  // Works on a copy of the label's palette so that its other roles stay. Without a colour group,
  // setColor() sets the active, inactive and disabled text alike.
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, c);
  label->setPalette(p);
}

}  // namespace package_credit_views
