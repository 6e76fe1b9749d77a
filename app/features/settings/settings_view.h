#pragma once
// The settings screen "Ayarlar": the package-credit cards, a group chooser (a side list
// on wide windows, tabs on narrow ones) and the page of the chosen group.

#include "features/settings/settings_groups.h"

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DesktopUpdates;
class Preferences;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Workspace;
namespace components {
class FilterTabs;
}

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  // From this width on the groups are a side list.
  static constexpr int kWideWidth = 980;
  // The group keys in list order; an unknown key opens the first.
  static const QStringList& groupKeys();

  SettingsView(Workspace& workspace, DesktopUpdates* updates, Preferences& preferences, const QString& group,
               std::function<void()> onPastOrders, std::function<void(const boost::json::object&)> onOrder,
               std::function<void()> onReport, std::function<void()> onSignOut, QWidget* parent = nullptr);
  // The shown group's key (the section).
  const QString& group() const { return section_; }
  // The key highlighted in the chooser ("operations" for the address changes).
  QString highlight() const;
  // Shows the page of a group (the screen's own actions and the chooser use it).
  void showPage(const QString& key);
  bool wide() const { return wide_; }
  // The side list subtitle on show, "" when none is open.
  QString groupTip() const;
  QWidget* page() const { return page_; }

  // The own pages of the screen.
  QWidget* setupPage();
  QWidget* operationsPage();
  QWidget* dispatchPage();
  QWidget* mapPage();
  QWidget* accountsPage();
  QWidget* appPage();
  // Edits one centre setting through its schema form, after a fresh read of the centre.
  void edit(const QString& title, const QString& schema, const QString& suffix, bool capacityBanner = false);
  void editMapAppearance();
  void setSound(bool on);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makePage(const QString& key);
  void syncChooser();
  // The narrow strip's arrows: shown while the groups do not all fit, each active while
  // there are groups out of sight on its side.
  void syncTabArrows();
  void scrollTabs(int direction);
  // Scrolls the strip so the chosen group's tab is in sight.
  void showChosenTab();
  // The strip's sideways scroll.
  QScrollArea* tabsStrip() const;
  void applyWidth(int width);
  settings::PageContext context();

  Workspace& workspace_;
  DesktopUpdates* updates_;
  Preferences& preferences_;
  QString section_;
  std::function<void()> onPastOrders_;
  std::function<void(const boost::json::object&)> onOrder_;
  std::function<void()> onReport_;
  std::function<void()> onSignOut_;
  bool wide_ = true;
  QWidget* side_ = nullptr;
  QHash<QString, QPushButton*> sideItems_;
  components::FilterTabs* tabs_ = nullptr;
  QWidget* tabsRow_ = nullptr;
  QWidget* tabsBack_ = nullptr;
  QWidget* tabsForward_ = nullptr;
  QVBoxLayout* pageHost_ = nullptr;
  QWidget* page_ = nullptr;
  QObject* groupTips_ = nullptr;
};
