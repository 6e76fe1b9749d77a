/*
 * Passes the property on unchanged to theme::setStyleProperty, which does the work.
 */
#include <QStyle>

#include "kit/style_property.h"
#include "kit/style_role.h"

namespace components {

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  theme::setStyleProperty(widget, name, value);
}

}  // namespace components
