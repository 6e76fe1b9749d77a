#pragma once
// The program's own files (input schemas, notification sound, licence texts, fonts) are
// compiled into the application library as Qt resources under ":/assets/". Every reader
// finds them here, so the program runs wherever it is copied and never looks for its
// source folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace assets {

// The resource path of an asset named relative to the assets folder
// ("sounds/notification.wav" -> ":/assets/sounds/notification.wav").
QString path(const QString& name);
// The asset's bytes; empty when it is missing or cannot be read.
QByteArray read(const QString& name);
bool exists(const QString& name);

// The assets the program cannot start without, relative to the assets folder.
QStringList required();
// Those of required() that are missing or empty, in the same order.
QStringList unreadable();

// Registers the carried font files with the font database. Returns the number of files
// that loaded.
int registerFonts();

// The sentence shown when the program cannot start because assets are missing.
QString startFailureMessage(const QStringList& missing);

}  // namespace assets
