#pragma once
// The licence texts of the components the program carries (its two fonts and the
// native update components), shown in the program's own licence dialog together with a
// way to the toolkit's own licences. Each text is read from its embedded asset only when
// the dialog asks for it.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

struct LicenceEntry {
  QStringList packages;
  QString assetPath;  // relative to the assets folder (core/assets.h)
  // The text of the asset, or an empty text when it cannot be read.
  QString text() const;
};

namespace licences {

void registerEntry(const LicenceEntry& entry);
// The entries in registration order.
const QList<LicenceEntry>& entries();
// "Sparkle" and "WinSparkle", "Manrope" and "Noto Sans" (each registered once).
void registerDefaultEntries();
// A licence text as the view shows it: the lines a paragraph was broken into for a fixed
// width are joined, so the view wraps it at its own width and no line ends half empty;
// blank lines, indented lines, list items and lines without a letter keep their breaks.
QString reflowed(const QString& text);

}  // namespace licences

class LicencesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LicencesDialog(QWidget* parent = nullptr);
};

namespace licences {
void showLicences(QWidget* context);
}
