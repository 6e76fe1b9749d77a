#pragma once
// The map filter menu: the "F" letter button with a dot while the filter differs from
// the defaults, opening a menu of icon and name switches per marker group and a
// subzones switch. The owner applies each change and hands the new filter back.

#include "features/map/map_marker_filter.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class MapLetterButton;

// A small on/off switch of the map menus.
class MapSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit MapSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {36, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class MapMarkerFilterButton : public QWidget {
  Q_OBJECT
 public:
  MapMarkerFilterButton(MapMarkerFilter filter, std::function<void(MapMarkerGroup, bool)> onGroup,
                        std::function<void(MapMarkerGroup, bool)> onName, std::function<void(bool)> onSubzones,
                        QWidget* parent = nullptr);
  ~MapMarkerFilterButton() override;
  void setFilter(const MapMarkerFilter& filter);
  const MapMarkerFilter& filter() const { return filter_; }

  MapLetterButton* anchor() const { return anchor_; }
  QWidget* dot() const { return dot_; }
  QWidget* menu() const { return menu_; }
  bool isMenuOpen() const;
  void toggleMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The menu stands over the window, not inside the page: it closes when the page holding
  // the button is hidden (another page shown), so no other page ever shows it.
  void hideEvent(QHideEvent* event) override;

 private:
  void buildMenu();
  void syncMenu();
  // 6 px below the anchor, moved back inside the part of the window beside the open side
  // panels where it would stand out of it.
  void placeMenu();
  // Whether the open menu lost its place: a side panel opened over it, or "F" left the view.
  bool menuOutOfPlace() const;
  // Closes the menu once the window's layout settled, if it lost its place then.
  void checkPlaceLater();

  MapMarkerFilter filter_;
  std::function<void(MapMarkerGroup, bool)> onGroup_;
  std::function<void(MapMarkerGroup, bool)> onName_;
  std::function<void(bool)> onSubzones_;
  MapLetterButton* anchor_;
  QWidget* dot_;
  // A frame; held as a widget, since it tells this button of its own destruction (the
  // events of its children going) once it is no frame any more.
  QPointer<QWidget> menu_;
  std::map<MapMarkerGroup, MapSwitch*> iconSwitches_;
  std::map<MapMarkerGroup, MapSwitch*> nameSwitches_;
  MapSwitch* subzoneSwitch_ = nullptr;
  bool placeCheckPending_ = false;
};
