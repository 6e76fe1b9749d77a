#pragma once
// The settings screen "Ayarlar", opened on one of its groups.

#include <boost/json.hpp>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DesktopUpdates;
class Preferences;
class Workspace;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  // The group keys in list order; an unknown key opens the first.
  static const QStringList& groupKeys();

  SettingsView(Workspace& workspace, DesktopUpdates* updates, Preferences& preferences, const QString& group,
               std::function<void()> onPastOrders, std::function<void(const boost::json::object&)> onOrder,
               std::function<void()> onReport, std::function<void()> onSignOut, QWidget* parent = nullptr);
  const QString& group() const { return group_; }
  // Shows the page of a group that has one ("dispatch", "address-changes").
  void showPage(const QString& key);

 private:
  QWidget* placeholder_ = nullptr;
  QWidget* page_ = nullptr;
  Workspace& workspace_;
  QString group_;
  std::function<void()> onPastOrders_;
  std::function<void(const boost::json::object&)> onOrder_;
  std::function<void()> onReport_;
  std::function<void()> onSignOut_;
};
