/*
 * Makes the theme's push buttons: each starts in makeButton, which stores the variant name as a
 * dynamic property for the style sheet, and the busy kind shows its text through a child
 * BusyLabel.
 */
#include <QHBoxLayout>
#include <QPushButton>

#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/style_role.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("variant", variant);
  button->setFont(theme::font(TextStyle::button));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* makeCancelButton(QWidget* parent, const QString& text) {
  auto* button = makeButton(text, QStringLiteral("muted"), parent);
  button->setAutoDefault(false);
  return button;
}

QPushButton* makeBusyButton(const QString& text, BusyLabel*& label, const QString& variant, QWidget* parent) {
  auto* button = makeButton(QString(), variant, parent);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(16, 0, 16, 0);
  const bool filled = variant == QLatin1String("filled") || variant == QLatin1String("danger");
  label = new BusyLabel(text, false, filled ? QColor(theme::white) : theme::color(theme::brand), 18, button);
  row->addWidget(label, 0, Qt::AlignCenter);
  // The button's own text is empty, so its size hint does not count the label; the width is set
  // here once, such as 100 for a label 60 wide.
  button->setMinimumWidth(label->sizeHint().width() + 40);
  return button;
}

void setButtonVariant(QPushButton* button, const QString& variant) {
  // Setting the property alone would leave a button already shown in its old look.
  theme::setStyleProperty(button, "variant", variant);
}

}  // namespace components
