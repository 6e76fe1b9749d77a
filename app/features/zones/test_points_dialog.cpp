/*
 * Shows a map dialog over the service area in one of two modes. When placing, a tap sets a
 * candidate, add() sends it through the mode's place function, and the view in the reply replaces
 * view_, from which the fixed pins, the header and the full check are read. Otherwise the dialog
 * edits points_: a tap on a pin selects it, the next tap on the map moves it, and the list is
 * handed back on accept. Handlers change the members first and then call sync(), which brings
 * labels, buttons and markers in line. The map style loads separately, behind a loader or an error
 * page.
 */
#include "features/zones/test_points_dialog.h"

#include "core/api.h"
#include "features/map/map_style.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/figure_label.h"
#include "kit/modal.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "tilvex/view/map_overlays.h"
#include "tilvex/view/map_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace json = boost::json;
using test_points::TestPin;
using test_points::TestPinKind;

namespace {

QColor kindColor(TestPinKind kind) {
  switch (kind) {
    case TestPinKind::courier: return theme::color(theme::markOrange);
    case TestPinKind::restaurant: return theme::color(theme::restaurantAccent);
    // Handled by the return below, which also gives the function a value after the switch.
    case TestPinKind::dropoff: break;
  }
  return theme::color(theme::markBlue);
}

// One pin as the map draws it: colour by kind, a rounded square for restaurants, a
// circle otherwise, its label in white.
QImage pinImage(const TestPin& pin, bool selected, int box) {
  // The image holds twice the pixels in each direction, while the drawing below stays in logical
  // pixels because of the device pixel ratio.
  const double ratio = 2;
  QImage img(QSize(box, box) * ratio, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The box must leave room for the halo of 5 px on each side: a selected 24 px pin needs 34,
  // which is what markers() passes for editable points.
  const double size = pin.kind == TestPinKind::dropoff ? 20 : (pin.existing ? 18 : 24);
  QColor c = kindColor(pin.kind);
  if (pin.existing && pin.kind == TestPinKind::courier) c.setAlphaF(0.55);
  const QRectF r((box - size) / 2, (box - size) / 2, size, size);
  // The halo is painted before the pin, so that the pin covers its middle.
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(theme::brand, 77 / 255.0));
    p.drawEllipse(r.adjusted(-5, -5, 5, 5));
  }
  p.setPen(QPen(selected ? theme::color(theme::brand) : QColor(Qt::white), selected ? 3 : 1.5));
  p.setBrush(c);
  if (pin.kind == TestPinKind::restaurant) {
    p.drawRoundedRect(r, 5, 5);
  } else {
    p.drawEllipse(r);
  }
  if (!pin.label.isEmpty()) {
    QFont f(QString::fromLatin1(theme::fontFamily));
    f.setPixelSize(10);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, pin.label);
  }
  return img;
}

QImage candidateImage(TestPinKind kind) {
  const double ratio = 2;
  QImage img(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath drop;
  // The tip lies at the bottom middle of the 40 px image, in keeping with the bottom-centre
  // alignment markers() sets. Moving it here would shift the drop away from the tapped place.
  drop.moveTo(20, 39);
  drop.cubicTo(14, 30, 7, 23, 7, 15);
  // The negative sweep runs clockwise from the left end over the top to (33, 15), closing the head
  // as a half circle of radius 13 around (20, 15).
  drop.arcTo(QRectF(7, 2, 26, 26), 180, -180);
  drop.cubicTo(33, 23, 26, 30, 20, 39);
  p.fillPath(drop, kindColor(kind));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(20, 15), 5, 5);
  return img;
}

std::vector<tilvex::LatLng> ringLatLngs(const std::vector<data::Point>& ring) {
  std::vector<tilvex::LatLng> out;
  for (const auto& p : ring) out.push_back({p.latitude, p.longitude});
  return out;
}

}  // namespace

// ---- the simulator's mode -----------------------------------------------------------------

namespace test_points {

TestPlaceMode simulatorPlaceMode(TestPinKind kind, json::object view, Api& api, const QString& centerId,
                                 std::function<void(const json::object&)> adopt) {
  // A limit that is missing or not a number falls back to the given value, so an incomplete view
  // still yields a usable header and full check.
  auto limit = [](const json::object& v, std::string_view key, std::int64_t fallback) {
    const auto& n = data::member(data::member(v, "limits"), key);
    return n.is_number() ? data::integer(n, fallback) : fallback;
  };
  auto count = [](const json::object& v, std::string_view key) {
    const auto& list = data::member(v, key);
    return list.is_array() ? static_cast<std::int64_t>(list.get_array().size()) : 0;
  };
  TestPlaceMode mode;
  mode.kind = kind;
  mode.view = std::move(view);
  const bool couriers = kind == TestPinKind::courier;
  // The Api is captured by reference and must outlive the mode and every call of place; the centre
  // id and the adopt callback are copied.
  mode.place = [&api, centerId, couriers, adopt](const data::Point& point) -> Task<json::object> {
    json::object body;
    body["point"] = data::pointJson(point);
    QString path;
    try {
      path = couriers ? api::path(QStringLiteral("centers"), centerId, QStringLiteral("test-couriers"))
                      : testRestaurantsPath(centerId);
    } catch (...) {
      // A refused path is thrown while it is being built. Turning it into a failed task lets the
      // caller handle it like a failed request.
      return Task<json::object>::failed(std::current_exception());
    }
    return api.mutate(path, body).next(nullptr, [adopt](const Task<json::value>& t) {
      // A reply that is not the view is never taken as an empty one.
      std::optional<json::object> v = api::changedRecord(t.get());
      if (!v) throw api::unreadableReply();
      // adopt runs before the view is moved into the result; the other way round it would receive
      // an emptied object.
      if (adopt) adopt(*v);
      return std::move(*v);
    });
  };
  mode.header = [couriers, limit, count](const json::object& v) {
    return couriers ? QStringLiteral("Test kuryeleri · ") + QString::number(count(v, "couriers")) + QStringLiteral(" / ") +
                          QString::number(limit(v, "activeCouriers", 20))
                    : QStringLiteral("Test restoranları · ") + QString::number(count(v, "testRestaurants")) +
                          QStringLiteral(" / ") + QString::number(limit(v, "restaurants", 20));
  };
  mode.isFull = [couriers, limit, count](const json::object& v) {
    if (!couriers) return count(v, "testRestaurants") >= limit(v, "restaurants", 20);
    // Room is the smaller of the free courier places and the number that may still be added. With
    // limits of 20 and 5 and 18 couriers it is min(2, 5) = 2; with 22 couriers the -2 is raised to
    // 0, so the test for 0 below still reports full.
    const std::int64_t room =
        std::max<std::int64_t>(0, std::min(limit(v, "activeCouriers", 20) - count(v, "couriers"), limit(v, "addCouriers", 20)));
    return room == 0;
  };
  return mode;
}

Task<std::optional<std::vector<data::Point>>> showTestPointsMap(QWidget* context, const json::array& coverage,
                                                                const QString& title, TestPointsMapOptions options) {
  auto* dialog = new TestPointsMapDialog(coverage, title, std::move(options), context ? context->window() : nullptr);
  auto result = std::make_shared<std::optional<std::vector<data::Point>>>();
  // The result is copied into shared storage when the dialog finishes, so the task can deliver it
  // without touching the dialog again. An empty optional means the user cancelled.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, result](int) { *result = dialog->result(); });
  return components::openModal(dialog).next(nullptr, [result](const Task<int>&) { return *result; });
}

}  // namespace test_points

// ---- dialog -------------------------------------------------------------------------------

TestPointsMapDialog::TestPointsMapDialog(json::array coverage, const QString& title,
                                         test_points::TestPointsMapOptions options, QWidget* parent)
    : QDialog(parent), coverage_(std::move(coverage)), options_(std::move(options)) {
  setObjectName(QStringLiteral("test-points-dialog"));
  setWindowTitle(title);
  points_ = options_.points.value_or(std::vector<data::Point>());
  if (options_.place) view_ = options_.place->view;

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 18);
  col->setSpacing(12);
  col->addWidget(components::makeLabel(title, theme::TextStyle::pageTitle, this));

  // Takes the height from the parent window, then from the primary screen, then 900, so the size
  // below has a basis even without either.
  const int windowHeight = parent ? parent->height()
                                  : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().height()
                                                                      : 900);
  // The content keeps its height: a message takes its room from the map, so the actions
  // below never move.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("test-points-content"));
  // A window of 700 gives 460; one of 500 would give 260 and is raised to 320, and one of 900 is
  // cut from 660 to 640.
  content->setFixedSize(860, std::clamp(windowHeight - 240, 320, 640));
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(8);
  auto* area = new QWidget();
  mapStack_ = new QStackedLayout(area);
  loading_ = new velmora_loader::VelmoraLoadingView(72, area);
  error_ = new components::ErrorLine(QStringLiteral("Harita açılamadı."), [this] { loadStyle(true); }, true, area);
  map_ = new tilvex::MapView(area);
  map_->setObjectName(QStringLiteral("test-points-map"));
  mapStack_->addWidget(loading_);
  mapStack_->addWidget(error_);
  mapStack_->addWidget(map_);
  // the map area's corners are rounded by 12 px
  auto* frame = new components::Panel(area, 0, content);
  frame->setObjectName(QStringLiteral("test-points-area"));
  contentColumn->addWidget(frame, 1);
  messageLabel_ = components::makeLabel(QString(), theme::TextStyle::small, content, theme::color(theme::danger));
  messageLabel_->setObjectName(QStringLiteral("test-points-message"));
  contentColumn->addWidget(messageLabel_);
  col->addWidget(content);

  auto* row = new QHBoxLayout();
  count_ = new components::FigureLabel(this);  // bold, tabular figures
  theme::applyTextStyle(count_, theme::TextStyle::bodyStrong);
  count_->setObjectName(QStringLiteral("test-points-count"));
  row->addWidget(count_, 1);
  close_ = components::makeButton(placing() ? QStringLiteral("Kapat") : QStringLiteral("Vazgeç"), QStringLiteral("muted"), this);
  close_->setObjectName(QStringLiteral("test-points-close"));
  connect(close_, &QPushButton::clicked, this, [this] {
    // Clearing the result before reject() makes closing count as no choice, which differs from
    // accepting an empty list.
    result_.reset();
    reject();
  });
  row->addWidget(close_);
  // Each mode creates only its own buttons and the pointers of the other stay unset, so sync()
  // checks random_ and add_ before using them.
  if (placing()) {
    add_ = components::makeButton(QStringLiteral("Ekle"), QStringLiteral("filled"), this);
    add_->setObjectName(QStringLiteral("test-points-add"));
    connect(add_, &QPushButton::clicked, this, [this] { add(); });
    row->addWidget(add_);
  } else {
    random_ = components::makeButton(QStringLiteral("Rastgele"), QStringLiteral("outlined"), this);
    random_->setObjectName(QStringLiteral("test-points-random"));
    connect(random_, &QPushButton::clicked, this, [this] { randomize(); });
    done_ = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), this);
    done_->setObjectName(QStringLiteral("test-points-done"));
    connect(done_, &QPushButton::clicked, this, [this] {
      // Must be set before accept(), since the finished signal is what makes showTestPointsMap
      // read the result.
      result_ = points_;
      accept();
    });
    row->addWidget(random_);
    row->addWidget(done_);
  }
  // Push buttons in a QDialog are auto-default, so Enter could press one of them. This runs once
  // the row is complete, so that its buttons are all found.
  for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  col->addLayout(row);

  polygons_ = new tilvex::OverlayLayer(this);
  markers_ = new tilvex::OverlayLayer(this);
  map_->addOverlay(polygons_);
  map_->addOverlay(markers_);
  // The filter sees each mouse event before the map does, so lastRelease_ is already current when
  // a marker click is reported.
  map_->installEventFilter(this);
  map_->setMouseTracking(true);  // the hand over the pins follows the pointer
  tilvex::CameraConstraints c;
  c.minZoom = 4;
  c.maxZoom = 20;
  map_->setConstraints(c);
  connect(map_, &tilvex::MapView::mapClicked, this,
          [this](const tilvex::LatLng& p) { tapMap(data::Point{p.latitude, p.longitude}); });
  connect(map_, &tilvex::MapView::markerClicked, this, [this](const QString& id) {
    if (tappablePin(id)) {
      // The 11 is the length of "test-point-", so "test-point-4" selects index 4. markers() writes
      // these ids, and both must change together.
      tapMarker(id.mid(11).toInt());
      return;
    }
    // Fixed pins and the candidate let the tap through to the map.
    const tilvex::LatLng p = map_->camera().fromScreen(lastRelease_);
    tapMap(data::Point{p.latitude, p.longitude});
  });

  // The coverage does not change while the dialog is open, so its polygons are built once here;
  // sync() replaces the markers alone.
  std::vector<tilvex::PolygonOverlay> polygons;
  int n = 0;
  for (const auto& entry : coverage_) {
    if (!entry.is_object()) continue;
    const auto boundary = test_points::_ring(data::member(entry.get_object(), "boundary"));
    // The same minimum as in pointInMainArea, so a boundary that cannot contain a tap is not drawn
    // either.
    if (boundary.size() < 3) continue;
    tilvex::PolygonOverlay poly;
    poly.id = QStringLiteral("area-") + QString::number(n++);
    poly.outer = ringLatLngs(boundary);
    const auto& holes = data::member(entry.get_object(), "holes");
    if (holes.is_array()) {
      for (const auto& h : holes.get_array()) poly.holes.push_back(ringLatLngs(test_points::_ring(h)));
    }
    poly.fill = theme::withAlpha(theme::indigo, 20 / 255.0);
    poly.outline.color = theme::withAlpha(theme::indigo, 204 / 255.0);
    poly.outline.width = 2;
    polygons.push_back(std::move(poly));
  }
  polygons_->setPolygons(std::move(polygons));

  loadStyle(false);
  sync();
}

// A style or a place request may still finish late. The flag and the raised serial make their
// callbacks return before they touch any widget.
TestPointsMapDialog::~TestPointsMapDialog() {
  disposed_ = true;
  ++styleSerial_;
}

void TestPointsMapDialog::loadStyle(bool retry) {
  style_ = map::sharedMapStyle(retry);
  // Each load takes a new number and its callback compares it with the latest. After a retry the
  // serial is 2, so a late answer to load 1 is ignored and cannot replace the newer page.
  const int serial = ++styleSerial_;
  // The loader is shown before the callback is attached, so the outcome, whenever it arrives,
  // decides the page that stays.
  mapStack_->setCurrentWidget(loading_);
  style_.then(this, [this, serial](const Task<tilvex::StylePtr>& t) {
    if (disposed_ || serial != styleSerial_) return;
    if (t.isFailed()) {
      mapStack_->setCurrentWidget(error_);
      return;
    }
    buildMap(t.get());
  });
}

void TestPointsMapDialog::buildMap(const tilvex::StylePtr& style) {
  map::installTileLayer(*map_, style);
  mapStack_->setCurrentWidget(map_);
  // The map was a hidden page of the stack until now and may not have its final size. fitCamera
  // below uses that size, so it is set by hand first.
  map_->resize(map_->parentWidget()->size());
  tilvex::MapCamera camera = map_->camera();
  if (const auto b = bounds()) {
    const tilvex::LatLngBounds box{{b->first.latitude, b->first.longitude}, {b->second.latitude, b->second.longitude}};
    tilvex::CameraConstraints limits;
    limits.minZoom = 4;
    limits.maxZoom = 20;
    camera = tilvex::fitCamera(box, QSizeF(map_->size()), QMarginsF(32, 32, 32, 32), limits, 0);
  } else {
    // Without usable bounds the camera falls back to a fixed centre and zoom.
    camera.center = {39.648, 27.886};
    camera.zoom = 12;
  }
  map_->setCamera(camera);
}

// South-west and north-east corners of all outer boundaries; holes lie inside them and are left
// out. The corners mix the extremes of different points: (1, 5) and (3, 2) give (1, 2) and (3, 5).
// Fewer than two points give none, as there is no extent to fit.
std::optional<std::pair<data::Point, data::Point>> TestPointsMapDialog::bounds() const {
  std::vector<data::Point> all;
  for (const auto& entry : coverage_) {
    if (!entry.is_object()) continue;
    const auto ring = test_points::_ring(data::member(entry.get_object(), "boundary"));
    all.insert(all.end(), ring.begin(), ring.end());
  }
  if (all.size() < 2) return std::nullopt;
  data::Point sw = all.front(), ne = all.front();
  for (const auto& p : all) {
    sw.latitude = std::min(sw.latitude, p.latitude);
    sw.longitude = std::min(sw.longitude, p.longitude);
    ne.latitude = std::max(ne.latitude, p.latitude);
    ne.longitude = std::max(ne.longitude, p.longitude);
  }
  return std::pair{sw, ne};
}

std::vector<TestPin> TestPointsMapDialog::fixed() const {
  // Read from the current view each time, so a record that add() has just created shows up as a
  // fixed pin at the next sync().
  if (placing()) return test_points::testViewPins(view_, true);
  return options_.fixed;
}

std::vector<tilvex::MarkerOverlay> TestPointsMapDialog::markers() const {
  std::vector<tilvex::MarkerOverlay> out;
  int i = 0;
  for (const auto& pin : fixed()) {
    tilvex::MarkerOverlay m;
    m.id = QStringLiteral("fixed-") + QString::number(i++);
    m.position = {pin.point.latitude, pin.point.longitude};
    m.image = pinImage(pin, false, 30);
    out.push_back(std::move(m));
  }
  if (!placing()) {
    for (std::size_t k = 0; k < points_.size(); ++k) {
      // The label counts from 1 while the id keeps the index from 0, so the pin labelled "1" has
      // the id "test-point-0".
      TestPin pin{options_.editKind, points_[k], QString::number(k + 1), false};
      tilvex::MarkerOverlay m;
      m.id = QStringLiteral("test-point-") + QString::number(k);
      m.position = {points_[k].latitude, points_[k].longitude};
      m.image = pinImage(pin, selectedIndex_ && *selectedIndex_ == static_cast<int>(k), 34);
      out.push_back(std::move(m));
    }
  } else if (candidate_) {
    tilvex::MarkerOverlay m;
    m.id = QStringLiteral("test-point-candidate");
    m.position = {candidate_->latitude, candidate_->longitude};
    m.image = candidateImage(options_.place->kind);
    m.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    out.push_back(std::move(m));
  }
  return out;
}

// The candidate shares the prefix and has to be excluded by name. Its tail would otherwise be read
// as index 0 and the tap lost in tapMarker, which ignores taps while placing, instead of reaching
// the map.
bool TestPointsMapDialog::tappablePin(const QString& markerId) {
  return markerId.startsWith(QLatin1String("test-point-")) && markerId != QLatin1String("test-point-candidate");
}

bool TestPointsMapDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == map_ && event->type() == QEvent::MouseButtonRelease) {
    lastRelease_ = static_cast<QMouseEvent*>(event)->position();
  }
  if (watched == map_ && event->type() == QEvent::MouseMove) {
    // A hand over the pins a tap selects; the fixed pins and the candidate take no tap.
    auto* mouse = static_cast<QMouseEvent*>(event);
    // With a button held the map may be dragged, so its cursor is left alone until the button is
    // released.
    if (mouse->buttons() == Qt::NoButton) {
      const QString id = markers_->markerAt(mouse->position(), map_->camera());
      if (tappablePin(id))
        map_->setCursor(Qt::PointingHandCursor);
      else
        map_->unsetCursor();
    }
  }
  // Passing the event on keeps it from being swallowed, so the map still pans and reports clicks.
  return QDialog::eventFilter(watched, event);
}

void TestPointsMapDialog::tapMap(const data::Point& point) {
  // A tap outside the area, or in one of its holes, changes nothing but the message; the candidate
  // or the selected point stays where it was.
  if (!test_points::pointInMainArea(point, coverage_)) {
    message_ = QStringLiteral("Nokta ana çalışma alanının dışında.");
    sync();
    return;
  }
  message_.reset();
  if (placing()) {
    candidate_ = point;
  } else if (selectedIndex_ && *selectedIndex_ >= 0 && *selectedIndex_ < static_cast<int>(points_.size())) {
    // The point stays selected after the move, so further taps go on moving it. With nothing
    // selected a tap inside the area only clears the message.
    points_[static_cast<std::size_t>(*selectedIndex_)] = {test_points::roundTo6(point.latitude),
                                                          test_points::roundTo6(point.longitude)};
  }
  sync();
}

void TestPointsMapDialog::tapMarker(int index) {
  // While placing, the pins stand for stored records and there is no list to select from.
  if (placing()) return;
  if (selectedIndex_ && *selectedIndex_ == index) {
    // A second tap on the selected pin releases it, so that later taps on the map move nothing.
    selectedIndex_.reset();
  } else {
    selectedIndex_ = index;
  }
  sync();
}

void TestPointsMapDialog::randomize() {
  if (placing() || points_.empty()) return;
  // The selection is an index into the old list, and the new one holds other points and may be
  // shorter.
  selectedIndex_.reset();
  points_ = test_points::randomMainAreaPoints(coverage_, static_cast<int>(points_.size()));
  sync();
}

void TestPointsMapDialog::add() {
  // busy_ blocks a second click until the reply arrives; without it the same candidate could be
  // sent twice.
  if (!placing() || !candidate_ || busy_) return;
  busy_ = true;
  message_.reset();
  sync();
  QPointer<TestPointsMapDialog> self(this);
  Task<json::object> placed;
  // An exception thrown directly by place becomes a failed task, so every outcome passes through
  // the callback below, where busy_ is cleared.
  try {
    placed = options_.place->place(*candidate_);
  } catch (...) {
    placed = Task<json::object>::failed(std::current_exception());
  }
  placed.then(this, [self](const Task<json::object>& t) {
    if (!self || self->disposed_) return;
    if (t.isFailed()) {
      // The candidate is kept on failure, so the user can press the button again without tapping
      // the place anew.
      self->message_ = api::friendlyError(t.error());
    } else {
      // The reply replaces the whole view, and the candidate is dropped because the new record now
      // appears among the fixed pins.
      self->view_ = t.get();
      self->candidate_.reset();
    }
    self->busy_ = false;
    self->sync();
  });
}

// Derives every visible part from the members and changes none of them, so it can be called after
// any change and more than once.
void TestPointsMapDialog::sync() {
  messageLabel_->setVisible(message_.has_value());
  messageLabel_->setText(message_.value_or(QString()));
  if (!placing() || !view_) {
    count_->setText(QString::number(points_.size()));
  } else {
    count_->setText(options_.place->header ? options_.place->header(*view_) : QString());
  }
  if (random_) random_->setEnabled(!points_.empty());
  if (add_) {
    // A mode without an isFull function is never treated as full.
    const bool full = view_ && options_.place->isFull && options_.place->isFull(*view_);
    add_->setEnabled(!busy_ && candidate_.has_value() && !full);
  }
  // The list is rebuilt as a whole, so ids, labels and the selection ring match points_ after each
  // move or redraw.
  markers_->setMarkers(markers());
}
