/*
 * Keeps a program-wide list of the wrappers now shown, from which areas() works out global
 * rectangles afresh at every call.
 */
#include "kit/touch_zoom.h"

#include <QVBoxLayout>

namespace {
QList<PageZoomExclusion*>& registry() {
  static QList<PageZoomExclusion*> set;
  return set;
}
}  // namespace

PageZoomExclusion::PageZoomExclusion(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
}

// By the time the base destructor runs, this class's hideEvent can no longer be reached, so the
// entry is dropped here; a dangling pointer would stay otherwise.
PageZoomExclusion::~PageZoomExclusion() { registry().removeAll(this); }

QList<PageZoomExclusion*> PageZoomExclusion::members() { return registry(); }

QList<QRect> PageZoomExclusion::areas() {
  QList<QRect> out;
  for (PageZoomExclusion* m : registry()) out.push_back(QRect(m->mapToGlobal(QPoint(0, 0)), m->size()));
  return out;
}

void PageZoomExclusion::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!registry().contains(this)) registry().push_back(this);
}

void PageZoomExclusion::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  registry().removeAll(this);
}
