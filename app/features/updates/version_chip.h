#pragma once
// A version number as a chip in the update dialog, the current one set apart from the
// offered one.

#include <QLabel>
#include <QString>

// One version as a chip (the current version or the offered one).
class VersionChip : public QLabel {
  Q_OBJECT
 public:
  VersionChip(const QString& version, bool current, QWidget* parent = nullptr);
};
