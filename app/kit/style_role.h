#pragma once
// Looks of the application style sheet (theme.cpp) chosen by a widget's properties.

#include "domain/tone.h"

#include <QVariant>

class QWidget;

namespace theme {

// Gives a widget one of the looks the application style sheet names by the property "role";
// an empty role takes it away. A widget already polished is polished again, so a role may
// change while the widget is shown.
void setRole(QWidget* widget, const char* role);
// The same for any other property a rule of the style sheet selects on (e.g. "tone").
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
// Sets the property "tone" ("neutral", "brand", "info", "warning", "danger" or "success").
void setTone(QWidget* widget, Tone tone);

}  // namespace theme
