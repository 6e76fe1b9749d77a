#pragma once
// Counts the paint events of the widgets it watches: a test tells a widget left alone from
// one that was drawn again.

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

class PaintCounter : public QObject {
 public:
  void watch(QWidget* w) {
    w->installEventFilter(this);
    counts_[w] = 0;
  }
  // The paints since the widget was watched or the counts were reset (-1: not watched).
  int of(QWidget* w) const { return counts_.value(w, -1); }
  void reset() {
    for (auto it = counts_.begin(); it != counts_.end(); ++it) it.value() = 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      if (auto it = counts_.find(static_cast<QWidget*>(watched)); it != counts_.end()) ++it.value();
    }
    return false;
  }

 private:
  QHash<QWidget*, int> counts_;
};
