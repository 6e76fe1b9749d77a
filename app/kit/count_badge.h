#pragma once

#include <QWidget>

class QPainter;

#include "kit/theme.h"

namespace components {

// A rounded count; takes no space when count < 1 and showZero is false. Its text is
// badgeText's ("99+" from 100 on), its ends are half circles at every width.
class CountBadge : public QWidget {
  Q_OBJECT
 public:
  explicit CountBadge(qint64 count = 0, Tone tone = Tone::danger, bool showZero = false, bool muted = false,
                      QWidget* parent = nullptr);
  void set(qint64 count, Tone tone, bool showZero = false, bool muted = false);
  void setCount(qint64 count);
  qint64 count() const { return count_; }
  bool isDrawn() const { return count_ >= 1 || showZero_; }
  bool isQuiet() const { return muted_ || count_ < 1; }
  QString text() const;
  QColor background() const;
  QColor foreground() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The size of the badge of `count` (a circle up to two digits, a pill beyond).
  static QSize sizeFor(qint64 count);
  // Draws the badge of `count` into `box`, its own box (sizeFor(count) where the view puts
  // it): the widget draws itself so, and views that paint their rows alike.
  static void paint(QPainter& painter, const QRect& box, qint64 count, Tone tone = Tone::danger, bool muted = false);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();
  qint64 count_ = 0;
  Tone tone_ = Tone::danger;
  bool showZero_ = false;
  bool muted_ = false;
};

}  // namespace components
