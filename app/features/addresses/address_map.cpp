/*
 * Shows a map that waits for a shared style and can be set up before the map view exists. follow()
 * watches the style task, showStyle() picks between the error line and the map, and build()
 * creates the view once and then just renews its tile layer. Camera, pin, courier and cursor are
 * kept in members until that first build and applied to the view there. place() lays out and
 * stacks the children, so it runs after each change of what is shown and on every resize. The
 * ready flag follows one event loop turn after the first build.
 */
#include "features/addresses/address_map.h"

#include "core/url_launcher.h"
#include "features/map/map_style.h"
#include "kit/app_icon_button.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/rounded_corners.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"
#include "tilvex/view/map_view.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {

constexpr const char* kLicenceUrl = "https://www.openstreetmap.org/copyright";
constexpr int kPinSize = 40;
constexpr int kCourierSize = 34;
const QColor kCourierOrange = theme::color(theme::markOrange);
const QColor kMapGrey = theme::color(theme::mapGrey);

tilvex::LatLng latLng(const data::Point& p) { return {p.latitude, p.longitude}; }

// A white raised card around a 32 px icon button.
QFrame* mapButton(const QString& icon, const QString& tooltip, std::function<void()> action, QWidget* parent) {
  auto* card = new QFrame(parent);
  theme::setRole(card, "float");
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 1);
  shadow->setColor(theme::withAlpha(theme::black, 60 / 255.0));
  card->setGraphicsEffect(shadow);
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(0, 0, 0, 0);
  auto* button = new components::AppIconButton(icon, tooltip, std::nullopt, std::move(action), QColor(), 32, card);
  h->addWidget(button);
  // The card is as large as the button inside it, so the shadow follows the visible square.
  card->setFixedSize(32, 32);
  return card;
}

// The courier: an orange disc with a white ring and a white motorbike.
class CourierDisc : public QWidget {
 public:
  explicit CourierDisc(QWidget* parent) : QWidget(parent) {
    // The widget is 38 px wide for a 34 px disc, leaving 2 px on each side.
    setFixedSize(kCourierSize + 4, kCourierSize + 4);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(theme::withAlpha(theme::black, 70 / 255.0));
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(2, 2, kCourierSize, kCourierSize);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kCourierOrange);
    // A 2 px pen draws half its width outside the outline, so pulling the outline in by 1 keeps
    // the ring within the 34 px. The centre is at 19, which puts the 18 px icon at 10.
    p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    const QPixmap bike = theme::icon(QStringLiteral("two_wheeler"), Qt::white, 18).pixmap(18, 18);
    p.drawPixmap(QPointF(disc.center().x() - 9, disc.center().y() - 9), bike);
  }
};

}  // namespace

AddressMap::AddressMap(int loaderSize, QWidget* parent) : QWidget(parent) {
  setMinimumHeight(120);
  loader_ = new velmora_loader::VelmoraLoadingView(loaderSize, this);
  loader_->setObjectName(QStringLiteral("address-map-loader"));
  error_ = new components::ErrorLine(QStringLiteral("Harita açılamadı."), [this] { retryStyle(); }, true, this);
  error_->setObjectName(QStringLiteral("address-map-error"));
  error_->hide();
  // Comes last because a style that is already settled runs showStyle() right here, and that needs
  // the loader and the error line.
  follow(map::sharedMapStyle());
}

// Moves the serial so that a style callback still waiting no longer matches the one it captured.
AddressMap::~AddressMap() { ++serial_; }

// Each call takes a new serial, and a callback acts only if its own is still the latest. When a
// retry starts while serial 1 is pending, the retry holds 2 and the late answer of 1 is ignored.
void AddressMap::follow(Task<tilvex::StylePtr> style) {
  const int serial = ++serial_;
  style_ = style;
  // A settled style is shown at once, without a flash of the loader.
  if (style.isSettled()) {
    showStyle();
    return;
  }
  loader_->show();
  error_->hide();
  place();
  QPointer<AddressMap> self(this);
  style.then(this, [self, serial](const Task<tilvex::StylePtr>&) {
    if (self && serial == self->serial_) self->showStyle();
  });
}

void AddressMap::retryStyle() { follow(map::sharedMapStyle(true)); }

bool AddressMap::loading() const { return style_ && !style_->isSettled(); }
bool AddressMap::failed() const { return style_ && style_->isFailed(); }
bool AddressMap::hasBaseLayer() const { return view_ && view_->tileLayer(); }

// Needs style_ to be set and settled. After a failure the view is hidden and not deleted, so a
// later successful retry brings it back with its camera and markers.
void AddressMap::showStyle() {
  loader_->hide();
  if (style_->isFailed()) {
    error_->show();
    if (view_) view_->hide();
    // The cast gives the braces a single element type, as the attribution is a QLabel pointer. All
    // three are null until the first build.
    for (QWidget* w : {zoomIn_, zoomOut_, static_cast<QWidget*>(attribution_)})
      if (w) w->hide();
    place();
    return;
  }
  error_->hide();
  build(style_->get());
}

// The first call sets up the view and its controls; later calls leave the camera where the user
// moved it.
void AddressMap::build(const tilvex::StylePtr& style) {
  const bool first = !view_;
  if (first) {
    view_ = new tilvex::MapView(this);
    view_->setObjectName(QStringLiteral("address-map-view"));
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Window, kMapGrey);
    view_->setPalette(pal);
    view_->setAutoFillBackground(true);
    view_->setCursor(cursor_);
    tilvex::CameraConstraints constraints;
    constraints.minZoom = kMinZoom;
    constraints.maxZoom = kMaxZoom;
    // Limits and size go in before the camera, so the opening position is applied to a view that
    // already has both.
    view_->setConstraints(constraints);
    view_->resize(size());
    tilvex::MapCamera camera = view_->camera();
    camera.center = latLng(startCentre_);
    camera.zoom = startZoom_;
    camera.rotation = 0;
    view_->setCamera(camera);
    connect(view_, &tilvex::MapView::mapClicked, this,
            [this](const tilvex::LatLng& at) { emit tapped(data::Point{at.latitude, at.longitude}); });
    zoomIn_ = mapButton(QStringLiteral("plus"), QStringLiteral("Yakınlaştır"), [this] { zoomBy(1); }, this);
    zoomIn_->setObjectName(QStringLiteral("map-zoom-in"));
    zoomOut_ = mapButton(QStringLiteral("minus"), QStringLiteral("Uzaklaştır"), [this] { zoomBy(-1); }, this);
    zoomOut_->setObjectName(QStringLiteral("map-zoom-out"));
    attribution_ = new QLabel(QStringLiteral("© OpenStreetMap katkıda bulunanlar · ODbL"), this);
    attribution_->setObjectName(QStringLiteral("map-attribution"));
    QFont f = attribution_->font();
    f.setPixelSize(10);
    attribution_->setFont(f);
    theme::setRole(attribution_, "attribution");
    theme::setStyleProperty(attribution_, "solid", true);
    attribution_->setCursor(Qt::PointingHandCursor);
    attribution_->installEventFilter(this);
    // setPin() and setCourier() only remember their point while there is no view, so points given
    // early are handed over here.
    if (pinPoint_ && pin_) view_->addFloatingWidget(pin_, latLng(*pinPoint_), Qt::AlignHCenter | Qt::AlignBottom);
    if (courierPoint_ && courier_) view_->addFloatingWidget(courier_, latLng(*courierPoint_), Qt::AlignCenter);
  }
  map::installTileLayer(*view_, style);
  view_->show();
  zoomIn_->show();
  zoomOut_->show();
  attribution_->show();
  place();
  if (first) {
    // Ready once the view has taken its first size and camera.
    QPointer<AddressMap> self(this);
    // Queued because a settled style gets here from within the constructor, before the owner could
    // connect to becameReady(). It also lets calls made right after construction still change the
    // start camera. The guard covers a map deleted in the meantime.
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (!self || self->ready_) return;
          self->ready_ = true;
          emit self->becameReady();
        },
        Qt::QueuedConnection);
  }
}

// Has an effect on the view until the map is ready; after that the camera belongs to the user and
// moveTo() is the way to change it.
void AddressMap::setStartCamera(const data::Point& centre, double zoom) {
  startCentre_ = centre;
  startZoom_ = zoom;
  if (view_ && !ready_) moveTo(centre, zoom);
}

// Without a view the target becomes the start camera and build() picks it up. With a view the
// rotation is kept and the zoom is limited, so 25 becomes 20.
void AddressMap::moveTo(const data::Point& centre, double zoom) {
  if (!view_) {
    startCentre_ = centre;
    startZoom_ = zoom;
    return;
  }
  tilvex::MapCamera camera = view_->camera();
  camera.center = latLng(centre);
  camera.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  view_->setCamera(camera);
}

void AddressMap::fitTo(const data::Point& a, const data::Point& b, double margin, double maxZoom) {
  // The corners are taken per axis, so the points may come in either order: (41, 29) and (40, 30)
  // give the box from (40, 29) to (41, 30).
  tilvex::LatLngBounds bounds{{std::min(a.latitude, b.latitude), std::min(a.longitude, b.longitude)},
                              {std::max(a.latitude, b.latitude), std::max(a.longitude, b.longitude)}};
  if (!view_) {
    startCentre_ = data::Point{bounds.center().latitude, bounds.center().longitude};
    startZoom_ = maxZoom;
    return;
  }
  // Two points close together would otherwise zoom in very far; the caller's limit applies, but
  // never beyond the map's own.
  tilvex::CameraConstraints limits;
  limits.minZoom = kMinZoom;
  limits.maxZoom = std::min(maxZoom, kMaxZoom);
  view_->setCamera(tilvex::fitCamera(bounds, QSizeF(view_->size()), QMarginsF(margin, margin, margin, margin), limits,
                                     view_->camera().rotation));
}

void AddressMap::zoomBy(double delta) {
  if (!view_ || !ready_) return;
  tilvex::MapCamera camera = view_->camera();
  camera.zoom = std::clamp(camera.zoom + delta, kMinZoom, kMaxZoom);
  view_->setCamera(camera);
}

std::optional<tilvex::MapCamera> AddressMap::camera() const {
  if (!view_) return std::nullopt;
  return view_->camera();
}

// Takes the marker off before adding it again, so a moved marker is attached once. The pin hangs
// by its bottom centre, which puts the tip on the point, while the courier is centred on it.
void AddressMap::placeMarker(QWidget* marker, const std::optional<data::Point>& point) {
  if (!view_ || !marker) return;
  view_->removeFloatingWidget(marker);
  if (point) {
    view_->addFloatingWidget(marker, latLng(*point),
                             marker == pin_ ? Qt::AlignHCenter | Qt::AlignBottom : Qt::Alignment(Qt::AlignCenter));
    marker->show();
  } else {
    marker->hide();
  }
}

void AddressMap::setPin(std::optional<data::Point> point, const QColor& color, const QString& key) {
  if (!pin_) {
    auto* label = new QLabel(this);
    label->setFixedSize(kPinSize, kPinSize);
    // Clicks on the pin pass through, so the map can still be tapped there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    pin_ = label;
  }
  pin_->setObjectName(key);
  static_cast<QLabel*>(pin_)->setPixmap(theme::icon(QStringLiteral("place"), color, kPinSize).pixmap(kPinSize, kPinSize));
  pinPoint_ = point;
  if (view_) placeMarker(pin_, point);
  // Placing a marker may change the stacking, so the pin is lifted above the courier again.
  if (courier_ && pin_ && point) pin_->raise();
}

void AddressMap::setCourier(std::optional<data::Point> point, const QString& tooltip, const QString& key) {
  if (!courier_) {
    courier_ = new CourierDisc(this);
    courier_->hide();
  }
  courier_->setObjectName(key);
  courier_->setToolTip(components::plainToolTip(tooltip));
  courierPoint_ = point;
  if (view_) placeMarker(courier_, point);
  // The pin stands above the courier.
  if (pin_ && pinPoint_) pin_->raise();
}

// The map becomes the widget's parent and so its owner. The member is a QPointer, so a card
// deleted elsewhere is simply no longer placed.
void AddressMap::setTopLeft(QWidget* widget) {
  topLeft_ = widget;
  if (widget) widget->setParent(this);
  place();
}

void AddressMap::setMapCursor(Qt::CursorShape shape) {
  cursor_ = shape;
  if (view_) view_->setCursor(shape);
}

void AddressMap::place() {
  const QRect r = rect();
  if (view_) view_->setGeometry(r);
  loader_->setGeometry(r);
  error_->setGeometry(r.adjusted(12, 0, -12, 0));
  // The map box's rounded corners, smoothed over the dialog: above the map and its loader,
  // below the buttons and the attribution raised after them.
  if (corners_.empty()) corners_ = components::makeRoundedCorners(this, kCornerRadius);
  components::placeRoundedCorners(this, corners_, true);
  if (zoomIn_) {
    // QRect::right() is the last pixel inside, hence the + 1. In a map 400 px wide the 32 px
    // button goes to 399 - 10 - 32 + 1 = 358 and ends 10 px from the edge. The second button
    // follows at y = 10 + 32 + 6 = 48.
    zoomIn_->move(r.right() - 10 - zoomIn_->width() + 1, 10);
    zoomOut_->move(r.right() - 10 - zoomOut_->width() + 1, 10 + zoomIn_->height() + 6);
    zoomIn_->raise();
    zoomOut_->raise();
  }
  if (attribution_) {
    // The label's size depends on its text and font, so it is settled before the label is aligned
    // to the bottom right.
    attribution_->adjustSize();
    attribution_->move(r.right() - 5 - attribution_->width() + 1, r.bottom() - 3 - attribution_->height() + 1);
    attribution_->raise();
  }
  if (topLeft_) {
    topLeft_->adjustSize();
    topLeft_->move(10, 10);
    topLeft_->raise();
  }
}

void AddressMap::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

void AddressMap::paintEvent(QPaintEvent*) {
  // The map box on the light grey of an empty map (its corners round it).
  QPainter p(this);
  p.fillRect(rect(), kMapGrey);
}

// A QLabel has no click signal, so the release is caught here and consumed. Without a launcher
// set, the desktop one opens the page.
bool AddressMap::eventFilter(QObject* watched, QEvent* event) {
  if (watched == attribution_ && event->type() == QEvent::MouseButtonRelease) {
    const QUrl url(QString::fromLatin1(kLicenceUrl));
    if (launcher_) launcher_->openUrl(url);
    else DesktopUrlLauncher().openUrl(url);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
