#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace components {

// One corner of a rounded widget (its host), above everything the host holds: over the part
// of its square outside the rounded shape it paints what lies behind the host, smoothed along
// the arc (a mask alone cuts whole pixels). Behind a window host (a dialog drawn as a card) lie
// the windows it was opened over. Corners: 0 top left, 1 top right, 2 bottom left, 3 bottom
// right.
class RoundedCorner final : public QWidget {
 public:
  RoundedCorner(int corner, int radius, QWidget* host);
  // What lies behind was painted again: the backdrop is made anew at the next paint.
  void forgetBackdrop();
  // The pixels of this corner's square the rounded shape does not touch at all.
  const QRegion& clear() const { return clear_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  QImage backdrop(double ratio) const;
  void paintAncestors(QImage& out) const;
  void paintWindowsBehind(QImage& out) const;

  int corner_;
  int radius_;
  QRegion clear_;
  QImage backdrop_;
  QPoint backdropAt_;
};

// The four corners of a host rounded with this radius, top left to bottom right.
std::vector<QWidget*> makeRoundedCorners(QWidget* host, int radius);
// The corners made for the host, top left to bottom right.
std::vector<QWidget*> roundedCornersOf(QWidget* host);
// Moves the corners to the host's corners, shows them (above the host's other children when
// `raise`) and masks off the host's pixels the arcs do not touch at all.
void placeRoundedCorners(QWidget* host, const std::vector<QWidget*>& corners, bool raise);

}  // namespace components
