#include "features/settings/settings_view.h"

#include "features/addresses/dropoff_address_changes.h"
#include "features/couriers/test_couriers_page.h"
#include "features/map/map_appearance_dialog.h"
#include "features/restaurants/all_restaurants_page.h"
#include "features/restaurants/all_restaurants_bulk.h"
#include "features/settings/settings_dispatch_page.h"
#include "features/zones/zones_view.h"
#include "kit/screen_placeholder.h"

#include <QVBoxLayout>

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
      group_(groupKeys().contains(group) || group == QLatin1String("address-changes") ? group : groupKeys().front()),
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
  if (group_ == QLatin1String("operations")) {
    auto* changes = components::makeButton(QStringLiteral("Adres Değişiklikleri"), QStringLiteral("outlined"));
    changes->setObjectName(QStringLiteral("settings-dropoff-address-changes"));
    connect(changes, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("address-changes")); });
    actions.prepend(changes);
  }
  QVBoxLayout* layout = screen_placeholder::build(this, QStringLiteral("Ayarlar"), QStringLiteral("more"), actions);
  placeholder_ = layout->itemAt(1)->widget();
  showPage(group_);
}

void SettingsView::showPage(const QString& key) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (page_) {
    layout->removeWidget(page_);
    page_->deleteLater();
    page_ = nullptr;
  }
  group_ = key;
  if (key == QLatin1String("dispatch")) {
    page_ = settings_dispatch::dispatchPage(workspace_, this);
  } else if (key == QLatin1String("zones")) {
    page_ = new ZonesView(workspace_, this);
  } else if (key == QLatin1String("test-couriers")) {
    page_ = new TestCouriersSettings(workspace_, this);
  } else if (key == QLatin1String("all-restaurants")) {
    page_ = new AllRestaurantsPage(
        workspace_, [](Workspace& w, QWidget* parent) -> QWidget* { return new AllRestaurantsBulkSettings(w, parent); }, this);
  } else if (key == QLatin1String("address-changes")) {
    page_ = new DropoffAddressChangesPage(workspace_, [this] { showPage(QStringLiteral("operations")); },
                                          [this](const boost::json::object& order) {
                                            if (onOrder_) onOrder_(order);
                                          },
                                          this);
  }
  if (placeholder_) placeholder_->setVisible(page_ == nullptr);
  if (page_) layout->addWidget(page_, 1);
}
