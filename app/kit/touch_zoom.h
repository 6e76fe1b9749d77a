#pragma once
// PageZoomExclusion: marks a map's screen area as one a page-level zoom gesture must leave
// to the map. While on screen it is a member of the program-wide set of exclusion areas.
// It lays out, paints and takes pointer events exactly as its one child does.

#include <QList>
#include <QRect>
#include <QWidget>

class PageZoomExclusion : public QWidget {
  Q_OBJECT
 public:
  explicit PageZoomExclusion(QWidget* child, QWidget* parent = nullptr);
  ~PageZoomExclusion() override;
  QWidget* child() const { return child_; }

  // The members on screen now and their areas in global coordinates.
  static QList<PageZoomExclusion*> members();
  static QList<QRect> areas();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QWidget* child_;
};
