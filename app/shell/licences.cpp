#include "shell/licences.h"

#include "kit/components.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace licences {
namespace {
QList<LicenceEntry>& registry() {
  static QList<LicenceEntry> list;
  return list;
}
}  // namespace

QString assetsFolder() {
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
  if (QDir(beside).exists()) return beside;
  return QStringLiteral(VELMORA_SOURCE_ASSETS);
}

void registerEntry(const LicenceEntry& entry) {
  for (const LicenceEntry& e : registry())
    if (e.packages == entry.packages) return;
  registry() << entry;
}

const QList<LicenceEntry>& entries() { return registry(); }

void registerDefaultEntries() {
  // The updater's native components: the signature check and the transport.
  registerEntry({{QStringLiteral("libsodium"), QStringLiteral("libcurl")}, QStringLiteral("native-licenses.txt")});
  registerEntry({{QStringLiteral("Manrope")}, QStringLiteral("fonts/LICENSE-Manrope.txt")});
  registerEntry({{QStringLiteral("Noto Sans")}, QStringLiteral("fonts/LICENSE-NotoSans.txt")});
}

void showLicences(QWidget* context) {
  auto* dialog = new LicencesDialog(context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace licences

QString LicenceEntry::text() const {
  QFile file(QDir(licences::assetsFolder()).filePath(assetPath));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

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
  list->setFixedWidth(200);
  auto* text = new QPlainTextEdit(this);
  text->setReadOnly(true);
  for (const LicenceEntry& e : licences::entries()) list->addItem(e.packages.join(QStringLiteral(", ")));
  row->addWidget(list);
  row->addWidget(text, 1);
  layout->addLayout(row, 1);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("filled"), this);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list, &QListWidget::currentRowChanged, this, [text](int row) {
    const auto& all = licences::entries();
    text->setPlainText(row >= 0 && row < all.size() ? all[row].text() : QString());
  });
  if (list->count() > 0) list->setCurrentRow(0);
}
