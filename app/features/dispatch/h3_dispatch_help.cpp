/*
 * Turns guide entries of the contracts asset into typed help records and shows them in modal
 * dialogs. A setting's record joins two tables, texts and pictures, under the same key, and the
 * record readers return nullopt when there is too little to show. The show calls start from those
 * readers: with a record they open a dialog under the caller's window and drop its int result, so
 * that callers only learn when it is over.
 */
#include "features/dispatch/h3_dispatch_help.h"

#include "core/contracts.h"
#include "core/data.h"
#include "features/dispatch/h3_dispatch_help_dialog.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

const json::value& guideEntry(std::string_view key) { return data::member(Contracts::member("guide"), key); }

}  // namespace

H3HelpScene H3HelpScene::from(const json::value& value) {
  H3HelpScene scene;
  scene.value = data::textOf(data::member(value, "value"));
  // Entries that are not objects are skipped and the others keep their order: an object, a number
  // and an object give two shapes. If "shapes" is not an array, the scene has none.
  if (const json::array* shapes = data::member(value, "shapes").if_array())
    for (const json::value& s : *shapes)
      if (const json::object* o = s.if_object()) scene.shapes.push_back(*o);
  return scene;
}

namespace h3_dispatch_help {

QDialogButtonBox* closeButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("text"));
  buttons->addButton(close, QDialogButtonBox::RejectRole);
  // The box's own rejected signal is connected to nothing here, so this connection is what makes
  // the button close the dialog.
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  return buttons;
}

std::optional<H3DispatchHelp> h3DispatchHelpFor(const QString& key) {
  const std::string k = key.toStdString();
  const json::value& texts = data::member(guideEntry("H3_DISPATCH_SETTING_HELP"), k);
  const json::value& pictures = data::member(guideEntry("H3_DISPATCH_HELP_PICTURES"), k);
  const QString more = data::textOf(data::member(texts, "more"));
  const json::object* pictureEntry = pictures.if_object();
  // Only the "more" text and a non-empty picture object are required. A record is still returned
  // when the "less" text or one of the two scenes is absent.
  if (more.isEmpty() || !pictureEntry || pictureEntry->empty()) return std::nullopt;
  return H3DispatchHelp{more, data::textOf(data::member(texts, "less")), H3HelpScene::from(data::member(pictures, "more")),
                        H3HelpScene::from(data::member(pictures, "less"))};
}

std::pair<QString, QString> h3DispatchHelpHeadings() {
  const json::value& headings = guideEntry("H3_DISPATCH_HELP_HEADINGS");
  QString more = data::textOf(data::member(headings, "more"));
  QString less = data::textOf(data::member(headings, "less"));
  if (more.isEmpty()) more = QStringLiteral("Artınca");
  if (less.isEmpty()) less = QStringLiteral("Azalınca");
  return {more, less};
}

std::optional<H3WindowsHelp> h3DispatchWindowsHelp() {
  const json::value& entry = guideEntry("H3_DISPATCH_WINDOWS_HELP");
  H3WindowsHelp help;
  help.title = data::textOf(data::member(entry, "title"));
  if (help.title.isEmpty()) help.title = QStringLiteral("Saatler");
  if (const json::array* lines = data::member(entry, "lines").if_array()) {
    for (const json::value& line : *lines) {
      const QString t = data::textOf(line);
      if (!t.isEmpty()) help.lines << t;
    }
  }
  // The fallback title does not count as help: an entry with a title but no non-empty line gives
  // nullopt, and no dialog opens.
  if (help.lines.isEmpty()) return std::nullopt;
  return help;
}

Task<void> showH3DispatchHelp(QWidget* context, const QString& key, const QString& title) {
  const auto help = h3DispatchHelpFor(key);
  if (!help) return resolvedTask();
  // The parent is the whole window, not the small widget that asked. A null context gives a dialog
  // without a parent.
  auto* dialog = new H3DispatchHelpDialog(key, title, *help, context ? context->window() : nullptr);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

Task<void> showH3DispatchWindowsHelp(QWidget* context) {
  const auto help = h3DispatchWindowsHelp();
  if (!help) return resolvedTask();
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("h3-help-windows"));
  dialog->setWindowTitle(help->title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(6);
  layout->addWidget(components::makeLabel(help->title, theme::TextStyle::sectionTitle));
  for (const QString& line : help->lines) {
    auto* label = components::makeLabel(line, theme::TextStyle::body);
    label->setWordWrap(true);
    label->setFixedWidth(420);
    layout->addWidget(label);
  }
  layout->addWidget(closeButtons(dialog));
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace h3_dispatch_help
