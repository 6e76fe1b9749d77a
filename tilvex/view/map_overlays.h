#pragma once
// Overlay layers drawn above the tiles of a MapView: polygons with holes and dashed
// outlines, polylines, markers with alignment and keep-upright. Each layer is an
// observable model: set its items and the view repaints.

#include "tilvex/map_camera.h"
#include "tilvex/view/pixel_blend.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class QPainter;

namespace tilvex {

// A marker image painted when it is first drawn, so that markers which never come into
// view are never painted and markers that look alike share one picture. Its size is known
// before it is painted (hit tests and placement need no pixels).
class MarkerPicture {
 public:
  // size: in screen pixels; paint: the image at a device pixel ratio (called once for the
  // whole image at kWholeRatio and once for each screen ratio the picture is drawn at)
  static constexpr double kWholeRatio = 2;
  // plate: for a label, the part of the box its plate covers (empty: the whole box)
  MarkerPicture(QSizeF size, std::function<QImage(double ratio)> paint, QRectF plate = {})
      : size_(size), plate_(plate), paint_(std::move(paint)) {}
  QSizeF size() const { return size_; }
  QRectF plate() const { return plate_.isEmpty() ? QRectF(QPointF(0, 0), size_) : plate_; }
  bool painted() const { return painted_; }
  // Its pixels were made, whole or at a screen ratio (it was drawn).
  bool drawn() const { return painted_ || trimmedRatio_ > 0; }
  // Its pixels at a screen ratio are made (a paint at that ratio draws it without painting).
  bool madeAt(double ratio) const { return ratio > 0 && trimmedRatio_ == ratio; }
  // The whole image at kWholeRatio, painted on the first call.
  const QImage& image() const;

  // The image at a device pixel ratio, cut to its visible pixels: `at` is where the cut
  // starts within the picture's box, in screen pixels (kept from the last ratio asked).
  struct Trimmed {
    QImage image;
    QPointF at;
    std::vector<quint64> mask;  // which of its pixels show and which are opaque (pixelMask)
    BlendSource source;         // the two above, as the blend reads them
  };
  const Trimmed& trimmed(double ratio) const;
  // Asks the processor for what a paint reads of a picture made before (its size and its
  // cut pixels' description): a busy map's thousands of pictures lie apart in memory.
  void prefetch() const {
    __builtin_prefetch(&size_);
    __builtin_prefetch(&trimmed_);
    __builtin_prefetch(&trimmedRatio_);
  }

 private:
  QSizeF size_;
  QRectF plate_;
  std::function<QImage(double ratio)> paint_;
  mutable QImage image_;
  mutable bool painted_ = false;
  mutable Trimmed trimmed_;
  mutable double trimmedRatio_ = 0;
};
using MarkerPicturePtr = std::shared_ptr<const MarkerPicture>;

struct StrokeStyle {
  QColor color = Qt::transparent;
  double width = 0;           // screen pixels
  QVector<qreal> dashPattern;  // in widths, as QPen takes it; empty: solid
  // The dash pattern stretched on each side of the shape so that a whole number of its
  // periods fits the side: every corner starts with a dash and no side ends mid-dash.
  bool dashFitsSides = false;
};

struct PolygonOverlay {
  QString id;
  std::vector<LatLng> outer;
  std::vector<std::vector<LatLng>> holes;
  QColor fill = Qt::transparent;
  StrokeStyle outline;
};

struct PolylineOverlay {
  QString id;
  std::vector<LatLng> points;
  StrokeStyle stroke;
};

struct MarkerOverlay {
  QString id;
  LatLng position;
  QImage image;  // drawn at its device pixel ratio
  // Instead of image: a picture painted only once the marker comes into view.
  MarkerPicturePtr picture;
  // Which point of the image sits on the position (AlignBottom | AlignHCenter for a pin).
  Qt::Alignment alignment = Qt::AlignCenter;
  QPointF offset;       // screen pixels, after alignment
  // Degrees clockwise: on the screen for upright markers, from north on the map otherwise.
  double rotation = 0;
  // Upright markers ignore the map's rotation (pins, badges); others turn with it (headings).
  bool keepUpright = true;
  // Labels and badges that take no pointer input let taps through to what lies below.
  bool tappable = true;
};

class OverlayLayer : public QObject {
  Q_OBJECT
 public:
  explicit OverlayLayer(QObject* parent = nullptr) : QObject(parent) {}

  void setPolygons(std::vector<PolygonOverlay> v);
  void setPolylines(std::vector<PolylineOverlay> v);
  // Gives back the markers it had (their storage may hold the next list without a fresh
  // allocation of a busy map's thousands of markers).
  std::vector<MarkerOverlay> setMarkers(std::vector<MarkerOverlay> v);
  // The same, told for each new marker the index in the current list of the marker it
  // repeats (-1: none): where it lands and how far it reaches are kept for one that stands
  // at the same position with the same image, offset and alignment, not worked out anew.
  std::vector<MarkerOverlay> setMarkers(std::vector<MarkerOverlay> v, const std::vector<int>& repeats);
  // The same, with the new markers flagged in `takes` (empty: none) left empty to be taken
  // as they stand from the current list at the index they repeat (moved, not copied: a busy
  // map's thousands of markers that stay as they were cost no copy of their texts and
  // pictures). The caller answers for a taken marker being the one it wants there; one
  // whose index is out of range stays empty.
  std::vector<MarkerOverlay> setMarkers(std::vector<MarkerOverlay> v, const std::vector<int>& repeats,
                                        const std::vector<char>& takes);
  // Moves markers in place (index into markers(), new position), with one changed() for
  // all of them; indexes out of range are passed over.
  void moveMarkers(const std::vector<std::pair<std::size_t, LatLng>>& moves);
  // Replaces markers in place (index into markers(), the new marker), with one changed()
  // for all of them; indexes out of range are passed over.
  void replaceMarkers(std::vector<std::pair<std::size_t, MarkerOverlay>> replaced);
  void clear();
  void setVisible(bool visible);
  // Polygons and polylines are drawn with the points that change their screen shape by
  // more than this many pixels (Douglas-Peucker on the projected points); 0 draws all.
  void setSimplification(double tolerancePixels);
  double simplification() const { return simplification_; }

  const std::vector<PolygonOverlay>& polygons() const { return polygons_; }
  const std::vector<PolylineOverlay>& polylines() const { return polylines_; }
  const std::vector<MarkerOverlay>& markers() const { return markers_; }
  bool isVisible() const { return visible_; }

  // Draws in screen coordinates of the camera: polygons, polylines, then markers.
  void paint(QPainter& painter, const MapCamera& camera) const;
  // Upright markers are blended straight into the pixels of a raster target whose painter
  // allows it (PixelTarget), and so are the shapes from the image they are kept in; off,
  // every marker and shape goes through the painter (the reference the direct way is held to).
  void setDirectBlend(bool on) { directBlend_ = on; }
  // How the markers of the last paint were drawn.
  struct MarkerFrame {
    int blended = 0;  // straight into the target's pixels
    int hidden = 0;   // left out: every pixel of theirs is under an opaque one drawn later
    int painted = 0;  // through the painter (turned, scaled, or a target that needs it)
    int read = 0;     // read past the test of where they may draw (one drawn through the
                      // painter among blended ones is read twice)
  };
  const MarkerFrame& lastMarkerFrame() const { return markerFrame_; }

  // Marker pictures made ahead of the paint: a paint makes at most `perPaint` pictures not
  // made before (a new picture is painted and cut to its visible pixels); the others wait
  // for makeWaitingPictures, which `schedule` is called to run on a later turn. Until its
  // picture is made, a marker shows the picture it showed before (a label lifted, a pin
  // turned) and a new marker shows nothing; once none waits the layer repaints, and that
  // frame is the one a paint making every picture at once gives. perPaint < 0 (the
  // default): every picture is made in the paint that first shows it.
  void setPicturesAhead(int perPaint, std::function<void()> schedule);
  // Makes up to `count` of the waiting pictures, in the order the paint met them; gives
  // whether some still wait (and then has `schedule` called again), else repaints.
  bool makeWaitingPictures(int count);
  std::size_t waitingPictures() const { return waiting_.size() - waitingDone_; }
  // While changed() is emitted: the only screen area the change touches, under the camera
  // of the paints before it (the markers whose pictures were made ahead: what each showed
  // meanwhile and where its own picture lands; the markers a new list with repeats, moves
  // or replacements changed: where each drew and where it draws); none, the whole layer
  // may have changed.
  const std::optional<QRegion>& changedArea() const { return changedArea_; }

  // Frees the pixels the layer keeps to paint faster (its shapes drawn once per camera,
  // pixel ratio and content); the next paint makes them again.
  void dropKeptPixels();

  // The screen rectangle a marker occupies under the camera (for hit tests and checks).
  static QRectF markerRect(const MarkerOverlay& marker, const MapCamera& camera);
  // The marker hit at a screen point, topmost first; empty when none.
  QString markerAt(const QPointF& screen, const MapCamera& camera) const;

 signals:
  void changed();

 private:
  std::vector<PolygonOverlay> polygons_;
  std::vector<PolylineOverlay> polylines_;
  std::vector<MarkerOverlay> markers_;
  // Marker images redrawn once at the painter's pixel ratio (by the image's cache key), so
  // a frame copies pixels instead of scaling thousands of images.
  mutable QHash<qint64, QImage> matched_;
  mutable double matchedRatio_ = 0;
  const QImage& atRatio(const QImage& image, double ratio) const;
  // The markers' positions in world pixels at zoom 0, made once per marker list, so that a
  // frame places thousands of markers without projecting each anew.
  mutable std::vector<QPointF> unitWorld_;
  // Where about its projected position each marker can draw: its offset, and how far from
  // there (its box's diagonal, whatever its turn), so that a frame passes over markers far
  // from what it paints without reading them (a label lifted far above its anchor is
  // tested where it is drawn, not in a circle around the anchor).
  struct Reach {
    QPointF offset;
    double r = 0;
  };
  mutable std::vector<Reach> reach_;
  mutable bool unitWorldValid_ = false;
  static Reach reachOf(const MarkerOverlay& marker);
  static QRectF markerRectAt(const MarkerOverlay& marker, const QPointF& at);
  static QRectF boxAt(const MarkerOverlay& marker, const QSizeF& size, const QPointF& at) {
    QPointF anchor(size.width() / 2, size.height() / 2);
    if (marker.alignment & Qt::AlignLeft) anchor.setX(0);
    if (marker.alignment & Qt::AlignRight) anchor.setX(size.width());
    if (marker.alignment & Qt::AlignTop) anchor.setY(0);
    if (marker.alignment & Qt::AlignBottom) anchor.setY(size.height());
    return QRectF(at - anchor, size);
  }
  // Pictures made ahead (setPicturesAhead): those a paint left for later (ratio 0: the
  // whole image, for a turned marker), and for each marker the picture it last showed.
  struct Waiting {
    MarkerPicturePtr picture;
    double ratio;
  };
  int aheadPerPaint_ = -1;
  std::function<void()> scheduleAhead_;
  mutable std::vector<Waiting> waiting_;
  mutable std::unordered_set<quintptr> waitingSet_;
  static quintptr waitingKey(const MarkerPicture* picture, double ratio);
  mutable std::size_t waitingDone_ = 0;
  mutable bool aheadScheduled_ = false;
  mutable std::vector<MarkerPicturePtr> shown_;
  // What the paints since the last pictures were made drew in place of a picture still
  // waiting (the picture shown before, in screen pixels), and where each waiting picture
  // lands once made: the area the frame changes in when they are made.
  struct Landing {
    std::weak_ptr<const MarkerPicture> picture;  // (a picture no marker holds is not made)
    QPointF boxTopLeft;                          // the picture's box
    QPointF pivot;
    bool upright;  // cut and placed on whole device pixels at `ratio`; else turned about the pivot
    double ratio;
  };
  mutable std::vector<QRectF> aheadShown_;
  mutable std::vector<Landing> aheadLanding_;
  mutable bool aheadAnywhere_ = false;  // too many to follow: the whole layer
  mutable QSizeF aheadView_;
  std::optional<QRegion> changedArea_;
  std::optional<QRegion> aheadArea() const;
  // The pictures the markers of the list before showed, for the new list's (by repeats,
  // else by id). `gone`: the markers of the list before taken into the new one (left
  // behind empty), which no id finds (none: none taken).
  void carryShown(const std::vector<MarkerOverlay>& before, const std::vector<int>* repeats,
                  const std::vector<char>* gone = nullptr);
  // Where a marker's anchor lands under the camera (unitWorld_ made first).
  struct Projection {
    double scale, cosTurn, sinTurn;
    QPointF centre, half;
    QPointF pivot(const QPointF& unit, const QPointF& offset) const {
      const QPointF d = unit * scale - centre;
      return half + QPointF(d.x() * cosTurn - d.y() * sinTurn, d.x() * sinTurn + d.y() * cosTurn) + offset;
    }
  };
  Projection projection(const MapCamera& camera) const;
  static Projection projectionOf(const MapCamera& camera);
  // The camera and pixel ratio of the last paint, when it drew every marker upright on
  // whole device pixels: the frame a change of markers is measured against.
  struct Painted {
    MapCamera camera;
    double ratio = 1;
  };
  mutable std::optional<Painted> painted_;
  // A marker's turn under a camera (0: upright, cut and placed on whole device pixels).
  static double angleOf(const MarkerOverlay& marker, const MapCamera& camera) {
    return marker.keepUpright ? marker.rotation : marker.rotation + camera.rotation;
  }
  class AreaCells;
  // Cells for the area a change of markers repaints, under the last paint's camera; none
  // when that frame is unknown (the whole layer repaints).
  std::optional<AreaCells> changeCells() const;
  // Adds where a marker drew or draws under the cells' camera: its box at its anchor
  // (world pixels at zoom 0) with its own picture and with the one it shows meanwhile.
  void addMarkerArea(AreaCells& cells, const MarkerOverlay& marker, const QPointF& unit,
                     const MarkerPicture* meanwhile) const;
  // changed() with the area of `cells` (none when they cover most of the view).
  void emitChanged(const std::optional<AreaCells>& cells);
  bool visible_ = true;
  double simplification_ = 0;
  bool directBlend_ = true;
  mutable MarkerFrame markerFrame_;
  void paintMarkers(QPainter& p, const MapCamera& camera) const;
  // Polygons, then polylines, antialiased.
  void drawShapes(QPainter& p, const MapCamera& camera) const;
  // The shapes drawn once into an image per camera, pixel ratio and content and blended
  // from it at each paint, as they would blend drawn anew; false when the painter's target
  // cannot take it or the camera has just moved (the shapes are then drawn through it).
  bool paintKeptShapes(QPainter& p, const MapCamera& camera) const;
  struct KeptShapes {
    bool made = false;
    bool tooLarge = false;
    quint64 revision = 0;
    double ratio = 0;
    MapCamera camera;
    QImage image;  // premultiplied, its top left at device pixel `origin` of the view
    QPoint origin;
    // what the last paint drew the shapes under
    quint64 drawnRevision = 0;
    double drawnRatio = 0;
    MapCamera drawnCamera;
  };
  mutable KeptShapes keptShapes_;
  quint64 shapesRevision_ = 0;
  // (a full screen at pixel ratio 2 of a 1,280 x 800 screen, some 16 MB; past it, drawn anew)
  static constexpr qint64 kMostKeptPixels = 2560 * 1600;
  // A frame's markers in drawing order, kept for the next frame's storage.
  struct Placed {
    BlendSource image;
    QPoint at;          // device pixel of the image's top left
    std::size_t index;  // into markers_
    std::size_t rows;   // its first row span in spans_
    enum Way : std::uint8_t { blended, hidden, painted } way;
  };
  mutable std::vector<Placed> placed_;
  mutable std::vector<RowSpan> spans_;
  mutable PixelCover cover_;
  mutable std::vector<quint8> areaCells_;  // a paint's areas apart, on a coarse grid
  // Frames left before the cover is tried again (the last one tried hid under a quarter).
  static constexpr int kCoverRest = 15;
  mutable int coverRest_ = 0;
};

// The projected points that keep a line's shape within `tolerance` pixels: points closer
// than that to the last kept one are dropped, then Douglas-Peucker. The first and the last
// point always stay; a closed ring keeps at least three points.
std::vector<QPointF> simplifiedLine(const std::vector<QPointF>& points, double tolerance, bool closed);

}  // namespace tilvex
