/*
 * Maps asset names to resource paths under one root, and reads, checks and registers the files
 * found there. The check runs over a fixed list of names, and the names it returns can go straight
 * into the failure message. Nothing is cached, so each call opens or lists the resources afresh.
 */
#include "core/assets.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace assets {

namespace {
const QString kRoot = QStringLiteral(":/assets/");
}

QString path(const QString& name) { return kRoot + name; }

QByteArray read(const QString& name) {
  QFile file(path(name));
  // A failed open gives the same empty array as an empty file, so callers cannot tell the two
  // apart.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool exists(const QString& name) { return QFile::exists(path(name)); }

QStringList required() {
  return {QStringLiteral("contracts.json"),           QStringLiteral("sounds/notification.wav"),
          QStringLiteral("native-licenses.txt"),      QStringLiteral("fonts/LICENSE-Manrope.txt"),
          QStringLiteral("fonts/LICENSE-NotoSans.txt"), QStringLiteral("fonts/Manrope-Medium.ttf"),
          QStringLiteral("fonts/Manrope-SemiBold.ttf"), QStringLiteral("fonts/Manrope-Bold.ttf"),
          // The map's label family: a system without it would draw labels in another one.
          QStringLiteral("fonts/NotoSans-Regular.ttf"), QStringLiteral("fonts/NotoSans-Bold.ttf")};
}

QStringList unreadable() {
  QStringList out;
  for (const QString& name : required()) {
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) out << name;
  }
  return out;
}

int registerFonts() {
  int loaded = 0;
  const QDir dir(path(QStringLiteral("fonts")));
  for (const QString& f : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
    // Font ids start at 0 and -1 means failure, so id 0 counts as loaded.
    if (QFontDatabase::addApplicationFont(dir.filePath(f)) >= 0) ++loaded;
  }
  return loaded;
}

QString startFailureMessage(const QStringList& missing) {
  QString text = QStringLiteral(
      "Velmora Operasyon başlatılamadı: uygulamanın kendi dosyaları okunamadı. "
      "Uygulamayı yeniden kurun.");
  // An empty list leaves just the general sentence, without the heading for file names.
  if (!missing.isEmpty()) text += QStringLiteral("\n\nOkunamayan dosyalar: ") + missing.join(QStringLiteral(", "));
  return text;
}

}  // namespace assets
