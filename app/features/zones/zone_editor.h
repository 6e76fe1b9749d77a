#pragma once
// ZoneEditor: the dialog in which staff create or change one operation zone. A map pane
// with a floating toolbar (pan, draw, add or remove cells, grow, shrink, undo, help) and
// the drawing tools of the map; a side pane with the name, the district and neighbourhood
// search and, for a subzone, automatic offers, the overflow margin and its couriers. The
// dialog follows its ZoneEditorState in place; a click outside and the Escape key do not
// close it (Escape belongs to the map's drawing tools).

#include "core/async.h"
#include "features/zones/zone_editor_state.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QPointer>

#include <optional>

class OperationsMap;
class OperationZoneHelpButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Workspace;
class ZoneDrawing;
namespace components {
class AppIconButton;
class InlineBanner;
class InfoLine;
class SearchField;
}  // namespace components
namespace velmora_loader {
class VelmoraLoader;
}

class ZoneEditor : public QDialog {
  Q_OBJECT
 public:
  ZoneEditor(Workspace& workspace, std::optional<boost::json::object> zone, bool returnGeometry,
             QWidget* parent = nullptr);
  ~ZoneEditor() override;

  ZoneEditorState& state() const { return *state_; }
  // The dialog's result: null for none ("Vazgeç"), true when saved, the set-up body.
  const boost::json::value& result() const { return result_; }
  QString title() const;
  OperationsMap* map() const { return map_; }
  ZoneDrawing* drawing() const { return drawing_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void sync();
  void syncMap();
  void syncCandidates();
  void syncAreas();
  void syncCouriers();
  void placeToolbar();
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<ZoneEditorState> state_;
  boost::json::value result_;

  QLabel* title_ = nullptr;
  OperationZoneHelpButton* titleHelp_ = nullptr;
  components::InlineBanner* errorBanner_ = nullptr;
  components::InlineBanner* infoBanner_ = nullptr;
  QWidget* mapPane_ = nullptr;
  QWidget* mapHost_ = nullptr;
  OperationsMap* map_ = nullptr;
  ZoneDrawing* drawing_ = nullptr;
  QFrame* toolbar_ = nullptr;
  QPushButton* toolPan_ = nullptr;
  QPushButton* toolDraw_ = nullptr;
  QPushButton* toolAdd_ = nullptr;
  QPushButton* toolRemove_ = nullptr;
  QFrame* removeAllDivider_ = nullptr;
  QPushButton* removeAll_ = nullptr;
  QFrame* drawDivider_ = nullptr;
  QWidget* drawChoice_ = nullptr;
  QPushButton* corners_ = nullptr;
  QPushButton* freehand_ = nullptr;
  components::AppIconButton* expand_ = nullptr;
  components::AppIconButton* contract_ = nullptr;
  components::AppIconButton* undo_ = nullptr;
  OperationZoneHelpButton* toolHelp_ = nullptr;
  QLabel* sizeLabel_ = nullptr;
  velmora_loader::VelmoraLoader* mapLoader_ = nullptr;

  QScrollArea* side_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  components::InfoLine* parentLine_ = nullptr;
  QLineEdit* search_ = nullptr;
  velmora_loader::VelmoraLoader* searchLoader_ = nullptr;
  QLabel* searchStatus_ = nullptr;
  QFrame* candidates_ = nullptr;
  QVBoxLayout* candidateRows_ = nullptr;
  // A found area's row, kept by the area's key while searches and choices change.
  struct CandidateRow {
    QPushButton* row = nullptr;
    boost::json::object candidate;
    bool addable = false;
  };
  QHash<QString, CandidateRow> candidateRowsById_;
  QWidget* chosen_ = nullptr;
  QLabel* chosenHeading_ = nullptr;
  QWidget* chips_ = nullptr;
  // A chosen area's chip, kept by the area's key.
  struct AreaChip {
    QWidget* chip = nullptr;
    QLabel* label = nullptr;
    QWidget* remove = nullptr;
    boost::json::object area;
  };
  QHash<QString, AreaChip> areaChips_;
  QWidget* subzoneSections_ = nullptr;
  QCheckBox* automaticOffer_ = nullptr;
  QCheckBox* overflow_ = nullptr;
  QWidget* overflowField_ = nullptr;
  QLineEdit* overflowMinutes_ = nullptr;
  QLabel* overflowError_ = nullptr;
  components::SearchField* courierSearch_ = nullptr;
  QLabel* courierCount_ = nullptr;
  QPushButton* chooseAll_ = nullptr;
  QPushButton* clearCouriers_ = nullptr;
  QLabel* noCouriers_ = nullptr;
  QWidget* courierRows_ = nullptr;
  QHash<QString, kept_rows::MadeRow> courierBoxes_;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;

  // What the map last got (its parameters change only when these do).
  const void* mapGeometry_ = nullptr;
  QString mapKey_;
};

namespace zones {
// Shows the editor as a dialog that a click outside leaves open; settles with its result
// once it has closed.
Task<boost::json::value> openZoneEditor(QWidget* context, Workspace& workspace,
                                        std::optional<boost::json::object> zone, bool returnGeometry);
}  // namespace zones
