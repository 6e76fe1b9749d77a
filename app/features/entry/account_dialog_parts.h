#pragma once
// The pieces the account dialogs share (inside app/features/entry only): the main button
// with its loader, "Vazgeç", the small grey note, the form's foot with its error banner,
// and the dialog frame with its title.

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

namespace account_dialog_parts {

QPushButton* mainButton(const QString& text, components::BusyLabel*& label, const QString& key, QWidget* parent,
                        const QString& variant = QStringLiteral("filled"));
QPushButton* cancelButton(QWidget* parent);
QLabel* smallMuted(const QString& text, QWidget* parent);

// The foot of a form dialog: the hidden error banner, then "Vazgeç" and the main button
// at the right. Cancelling rejects the dialog.
struct FormFooter {
  components::InlineBanner* error;
  QPushButton* cancel;
  QPushButton* main;
};

FormFooter addFormFooter(QDialog* dialog, QVBoxLayout* layout, const QString& mainText,
                         components::BusyLabel*& mainLabel, const QString& mainKey);
QDialog* dialogFrame(QWidget* parent, const QString& title, int width);
QLabel* dialogTitle(const QString& text, QWidget* parent);

}  // namespace account_dialog_parts
