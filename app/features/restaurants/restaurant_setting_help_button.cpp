/*
 * Opens a small dialog with a title and one wrapped paragraph per line when the button is clicked.
 * The constructor stores the texts, and openHelp builds a new dialog from them on each call.
 */
#include "features/restaurants/restaurant_setting_help_button.h"

#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using theme::TextStyle;

// The base gets an empty second argument; the lines are kept here, where openHelp reads them.
RestaurantSettingHelpButton::RestaurantSettingHelpButton(const QString& title, QStringList lines, const QString& key,
                                                         QWidget* parent)
    : H3DispatchHelpButton(title, {}, parent), title_(title), lines_(std::move(lines)) {
  setObjectName(key);
  connect(this, &QAbstractButton::clicked, this, &RestaurantSettingHelpButton::openHelp);
}

void RestaurantSettingHelpButton::openHelp() {
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("restaurant-help-dialog-") + title_);
  dialog->setWindowTitle(title_);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(6);
  column->addWidget(components::makeLabel(title_, TextStyle::sectionTitle, dialog));
  // as_const keeps the loop from detaching the shared list.
  for (const QString& line : std::as_const(lines_)) {
    auto* label = components::makeLabel(line, TextStyle::body, dialog);
    label->setWordWrap(true);
    // Word wrap needs a known width to work out each label's height, so long texts grow downwards
    // instead of widening the dialog.
    label->setFixedWidth(420);
    column->addWidget(label);
  }
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("filled"), dialog);
  close->setObjectName(QStringLiteral("restaurant-help-close"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignRight);
  components::openModal(dialog);
}
