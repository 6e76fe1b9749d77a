#pragma once

#include <QVariant>
#include <QWidget>

namespace components {

// Sets a property that the theme's style sheet reads ("variant", "chosen", …) and, when it
// changed, polishes the widget again: the style sheet reads properties only when polishing.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

}  // namespace components
