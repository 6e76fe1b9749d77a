#pragma once
// The icon tile of the update panel and dialog: 36 px in the tone's soft colour with the
// icon in its strong colour.

#include "domain/tone.h"

#include <QLabel>
#include <QString>

// A 36 px tile in the tone's soft colour with the icon in its strong colour.
class UpdateIcon : public QLabel {
  Q_OBJECT
 public:
  UpdateIcon(const QString& icon, Tone tone, QWidget* parent = nullptr);
  void set(const QString& icon, Tone tone);
  QString iconName() const { return icon_; }

 private:
  QString icon_;
};
