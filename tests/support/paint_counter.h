#pragma once
// Counts the paint events of the widgets it watches and the parts they were asked to draw:
// a test tells a widget (or a part of one) left alone from one that was drawn again.

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

class PaintCounter : public QObject {
 public:
  void watch(QWidget* w) {
    w->installEventFilter(this);
    counts_[w] = 0;
  }
  // The paints since the widget was watched or the counts were reset (-1: not watched).
  int of(QWidget* w) const { return counts_.value(w, -1); }
  // The union of the parts drawn since then.
  QRegion painted(QWidget* w) const { return regions_.value(w); }
  void reset() {
    for (auto it = counts_.begin(); it != counts_.end(); ++it) it.value() = 0;
    regions_.clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = static_cast<QWidget*>(watched);
      if (auto it = counts_.find(w); it != counts_.end()) {
        ++it.value();
        regions_[w] += static_cast<QPaintEvent*>(e)->region();
      }
    }
    return false;
  }

 private:
  QHash<QWidget*, int> counts_;
  QHash<QWidget*, QRegion> regions_;
};
