#pragma once
// The state of the zone editor: one operation zone (the main service area or a subzone)
// being created or changed. Every change of the area is sent to the service's preview as
// the whole geometry the zone should get; the reply becomes the new geometry, with an
// undo history of 20 snapshots. Replies are matched to their start by `runSequence`
// (raised by every run, undo, removeAll and closing) and `searchSequence`; a stale reply
// changes nothing. A subzone never keeps cells outside its main area (a second preview
// clips it). Saving checks the form and creates or updates the zone, or in set-up mode
// hands the body back without sending anything.

#include "core/async.h"
#include "core/data.h"
#include "features/map/map_camera_rules.h"
#include "features/zones/freehand.h"

#include <boost/json.hpp>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Timer;
class Workspace;

class ZoneEditorState : public QObject {
  Q_OBJECT
 public:
  using Object = boost::json::object;
  using Geometry = std::shared_ptr<const Object>;

  static constexpr int kHistoryLimit = 20;
  static constexpr qint64 kSearchPauseMs = 400;

  struct Snapshot {
    Geometry geometry;
    boost::json::array areas;
  };

  ZoneEditorState(Workspace& workspace, std::optional<Object> zone, bool returnGeometry, QObject* parent = nullptr);
  ~ZoneEditorState() override;

  // ---- parameters ----
  Workspace& workspace() const { return workspace_; }
  const std::optional<Object>& zone() const { return zone_; }
  bool returnGeometry() const { return returnGeometry_; }

  // ---- state ----
  const std::optional<QString>& kind() const { return kind_; }
  bool isMain() const;
  const QString& name() const { return name_; }
  const QString& parentZoneId() const { return parentZoneId_; }
  const Object& geometry() const { return *geometry_; }
  const Geometry& sharedGeometry() const { return geometry_; }
  bool hasArea() const;
  const boost::json::array& areas() const { return areas_; }
  const QStringList& courierIds() const { return courierIds_; }
  bool overflowEnabled() const { return overflowEnabled_; }
  const QString& overflowText() const { return overflowText_; }
  bool automaticOfferEnabled() const { return automaticOfferEnabled_; }
  const QString& tool() const { return tool_; }
  ZoneDrawMethod drawMethod() const { return drawMethod_; }
  const std::vector<data::Point>& pendingOutline() const { return pendingOutline_; }
  const std::vector<Snapshot>& history() const { return history_; }
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<QString>& info() const { return info_; }
  int runSequence() const { return runSequence_; }
  const QString& areaQuery() const { return areaQuery_; }
  const boost::json::array& candidates() const { return candidates_; }
  const std::optional<QString>& searchStatus() const { return searchStatus_; }
  bool searching() const { return searching_; }
  int fitRequest() const { return fitRequest_; }
  bool closed() const { return closed_; }

  // ---- derived ----
  std::vector<Object> mains() const;
  std::optional<Object> parentZone() const;
  freehand::CellIds mainCellIds() const;
  std::optional<QColor> editedSubzoneColor() const;
  // "pan"/"draw": "draw"; "add"/"remove": "cells"; "pan": "cells" with an area.
  QString toolHelpKey() const;
  // Couriers of the workspace whose name holds the courier query.
  std::vector<Object> shownCouriers() const;

  // ---- edits of the form (no history) ----
  void setName(const QString& name);
  void setOverflowText(const QString& text);
  void setOverflowEnabled(bool on);
  void setAutomaticOfferEnabled(bool on);
  void setCourierChosen(const QString& id, bool chosen);
  void chooseAllShownCouriers();
  void clearCouriers();
  void setCourierQuery(const QString& query);
  void setTool(const QString& tool);
  void setDrawMethod(ZoneDrawMethod method);
  // A message of the map's drawing tools: clears the red banner, shows the text green.
  void drawMessage(const QString& text);

  // ---- area operations ----
  void addDrawnArea(const std::vector<data::Point>& points);
  void changeCell(const data::Point& point);
  void transform(const QString& kind);
  void searchAreas(const QString& text);
  void addArea(const Object& candidate);
  void removeArea(const Object& area);
  void removeAll();
  void undo();
  void save();
  // The dialog closed: every reply still under way is dropped.
  void close();

  // How the save asks its question (the dialog installs components::confirm).
  using Confirm = std::function<Task<bool>(const QString& title, const QString& text, const QString& action)>;
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
  // The dialog's end: null for none, true when saved, the set-up result in set-up mode.
  void setOnDone(std::function<void(const boost::json::value&)> onDone) { onDone_ = std::move(onDone); }

  // An administrative area reduced to trimmed province, district and (when not empty)
  // neighbourhood.
  static Object plainArea(const boost::json::value& area);
  // The label up to its first comma.
  static QString shortName(const QString& label);

 signals:
  void changed();

 private:
  struct Clipped {
    Object geometry;
    bool clipped = false;
  };
  using Action = std::function<Task<void>(int sequence)>;
  void run(Action action, std::function<void()> always = {});
  bool live(int sequence) const { return !closed_ && sequence == runSequence_; }
  void ensureLive(int sequence) const;
  Task<Object> preview(const Object& body);
  Task<Clipped> clip(Object candidate, int sequence);
  Task<freehand::CellIds> cellsOf(const boost::json::array& areas, int sequence);
  void snapshot();
  void setGeometry(Object geometry);
  void notify();
  void finish(const boost::json::value& result);

  Workspace& workspace_;
  std::optional<Object> zone_;
  bool returnGeometry_;

  std::optional<QString> kind_;
  QString name_;
  QString parentZoneId_;
  Geometry geometry_;
  boost::json::array areas_;
  QStringList courierIds_;
  bool overflowEnabled_ = false;
  QString overflowText_;
  bool automaticOfferEnabled_ = true;
  QString tool_ = QStringLiteral("pan");
  ZoneDrawMethod drawMethod_ = ZoneDrawMethod::corners;
  std::vector<data::Point> pendingOutline_;
  std::vector<Snapshot> history_;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> info_;
  int runSequence_ = 0;
  QString areaQuery_;
  boost::json::array candidates_;
  std::optional<QString> searchStatus_;
  bool searching_ = false;
  int searchSequence_ = 0;
  QPointer<Timer> searchTimer_;
  QString courierQuery_;
  int fitRequest_ = 0;
  bool closed_ = false;
  Confirm confirm_;
  std::function<void(const boost::json::value&)> onDone_;
};
