#pragma once
// ZonesView: the settings page "Çalışma Alanları". It lists the centre's active zones (the
// main service area first, then its subzones), shows the selected one on a map, and leads
// to the zone editor, to archiving a subzone and to the operations set-up when the centre
// has no main area yet. zones::offerSubzone is the question asked once after the first
// set-up of the main area.

#include "core/async.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class OperationsMap;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ResourceView;
class Workspace;

namespace zones {
// "Ana çalışma alanı · bütün kuryeler", or "Alt bölge · 3 kurye · alan dışına 4 dakika çıkabilir".
QString zoneSubtitle(const boost::json::object& zone);
bool _activeMain(const boost::json::object& zone);
// The active zones, the active main area first, the others in the service's order.
std::vector<boost::json::object> listedZones(const boost::json::value& list);
// Asks whether to add a subzone now; with a yes, reloads the zones and opens the editor for
// a new subzone of the active main area (none opens without one).
Task<void> offerSubzone(QWidget* context, Workspace& workspace);
}  // namespace zones

class ZonesView : public QWidget {
  Q_OBJECT
 public:
  // The set-up of the centre's main area, opened by "Ana çalışma alanını belirle"
  // (operations_setup::configureServiceArea in the program).
  using AreaSetup = std::function<Task<void>(QWidget* context, Workspace& workspace)>;

  ZonesView(Workspace& workspace, AreaSetup areaSetup, QWidget* parent = nullptr);
  ~ZonesView() override;

  const std::optional<QString>& selectedId() const { return selectedId_; }
  int reloadCount() const { return reload_; }
  ResourceView* resource() const { return resource_; }
  OperationsMap* map() const { return map_; }
  const std::vector<boost::json::object>& zones() const { return zones_; }

  void select(const QString& id);
  Task<void> edit(std::optional<boost::json::object> zone);
  Task<void> archive(const boost::json::object& zone);
  Task<void> setupMain();

 private:
  void present(const boost::json::value& data);
  void syncHeading();
  void syncSelection();
  void bumpReload();

  Workspace& workspace_;
  AreaSetup areaSetup_;
  std::optional<QString> selectedId_;
  int reload_ = 0;
  std::vector<boost::json::object> zones_;
  QHash<QString, kept_rows::MadeRow> rowWidgets_;

  ResourceView* resource_ = nullptr;
  QPushButton* addSubzone_ = nullptr;
  QPushButton* setupMainButton_ = nullptr;
  QStackedLayout* leftStack_ = nullptr;
  QWidget* empty_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* rows_ = nullptr;
  OperationsMap* map_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* barName_ = nullptr;
  QLabel* barSubtitle_ = nullptr;
  QPushButton* archiveButton_ = nullptr;
  QPushButton* editButton_ = nullptr;
  bool disposed_ = false;
};
