/*
 * Builds the rows that edit a restaurant's settings and sends each accepted edit as its own PATCH.
 * Every save goes through patch(), which adds the stamp of the record held here and gives the
 * reply to onSaved_. The record itself is not changed by a save: the host is expected to call
 * setRecord(), which replaces it and lets sync() write all rows again. Because saves run later and
 * asynchronously, their callbacks hold the widget through a QPointer and do nothing once it is
 * gone.
 */
#include "features/restaurants/restaurant_operation_settings.h"

#include "core/api.h"
#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "features/restaurants/restaurant_marketplace_status.h"
#include "features/restaurants/restaurant_setting_help_button.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/settings_list.h"
#include "kit/forms/switch_setting.h"

#include <QPointer>
#include <QVBoxLayout>

using data::member;
using record_fields::text;

namespace {

// Fits a text parser to a row that expects a number. The 0 merely marks the text as accepted; the
// text itself cannot travel this way, so the save callback parses the field a second time.
all_settings::SettingParse asSettingParse(const restaurant_detail::TextParse& parse) {
  if (parse.error) return {parse.error, std::nullopt};
  return {std::nullopt, 0};
}

// Shown in place of an empty value, so that the row still has something to press. It is display
// text only: sync() passes the real, empty text separately for editing.
QString orAdd(const QString& value) { return value.isEmpty() ? QStringLiteral("Ekle") : value; }

}  // namespace

RestaurantOperationSettings::RestaurantOperationSettings(Workspace& workspace, boost::json::object record,
                                                         std::function<void(const boost::json::value&)> onSaved,
                                                         int reloadCounter, QWidget* parent)
    : QWidget(parent), workspace_(workspace), record_(std::move(record)), onSaved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("restaurant-operation-settings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QPointer<RestaurantOperationSettings> self(this);

  // A text row hands on the accepted text it parsed again from its field.
  auto textSave = [self](EditableSetting** row, const QString& section, const char* key,
                         restaurant_detail::TextParse (*parse)(const QString&)) {
    return [self, row, section, key, parse](std::int64_t) -> Task<void> {
      // The order matters: row points into this widget, so it may be read only after self has
      // shown that the widget still exists.
      if (!self || !*row) return resolvedTask();
      boost::json::object changes;
      changes[key] = parse((*row)->fieldText()).value.toStdString();
      return self->patch(section, std::move(changes));
    };
  };
  name_ = new EditableSetting(
      QStringLiteral("restaurant-setting-name"), QStringLiteral("Restoran Adı"), QString(), QString(),
      [](const QString& t) { return asSettingParse(restaurant_detail::parseTextSetting(t)); },
      textSave(&name_, QStringLiteral("profile"), "name", restaurant_detail::parseTextSetting));
  phone_ = new EditableSetting(
      QStringLiteral("restaurant-setting-phone"), QStringLiteral("Telefon"), QString(), QString(),
      [](const QString& t) { return asSettingParse(restaurant_detail::parsePhoneSetting(t)); },
      textSave(&phone_, QStringLiteral("profile"), "phone", restaurant_detail::parsePhoneSetting));
  column->addWidget(new SettingsList({name_, phone_}, this));
  column->addSpacing(12);

  automatic_ = new SwitchSetting(QStringLiteral("restaurant-setting-automatic"), QStringLiteral("Otomatik Gönderim"),
                                 true, [self](bool on) -> Task<void> {
                                   if (!self) return resolvedTask();
                                   // The priority has no row here, but it is sent along with the
                                   // switch so that turning offers on or off keeps the record's
                                   // value. A record without one sends 50.
                                   const boost::json::value& priority = member(self->record_, "automaticOfferPriority");
                                   boost::json::object changes;
                                   changes["enabled"] = on;
                                   changes["priority"] = priority.is_null() ? boost::json::value(50) : priority;
                                   return self->patch(QStringLiteral("automatic-offer-settings"), std::move(changes));
                                 });
  // The key is captured as a bare pointer, so callers must pass text that outlives the switch, as
  // the string literals below do.
  auto deliverySwitch = [self](const char* key) {
    return [self, key](bool on) -> Task<void> {
      if (!self) return resolvedTask();
      boost::json::object changes;
      changes[key] = on;
      return self->patch(QStringLiteral("delivery-settings"), std::move(changes));
    };
  };
  returns_ = new SwitchSetting(QStringLiteral("restaurant-setting-return"),
                               QStringLiteral("Teslim Edilemeyen Paket Restorana Dönsün"), false,
                               deliverySwitch("returnUndeliverableToRestaurant"));
  const QString posTitle = QStringLiteral("Takip Merkezi Kredi POS'u");
  cardPos_ = new SwitchSetting(
      QStringLiteral("restaurant-setting-center-card-pos"), posTitle, false, deliverySwitch("centerCardPos"),
      new RestaurantSettingHelpButton(
          posTitle,
          {QStringLiteral("Açıksa kuryenin merkezin POS cihazıyla kapıda çektiği kart ödemesi restorana borç olarak "
                          "yazılır."),
           QStringLiteral("Kapalıyken (varsayılan) restoran kendi POS cihazını verdiği için kimseye borç yazılmaz; "
                          "siparişte yalnız 'Kapıda Kredi Kartı (POS)' görünür.")},
          QStringLiteral("restaurant-help-center-card-pos")));
  const QString selfTitle = QStringLiteral("Kendim Götüreceğim");
  selfDelivery_ = new SwitchSetting(
      QStringLiteral("restaurant-setting-self-delivery"), selfTitle, false, deliverySwitch("selfDeliveryEnabled"),
      new RestaurantSettingHelpButton(
          selfTitle,
          {QStringLiteral("Açıksa restoran uygulamasında 'Kendim götüreceğim' düğmesi görünür ve restoran paketi "
                          "kendisi götürebilir.")},
          QStringLiteral("restaurant-help-self-delivery")));
  QList<QWidget*> rows{automatic_, returns_, cardPos_, selfDelivery_};
  // Without the right to write finance the row is not built and returnExtra_ stays null, which
  // sync() has to check. The right is read once, here, so a later change of it does not add or
  // remove the row.
  if (workspace_.api().canWriteFinance()) {
    returnExtra_ =
        new EditableSetting(QStringLiteral("restaurant-setting-return-extra"), QStringLiteral("İade Bedeli"), QString(),
                            QString(), all_settings::parseMoneySetting, [self](std::int64_t kurus) -> Task<void> {
                              if (!self) return resolvedTask();
                              boost::json::object changes;
                              // The typed amount arrives in kuruş and is wrapped into a whole
                              // returnPricing value, since the agreement section takes that object
                              // and not a bare number.
                              changes["returnPricing"] = all_settings::returnPricingWithExtra(kurus);
                              changes["reason"] = "İade bedeli güncellendi.";
                              return self->patch(QStringLiteral("agreement"), std::move(changes));
                            });
    rows << returnExtra_;
  }
  extraMinutes_ = new EditableSetting(QStringLiteral("restaurant-setting-extra-minutes"),
                                      QStringLiteral("Hazırlığa Ekle"), QString(), QString(),
                                      all_settings::parseMinutesSetting, [self](std::int64_t minutes) -> Task<void> {
                                        if (!self) return resolvedTask();
                                        boost::json::object changes;
                                        changes["centerPreparationExtraMinutes"] = minutes;
                                        return self->patch(QStringLiteral("delivery-settings"), std::move(changes));
                                      });
  rows << extraMinutes_;
  // Holds the place of the grouping row between the preparation minutes and the note. The row
  // itself is made by the first sync(), which has the centre's value needed for its hint.
  groupExtraHolder_ = new QWidget;
  groupExtraLayout_ = new QVBoxLayout(groupExtraHolder_);
  groupExtraLayout_->setContentsMargins(0, 0, 0, 0);
  // Must be null before sync() runs, since that is how sync() knows the row has still to be made.
  groupExtra_ = nullptr;
  rows << groupExtraHolder_;
  EditableSettingOptions noteOptions;
  noteOptions.multiline = true;
  note_ = new EditableSetting(
      QStringLiteral("restaurant-setting-note"), QStringLiteral("Operasyon Notu"), QString(), QString(),
      [](const QString& t) { return asSettingParse(restaurant_detail::parseNoteSetting(t)); },
      textSave(&note_, QStringLiteral("delivery-settings"), "operationNote", restaurant_detail::parseNoteSetting),
      noteOptions);
  rows << note_;
  column->addWidget(new SettingsList(rows, this));
  // The id is taken from the first record and is not passed again, so this widget must keep
  // serving the same restaurant; setRecord() hands on only the counter.
  marketplace_ = new RestaurantMarketplaceStatus(workspace_, text(record_, "id"), reloadCounter, this);
  column->addWidget(marketplace_);
  // Comes last because it writes into every row created above.
  sync();
}

void RestaurantOperationSettings::setRecord(boost::json::object record, int reloadCounter) {
  // Replaced before sync() reads it. This also renews the updatedAt stamp that the next patch()
  // will send.
  record_ = std::move(record);
  marketplace_->setReloadCounter(reloadCounter);
  sync();
}

void RestaurantOperationSettings::sync() {
  // The first argument is what the row shows, the second what its field starts with when edited.
  // They are the same for the name but differ where a unit or a placeholder is shown.
  name_->setValue(text(record_, "name"), text(record_, "name"));
  phone_->setValue(orAdd(text(record_, "phone")), text(record_, "phone"));
  const boost::json::value& automatic = member(record_, "automaticOfferEnabled");
  // Only an explicit false turns this off: a missing, null or non-boolean value shows as on. The
  // three switches below work the other way round and need an explicit true.
  automatic_->setValue(!(automatic.is_bool() && !automatic.get_bool()));
  auto on = [this](std::string_view key) {
    const auto& v = member(record_, key);
    return v.is_bool() && v.get_bool();
  };
  returns_->setValue(on("returnUndeliverableToRestaurant"));
  cardPos_->setValue(on("centerCardPos"));
  selfDelivery_->setValue(on("selfDeliveryEnabled"));
  if (returnExtra_)
    showMoneySetting(*returnExtra_, all_settings::returnServiceExtraKurus(member(record_, "returnPricing")));
  const std::int64_t minutes = data::integer(member(record_, "centerPreparationExtraMinutes"));
  // For 15 minutes the row shows "15 dk" while the field holds "15", so the unit never reaches the
  // parser.
  extraMinutes_->setValue(QString::number(minutes) + QStringLiteral(" dk"), QString::number(minutes));
  note_->setValue(orAdd(text(record_, "operationNote")), text(record_, "operationNote"));

  // "Paket Birleştirme Ek Süre": the restaurant's own minutes, or the centre's.
  const auto own = restaurant_detail::ownGroupExtraMinutes(record_);
  const std::int64_t center = restaurant_detail::centerGroupExtraMinutes(workspace_.center());
  const QString centerText = QStringLiteral("Merkez: ") + QString::number(center) + QStringLiteral(" dk");
  QPointer<RestaurantOperationSettings> self(this);
  // Made once and then kept, so a later record updates this row in place like the others.
  if (!groupExtra_) {
    EditableSettingOptions options;
    options.hint = centerText;
    groupExtra_ = new EditableSetting(
        QStringLiteral("restaurant-setting-group-extra"), QStringLiteral("Paket Birleştirme Ek Süre"), QString(),
        QString(),
        [](const QString& t) {
          const auto parsed = restaurant_detail::parseRestaurantGroupExtra(t);
          // As with the text rows, 0 only says that the input was accepted; the save callback
          // parses the field again to get the real seconds.
          return all_settings::SettingParse{parsed.error, parsed.error ? std::nullopt : std::optional<std::int64_t>(0)};
        },
        [self](std::int64_t) -> Task<void> {
          if (!self || !self->groupExtra_) return resolvedTask();
          // The row speaks in minutes while the service is sent seconds, so the parser's seconds
          // are passed on. They are optional, and an empty result is sent as null.
          return self->saveGroupExtra(
              restaurant_detail::parseRestaurantGroupExtra(self->groupExtra_->fieldText()).seconds);
        },
        options, groupExtraHolder_);
    groupExtraLayout_->addWidget(groupExtra_);
  }
  // Set on every pass, as the option given at creation would keep showing the centre's value from
  // that time.
  groupExtra_->setHint(centerText);
  // The reset button ("Merkez Ayarı") comes and goes with the restaurant's own value.
  if (own)
    groupExtra_->setReset(QStringLiteral("Merkez Ayarı"), [self]() -> Task<void> {
      // Saving no value is the reset: it sends null, after which the restaurant follows the centre
      // again.
      return self ? self->saveGroupExtra(std::nullopt) : resolvedTask();
    });
  else
    groupExtra_->setReset(QString(), nullptr);
  if (own)
    groupExtra_->setValue(QString::number(*own) + QStringLiteral(" dk"), QString::number(*own));
  else
    groupExtra_->setValue(centerText, QString());
}

// Sends one section's changes for the current record. The caller learns of every failure through
// the returned task, including one found before anything is sent.
Task<void> RestaurantOperationSettings::patch(const QString& section, boost::json::object changes) {
  // The stamp goes back exactly as read (null when missing); one of another kind sends
  // nothing, and the restaurant is read again.
  try {
    changes["expectedUpdatedAt"] = api::stampAsRead(member(record_, "updatedAt"), api::Stamp::text);
  } catch (...) {
    workspace_.refresh(true);
    // Turned into a failed task so that the row that asked for the save receives it the same way
    // as a refusal by the service.
    return Task<void>::failed(std::current_exception());
  }
  // The section is the last part of the path: "profile" goes to the restaurant's own path followed
  // by "/profile".
  const QString path = restaurant_detail::_restaurantPath(text(record_, "id")) + QLatin1Char('/') + section;
  QPointer<RestaurantOperationSettings> self(this);
  return workspace_.api()
      .mutate(path, changes, QStringLiteral("PATCH"))
      .next(this, [self](const Task<boost::json::value>& t) {
        // get() throws when the request failed, which skips onSaved_ and makes the returned task
        // fail with the same error.
        const boost::json::value& reply = t.get();
        // Checked again because the widget may have been closed while the request was under way.
        if (self && self->onSaved_) self->onSaved_(reply);
      });
}

Task<void> RestaurantOperationSettings::saveGroupExtra(std::optional<std::int64_t> seconds) {
  boost::json::object changes;
  // The key is always sent: null clears the restaurant's own value, whereas leaving the key out
  // would not express any change.
  changes["groupMaxExtraSeconds"] = seconds ? boost::json::value(*seconds) : boost::json::value(nullptr);
  return patch(QStringLiteral("h3-dispatch-settings"), std::move(changes));
}
