#pragma once
// The texts of the learned dispatch values: a duration in minutes and seconds, a
// preparation delay with its sign, a speed factor. The learned-values section, the
// restaurants' preparation times and the courier operation settings show them alike.

#include <QString>

namespace h3_learned_values {

QString h3DurationText(double seconds);
QString h3PrepDelayText(double seconds);
QString h3SpeedFactorText(double factor);

}  // namespace h3_learned_values
