#pragma once
// Illustrated help of the zone screens: entries of the contracts asset's guide
// ("OPERATION_ZONE_HELP" by key, "COURIER_SPEED_FACTOR_HELP"), the round help button beside
// a heading and the dialog of one entry. Every lookup reads the loaded document anew; a
// missing or malformed entry gives no help and no button.
//
// The pictures are the hexagon drawings of the dispatch help. They are made through a
// picture factory, so the dispatch help's painter plugs in here; until it does, a small
// painter of our own draws the same shapes.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace operation_zone_help {

namespace json = boost::json;

// The picture data of one help part: the text shown in it and its shapes.
struct HelpScene {
  QString value;
  json::array shapes;
};

struct OperationZoneHelpPart {
  QString heading;
  QString value;
  QString text;
  HelpScene scene;
};

struct OperationZoneHelp {
  QString title;                             // never empty
  std::vector<OperationZoneHelpPart> parts;  // never empty
};

std::optional<OperationZoneHelp> helpEntryFrom(const json::value& entry);
std::optional<OperationZoneHelp> operationZoneHelpFor(const QString& key);
std::optional<OperationZoneHelp> courierSpeedFactorHelp();

// Makes the picture widget of a scene (1.5625 times as wide as high).
using PictureFactory = std::function<QWidget*(const HelpScene& scene, QWidget* parent)>;
void setPictureFactory(PictureFactory factory);
QWidget* makePicture(const HelpScene& scene, QWidget* parent);

// Opens the dialog of the key's entry; settles when it closes, at once without an entry.
Task<void> showOperationZoneHelp(QWidget* context, const QString& key);

}  // namespace operation_zone_help

// The help button of a key: a 20 px round "?" keyed "zone-help-<key>", or an empty box of
// no size when the key has no entry.
class OperationZoneHelpButton : public QWidget {
  Q_OBJECT
 public:
  explicit OperationZoneHelpButton(const QString& key, QWidget* parent = nullptr);
  // Looks the entry up again (the key of a toolbar may change).
  void setKey(const QString& key);
  const QString& key() const { return key_; }
  bool hasHelp() const { return hasHelp_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString key_;
  bool hasHelp_ = false;
};

class OperationZoneHelpDialog : public QDialog {
  Q_OBJECT
 public:
  explicit OperationZoneHelpDialog(const operation_zone_help::OperationZoneHelp& help, QWidget* parent = nullptr);
  int columns() const { return columns_; }
  int contentWidth() const { return contentWidth_; }

 private:
  int columns_ = 1;
  int contentWidth_ = 320;
};
