/*
 * Builds the widgets the account dialogs have in common and wires the little they share.
 * addFormFooter puts a hidden error banner and a row made by cancelButton and mainButton at the
 * end of a form's layout, then hands the pieces back in a FormFooter. The widgets are given a Qt
 * parent, which owns them, so callers keep plain pointers. A dialog starts with dialogFrame, fills
 * its layout and adds the footer last.
 */
#include "features/entry/account_dialog_parts.h"

#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

using components::BusyLabel;
using components::InlineBanner;

namespace account_dialog_parts {

// The button's own text is empty, since the words are drawn by a BusyLabel laid out inside it.
// That label comes back through the reference, so the caller can switch its loader on and off.
QPushButton* mainButton(const QString& text, BusyLabel*& label, const QString& key, QWidget* parent,
                        const QString& variant) {
  auto* button = components::makeButton(QString(), variant, parent);
  button->setObjectName(key);
  auto* layout = new QHBoxLayout(button);
  layout->setContentsMargins(16, 0, 16, 0);
  label = new BusyLabel(text, false, QColor(theme::white), 18, button);
  layout->addWidget(label, 0, Qt::AlignCenter);
  // A push button computes its size from its own text, which is empty here, so the width comes
  // from the label: its hint plus 40, of which 32 are the side margins.
  button->setMinimumWidth(label->sizeHint().width() + 40);
  return button;
}

// No click handler is attached here; the caller connects the button to its dialog's reject.
QPushButton* cancelButton(QWidget* parent) {
  return components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), parent);
}

QLabel* smallMuted(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, theme::TextStyle::small, parent, theme::color(theme::mutedInk));
  label->setWordWrap(true);
  return label;
}

FormFooter addFormFooter(QDialog* dialog, QVBoxLayout* layout, const QString& mainText, BusyLabel*& mainLabel,
                         const QString& mainKey) {
  FormFooter footer;
  footer.error = new InlineBanner(QString(), Tone::danger, dialog);
  footer.error->hide();
  layout->addWidget(footer.error);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  footer.cancel = cancelButton(dialog);
  footer.main = mainButton(mainText, mainLabel, mainKey, dialog);
  buttons->addWidget(footer.cancel);
  buttons->addWidget(footer.main);
  layout->addLayout(buttons);
  // The main button gets no handler here, so the caller connects footer.main itself.
  QObject::connect(footer.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Enter belongs to the fields (each says what it does); the dialog must not also press
  // whichever button the toolkit made the default ("Kodu yeniden gönder" in the code step).
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->setAutoDefault(false);
  return footer;
}

// Only the width is fixed; the height is left to fitHeightToContent. The title goes to the window
// alone, and a heading inside the dialog is added with dialogTitle.
QDialog* dialogFrame(QWidget* parent, const QString& title, int width) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(title);
  dialog->setFixedWidth(width);
  components::fitHeightToContent(dialog);
  return dialog;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
  return components::makeLabel(text, theme::TextStyle::sectionTitle, parent);
}

}  // namespace account_dialog_parts
