/*
 * A wrapping, selectable label whose colour follows a Tone; set changes text and colour together.
 */
#pragma once

#include "kit/theme.h"

#include <QLabel>
#include <QWidget>

class MoneySentence : public QLabel {
  Q_OBJECT
 public:
  MoneySentence(const QString& key, const QString& text, Tone tone, theme::TextStyle style = theme::TextStyle::body,
                QWidget* parent = nullptr);
  void set(const QString& text, Tone tone);

 private:
  theme::TextStyle style_;
};
