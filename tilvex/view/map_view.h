#pragma once
// The interactive map view under every map of the program: a QWidget that hosts the tile
// layer, moves its camera with wheel, drag, double-click and pinch gestures (each can be
// switched off), and draws overlay layers and floating child widgets above the tiles.

#include "tilvex/map_camera.h"
#include "tilvex/view/map_overlays.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QGestureEvent;

namespace tilvex {

class VectorTileLayer;

struct MapGestures {
  bool wheelZoom = true;
  bool dragPan = true;
  bool doubleClickZoom = true;
  bool pinchZoom = true;
};

class MapView : public QWidget {
  Q_OBJECT
 public:
  explicit MapView(QWidget* parent = nullptr);
  ~MapView() override;

  // The tile layer drawn under everything (the view owns it and attaches it); null for none.
  void setTileLayer(std::unique_ptr<VectorTileLayer> layer);
  VectorTileLayer* tileLayer() const { return layer_.get(); }

  const MapCamera& camera() const { return camera_; }
  // Kept within the constraints; the view size is always the widget's.
  void setCamera(const MapCamera& camera);
  void setCenter(const LatLng& center);
  void setZoom(double zoom);
  void setRotation(double degrees);
  void fitBounds(const LatLngBounds& bounds, const QMarginsF& padding = {});

  void setConstraints(const CameraConstraints& c);
  const CameraConstraints& constraints() const { return constraints_; }
  void setGestures(const MapGestures& g) { gestures_ = g; }
  const MapGestures& gestures() const { return gestures_; }

  // Overlay layers are drawn in the order added, above the tiles; the view does not own them.
  void addOverlay(OverlayLayer* layer);
  void removeOverlay(OverlayLayer* layer);

  // A child widget kept at a geographic position (its alignment point on the position).
  void addFloatingWidget(QWidget* widget, const LatLng& position, Qt::Alignment alignment = Qt::AlignCenter);
  void removeFloatingWidget(QWidget* widget);

  // Draws the whole map (tiles, overlays) into a painter of the widget's size.
  void render(QPainter& painter);

 signals:
  // byGesture: the user moved the camera (wheel, drag, double-click, pinch); false for a
  // camera set by the program and for a new widget size.
  void cameraChanged(const tilvex::MapCamera& camera, bool byGesture);
  void mapClicked(const tilvex::LatLng& position);
  void markerClicked(const QString& id);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  struct Floating {
    QPointer<QWidget> widget;
    LatLng position;
    Qt::Alignment alignment;
  };
  void applyCamera(MapCamera camera, bool byGesture = false);
  void overlayChanged();
  void placeFloating();
  bool gestureEvent(QGestureEvent* e);

  std::unique_ptr<VectorTileLayer> layer_;
  MapCamera camera_;
  CameraConstraints constraints_;
  MapGestures gestures_;
  std::vector<QPointer<OverlayLayer>> overlays_;
  std::vector<Floating> floating_;
  bool dragging_ = false;
  bool dragMoved_ = false;
  QPointF dragLast_;
  QPointF pressAt_;
  double pinchStartZoom_ = 0;
};

}  // namespace tilvex
