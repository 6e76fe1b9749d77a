/*
 * A card for one labelled value that can also act as a button. set changes value, caption and tone
 * in place; label, icon and tap action stay as constructed.
 */
#pragma once

#include "kit/theme.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>

class MoneyTile : public QFrame {
  Q_OBJECT
 public:
  MoneyTile(const QString& key, const QString& label, const QString& value, const QString& caption, Tone tone,
            const QString& icon = QString(), std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void set(const QString& value, const QString& caption, Tone tone);
  QString valueText() const;
  QLabel* valueLabel() const { return value_; }
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void fitValue();
  Tone tone_;
  /* When empty, the tile has no hand cursor or chevron and ignores clicks. */
  std::function<void()> onTap_;
  QLabel* value_;
  QLabel* caption_;
};
