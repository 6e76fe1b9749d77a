#pragma once
// The licence texts of the components the program carries (its two fonts and the
// native components of the updater), shown in the program's own licence dialog. Each
// text is read from its asset only when the dialog asks for it.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

struct LicenceEntry {
  QStringList packages;
  QString assetPath;  // relative to the assets folder
  // The text of the asset, or an empty text when it cannot be read.
  QString text() const;
};

namespace licences {

void registerEntry(const LicenceEntry& entry);
// The entries in registration order.
const QList<LicenceEntry>& entries();
// The update components, "Manrope" and "Noto Sans" (each registered once).
void registerDefaultEntries();
// The assets folder: "assets" beside the program, else the source tree's.
QString assetsFolder();

}  // namespace licences

class LicencesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LicencesDialog(QWidget* parent = nullptr);
};

namespace licences {
void showLicences(QWidget* context);
}
