/*
 * Shows the settings that can be changed for all restaurants together and sends a change once the
 * user has confirmed it. A row's action packs its new value into a small JSON object and hands it
 * to applyDefaults(), which patches the centre's restaurant defaults, or to applyBulk(), which
 * posts to the restaurants themselves. Both ask first, then send, refresh the Workspace and report
 * the result. sync() fills the rows from the Workspace and from localDefaults_, the defaults
 * stated by the last reply; it runs after the rows are built, on Workspace::changed and right
 * after saved defaults.
 */
#include "features/restaurants/all_restaurants_bulk.h"

#include "core/api.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "features/restaurants/all_restaurants.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/forms/service_price.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/settings_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;

// The row keeps no on or off state: the records may differ, so both buttons stay usable whatever
// the summary says.
BulkSwitchSetting::BulkSwitchSetting(const QString& key, const QString& label, const QString& summary,
                                     std::function<Task<void>(bool)> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 16, 6);
  auto* name = new QLabel(label, this);
  summary_ = new QLabel(summary, this);
  summary_->setObjectName(key + QStringLiteral("-summary"));
  on_ = new QPushButton(QStringLiteral("Hepsini Aç"), this);
  off_ = new QPushButton(QStringLiteral("Hepsini Kapat"), this);
  row->addWidget(name, 1);
  row->addWidget(summary_);
  row->addWidget(on_);
  row->addWidget(off_);
  connect(on_, &QPushButton::clicked, this, [this] { apply(true); });
  connect(off_, &QPushButton::clicked, this, [this] { apply(false); });
}

void BulkSwitchSetting::setSummary(const QString& summary) { summary_->setText(summary); }

// Lets one action run at a time. Disabled buttons stop clicks, while busy_ also stops direct
// calls, as this method is public. It is set before the action starts, so it covers the time the
// confirmation is open.
void BulkSwitchSetting::apply(bool value) {
  if (busy_) return;
  busy_ = true;
  on_->setEnabled(false);
  off_->setEnabled(false);
  action_(value).then(this, [this](const Task<void>& t) {
    try {
      t.get();
    } catch (...) {
      components::notice(this, api::friendlyError(std::current_exception()), true);
    }
    // Reached after success and failure alike, because the catch above takes every exception;
    // otherwise both buttons would stay disabled.
    busy_ = false;
    on_->setEnabled(true);
    off_->setEnabled(true);
  });
}

namespace {

// What a bulk change's reply says it changed: its count, read as every stored figure is read
// (missing is 0); a count that cannot be read is no figure, and the notice names none.
QString appliedNotice(const json::object& reply) {
  // The test asks whether a figure was read, not whether it is above zero: a missing count gives
  // "0 restorana uygulandı.", a count of 12 gives "12 restorana uygulandı.".
  if (const kurus::Amount count = kurus::of(data::member(reply, "updatedRestaurantCount")))
    return QString::number(*count) + QStringLiteral(" restorana uygulandı.");
  return QStringLiteral("Restoranlara uygulandı.");
}

// Text rows run their own parser; the saving action reads the field again.
all_settings::SettingParse asSetting(const std::optional<QString>& error) {
  // Only the error decides whether the text is accepted; the 0 just fills the number handed to the
  // saving action, and the group and note actions ignore it.
  all_settings::SettingParse p;
  p.error = error;
  if (!error) p.value = 0;
  return p;
}

}  // namespace

// The finance right is read while the rows are built and not again. Without it fee_ and returnFee_
// stay null for the life of this widget, so sync() has to test them; the other rows exist in both
// cases.
AllRestaurantsBulkSettings::AllRestaurantsBulkSettings(Workspace& workspace, QWidget* parent,
                                                       std::function<Task<bool>(QWidget*, int)> ask)
    : QWidget(parent), workspace_(workspace), ask_(std::move(ask)) {
  setObjectName(QStringLiteral("all-restaurants-bulk"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The actions are stored and may be called late, so they hold a guarded pointer that turns null
  // with this widget; they then return a finished task and send nothing.
  QPointer<AllRestaurantsBulkSettings> self(this);
  QList<QWidget*> rows;
  if (workspace_.api().canWriteFinance()) {
    // flat mode clears the bands: the defaults then hold a flat fee
    fee_ = new ServicePriceCard(
        QStringLiteral("Hizmet Bedeli"), 0, std::nullopt, std::nullopt,
        [self](const ServicePriceCard::Fee& fee, std::optional<json::array> bands) -> Task<void> {
          if (!self) return resolvedTask();
          json::object c;
          c["deliveryFeeKurus"] = fee.value;
          c["deliveryFeeDistanceBands"] = bands ? json::value(std::move(*bands)) : json::value(nullptr);
          return self->applyDefaults(std::move(c));
        },
        this);
    column->addWidget(fee_);
  }
  automatic_ = new BulkSwitchSetting(QStringLiteral("all-restaurants-bulk-automatic"), QStringLiteral("Otomatik Gönderim"),
                                     QString(), [self](bool on) -> Task<void> {
                                       if (!self) return resolvedTask();
                                       json::object c;
                                       c["automaticOfferEnabled"] = on;
                                       return self->applyDefaults(std::move(c));
                                     });
  returnSwitch_ = new BulkSwitchSetting(
      QStringLiteral("all-restaurants-bulk-return"), QStringLiteral("Teslim Edilemeyen Paket Restorana Dönsün"), QString(),
      [self](bool on) -> Task<void> {
        if (!self) return resolvedTask();
        json::object c;
        c["returnUndeliverableToRestaurant"] = on;
        return self->applyDefaults(std::move(c));
      });
  rows << automatic_ << returnSwitch_;
  if (workspace_.api().canWriteFinance()) {
    returnFee_ = new EditableSetting(QStringLiteral("all-restaurants-return-extra"), QStringLiteral("İade Bedeli"), QString(),
                                     QString(), all_settings::parseMoneySetting, [self](std::int64_t kurus) -> Task<void> {
                                       if (!self) return resolvedTask();
                                       json::object c;
                                       c["returnServiceExtraKurus"] = kurus;
                                       return self->applyDefaults(std::move(c));
                                     });
    rows.append(returnFee_);
  }
  prep_ = new EditableSetting(QStringLiteral("all-restaurants-extra-minutes"), QStringLiteral("Hazırlığa Ekle"), QString(),
                              QString(), all_settings::parseMinutesSetting, [self](std::int64_t minutes) -> Task<void> {
                                if (!self) return resolvedTask();
                                json::object c;
                                c["centerPreparationExtraMinutes"] = minutes;
                                return self->applyDefaults(std::move(c));
                              });
  rows.append(prep_);

  const auto groupChange = [self](std::optional<std::int64_t> seconds) -> Task<void> {
    if (!self) return resolvedTask();
    json::object c;
    // The reset is sent as an explicit null; with the key left out, the body would ask for no
    // change at all.
    c["h3GroupMaxExtraSeconds"] = seconds ? json::value(*seconds) : json::value(nullptr);
    return self->applyBulk(std::move(c));
  };
  EditableSettingOptions groupOptions;
  groupOptions.resetLabel = QStringLiteral("Merkez Ayarı");
  groupOptions.resetAction = [groupChange] { return groupChange(std::nullopt); };
  group_ = new EditableSetting(
      QStringLiteral("all-restaurants-group-extra"), QStringLiteral("Paket Birleştirme Ek Süre"), QString(), QString(),
      [](const QString& text) { return asSetting(restaurant_detail::parseRestaurantGroupExtra(text).error); },
      [self, groupChange](std::int64_t) -> Task<void> {
        if (!self) return resolvedTask();
        // The field opens with minutes, while the body carries the seconds the parser returns.
        // groupChange also accepts none, which the std::int64_t argument could not carry, so the
        // text is parsed again here.
        return groupChange(restaurant_detail::parseRestaurantGroupExtra(self->group_->fieldText()).seconds);
      },
      groupOptions);
  rows.append(group_);

  const auto noteChange = [self](const QString& note) -> Task<void> {
    if (!self) return resolvedTask();
    json::object c;
    c["operationNote"] = note.toStdString();
    return self->applyBulk(std::move(c));
  };
  EditableSettingOptions noteOptions;
  noteOptions.multiline = true;
  noteOptions.resetLabel = QStringLiteral("Notları Sil");
  noteOptions.resetAction = [noteChange] { return noteChange(QString()); };
  note_ = new EditableSetting(
      QStringLiteral("all-restaurants-note"), QStringLiteral("Operasyon Notu"), QString(), QString(),
      [](const QString& text) { return asSetting(restaurant_detail::parseNoteSetting(text).error); },
      [self, noteChange](std::int64_t) -> Task<void> {
        if (!self) return resolvedTask();
        return noteChange(restaurant_detail::parseNoteSetting(self->note_->fieldText()).value);
      },
      noteOptions);
  rows.append(note_);

  column->addWidget(new SettingsList(rows, this));
  connect(&workspace_, &Workspace::changed, this, &AllRestaurantsBulkSettings::sync);
  // The rows were created with empty texts, so this first run gives them their values; it has to
  // follow the creation of the widgets it writes to.
  sync();
}

void AllRestaurantsBulkSettings::sync() {
  const auto targets = all_restaurants::allRestaurantsTargets(workspace_.restaurants());
  const auto v = all_restaurants::bulkValues(targets, workspace_.center(), localDefaults_);
  if (fee_) {
    // An empty band list is passed as none, the same value the card hands back in flat mode. The
    // raw deliveryFeeKurus goes along because the parsed amount is none when the stored fee cannot
    // be read.
    const json::array bands = data::rows(data::member(v.defaults, "deliveryFeeDistanceBands"));
    fee_->setInputs(v.centreFeeKurus, bands.empty() ? std::nullopt : std::optional<json::array>(bands), std::nullopt,
                    data::member(v.defaults, "deliveryFeeKurus"));
  }
  automatic_->setSummary(v.automaticSummary);
  returnSwitch_->setSummary(v.returnSummary);
  if (returnFee_) showMoneySetting(*returnFee_, v.commonReturnKurus, v.returnFeeLabel);
  prep_->setValue(v.prepLabel, QString::number(v.commonPrepMinutes));
  // With no common group time the field opens empty; the preparation minutes have no such state
  // and open with a number, 0 included.
  group_->setValue(v.groupLabel, v.commonGroupMinutes ? QString::number(*v.commonGroupMinutes) : QString());
  group_->setHint(v.centreGroupLabel);
  note_->setValue(v.noteLabel, v.commonNote);
}

Task<bool> AllRestaurantsBulkSettings::ask(int count) {
  if (ask_) return ask_(this, count);
  return components::confirm(this, QStringLiteral("Hepsine Uygula"), all_restaurants::bulkApplyQuestion(count),
                             QStringLiteral("Uygula"));
}

// The returned task spans the question, the request and the handling of the reply, so a
// BulkSwitchSetting stays disabled until the end. The count serves the question only: the request
// names the centre and no restaurants, and the notice uses the reply's count, so the two numbers
// can differ.
Task<void> AllRestaurantsBulkSettings::applyDefaults(json::object changes) {
  const int count = static_cast<int>(all_restaurants::allRestaurantsTargets(workspace_.restaurants()).size());
  QPointer<AllRestaurantsBulkSettings> self(this);
  return ask(count).next(this, [self, changes = std::move(changes)](const Task<bool>& t) -> Task<void> {
    // a declined question sends nothing and ends like a success
    if (!t.get() || !self) return resolvedTask();
    json::object body;
    body["centerId"] = self->workspace_.centerId().toStdString();
    for (const auto& [k, v] : changes) body[k] = v;
    return self->workspace_.api()
        .mutate(QStringLiteral("/restaurants/defaults"), body, QStringLiteral("PATCH"))
        .next(self, [self](const Task<json::value>& r) {
          // A failed request throws here, before localDefaults_ is touched, so the rows keep the
          // values they had.
          const std::optional<json::object> reply = api::changedRecord(r.get());
          if (!self) return;
          // Only defaults the reply states are taken; otherwise the centre's are read again
          // (the refresh below), never an empty record in their place.
          const json::value* defaults = reply ? reply->if_contains("restaurantDefaults") : nullptr;
          if (defaults && defaults->is_object())
            self->localDefaults_ = defaults->get_object();
          else
            self->localDefaults_.reset();
          // Shows the reply's defaults at once, without waiting for the refresh started next.
          self->sync();
          self->workspace_.refresh();
          // Thrown only after the refresh has been started: the change may have been made although
          // its reply cannot be read, so the data is reloaded even when the caller gets a failure.
          if (!reply) throw api::unreadableReply();
          components::notice(self, appliedNotice(*reply));
        });
  });
}

// Changes the restaurants rather than the defaults, so there is no local copy to keep and no
// direct sync(): the rows follow when the refreshed Workspace signals a change. The centre is
// named in the path, and the changes go out as the whole body.
Task<void> AllRestaurantsBulkSettings::applyBulk(json::object changes) {
  const int count = static_cast<int>(all_restaurants::allRestaurantsTargets(workspace_.restaurants()).size());
  QPointer<AllRestaurantsBulkSettings> self(this);
  return ask(count).next(this, [self, changes = std::move(changes)](const Task<bool>& t) -> Task<void> {
    if (!t.get() || !self) return resolvedTask();
    const QString path =
        QStringLiteral("/centers/") + api::segment(self->workspace_.centerId()) + QStringLiteral("/restaurants/bulk-settings");
    return self->workspace_.api()
        .mutate(path, changes, QStringLiteral("POST"))
        .next(self, [self](const Task<json::value>& r) {
          const std::optional<json::object> reply = api::changedRecord(r.get());
          if (!self) return;
          self->workspace_.refresh();
          if (!reply) throw api::unreadableReply();
          components::notice(self, appliedNotice(*reply));
        });
  });
}
