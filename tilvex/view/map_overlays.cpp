#include "tilvex/view/map_overlays.h"

#include "tilvex/view/pixel_blend.h"

#include <QPaintEngine>
#include <QVarLengthArray>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tilvex {

namespace {

QPen penOf(const StrokeStyle& s) {
  if (s.width <= 0 || s.color.alpha() == 0) return QPen(Qt::NoPen);
  QPen pen(s.color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  if (!s.dashPattern.isEmpty()) {
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern(s.dashPattern);
  }
  return pen;
}

std::vector<QPointF> projected(const std::vector<LatLng>& points, const MapCamera& cam, double tolerance, bool closed) {
  std::vector<QPointF> out;
  out.reserve(points.size());
  for (const LatLng& p : points) out.push_back(cam.toScreen(p));
  return tolerance > 0 ? simplifiedLine(out, tolerance, closed) : out;
}

void addRing(QPainterPath& path, const std::vector<QPointF>& ring) {
  if (ring.size() < 3) return;
  path.moveTo(ring[0]);
  for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i]);
  path.closeSubpath();
}

// A dashed outline whose pattern is stretched per side: a whole number of periods on each.
void strokeSides(QPainter& p, const std::vector<QPointF>& points, bool closed, const StrokeStyle& s) {
  QPen pen = penOf(s);
  if (pen.style() == Qt::NoPen || points.size() < 2) return;
  double period = 0;
  for (qreal d : s.dashPattern) period += d;
  period *= s.width;
  const std::size_t sides = closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < sides; ++i) {
    const QPointF a = points[i], b = points[(i + 1) % points.size()];
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (!(length > 0) || !(period > 0)) continue;
    const double scale = length / (std::max(1.0, std::floor(length / period)) * period);
    QVector<qreal> pattern = s.dashPattern;
    for (qreal& d : pattern) d *= scale;
    pen.setDashPattern(pattern);
    p.setPen(pen);
    p.drawLine(a, b);
  }
}

// The smallest rectangle holding every pixel that is not wholly transparent, in a
// premultiplied image (a pixel without alpha is all zero). A row is first read whole in one
// pass without a branch (the compiler reads many pixels a step): most rows of a marker's
// canvas are empty. A row that shows something is read from each end only as far as the
// bounds found so far: past them it cannot widen them.
QRect visibleBounds(const QImage& image) {
  const int width = image.width(), height = image.height();
  const uchar* bits = image.constBits();
  const qsizetype stride = image.bytesPerLine();
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(bits + y * stride);
    QRgb any = 0;
    for (int x = 0; x < width; ++x) any |= row[x];
    if (any == 0) continue;
    int first = 0;
    while (first < left && row[first] == 0) ++first;
    int last = width - 1;
    const int stop = std::max(first, right);
    while (last > stop && row[last] == 0) --last;
    if (top > y) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where a copied image lands on whole device pixels.
QPointF onDevicePixels(const QPointF& at, double ratio) {
  return QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio);
}

// The square about a pivot that a box turned about it stays within, whatever the turn.
QRectF turnedReach(const QRectF& box, const QPointF& pivot) {
  double r = 0;
  for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
    r = std::max(r, std::hypot(corner.x() - pivot.x(), corner.y() - pivot.y()));
  return QRectF(pivot.x() - r, pivot.y() - r, 2 * r, 2 * r);
}

}  // namespace

const QImage& MarkerPicture::image() const {
  if (!painted_) {
    painted_ = true;
    if (paint_) image_ = paint_(kWholeRatio);
  }
  return image_;
}

const MarkerPicture::Trimmed& MarkerPicture::trimmed(double ratio) const {
  if (trimmedRatio_ == ratio && ratio > 0) return trimmed_;
  trimmedRatio_ = ratio;
  trimmed_ = {};
  if (ratio <= 0) return trimmed_;
  // painted at the screen's ratio itself (no scaled copy of another ratio's pixels)
  const QImage whole = std::abs(ratio - kWholeRatio) < 1e-6 ? image() : (paint_ ? paint_(ratio) : QImage());
  if (whole.isNull()) return trimmed_;
  const double own = whole.devicePixelRatio() > 0 ? whole.devicePixelRatio() : 1;
  QImage matched = whole;
  if (std::abs(own - ratio) >= 1e-6) {
    const QSize size(std::max(1, int(std::lround(whole.width() / own * ratio))),
                     std::max(1, int(std::lround(whole.height() / own * ratio))));
    matched = whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  if (matched.format() != QImage::Format_ARGB32_Premultiplied) {
    matched = matched.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const QRect bounds = visibleBounds(matched);
  if (bounds.isEmpty()) return trimmed_;
  trimmed_.image = matched.copy(bounds);
  trimmed_.image.setDevicePixelRatio(ratio);
  trimmed_.mask = pixelMask(trimmed_.image);
  trimmed_.source = BlendSource::of(trimmed_.image, &trimmed_.mask);
  trimmed_.at = QPointF(bounds.left() / ratio, bounds.top() / ratio);
  return trimmed_;
}

// Screen areas gathered on a grid of small cells and handed out as a region of a few
// rectangles (the runs of cells of each band of rows that read alike), so that the markers
// a change touches, however many and wherever they lie, make a clip the paint visits cheaply.
class OverlayLayer::AreaCells {
 public:
  // Cells of the view of `camera`, under which marker areas are measured.
  explicit AreaCells(const MapCamera& camera)
      : projection(projectionOf(camera)),
        view_(QPoint(0, 0), camera.viewSize.toSize()),
        columns_(std::max(0, (view_.width() + kCell - 1) / kCell)),
        rows_(std::max(0, (view_.height() + kCell - 1) / kCell)),
        cells_(std::size_t(columns_) * std::size_t(rows_), 0) {}
  void add(const QRectF& area) {
    const QRect r = area.toAlignedRect() & view_;
    if (r.isEmpty()) return;
    const int left = r.left() / kCell, right = r.right() / kCell;
    for (int y = r.top() / kCell; y <= r.bottom() / kCell; ++y)
      std::fill_n(cells_.begin() + std::ptrdiff_t(y) * columns_ + left, right - left + 1, 1);
  }
  const Projection projection;
  // None when the cells cover more than half of the view (a whole repaint costs no more).
  std::optional<QRegion> region() const {
    const auto marked = std::count(cells_.begin(), cells_.end(), quint8(1));
    if (qint64(marked) * kCell * kCell * 2 > qint64(view_.width()) * view_.height()) return std::nullopt;
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band, runs;  // columns [first, last] of each run
    int bandTop = 0;
    auto flush = [&](int end) {
      for (const auto& [first, last] : band)
        rects.push_back(QRect(first * kCell, bandTop * kCell, (last - first + 1) * kCell, (end - bandTop) * kCell) &
                        view_);
    };
    for (int y = 0; y <= rows_; ++y) {
      runs.clear();
      if (y < rows_) {
        const quint8* row = cells_.data() + std::ptrdiff_t(y) * columns_;
        for (int x = 0; x < columns_;) {
          if (!row[x]) {
            ++x;
            continue;
          }
          const int first = x;
          while (x < columns_ && row[x]) ++x;
          runs.emplace_back(first, x - 1);
        }
      }
      if (y > 0 && runs == band) continue;
      flush(y);
      band.swap(runs);
      bandTop = y;
    }
    QRegion area;
    if (!rects.empty()) area.setRects(rects.data(), int(rects.size()));
    return area;
  }

 private:
  static constexpr int kCell = 8;
  QRect view_;
  int columns_, rows_;
  std::vector<quint8> cells_;
};

std::optional<OverlayLayer::AreaCells> OverlayLayer::changeCells() const {
  if (!painted_ || !visible_ || !unitWorldValid_) return std::nullopt;
  return AreaCells(painted_->camera);
}

void OverlayLayer::addMarkerArea(AreaCells& cells, const MarkerOverlay& m, const QPointF& unit,
                                 const MarkerPicture* meanwhile) const {
  if (m.image.isNull() && !m.picture) return;
  const QPointF pivot = cells.projection.pivot(unit, m.offset);
  // (a pixel of room for the rounding onto device pixels and a scaled image's size)
  cells.add(markerRectAt(m, pivot).adjusted(-1, -1, 1, 1));
  if (meanwhile && meanwhile != m.picture.get()) cells.add(boxAt(m, meanwhile->size(), pivot).adjusted(-1, -1, 1, 1));
}

void OverlayLayer::emitChanged(const std::optional<AreaCells>& cells) {
  if (cells) changedArea_ = cells->region();
  emit changed();
  changedArea_.reset();
}

void OverlayLayer::setPolygons(std::vector<PolygonOverlay> v) {
  ++shapesRevision_;
  polygons_ = std::move(v);
  emit changed();
}
void OverlayLayer::setPolylines(std::vector<PolylineOverlay> v) {
  ++shapesRevision_;
  polylines_ = std::move(v);
  emit changed();
}
std::vector<MarkerOverlay> OverlayLayer::setMarkers(std::vector<MarkerOverlay> v) {
  std::vector<MarkerOverlay> previous = std::exchange(markers_, std::move(v));
  carryShown(previous, nullptr);
  unitWorldValid_ = false;
  emit changed();
  return previous;
}
std::vector<MarkerOverlay> OverlayLayer::setMarkers(std::vector<MarkerOverlay> v, const std::vector<int>& repeats) {
  return setMarkers(std::move(v), repeats, {});
}
std::vector<MarkerOverlay> OverlayLayer::setMarkers(std::vector<MarkerOverlay> v, const std::vector<int>& repeats,
                                                    const std::vector<char>& takes) {
  const bool taking = !takes.empty() && takes.size() == v.size() && repeats.size() == v.size();
  auto taken = [&](std::size_t i) {
    return taking && takes[i] && repeats[i] >= 0 && std::size_t(repeats[i]) < markers_.size();
  };
  // (the markers taken are moved out of the current list once nothing reads it as it was;
  // what each leaves behind is marked gone)
  std::vector<char> gone;
  auto take = [&] {
    if (taking) gone.assign(markers_.size(), 0);
    for (std::size_t i = 0; taking && i < v.size(); ++i) {
      if (!taken(i)) continue;
      v[i] = std::move(markers_[std::size_t(repeats[i])]);
      gone[std::size_t(repeats[i])] = 1;
    }
  };
  if (!unitWorldValid_ || repeats.size() != v.size()) {
    if (!taking) return setMarkers(std::move(v));
    take();
    std::vector<MarkerOverlay> previous = std::exchange(markers_, std::move(v));
    carryShown(previous, &repeats, &gone);
    unitWorldValid_ = false;
    emit changed();
    return previous;
  }
  std::vector<QPointF> unitWorld(v.size());
  std::vector<Reach> reach(v.size());
  // The frame changes only where a marker that is not drawn as before drew or draws: a
  // marker repeats one before when it draws the same image at the same place, and the
  // repeated ones keep their order (a pixel no other marker touches then shows the same
  // markers piled the same way). Measured against the last paint's camera; a turned marker
  // (its filtered pixels depend on where a repaint's area cuts it) repaints the whole layer.
  std::optional<AreaCells> cells = changeCells();
  std::vector<char> keptBefore(cells ? markers_.size() : 0, 0), drawnAsBefore(cells ? v.size() : 0, 0);
  int lastKept = -1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const MarkerOverlay& m = taken(i) ? markers_[std::size_t(repeats[i])] : v[i];
    if (cells && angleOf(m, painted_->camera) != 0) cells.reset();
    const int j = repeats[i];
    if (j >= 0 && std::size_t(j) < markers_.size()) {
      const MarkerOverlay& was = markers_[std::size_t(j)];
      if (was.position == m.position && was.picture == m.picture && was.image.cacheKey() == m.image.cacheKey() &&
          was.offset == m.offset && was.alignment == m.alignment) {
        unitWorld[i] = unitWorld_[std::size_t(j)];
        reach[i] = reach_[std::size_t(j)];
        if (cells && j > lastKept && was.rotation == m.rotation && was.keepUpright == m.keepUpright) {
          lastKept = j;
          keptBefore[std::size_t(j)] = 1;
          drawnAsBefore[i] = 1;
        }
        continue;
      }
    }
    unitWorld[i] = MapCamera::project(m.position, 0);
    reach[i] = reachOf(m);
  }
  if (cells) {
    for (std::size_t j = 0; j < markers_.size() && cells; ++j) {
      const MarkerOverlay& was = markers_[j];
      if (angleOf(was, painted_->camera) != 0) {
        cells.reset();
      } else if (!keptBefore[j]) {
        addMarkerArea(*cells, was, unitWorld_[j], j < shown_.size() ? shown_[j].get() : nullptr);
      }
    }
  }
  unitWorld_ = std::move(unitWorld);
  reach_ = std::move(reach);
  take();
  std::vector<MarkerOverlay> previous = std::exchange(markers_, std::move(v));
  carryShown(previous, &repeats, &gone);
  if (cells) {
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      if (!drawnAsBefore[i])
        addMarkerArea(*cells, markers_[i], unitWorld_[i], i < shown_.size() ? shown_[i].get() : nullptr);
    }
  }
  emitChanged(cells);
  return previous;
}
void OverlayLayer::carryShown(const std::vector<MarkerOverlay>& before, const std::vector<int>* repeats,
                              const std::vector<char>* gone) {
  std::vector<MarkerPicturePtr> was = std::move(shown_);
  shown_.clear();
  if (aheadPerPaint_ < 0 || was.empty()) return;
  shown_.resize(markers_.size());
  // The markers before by id, in an open-addressed table of their ids' hashes (a power of
  // two, at most half full), made at the first marker the repeats do not tell: a busy
  // map's list holds tens of thousands. Of markers with one id the last one is found, as
  // it is entered first and the others are left out (thousands of one id would each walk
  // the whole run of it). The markers taken into the new list are left out too: each left
  // an empty marker behind (on a steady map most of the list).
  std::vector<std::pair<std::size_t, std::size_t>> byId;  // (hash, index + 1; 0: empty)
  std::size_t mask = 0;
  bool indexed = false;
  for (std::size_t i = 0; i < markers_.size(); ++i) {
    const MarkerOverlay& m = markers_[i];
    // (a marker whose picture is made shows it at the next paint)
    if (!m.picture || m.picture->drawn()) continue;
    if (repeats && i < repeats->size()) {
      const int j = (*repeats)[i];
      if (j >= 0 && std::size_t(j) < was.size()) {
        shown_[i] = was[std::size_t(j)];
        continue;
      }
    }
    if (!indexed) {
      indexed = true;
      const std::size_t count = std::min(before.size(), was.size());
      std::size_t size = 16;
      while (size < count * 2) size *= 2;
      byId.assign(size, {0, 0});
      mask = size - 1;
      for (std::size_t k = count; k-- > 0;) {
        if (!was[k] || (gone && k < gone->size() && (*gone)[k])) continue;
        const std::size_t hash = qHash(before[k].id);
        std::size_t at = hash & mask;
        while (byId[at].second && !(byId[at].first == hash && before[byId[at].second - 1].id == before[k].id))
          at = (at + 1) & mask;
        if (!byId[at].second) byId[at] = {hash, k + 1};
      }
    }
    const std::size_t hash = qHash(m.id);
    for (std::size_t at = hash & mask; byId[at].second; at = (at + 1) & mask) {
      const std::size_t k = byId[at].second - 1;
      if (byId[at].first == hash && before[k].id == m.id) {
        shown_[i] = was[k];
        break;
      }
    }
  }
}
void OverlayLayer::setPicturesAhead(int perPaint, std::function<void()> schedule) {
  aheadPerPaint_ = schedule ? perPaint : -1;
  scheduleAhead_ = std::move(schedule);
  if (aheadPerPaint_ < 0) shown_.clear();
}
quintptr OverlayLayer::waitingKey(const MarkerPicture* picture, double ratio) {
  // (a picture may wait whole for a turned marker and cut for an upright one)
  return quintptr(picture) | (ratio > 0 ? 0 : 1);
}
bool OverlayLayer::makeWaitingPictures(int count) {
  aheadScheduled_ = false;
  for (int made = 0; waitingDone_ < waiting_.size() && made < count; ++waitingDone_) {
    Waiting& w = waiting_[waitingDone_];
    const MarkerPicturePtr picture = std::move(w.picture);
    waitingSet_.erase(waitingKey(picture.get(), w.ratio));
    // (one no marker holds any more, or made meanwhile, costs nothing)
    if (picture.use_count() == 1) continue;
    if (w.ratio > 0 ? picture->madeAt(w.ratio) : picture->painted()) continue;
    if (w.ratio > 0)
      picture->trimmed(w.ratio);
    else
      picture->image();
    ++made;
  }
  if (waitingDone_ < waiting_.size()) {
    aheadScheduled_ = true;
    if (scheduleAhead_) scheduleAhead_();
    return true;
  }
  waiting_.clear();
  waitingSet_.clear();
  waitingDone_ = 0;
  // the frame changes only where the markers that waited are
  changedArea_ = aheadArea();
  aheadShown_.clear();
  aheadLanding_.clear();
  aheadAnywhere_ = false;
  emit changed();
  changedArea_.reset();
  return false;
}
std::optional<QRegion> OverlayLayer::aheadArea() const {
  if (aheadAnywhere_ || aheadView_.isEmpty()) return std::nullopt;
  QRegion area;
  // (whole widget pixels, with a pixel of room for the rounding onto device pixels and the
  // smoothing of a turned image)
  auto add = [&](const QRectF& r) {
    if (!r.isEmpty()) area += r.adjusted(-1, -1, 1, 1).toAlignedRect();
  };
  for (const QRectF& r : aheadShown_) add(r);
  for (const Landing& l : aheadLanding_) {
    const MarkerPicturePtr picture = l.picture.lock();
    if (!picture) continue;  // (its marker is gone: the layer changed whole meanwhile)
    const QRectF box(l.boxTopLeft, picture->size());
    if (!l.upright) {
      add(turnedReach(box, l.pivot).adjusted(-1, -1, 1, 1));
    } else if (picture->madeAt(l.ratio)) {
      const MarkerPicture::Trimmed& cut = picture->trimmed(l.ratio);
      if (!cut.image.isNull())
        add(QRectF(onDevicePixels(box.topLeft() + cut.at, l.ratio), cut.image.deviceIndependentSize()));
    } else {
      return std::nullopt;  // (made at another ratio since: where it lands is not known)
    }
  }
  const QRect view(QPoint(0, 0), aheadView_.toSize());
  area &= view;
  // areas apart stay apart (as many as a paint visits one by one); more, or most of the
  // view, are repainted whole
  if (area.rectCount() > 64) area = area.boundingRect();
  qint64 covered = 0;
  for (const QRect& r : area) covered += qint64(r.width()) * r.height();
  if (covered * 2 > qint64(view.width()) * view.height()) return std::nullopt;
  return area;
}
void OverlayLayer::moveMarkers(const std::vector<std::pair<std::size_t, LatLng>>& moves) {
  // (the frame changes where each moved marker drew and where it draws now)
  std::optional<AreaCells> cells = changeCells();
  for (const auto& [index, position] : moves) {
    if (index >= markers_.size()) continue;
    MarkerOverlay& m = markers_[index];
    const MarkerPicture* meanwhile = index < shown_.size() ? shown_[index].get() : nullptr;
    if (cells && angleOf(m, painted_->camera) != 0) cells.reset();
    if (cells) addMarkerArea(*cells, m, unitWorld_[index], meanwhile);
    m.position = position;
    if (unitWorldValid_) unitWorld_[index] = MapCamera::project(position, 0);
    if (cells) addMarkerArea(*cells, m, unitWorld_[index], meanwhile);
  }
  emitChanged(cells);
}
void OverlayLayer::replaceMarkers(std::vector<std::pair<std::size_t, MarkerOverlay>> replaced) {
  std::optional<AreaCells> cells = changeCells();
  for (auto& [index, marker] : replaced) {
    if (index >= markers_.size()) continue;
    const MarkerPicture* meanwhile = index < shown_.size() ? shown_[index].get() : nullptr;
    if (cells && (angleOf(markers_[index], painted_->camera) != 0 || angleOf(marker, painted_->camera) != 0))
      cells.reset();
    if (cells) addMarkerArea(*cells, markers_[index], unitWorld_[index], meanwhile);
    markers_[index] = std::move(marker);
    if (unitWorldValid_) {
      unitWorld_[index] = MapCamera::project(markers_[index].position, 0);
      reach_[index] = reachOf(markers_[index]);
    }
    if (cells) addMarkerArea(*cells, markers_[index], unitWorld_[index], meanwhile);
  }
  emitChanged(cells);
}
void OverlayLayer::clear() {
  ++shapesRevision_;
  polygons_.clear();
  polylines_.clear();
  markers_.clear();
  shown_.clear();
  unitWorldValid_ = false;
  emit changed();
}
void OverlayLayer::setSimplification(double tolerancePixels) {
  const double t = std::isfinite(tolerancePixels) ? std::max(0.0, tolerancePixels) : 0.0;
  if (t == simplification_) return;
  simplification_ = t;
  ++shapesRevision_;
  emit changed();
}

std::vector<QPointF> simplifiedLine(const std::vector<QPointF>& points, double tolerance, bool closed) {
  const std::size_t least = closed ? 3 : 2;
  if (!(tolerance > 0) || points.size() <= least) return points;
  // 1. points within the tolerance of the last kept point add nothing
  std::vector<QPointF> near;
  near.reserve(points.size());
  near.push_back(points.front());
  const double tol2 = tolerance * tolerance;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const QPointF d = points[i] - near.back();
    if (d.x() * d.x() + d.y() * d.y() > tol2) near.push_back(points[i]);
  }
  near.push_back(points.back());
  if (near.size() <= least) return near.size() >= least ? near : points;
  // 2. Douglas-Peucker: keep the farthest point of a stretch while it lies beyond the tolerance
  std::vector<char> keep(near.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, near.size() - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    const QPointF a = near[first], b = near[last];
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    double farthest = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      QPointF d = near[i] - a;
      if (len2 > 0) {
        const double t = std::clamp((d.x() * ab.x() + d.y() * ab.y()) / len2, 0.0, 1.0);
        d -= ab * t;
      }
      const double dist2 = d.x() * d.x() + d.y() * d.y();
      if (dist2 > farthest) {
        farthest = dist2;
        at = i;
      }
    }
    if (farthest > tol2) {
      keep[at] = 1;
      if (at - first > 1) stack.emplace_back(first, at);
      if (last - at > 1) stack.emplace_back(at, last);
    }
  }
  std::vector<QPointF> out;
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (keep[i]) out.push_back(near[i]);
  }
  // a ring that shrank below a triangle keeps its shape as projected
  return out.size() >= least ? out : points;
}

void OverlayLayer::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  emit changed();
}

QRectF OverlayLayer::markerRect(const MarkerOverlay& m, const MapCamera& cam) {
  return markerRectAt(m, cam.toScreen(m.position) + m.offset);
}

OverlayLayer::Reach OverlayLayer::reachOf(const MarkerOverlay& m) {
  const QSizeF size = markerRectAt(m, QPointF()).size();
  return Reach{m.offset, std::hypot(size.width(), size.height()) + 1};
}

QRectF OverlayLayer::markerRectAt(const MarkerOverlay& m, const QPointF& at) {
  QSizeF size;
  if (!m.image.isNull() || !m.picture) {
    const double dpr = m.image.devicePixelRatio() > 0 ? m.image.devicePixelRatio() : 1;
    size = QSizeF(m.image.width() / dpr, m.image.height() / dpr);
  } else {
    size = m.picture->size();
  }
  return boxAt(m, size, at);
}

const QImage& OverlayLayer::atRatio(const QImage& image, double ratio) const {
  const double own = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
  if (std::abs(own - ratio) < 1e-6 || ratio <= 0) return image;
  if (matchedRatio_ != ratio) {
    matched_.clear();
    matchedRatio_ = ratio;
  }
  auto it = matched_.constFind(image.cacheKey());
  if (it != matched_.constEnd()) return *it;
  if (matched_.size() > 20000) matched_.clear();
  const QSize size(std::max(1, int(std::lround(image.width() / own * ratio))),
                   std::max(1, int(std::lround(image.height() / own * ratio))));
  QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  return *matched_.insert(image.cacheKey(), std::move(scaled));
}

QString OverlayLayer::markerAt(const QPointF& screen, const MapCamera& camera) const {
  if (!visible_) return QString();
  for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) {
    if (it->tappable && markerRect(*it, camera).contains(screen)) return it->id;
  }
  return QString();
}

OverlayLayer::Projection OverlayLayer::projection(const MapCamera& cam) const {
  if (!unitWorldValid_) {
    unitWorld_.resize(markers_.size());
    reach_.resize(markers_.size());
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      unitWorld_[i] = MapCamera::project(markers_[i].position, 0);
      reach_[i] = reachOf(markers_[i]);
    }
    unitWorldValid_ = true;
  }
  return projectionOf(cam);
}

OverlayLayer::Projection OverlayLayer::projectionOf(const MapCamera& cam) {
  const double turn = cam.rotation * M_PI / 180;
  return Projection{std::pow(2.0, cam.zoom), std::cos(turn), std::sin(turn), cam.projectedCenter(),
                    QPointF(cam.viewSize.width() / 2, cam.viewSize.height() / 2)};
}

void OverlayLayer::paint(QPainter& p, const MapCamera& cam) const {
  if (!visible_) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if ((!polygons_.empty() || !polylines_.empty()) && !paintKeptShapes(p, cam)) drawShapes(p, cam);
  paintMarkers(p, cam);
  p.restore();
}

void OverlayLayer::drawShapes(QPainter& p, const MapCamera& cam) const {
  std::vector<std::vector<QPointF>> rings;
  for (const auto& poly : polygons_) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);  // holes are holes whatever their winding
    rings.clear();
    if (poly.outer.size() >= 3) rings.push_back(projected(poly.outer, cam, simplification_, true));
    for (const auto& hole : poly.holes) {
      if (hole.size() >= 3) rings.push_back(projected(hole, cam, simplification_, true));
    }
    for (const auto& ring : rings) addRing(path, ring);
    if (path.isEmpty()) continue;
    p.fillPath(path, poly.fill);
    if (poly.outline.dashFitsSides && !poly.outline.dashPattern.isEmpty()) {
      for (const auto& ring : rings) {
        if (ring.size() >= 3) strokeSides(p, ring, true, poly.outline);
      }
      p.setPen(Qt::NoPen);
      continue;
    }
    p.strokePath(path, penOf(poly.outline));
  }
  p.setBrush(Qt::NoBrush);
  for (const auto& line : polylines_) {
    if (line.points.size() < 2) continue;
    const std::vector<QPointF> points = projected(line.points, cam, simplification_, false);
    if (line.stroke.dashFitsSides && !line.stroke.dashPattern.isEmpty()) {
      strokeSides(p, points, false, line.stroke);
      p.setPen(Qt::NoPen);
      continue;
    }
    QPainterPath path;
    path.moveTo(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    p.strokePath(path, penOf(line.stroke));
  }
}

bool OverlayLayer::paintKeptShapes(QPainter& p, const MapCamera& cam) const {
  // Only where the kept pixels land 1:1 on the target's and blend as the painter would.
  if (!directBlend_ || !p.worldTransform().isIdentity() || p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const std::optional<PixelTarget> target = PixelTarget::of(p);
  if (!target) return false;
  const double ratio = target->scale();
  KeptShapes& kept = keptShapes_;
  if (!kept.made || kept.revision != shapesRevision_ || kept.ratio != ratio || !(kept.camera == cam)) {
    // Made at the second whole paint in a row under one camera: a moving camera draws its
    // frames straight (a kept image each frame would cost more than it saves), and a repaint
    // of some areas goes the way the frame around them went.
    const bool again = kept.drawnRevision == shapesRevision_ && kept.drawnRatio == ratio && kept.drawnCamera == cam;
    kept.drawnRevision = shapesRevision_;
    kept.drawnRatio = ratio;
    kept.drawnCamera = cam;
    const QRegion& clip = p.paintEngine() ? p.paintEngine()->systemClip() : QRegion();
    const QRect viewPixels(target->devicePoint(QPointF(0, 0)),
                           target->devicePoint(QPointF(cam.viewSize.width(), cam.viewSize.height())) - QPoint(1, 1));
    const bool whole = clip.isEmpty() || (clip.rectCount() == 1 && clip.boundingRect().contains(viewPixels));
    if (!again || !whole) {
      kept.image = QImage();
      kept.made = false;
      return false;
    }
    kept.made = true;
    kept.tooLarge = false;
    kept.revision = shapesRevision_;
    kept.ratio = ratio;
    kept.camera = cam;
    // what the shapes may cover: their points, the widest stroke and the antialiased edge
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY, pen = 0;
    auto cover = [&](const std::vector<LatLng>& points) {
      for (const LatLng& at : points) {
        const QPointF s = cam.toScreen(at);
        left = std::min(left, s.x());
        right = std::max(right, s.x());
        top = std::min(top, s.y());
        bottom = std::max(bottom, s.y());
      }
    };
    for (const auto& poly : polygons_) {
      cover(poly.outer);
      pen = std::max(pen, poly.outline.width);
    }
    for (const auto& line : polylines_) {
      cover(line.points);
      pen = std::max(pen, line.stroke.width);
    }
    const double room = pen / 2 + 2;
    const QRectF reach = QRectF(QPointF(left - room, top - room), QPointF(right + room, bottom + room)) &
                         QRectF(QPointF(0, 0), cam.viewSize);
    const QRect device = reach.isEmpty() ? QRect()
                                         : QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect() &
                                               QRect(QPoint(0, 0), (cam.viewSize * ratio).toSize() + QSize(1, 1));
    if (qint64(device.width()) * device.height() > kMostKeptPixels) {
      kept.tooLarge = true;
      return false;
    }
    if (!device.isEmpty()) {
      kept.image = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
      kept.image.fill(Qt::transparent);
      kept.image.setDevicePixelRatio(ratio);
      kept.origin = device.topLeft();
      QPainter q(&kept.image);
      q.setRenderHint(QPainter::Antialiasing, true);
      q.translate(-device.left() / ratio, -device.top() / ratio);
      drawShapes(q, cam);
    }
  }
  if (kept.tooLarge) return false;
  if (!kept.image.isNull())
    target->blend(BlendSource::of(kept.image), target->devicePoint(QPointF(kept.origin) / ratio));
  return true;
}

void OverlayLayer::dropKeptPixels() { keptShapes_ = KeptShapes{}; }

void OverlayLayer::paintMarkers(QPainter& p, const MapCamera& cam) const {
  markerFrame_ = {};
  painted_.reset();
  if (markers_.empty()) return;
  // markers wholly outside the view are not drawn (a busy centre has thousands)
  const QRectF view(QPointF(0, 0), cam.viewSize);
  const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
  const QTransform base = p.worldTransform();
  // Nor those wholly outside what this paint may change: a repaint of a small area (a
  // button over the map, a tooltip leaving) visits the markers there, not every one.
  // A device pixel of room covers an upright marker rounded onto whole device pixels.
  QRectF shown = view;
  // A repaint of a few areas apart (buttons at the corners of the map, the markers whose
  // pictures were made ahead) visits the markers in each of them, not all those within the
  // box around them.
  constexpr int kMostAreasApart = 4096;
  QVarLengthArray<QRectF, 8> areas;
  if (QPaintEngine* engine = p.paintEngine(); engine && !engine->systemClip().isEmpty()) {
    bool invertible = false;
    const QTransform back = p.deviceTransform().inverted(&invertible);
    const QRegion& clip = engine->systemClip();
    if (invertible) {
      shown &= back.mapRect(QRectF(clip.boundingRect()));
      if (clip.rectCount() > 1 && clip.rectCount() <= kMostAreasApart) {
        qint64 area = 0;
        for (const QRect& r : clip) area += qint64(r.width()) * r.height();
        const QRect box = clip.boundingRect();
        if (area * 2 < qint64(box.width()) * box.height()) {
          for (const QRect& r : clip) areas.append(back.mapRect(QRectF(r)).adjusted(-1, -1, 1, 1));
        }
      }
    }
  }
  if (p.hasClipping()) shown &= p.clipBoundingRect();
  if (shown != view) shown.adjust(-1, -1, 1, 1);
  // (the areas as cells of a coarse grid over what is shown, so that a marker is told from
  // them at the cost of the few cells its reach spans, however many areas there are; a
  // marker near an area but not in it is drawn, and clipped away)
  constexpr double kCell = 16;
  const int columns = areas.isEmpty() ? 0 : int(std::ceil(shown.width() / kCell)) + 1;
  const int rowsOfCells = areas.isEmpty() ? 0 : int(std::ceil(shown.height() / kCell)) + 1;
  auto cellRange = [&](double from, double to, double origin, int count) {
    const int first = std::clamp(int(std::floor((from - origin) / kCell)), 0, count - 1);
    const int last = std::clamp(int(std::floor((to - origin) / kCell)), 0, count - 1);
    return std::pair(first, last);
  };
  areaCells_.assign(std::size_t(columns) * std::size_t(rowsOfCells), 0);
  for (const QRectF& a : areas) {
    const auto [left, right] = cellRange(a.left(), a.right(), shown.left(), columns);
    const auto [top, bottom] = cellRange(a.top(), a.bottom(), shown.top(), rowsOfCells);
    for (int y = top; y <= bottom; ++y)
      std::fill_n(areaCells_.begin() + std::ptrdiff_t(y) * columns + left, right - left + 1, 1);
  }
  auto inAnArea = [&](const QRectF& reach) {
    if (areas.isEmpty()) return true;
    const auto [left, right] = cellRange(reach.left(), reach.right(), shown.left(), columns);
    const auto [top, bottom] = cellRange(reach.top(), reach.bottom(), shown.top(), rowsOfCells);
    for (int y = top; y <= bottom; ++y) {
      const quint8* row = areaCells_.data() + std::ptrdiff_t(y) * columns;
      for (int x = left; x <= right; ++x) {
        if (row[x]) return true;
      }
    }
    return false;
  };
  const bool plainScale = base.isAffine() && !base.isScaling();
  if (plainScale && !view.isEmpty()) painted_ = Painted{cam, ratio};
  // Upright images at the screen's pixel ratio land on whole device pixels: blended
  // straight into the target's pixels where its painter allows, else copied by the
  // painter. Turned or scaled ones are filtered.
  std::optional<PixelTarget> direct;
  if (directBlend_ && plainScale) {
    direct = PixelTarget::of(p);
    if (direct && direct->scale() != ratio) direct.reset();
  }
  const bool uprightSmooth = !plainScale;
  bool smooth = uprightSmooth, turned = false;
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  // the camera's projection taken apart once per frame (MapCamera::toScreen per marker)
  const Projection projected = projection(cam);

  // Where a marker lands; false when it is wholly outside the view or has no image.
  struct Placement {
    QPointF pivot;
    QRectF rect;
    double angle = 0;
    const MarkerPicture* picture = nullptr;  // the picture drawn (the marker's, or the one it showed before)
    const QImage* image = nullptr;  // upright at the ratio, on whole device pixels at topLeft
    BlendSource source;             // its pixels, when they can be blended directly
    QPointF topLeft;
  };
  // Pictures made ahead: how many this paint made, those it left waiting.
  const bool ahead = aheadPerPaint_ >= 0;
  if (ahead && shown_.size() != markers_.size()) shown_.resize(markers_.size());
  int madeHere = 0;
  const std::size_t waitingBefore = waiting_.size();
  auto madeFor = [&](const MarkerPicture& picture, bool whole) {
    return whole ? picture.painted() : picture.madeAt(ratio);
  };
  auto wait = [&](const MarkerPicturePtr& picture, double at) {
    if (waitingSet_.insert(waitingKey(picture.get(), at)).second) waiting_.push_back(Waiting{picture, at});
  };
  // Where this frame differs from the one it gives once the waiting pictures are made: what
  // shows in their place and where they land (past a few hundred, anywhere).
  constexpr std::size_t kMostAreas = 512;
  if (ahead) aheadView_ = view.size();
  if (ahead && !plainScale) aheadAnywhere_ = true;
  auto noteShown = [&](const QRectF& area) {
    if (aheadAnywhere_) return;
    if (aheadShown_.size() + aheadLanding_.size() >= kMostAreas) {
      aheadAnywhere_ = true;
      return;
    }
    aheadShown_.push_back(area);
  };
  auto landing = [&](const MarkerPicturePtr& picture, const Placement& at, bool upright) {
    if (aheadAnywhere_) return;
    if (aheadShown_.size() + aheadLanding_.size() >= kMostAreas) {
      aheadAnywhere_ = true;
      return;
    }
    aheadLanding_.push_back(Landing{picture, at.rect.topLeft(), at.pivot, upright, ratio});
  };
  auto place = [&](std::size_t i, Placement& at) {
    if (!view.isEmpty()) {
      const QPointF spot = projected.pivot(unitWorld_[i], reach_[i].offset);
      const double r = reach_[i].r;
      if (spot.x() + r < shown.left() || spot.x() - r > shown.right() || spot.y() + r < shown.top() ||
          spot.y() - r > shown.bottom())
        return false;
      if (!inAnArea(QRectF(spot.x() - r, spot.y() - r, 2 * r, 2 * r))) return false;
    }
    ++markerFrame_.read;
    const MarkerOverlay& m = markers_[i];
    const bool imageless = m.image.isNull();
    const bool pictured = imageless && m.picture;
    if (imageless && !pictured) return false;
    at.pivot = projected.pivot(unitWorld_[i], m.offset);
    at.rect = pictured ? boxAt(m, m.picture->size(), at.pivot) : markerRectAt(m, at.pivot);
    at.angle = angleOf(m, cam);
    at.picture = pictured ? m.picture.get() : nullptr;
    if (!view.isEmpty()) {
      // a turned marker stays within the circle around its pivot through its farthest corner
      QRectF reach = at.rect;
      if (at.angle != 0) reach = turnedReach(at.rect, at.pivot);
      if (!reach.intersects(shown) || !inAnArea(reach)) return false;
    }
    // (a turned image drawn within a repaint's area is filtered from where each of its rows
    // starts there: only a whole repaint gives the pixels a whole paint gave)
    if (ahead && at.angle != 0) aheadAnywhere_ = true;
    bool standIn = false;
    if (pictured && ahead) {
      const bool whole = at.angle != 0 || !plainScale;
      if (!madeFor(*m.picture, whole)) {
        if (madeHere < aheadPerPaint_) {
          ++madeHere;
          if (whole) m.picture->image();  // (made now: a marker the painter draws is placed twice)
        } else {
          // made on a later turn; meanwhile the picture the marker showed before
          wait(m.picture, whole ? 0 : ratio);
          landing(m.picture, at, !whole);
          const MarkerPicture* before = shown_[i].get();
          if (!before || !madeFor(*before, whole)) return false;
          at.picture = before;
          at.rect = boxAt(m, before->size(), at.pivot);
          standIn = true;
        }
      }
      if (at.picture == m.picture.get() && shown_[i] != m.picture) shown_[i] = m.picture;
    }
    at.image = nullptr;
    at.source = {};
    if (at.angle != 0 || !plainScale) {
      if (standIn) noteShown(turnedReach(at.rect, at.pivot).adjusted(-1, -1, 1, 1));
      return true;
    }
    if (pictured) {
      const MarkerPicture::Trimmed& cut = at.picture->trimmed(ratio);
      if (cut.image.isNull()) return false;
      at.image = &cut.image;
      at.source = cut.source;
      at.topLeft = onDevicePixels(at.rect.topLeft() + cut.at, ratio);
      if (standIn) noteShown(QRectF(at.topLeft, cut.image.deviceIndependentSize()));
    } else {
      at.image = &atRatio(m.image, ratio);
      if (direct) at.source = BlendSource::of(*at.image);
      at.topLeft = onDevicePixels(at.rect.topLeft(), ratio);
    }
    return true;
  };
  // One marker through the painter, its state set for it.
  auto paintOne = [&](std::size_t i, const Placement& at) {
    const MarkerOverlay& m = markers_[i];
    ++markerFrame_.painted;
    if (at.angle != 0) {
      const QImage& whole = at.picture ? at.picture->image() : m.image;
      if (whole.isNull()) return;

      if (!smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      smooth = turned = true;
      QTransform turn = base;
      turn.translate(at.pivot.x(), at.pivot.y()).rotate(at.angle).translate(-at.pivot.x(), -at.pivot.y());
      p.setWorldTransform(turn);
      p.drawImage(at.rect, whole);
      return;
    }
    if (turned) p.setWorldTransform(base);
    if (smooth != uprightSmooth) p.setRenderHint(QPainter::SmoothPixmapTransform, uprightSmooth);
    turned = false;
    smooth = uprightSmooth;
    if (at.image)
      p.drawImage(at.topLeft, *at.image);
    else
      p.drawImage(at.rect, at.picture ? at.picture->image() : m.image);
  };

  auto scheduleWaiting = [&] {
    if (waiting_.size() > waitingBefore && !aheadScheduled_ && scheduleAhead_) {
      aheadScheduled_ = true;
      scheduleAhead_();
    }
  };
  Placement at;
  if (!direct) {
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      if (place(i, at)) paintOne(i, at);
    }
    if (turned) p.setWorldTransform(base);
    scheduleWaiting();
    return;
  }
  // 1. where each marker lands, and which go straight into the pixels
  // (the working arrays grow with room to spare: a list a few markers longer than the
  // last would otherwise copy them whole into fresh memory, whose first touch costs a
  // frame several milliseconds on a busy map)
  placed_.clear();
  if (placed_.capacity() < markers_.size()) placed_.reserve(markers_.size() + markers_.size() / 4);
  std::size_t rows = 0;
  // (a whole frame reads the picture of nearly every marker: each is fetched a few markers
  // ahead)
  constexpr std::size_t kPictureAhead = 8;
  const bool wholeView = areas.isEmpty() && shown.contains(view);
  for (std::size_t i = 0; i < markers_.size(); ++i) {
    if (wholeView && i + kPictureAhead < markers_.size()) {
      if (const MarkerPicture* ahead = markers_[i + kPictureAhead].picture.get()) ahead->prefetch();
    }
    if (!place(i, at)) continue;
    if (!at.source.bits) {
      placed_.push_back(Placed{{}, {}, i, 0, Placed::painted});
      continue;
    }
    placed_.push_back(Placed{at.source, direct->devicePoint(at.topLeft), i, rows, Placed::blended});
    rows += std::size_t(at.source.height);
  }
  // 2. from the topmost down, the rows of each that later opaque pixels leave showing.
  // That pays where markers pile on few spots; when a frame hides few, the next ones
  // skip it for a while.
  const bool covering = coverRest_ == 0;
  if (covering) {
    cover_.reset(direct->bounds());
    // (never shrunk: a repaint of a small area between whole frames would have the next
    // whole frame clear and fault in megabytes of spans anew; the spans a blend reads are
    // those the cover sets. Grown, they take room for the whole list at this frame's rows
    // a marker: a frame that placed part of the list, its other pictures still being made
    // or out of view, would have the next whole frame grow them again.)
    if (spans_.size() < rows) {
      const std::size_t wholeList = rows / std::max<std::size_t>(placed_.size(), 1) * markers_.size();
      spans_.resize(std::max(rows + rows / 4, wholeList));
    }
    // (the masks of a busy map's thousands of pictures lie apart: each is fetched a few
    // markers ahead)
    constexpr std::size_t kAhead = 6;
    int blendable = 0, hidden = 0;
    for (std::size_t n = placed_.size(); n-- > 0;) {
      if (n >= kAhead && placed_[n - kAhead].image.mask) {
        __builtin_prefetch(placed_[n - kAhead].image.mask);
        __builtin_prefetch(placed_[n - kAhead].image.mask + 8);
      }
      Placed& one = placed_[n];
      if (one.way != Placed::blended) continue;
      ++blendable;
      if (!cover_.offer(one.image, one.at, spans_.data() + one.rows)) {
        one.way = Placed::hidden;
        ++hidden;
      }
    }
    if (hidden * 4 < blendable) coverRest_ = kCoverRest;
  } else {
    --coverRest_;
  }
  // 3. in order: what shows of each blended, the others through the painter
  for (std::size_t n = 0; n < placed_.size(); ++n) {
    const Placed& one = placed_[n];
    if (n + 3 < placed_.size() && placed_[n + 3].way == Placed::blended) direct->prefetch(placed_[n + 3].image, placed_[n + 3].at);
    switch (one.way) {
      case Placed::blended:
        direct->blend(one.image, one.at, covering ? spans_.data() + one.rows : nullptr);
        ++markerFrame_.blended;
        break;
      case Placed::hidden: ++markerFrame_.hidden; break;
      case Placed::painted:
        if (place(one.index, at)) paintOne(one.index, at);
        break;
    }
  }
  if (turned) p.setWorldTransform(base);
  scheduleWaiting();
}

}  // namespace tilvex
