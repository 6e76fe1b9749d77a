#pragma once
// The theme's text buttons.

#include <QWidget>

class QPushButton;

namespace components {

// A text button of the theme in one of its variants ("filled", "outlined", "text", "danger").
QPushButton* makeButton(const QString& text, const QString& variant = QStringLiteral("filled"),
                        QWidget* parent = nullptr);
// The cancel of a dialog or an editor ("Vazgeç" unless told): a text button in the muted
// ink, never its window's default button (Enter goes to the main action).
QPushButton* makeCancelButton(QWidget* parent = nullptr, const QString& text = QStringLiteral("Vazgeç"));
class BusyLabel;
// A text button whose label is a BusyLabel (the brand loader over the label while busy);
// `label` receives it.
QPushButton* makeBusyButton(const QString& text, BusyLabel*& label, const QString& variant = QStringLiteral("filled"),
                            QWidget* parent = nullptr);

// A button's look ("filled", "outlined", "text", …) after it was made.
void setButtonVariant(QPushButton* button, const QString& variant);

}  // namespace components
