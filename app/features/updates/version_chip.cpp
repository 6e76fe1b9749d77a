/*
 * Sets up a label as a chip whose look the theme can choose by its role and "current" property.
 */
#include "features/updates/version_chip.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QLabel>

VersionChip::VersionChip(const QString& version, bool current, QWidget* parent) : QLabel(parent) {
  // Keeps markup in a version string literal.
  setTextFormat(Qt::PlainText);
  setText(version);
  QFont f = theme::font(theme::TextStyle::label);
  f.setStyleStrategy(QFont::PreferAntialias);
  setFont(f);
  theme::setRole(this, "version");
  theme::setStyleProperty(this, "current", current);
}
