#include "features/settings/settings_view.h"

#include "features/map/map_appearance_dialog.h"
#include "kit/screen_placeholder.h"

#include <QPushButton>

const QStringList& SettingsView::groupKeys() {
  static const QStringList keys = {
      QStringLiteral("setup"),        QStringLiteral("invite"),          QStringLiteral("operations"),
      QStringLiteral("dispatch"),     QStringLiteral("zones"),           QStringLiteral("all-restaurants"),
      QStringLiteral("all-couriers"), QStringLiteral("shifts"),          QStringLiteral("map"),
      QStringLiteral("accounts"),     QStringLiteral("test-couriers"),   QStringLiteral("app")};
  return keys;
}

SettingsView::SettingsView(Workspace& workspace, DesktopUpdates*, Preferences&, const QString& group,
                           std::function<void()> onPastOrders, std::function<void(const boost::json::object&)> onOrder,
                           std::function<void()> onReport, std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      group_(groupKeys().contains(group) ? group : groupKeys().front()),
      onPastOrders_(std::move(onPastOrders)),
      onOrder_(std::move(onOrder)),
      onReport_(std::move(onReport)),
      onSignOut_(std::move(onSignOut)) {
  auto* signOut = components::makeButton(QStringLiteral("Çıkış Yap"), QStringLiteral("outlined"));
  signOut->setObjectName(QStringLiteral("settings-sign-out"));
  connect(signOut, &QPushButton::clicked, this, [this] {
    if (onSignOut_) onSignOut_();
  });
  QList<QWidget*> actions{signOut};
  if (group_ == QLatin1String("map")) {
    // the courier colours of every map
    auto* edit = components::makeButton(QStringLiteral("Düzenle"), QStringLiteral("outlined"));
    edit->setObjectName(QStringLiteral("settings-map-appearance-edit"));
    connect(edit, &QPushButton::clicked, this, [this] { map_appearance::editCourierColours(this, workspace_); });
    actions.prepend(edit);
  }
  screen_placeholder::build(this, QStringLiteral("Ayarlar"), QStringLiteral("more"), actions);
}
