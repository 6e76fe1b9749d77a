#pragma once
// The program's "Manrope" at a size in logical pixels, fractional sizes such as 10.5
// included (they go through points at 96 dpi), for text the type scale does not name.

#include <QFont>

namespace theme {

QFont sizedFont(double pixels, int weight);

}  // namespace theme
