#pragma once
// The map of the address dialogs (the delivery-pin picker and the drop-off address
// dialog): the shared base map with one place mark, optionally the order's courier, two
// zoom buttons and the map data's attribution. It follows the shared style's loading: the
// brand loader while it loads, "Harita açılamadı." with a retry when it failed, the map
// (without base layer when the read gave none) once it is there.

#include "core/async.h"
#include "core/data.h"
#include "tilvex/map_camera.h"
#include "tilvex/style/style_reader.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class UrlLauncher;
class QLabel;
namespace tilvex {
class MapView;
}
namespace components {
class ErrorLine;
}

class AddressMap : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 4;
  static constexpr double kMaxZoom = 20;
  static constexpr double kFallbackLatitude = 39.0;
  static constexpr double kFallbackLongitude = 35.0;
  static constexpr double kFallbackZoom = 6;

  // loaderSize: the brand loader's size while the style loads.
  explicit AddressMap(int loaderSize, QWidget* parent = nullptr);
  ~AddressMap() override;

  // The camera the map opens with (kept until the map view exists).
  void setStartCamera(const data::Point& centre, double zoom);
  // Moves the camera (when the map view exists).
  void moveTo(const data::Point& centre, double zoom);
  // Shows both points with `margin` pixels around them, zooming in no further than maxZoom.
  void fitTo(const data::Point& a, const data::Point& b, double margin, double maxZoom);
  // ±1 about the same centre, kept within the zoom limits; nothing before the map is ready.
  void zoomBy(double delta);

  // The place mark: `size` px in `color`, its tip on the point.
  void setPin(std::optional<data::Point> point, const QColor& color, const QString& key);
  // The courier's disc with its tooltip.
  void setCourier(std::optional<data::Point> point, const QString& tooltip, const QString& key);
  // A card at the top left, 10 px from the edges (the map keeps it above the view).
  void setTopLeft(QWidget* widget);
  void setUrlLauncher(UrlLauncher* launcher) { launcher_ = launcher; }
  void setMapCursor(Qt::CursorShape shape);

  bool ready() const { return ready_; }
  bool loading() const;
  bool failed() const;
  bool hasBaseLayer() const;
  std::optional<tilvex::MapCamera> camera() const;
  tilvex::MapView* view() const { return view_; }
  QWidget* pinMarker() const { return pin_; }
  QWidget* loader() const { return loader_; }
  components::ErrorLine* errorLine() const { return error_; }
  QLabel* attribution() const { return attribution_; }
  // Runs the style's retry (as the error line's button does).
  void retryStyle();

 signals:
  void tapped(const data::Point& point);
  void becameReady();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(Task<tilvex::StylePtr> style);
  void showStyle();
  void build(const tilvex::StylePtr& style);
  void place();
  void placeMarker(QWidget* marker, const std::optional<data::Point>& point);

  static constexpr int kCornerRadius = 12;

  std::optional<Task<tilvex::StylePtr>> style_;
  int serial_ = 0;
  tilvex::MapView* view_ = nullptr;
  QWidget* loader_ = nullptr;
  components::ErrorLine* error_ = nullptr;
  QWidget* zoomIn_ = nullptr;
  QWidget* zoomOut_ = nullptr;
  QLabel* attribution_ = nullptr;
  QPointer<QWidget> topLeft_;
  std::vector<QWidget*> corners_;
  QWidget* pin_ = nullptr;
  QWidget* courier_ = nullptr;
  std::optional<data::Point> pinPoint_;
  std::optional<data::Point> courierPoint_;
  data::Point startCentre_{kFallbackLatitude, kFallbackLongitude};
  double startZoom_ = kFallbackZoom;
  bool ready_ = false;
  UrlLauncher* launcher_ = nullptr;
  Qt::CursorShape cursor_ = Qt::ArrowCursor;
};
