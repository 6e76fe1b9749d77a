#pragma once
// What the package credit views of the settings screen and the credits page share: the
// colours of a credit tone.

#include "domain/package_credits.h"

#include <QColor>

class QLabel;

namespace package_credit_views {

struct ToneColors {
  QColor ground, frame, value, title, caption;
};

ToneColors colorsOf(package_credits::PackageCreditTone tone);
// Sets the text colour of a label.
void color(QLabel* label, const QColor& c);

}  // namespace package_credit_views
