#pragma once
// A schematic picture of the automatic-dispatch help.

#include "features/dispatch/h3_dispatch_help.h"

#include <QSize>
#include <QWidget>

// The picture of a scene at the aspect ratio 100:64, clipped to rounded corners.
class H3HelpPicture : public QWidget {
  Q_OBJECT
 public:
  explicit H3HelpPicture(H3HelpScene scene, QWidget* parent = nullptr);
  const H3HelpScene& scene() const { return scene_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {258, heightForWidth(258)}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  H3HelpScene scene_;
};
