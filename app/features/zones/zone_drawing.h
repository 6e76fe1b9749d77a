#pragma once
// Drawing a piece of area on an OperationsMap: corner clicks or a freehand pen stroke,
// the sketch drawn above the markers, the corner controls at the bottom left and the
// "Görünen alanı ekle" button at the top left. It follows the map's drawing parameters
// (drawMethod, onDrawnArea, onDrawMessage): a finished ring goes to onDrawnArea, hints to
// onDrawMessage. It is a child of the map and lives as long as it.

#include "core/data.h"
#include "features/zones/freehand.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>
#include <vector>

class OperationsMap;
class QFrame;
class QLabel;
class QPushButton;
namespace tilvex {
class MapView;
class OverlayLayer;
}  // namespace tilvex

class ZoneDrawing : public QObject {
  Q_OBJECT
 public:
  explicit ZoneDrawing(OperationsMap* map);
  ~ZoneDrawing() override;

  // ---- state ----
  const std::vector<data::Point>& corners() const { return corners_; }
  const std::optional<freehand::FreehandStroke>& stroke() const { return stroke_; }
  const std::vector<data::Point>& sketch() const { return sketch_; }
  int publications() const { return publications_; }
  bool active() const { return stroke_.has_value() || !corners_.empty(); }
  tilvex::OverlayLayer* sketchLayer() const { return layer_; }
  QFrame* controls() const { return panel_; }

  // ---- operations ----
  void finishCorners();
  void removeLastCorner();
  void resetSketch();
  void addVisibleArea();

  // The pointer of a mouse is 0.
  void pointerDown(int pointer, QPointF position, Qt::MouseButtons buttons);
  void pointerMove(int pointer, QPointF position);
  void pointerUp(int pointer, QPointF position);
  void pointerCancel(int pointer);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();
  data::Point latLngAt(QPointF position) const;
  void message(const QString& text) const;
  void publishSketch();
  void scheduleSketch();
  void drawSketch();
  void syncControls();
  void placeControls();

  OperationsMap* map_;
  QPointer<tilvex::MapView> view_;
  // The same object, compared as a plain QObject: the filter also sees events of a view
  // that is already being destroyed, which is no MapView any more.
  const QObject* viewObject_ = nullptr;
  tilvex::OverlayLayer* layer_ = nullptr;

  std::vector<data::Point> corners_;
  std::optional<freehand::FreehandStroke> stroke_;
  struct PendingCorner {
    int pointer;
    QPointF position;
    data::Point point;
  };
  std::optional<PendingCorner> pendingCorner_;
  std::vector<data::Point> sketch_;
  bool sketchScheduled_ = false;
  int publications_ = 0;

  QPushButton* visibleArea_ = nullptr;
  QFrame* panel_ = nullptr;
  QLabel* panelText_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* finish_ = nullptr;
};
