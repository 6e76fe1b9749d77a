#pragma once

#include <QWidget>

#include "kit/theme.h"

namespace components {

// A rounded count; takes no space when count < 1 and showZero is false.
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
