/*
 * Keeps one process-wide list of licence entries and shows it in a dialog, with names on the left
 * and the chosen text on the right. Showing the dialog builds its rows from that list; each change
 * of row then reads the entry's asset, joins its broken lines and puts the result in the text
 * view. Rows and entries are matched by index alone, so the list must only grow at its end, and
 * entries have to be registered before a dialog is built to get a row in it.
 */
#include "shell/licences.h"

#include "core/assets.h"
#include "kit/buttons.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace licences {
namespace {
// The list is built on the first call, so it exists for whichever caller comes first.
QList<LicenceEntry>& registry() {
  static QList<LicenceEntry> list;
  return list;
}
}  // namespace

void registerEntry(const LicenceEntry& entry) {
  // Two entries are the same when their package lists match in content and order; the first one
  // stays and the later asset path is dropped. This lets registerDefaultEntries run twice without
  // doubling rows.
  for (const LicenceEntry& e : registry())
    if (e.packages == entry.packages) return;
  registry() << entry;
}

const QList<LicenceEntry>& entries() { return registry(); }

void registerDefaultEntries() {
  // The native update components.
  registerEntry({{QStringLiteral("Sparkle"), QStringLiteral("WinSparkle")}, QStringLiteral("native-licenses.txt")});
  registerEntry({{QStringLiteral("Manrope")}, QStringLiteral("fonts/LICENSE-Manrope.txt")});
  registerEntry({{QStringLiteral("Noto Sans")}, QStringLiteral("fonts/LICENSE-NotoSans.txt")});
}

QString reflowed(const QString& text) {
  // Counts leading characters, not columns: a tab counts as one, the same as a space.
  auto indent = [](const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && line[n].isSpace()) ++n;
    return n;
  };
  auto hasLetter = [](const QString& t) {
    return std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetter(); });
  };
  // Also true for text without letters, so the join test asks hasLetter first.
  auto capitals = [](const QString& t) { return t == t.toUpper(); };
  // A line of its own: a list item, a field ("License: ...") or a copyright notice.
  auto ownLine = [](const QString& t) {
    if (t.startsWith(u'-') || t.startsWith(u'*') || t.startsWith(QChar(0x2022))) return true;
    if (t.startsWith(QLatin1String("Copyright"))) return true;
    // "License: MIT" counts as a field, while a lone ":" does not because the first word needs
    // more than one character.
    if (const QString first = t.section(u' ', 0, 0); first.size() > 1 && first.endsWith(u':')) return true;
    qsizetype digits = 0;
    while (digits < t.size() && t[digits].isDigit()) ++digits;
    // "1. Terms" and "2) Terms" match; "2024 edition" and a bare "12" do not.
    return digits > 0 && digits < t.size() && (t[digits] == u'.' || t[digits] == u')');
  };
  QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
  // A lone "." is a blank line of a text that may have none (the Debian copyright form).
  for (QString& line : lines)
    if (line.trimmed() == QLatin1String(".")) line.clear();
  QString out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Both neighbours come from the input and not from the output, so a long paragraph chains line
    // by line: each line is compared only with the one directly above it.
    const QString before = i > 0 ? lines[i - 1].trimmed() : QString();
    const QString now = lines[i].trimmed();
    // A line goes on from the one before when both carry words at the same indent, it
    // is no line of its own, and the line before is no heading in capitals over it.
    const bool join = i > 0 && hasLetter(before) && hasLetter(now) && !ownLine(now) &&
                      indent(lines[i - 1]) == indent(lines[i]) && !(capitals(before) && !capitals(now));
    // The separator goes in front of each line but the first, so no break is added at the end.
    // "Permission is" and "hereby granted" become one line, while "MIT LICENSE" over "Permission
    // is" stays two.
    if (i > 0) out += join ? u' ' : u'\n';
    // A joined line loses its indent, which would otherwise leave a gap in mid-sentence; an
    // unjoined one keeps it.
    out += join ? now : lines[i];
  }
  return out;
}

// Returns at once: open() does not block, and the dialog deletes itself when closed, so callers
// keep no pointer to it.
void showLicences(QWidget* context) {
  auto* dialog = new LicencesDialog(context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  components::dimWindowBehind(dialog);
  dialog->open();
}

}  // namespace licences

QString LicenceEntry::text() const { return QString::fromUtf8(assets::read(assetPath)); }

LicencesDialog::LicencesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("licences-dialog"));
  setWindowTitle(QStringLiteral("Lisanslar"));
  resize(720, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(components::makeLabel(QStringLiteral("Lisanslar"), theme::TextStyle::sectionTitle, this));
  auto* row = new QHBoxLayout;
  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("licences-list"));
  theme::useListTiles(list);
  list->setFixedWidth(200);
  auto* text = new QPlainTextEdit(this);
  text->setObjectName(QStringLiteral("licences-text"));
  text->setReadOnly(true);
  for (const LicenceEntry& e : licences::entries()) list->addItem(e.packages.join(QStringLiteral(", ")));
  row->addWidget(list);
  row->addWidget(text, 1);
  layout->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  // The toolkit's own licences live in its about box.
  auto* toolkit = components::makeButton(QStringLiteral("Qt lisansları"), QStringLiteral("outlined"), this);
  toolkit->setObjectName(QStringLiteral("licences-toolkit"));
  connect(toolkit, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this, QStringLiteral("Qt")); });
  buttons->addWidget(toolkit);
  buttons->addStretch(1);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("filled"), this);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list, &QListWidget::currentRowChanged, this, [text](int row) {
    // The row is -1 when nothing is current; that clears the text.
    const auto& all = licences::entries();
    text->setPlainText(row >= 0 && row < all.size() ? licences::reflowed(all[row].text()) : QString());
  });
  // Has to follow the connect above, since this selection is what fills the text view at the
  // start.
  if (list->count() > 0) list->setCurrentRow(0);
}
