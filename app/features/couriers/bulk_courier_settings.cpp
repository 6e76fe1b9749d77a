/*
 * Builds a panel whose rows each change one setting for every courier of the centre, and sends the
 * change once it has been confirmed. It draws on two sources: the couriers' list handed in from
 * outside gives the shares and the zone and restaurant rows, while the settings read by load()
 * give the money figures and the version that a centre-wide change must carry. A click passes
 * through confirmed() or confirmedQuietly() to centreWide(), bulkRequest() or capacity(). The
 * first two report through applied_, and a new list comes back in through setList(). sync()
 * redraws from whatever is held at that moment, so the value rows can be made later than the rest.
 */
#include "features/couriers/bulk_courier_settings.h"

#include "core/api.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "features/couriers/all_couriers_settings.h"
#include "features/couriers/bulk_list_header.h"
#include "features/couriers/bulk_setting_row.h"
#include "kit/forms/service_price.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/kept_rows.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/settings_list.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace all_couriers_settings;

namespace {

// centreWide picks the route of a change: true sends it with centreWide() as a versioned PATCH of
// the dispatch settings, false sends it with bulkRequest() as a POST. A null key makes the
// constructor build the object name from the member, so courierPoolEnabled gives
// "all-couriers-courierPoolEnabled".
struct SwitchSpec {
  const char* name;
  const char* key;
  const char* member;
  const char* on;
  const char* off;
  bool centreWide;
};

// The array order is the order of the rows on screen. member does double duty: it is the key
// written in the request body and the key by which sync() works out the share text, so both sides
// must use the same spelling.
const SwitchSpec kSwitches[] = {
    {"Nakit Siparişler", "all-couriers-cash", "cashOrdersEnabled", "Hepsini Aç", "Hepsini Kapat", true},
    {"Kartlı Siparişler", "all-couriers-pos", "posOrdersEnabled", "Hepsini Aç", "Hepsini Kapat", true},
    {"Havuz", nullptr, "courierPoolEnabled", "Hepsini Aç", "Hepsini Kapat", false},
    {"Özel Sipariş Havuzu", nullptr, "specialOrderPool", "Hepsini Ekle", "Hepsini Çıkar", false},
    {"Otomatik Gönderim", nullptr, "automaticDispatchEnabled", "Hepsini Aç", "Hepsini Kapat", false},
    {"Merkez Geneli", nullptr, "mainServiceAreaEnabled", "Hepsini Aç", "Hepsini Kapat", false},
    {"Vardiya dışında çalışabilir", nullptr, "offShiftWorkEnabled", "Hepsini Aç", "Hepsini Kapat", false},
};

// member is looked up inside the settings' "tariff" object by sync() and written back inside a
// "tariff" object by the row's save, never at the top level.
struct ExtraSpec {
  const char* member;
  const char* label;
};

const ExtraSpec kExtras[] = {
    {"minimumEarningKurus", "Asgari Hak Ediş"},
    {"multiPackageExtraKurus", "Çoklu Paket Eki"},
    {"outOfZoneExtraKurus", "Bölge Dışı Eki"},
    {"nightExtraKurus", "Gece Eki"},
};

QString text(const json::value& v, std::string_view key) { return data::textOf(data::member(v, key)); }

// Copies the couriers out of the list. get_object() does not check the kind of a value, so this
// relies on data::rows handing over objects only.
QList<json::object> couriersOf(const json::object& list) {
  QList<json::object> out;
  for (const auto& c : data::rows(data::member(list, "couriers"))) out.append(c.get_object());
  return out;
}

QStringList idList(const json::object& list, std::string_view member) {
  QStringList out;
  for (const auto& r : data::rows(data::member(list, member))) out.append(text(r, "id"));
  return out;
}

// The return fee of the centre's `returnPricing`: none when it or its `withReturn` is of
// another kind than an object (or null), or its mode is not a text, never a made-up 0.
kurus::Amount returnExtraOf(const json::value& pricing) {
  // Null passes here and goes on to the shared helper, while a value of a wrong kind ends in no
  // amount. A mode of 5, for instance, gives none, but a null mode is still worked out below.
  const auto readable = [](const json::value& v) { return v.is_null() || v.is_object(); };
  if (!readable(pricing)) return std::nullopt;
  const json::value& withReturn = data::member(pricing, "withReturn");
  if (!readable(withReturn)) return std::nullopt;
  const json::value& mode = data::member(withReturn, "mode");
  if (!mode.is_null() && !mode.is_string()) return std::nullopt;
  return all_settings::returnServiceExtraKurus(pricing);
}

// The id of a zone or restaurant a bulk change names, as stored: an id that is not a text
// cannot be read, and an empty, "." or ".." one names no record.
json::value bulkTargetId(const json::value& id) {
  // The throw is meant for the click handler in syncSections(), which catches it and shows it as a
  // notice, so no request is built with such an id.
  if (!id.is_string()) throw api::unreadableReply();
  return api::idsToWrite({data::textOf(id)}).at(0);
}

}  // namespace

// The switches and both sections are made here and filled at once from the list; the pay, extras,
// return fee and capacity rows wait for load() to succeed, because they have nothing to show
// before that.
BulkCourierSettings::BulkCourierSettings(Workspace& workspace, json::object list, Applied applied, Ask ask,
                                         QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      list_(std::move(list)),
      applied_(std::move(applied)),
      ask_(std::move(ask)) {
  setObjectName(QStringLiteral("all-couriers-bulk"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);

  // The handlers below can run after a dialog or a request has finished, when the panel may
  // already be deleted. They hold this guarded pointer and test it before each use.
  QPointer<BulkCourierSettings> self(this);
  QList<QWidget*> rows;
  for (const auto& spec : kSwitches) {
    const QString name = QString::fromUtf8(spec.name);
    const std::string member(spec.member);
    const QString key =
        spec.key ? QString::fromLatin1(spec.key) : QStringLiteral("all-couriers-") + QString::fromLatin1(spec.member);
    const bool centre = spec.centreWide;
    // A factory in two steps: action(true) does nothing yet but returns the handler for the "on"
    // button. For the cash row, action(false) gives a handler that asks and then sends
    // {"cashOrdersEnabled": false}.
    auto action = [self, name, member, centre](bool value) -> std::function<Task<void>()> {
      return [self, name, member, centre, value]() -> Task<void> {
        if (!self) return resolvedTask();
        json::object change{{member, value}};
        if (centre)
          return self->confirmedQuietly(name,
                                        [self, change] { return self ? self->centreWide(change) : resolvedTask(); });
        return self->confirmedQuietly(
            name, [self, name, change] { return self ? self->bulkRequest(name, change) : resolvedTask(); });
      };
    };
    auto* row = new BulkSettingRow(
        key, name, QString(),
        {{QString::fromUtf8(spec.on), action(true)}, {QString::fromUtf8(spec.off), action(false)}}, this);
    // Kept with its member so that sync() can refresh the row's share without going back to the
    // spec table.
    switches_.append({member, row});
    rows.append(row);
  }
  column_->addWidget(new SettingsList(rows, this));

  zonesHeader_ = new BulkListHeader(
      QStringLiteral("all-couriers-zones-toggle"), QStringLiteral("Çalışma Bölgeleri"),
      [this] { setZonesOpen(!zonesOpen_); }, this);
  // The rows sit in a box of their own under the header, so that closing the section hides the box
  // and leaves the header to click on.
  zoneRows_ = new QWidget(this);
  new QVBoxLayout(zoneRows_);
  zoneRows_->layout()->setContentsMargins(0, 0, 0, 0);
  zoneRows_->layout()->setSpacing(0);
  zones_ = new SettingsList({zonesHeader_, zoneRows_}, this);
  column_->addWidget(zones_);

  restaurantsHeader_ = new BulkListHeader(
      QStringLiteral("all-couriers-restaurants-toggle"), QStringLiteral("Restoranlar"),
      [this] { setRestaurantsOpen(!restaurantsOpen_); }, this);
  restaurantRows_ = new QWidget(this);
  new QVBoxLayout(restaurantRows_);
  restaurantRows_->layout()->setContentsMargins(0, 0, 0, 0);
  restaurantRows_->layout()->setSpacing(0);
  restaurants_ = new SettingsList({restaurantsHeader_, restaurantRows_}, this);
  column_->addWidget(restaurants_);

  // sync() comes first so that the shares show without waiting for the network; it skips the value
  // rows while settings_ is empty.
  sync();
  load();
}

// Counts the couriers of the list last given, which is the number the confirmation message is
// built with.
int BulkCourierSettings::total() const { return static_cast<int>(couriersOf(list_).size()); }

// Reads the centre's dispatch settings. It runs at the start and again whenever centreWide() finds
// its version unusable or stale, or gets a reply that is not the settings.
void BulkCourierSettings::load() {
  QPointer<BulkCourierSettings> self(this);
  api::expectRecord(workspace_.api().request(courierDispatchSettingsPath(workspace_.centerId())))
      .then(this, [self](const Task<json::value>& t) {
        // a failure is dropped: the pay, extras, return fee and capacity rows stay hidden
        if (!self || !t.isOk()) return;
        // The order matters: the settings are stored, then the rows are made, then sync() fills
        // them. With sync() before the build, the new rows would stay without values until the
        // next sync.
        self->settings_ = data::obj(t.get());
        self->buildValueBlocks();
        self->sync();
        emit self->settingsChanged();
      });
}

void BulkCourierSettings::buildValueBlocks() {
  // load() can succeed many times, but the rows must be made once. This return also keeps the
  // Workspace signal at the end from being connected a second time.
  if (valueBlocks_) return;
  valueBlocks_ = new QWidget(this);
  valueBlocks_->setObjectName(QStringLiteral("all-couriers-bulk-values"));
  auto* col = new QVBoxLayout(valueBlocks_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  QPointer<BulkCourierSettings> self(this);
  const bool finance = workspace_.api().canWriteFinance();
  // Without the finance right the pay, extras and return fee rows are not made and only the
  // capacity row is. sync() therefore tests pay_ and returnExtra_ before using them.
  if (finance) {
    pay_ = new ServicePriceCard(
        QStringLiteral("Kurye Hak Edişi"), 0, std::nullopt, std::nullopt,
        [self](const ServicePriceCard::Fee& fee, std::optional<json::array> bands) -> Task<void> {
          if (!self) return resolvedTask();
          // This uses confirmed(), not the quiet form, so a failed save travels back to the card
          // in the returned task instead of becoming a notice.
          const json::object change = tariffChange(fee.value, bands);
          return self->confirmed(QStringLiteral("Kurye Hak Edişi"),
                                 [self, change] { return self ? self->centreWide(change) : resolvedTask(); });
        },
        valueBlocks_);
    col->addWidget(pay_);
    QList<QWidget*> extras;
    for (const auto& spec : kExtras) {
      const std::string member(spec.member);
      const QString label = QString::fromUtf8(spec.label);
      auto* row = new EditableSetting(
          QStringLiteral("all-couriers-") + QString::fromLatin1(spec.member), label, QString(), QString(),
          all_settings::parseMoneySetting,
          [self, member, label](std::int64_t kurus) -> Task<void> {
            if (!self) return resolvedTask();
            // Only the edited figure goes into the tariff. Saving 500 for the night extra gives
            // {"tariff": {"nightExtraKurus": 500}}, with the amount in kurus.
            json::object change{{"tariff", json::object{{member, kurus}}}};
            return self->confirmed(label, [self, change] { return self ? self->centreWide(change) : resolvedTask(); });
          },
          {}, valueBlocks_);
      extras_.append({member, row});
      extras.append(row);
    }
    col->addWidget(new SettingsList(extras, valueBlocks_));
  }
  QList<QWidget*> values;
  if (finance) {
    returnExtra_ = new EditableSetting(
        QStringLiteral("all-couriers-return-extra"), QStringLiteral("İade Ücreti"), QString(), QString(),
        all_settings::parseMoneySetting,
        [self](std::int64_t kurus) -> Task<void> {
          if (!self) return resolvedTask();
          json::object change{{"returnPricing", all_settings::returnPricingWithExtra(kurus)}};
          return self->confirmed(QStringLiteral("İade Ücreti"),
                                 [self, change] { return self ? self->centreWide(change) : resolvedTask(); });
        },
        {}, valueBlocks_);
    values.append(returnExtra_);
  }
  capacity_ = new EditableSetting(
      QStringLiteral("all-couriers-capacity"), QStringLiteral("Paket Kapasitesi"), QString(), QString(),
      all_settings::parseCapacitySetting,
      [self](std::int64_t n) -> Task<void> {
        // Capacity has its own method because it touches two records, the centre's and the
        // couriers' settings, where the other value rows change only the settings.
        if (!self) return resolvedTask();
        return self->confirmed(QStringLiteral("Paket Kapasitesi"),
                               [self, n] { return self ? self->capacity(n) : resolvedTask(); });
      },
      {}, valueBlocks_);
  values.append(capacity_);
  col->addWidget(new SettingsList(values, valueBlocks_));
  // These rows are made after the switches and sections are already in the column; index 0 puts
  // them above those.
  column_->insertWidget(0, valueBlocks_);
  // the capacity row shows the centre record, which a Workspace refresh brings
  connect(&workspace_, &Workspace::changed, this, &BulkCourierSettings::sync);
}

// Replaces only the couriers' list. The settings and their version stay as they were, since they
// come from load() and from the replies to centre-wide changes.
void BulkCourierSettings::setList(json::object list) {
  list_ = std::move(list);
  sync();
}

// Opening or closing needs no request: the rows exist while closed too, and syncSections() only
// shows or hides their box.
void BulkCourierSettings::setZonesOpen(bool open) {
  zonesOpen_ = open;
  syncSections();
}

void BulkCourierSettings::setRestaurantsOpen(bool open) {
  restaurantsOpen_ = open;
  syncSections();
}

// Puts the held data into the widgets and sends nothing itself. It runs after a new list, after
// new settings and, once the value rows exist, on each Workspace change.
void BulkCourierSettings::sync() {
  const auto couriers = couriersOf(list_);
  // The shares come from the couriers' list and not from settings_, so after a centre-wide change
  // they move only when a new list arrives through setList().
  for (const auto& [member, row] : switches_) row->setShare(bulkShareText(couriers, member));
  if (settings_) {
    const json::value& tariff = data::member(*settings_, "tariff");
    if (pay_) {
      // The stored fee goes back as it was while bands hide it and it was not typed.
      const PayInputs in = courierPayInputs(tariff);
      pay_->setInputs(in.fee, in.bands, std::nullopt, in.storedFee, in.bandsUnread);
    }
    for (const auto& [member, row] : extras_) showMoneySetting(*row, tariffFigure(tariff, member));
    if (returnExtra_) showMoneySetting(*returnExtra_, returnExtraOf(data::member(*settings_, "returnPricing")));
    if (capacity_) {
      // The capacity is taken from the Workspace's centre record, not from settings_. A capacity
      // of 4 is passed as "4 paket" with the unit and as the bare "4".
      const std::int64_t n = data::automaticCourierCapacity(json::value(workspace_.center()));
      capacity_->setValue(QString::number(n) + QStringLiteral(" paket"), QString::number(n));
    }
  }
  syncSections();
}

// Brings the zone and restaurant rows in line with the list, then sets their shares and
// visibility. Both sections go through the same helper and differ only in the keys and button
// words they pass.
void BulkCourierSettings::syncSections() {
  const auto couriers = couriersOf(list_);
  QPointer<BulkCourierSettings> self(this);
  // The rows are kept by zone and by restaurant (a refresh keeps the row under the pointer
  // and the focused button); a row is made again only when its record's name changed.
  // `kind` names the list, the body's part and its id ("zone": {"zoneId", "enabled"}).
  auto follow = [this, self](QWidget* box, QHash<QString, kept_rows::MadeRow>& rows, const char* list, const char* kind,
                             const char* idKey, const QString& on, const QString& off) {
    // The id identifies a row and the name decides whether it can be kept. The name is fixed into
    // the row's title, its confirmation and its handlers when the row is made, so a renamed record
    // needs a new row.
    kept_rows::follow(
        static_cast<QBoxLayout*>(box->layout()), rows, data::rows(data::member(list_, list)),
        [](const json::value& r) { return text(r, "id"); }, [](const json::value& r) { return text(r, "name"); },
        [self, box, kind, idKey, on, off](const json::value& record) -> QWidget* {
          const QString name = text(record, "name");
          // The id is captured as the raw JSON value and checked only on a click. A record with an
          // unusable id still gets its row, and pressing its button shows the error.
          auto action = [self, name, kind, idKey,
                         id = data::member(record, "id")](bool enabled) -> std::function<Task<void>()> {
            return [self, name, kind, idKey, id, enabled]() -> Task<void> {
              if (!self) return resolvedTask();
              json::value target;
              // The handler has to hand back a task, so a bad id is turned into a notice here and
              // the task completes without asking for confirmation or sending anything.
              try {
                target = bulkTargetId(id);
              } catch (...) {
                components::notice(self, api::friendlyError(std::current_exception()), true);
                return resolvedTask();
              }
              // For a zone with id "7" and the first button this gives {"zone": {"zoneId": "7",
              // "enabled": true}}.
              json::object body{{kind, json::object{{idKey, std::move(target)}, {"enabled", enabled}}}};
              return self->confirmedQuietly(
                  name, [self, name, body] { return self ? self->bulkRequest(name, body) : resolvedTask(); });
            };
          };
          // The object name carries the record's id, and the share loops below cut it out again.
          // The prefix here and the lengths used there must change together.
          return new BulkSettingRow(
              QStringLiteral("all-couriers-") + QString::fromLatin1(kind) + u'-' + text(record, "id"), name, QString(),
              {{on, action(true)}, {off, action(false)}}, box);
        });
  };
  zoneIds_ = idList(list_, "zones");
  follow(zoneRows_, zoneRowsById_, "zones", "zone", "zoneId", QStringLiteral("Hepsine Ekle"),
         QStringLiteral("Hepsinden Çıkar"));
  // Shares are set in a separate pass because a kept row is not made again, yet its share may have
  // changed. Cutting the 18 characters of "all-couriers-zone-" from "all-couriers-zone-7" leaves
  // the id "7".
  for (auto* row : zoneRows_->findChildren<BulkSettingRow*>(QString(), Qt::FindDirectChildrenOnly))
    row->setShare(zoneShareText(couriers, row->objectName().mid(int(qstrlen("all-couriers-zone-")))));
  // With no zones the whole section goes, header included. zonesOpen_ is left alone, so the
  // section returns open or closed as it was when zones appear again.
  zones_->setVisible(!zoneIds_.isEmpty());
  zonesHeader_->setOpen(zonesOpen_);
  zoneRows_->setVisible(zonesOpen_);

  restaurantIds_ = idList(list_, "restaurants");
  follow(restaurantRows_, restaurantRowsById_, "restaurants", "restaurant", "restaurantId",
         QStringLiteral("Hepsine Aç"), QStringLiteral("Hepsine Kapat"));
  // The same pass as for the zones, with the longer prefix: "all-couriers-restaurant-12" leaves
  // "12".
  for (auto* row : restaurantRows_->findChildren<BulkSettingRow*>(QString(), Qt::FindDirectChildrenOnly))
    row->setShare(restaurantShareText(couriers, row->objectName().mid(int(qstrlen("all-couriers-restaurant-")))));
  restaurants_->setVisible(!restaurantIds_.isEmpty());
  restaurantsHeader_->setOpen(restaurantsOpen_);
  restaurantRows_->setVisible(restaurantsOpen_);
}

// A confirmation passed to the constructor takes the place of the dialog, but it gets the same
// title and message.
Task<bool> BulkCourierSettings::ask(const QString& title) {
  const QString message = bulkConfirmMessage(total());
  if (ask_) return ask_(this, title, message);
  return components::confirm(this, title, message, QStringLiteral("Uygula"));
}

// Runs the change only after a yes. A no completes the task normally, so a caller cannot tell it
// from a finished change; a failure of the question or of the change fails the task.
Task<void> BulkCourierSettings::confirmed(const QString& title, std::function<Task<void>()> change) {
  return ask(title).next(this, [change = std::move(change)](const Task<bool>& t) -> Task<void> {
    if (!t.get()) return resolvedTask();
    return change();
  });
}

// For the rows with on and off buttons: the returned task completes even when the change failed,
// and the failure is shown as a notice if the panel still exists. done is resolved in both cases,
// so whoever waits on the button is released.
Task<void> BulkCourierSettings::confirmedQuietly(const QString& title, std::function<Task<void>()> change) {
  QPointer<BulkCourierSettings> self(this);
  Promise<void> done;
  confirmed(title, std::move(change)).then(nullptr, [self, done](const Task<void>& t) mutable {
    if (t.isFailed() && self) components::notice(self, api::friendlyError(t.error()), true);
    done.resolve();
  });
  return done.task();
}

Task<void> BulkCourierSettings::centreWide(json::object change) {
  // The body needs the version held in the settings. The value rows exist only once those are
  // read, but the cash and card switches are there from the start and can be pressed before that.
  if (!settings_)
    return Task<void>::failedWith(ApiException(
        QStringLiteral("Kurye ayarları henüz alınamadı. Birkaç saniye sonra tekrar deneyin."), 0, QString()));
  QPointer<BulkCourierSettings> self(this);
  json::object body;
  try {
    // The version goes back as it was read; one of another kind is no version to send.
    body = centreWideBody(change, api::stampAsRead(data::member(*settings_, "updatedAt"), api::Stamp::text));
  } catch (...) {
    // With an unreadable version nothing is sent. The settings are read again for the next
    // attempt, and this attempt still fails so that the user hears of it.
    load();
    return Task<void>::failed(std::current_exception());
  }
  return workspace_.api()
      .mutate(courierDispatchSettingsPath(workspace_.centerId()), body, QStringLiteral("PATCH"))
      .next(this, [self](const Task<json::value>& t) {
        std::optional<json::object> reply;
        try {
          reply = api::changedRecord(t.get());
        } catch (const ApiException& e) {
          // a stale version stays stale until read again: read the current settings so
          // that the next change can be made (this one is not sent again)
          if (self && e.statusCode() == 409) self->load();
          // Thrown again so that the failure reaches the row or the notice; the reload above does
          // not count as success.
          throw;
        }
        if (!self) return;
        // The reply replaces settings_ whole, including its updatedAt, so a second change made
        // right away carries the new version and not the one just used up.
        if (reply) {
          self->settings_ = std::move(*reply);
          self->sync();
          emit self->settingsChanged();
        } else {
          // A reply that is not the settings is never taken for them: they are read again.
          self->load();
        }
        // The reply here is the settings record, not the couriers' list, so no list is passed on.
        // The change itself went through, which is why this runs even when the reply could not be
        // used.
        if (self->applied_) self->applied_(std::nullopt);
      });
}

// Sends a change without a version, so it does not depend on settings_ being read. If the request
// fails, get() throws, applied_ is not called and the failure goes to the caller.
Task<void> BulkCourierSettings::bulkRequest(const QString&, json::object body) {
  QPointer<BulkCourierSettings> self(this);
  return workspace_.api()
      .request(courierBulkSettingsPath(workspace_.centerId()), QStringLiteral("POST"), body)
      .next(this, [self](const Task<json::value>& t) {
        // The reply is the new list only when it is one; else the page reads its list again.
        std::optional<json::object> reply = api::changedRecord(t.get());
        if (self && self->applied_) self->applied_(std::move(reply));
      });
}

// Three steps in a fixed order: set the centre's capacity, clear the couriers' own, refresh the
// Workspace. A failure ends the chain at that step, leaving earlier steps in place and later ones
// unsent.
Task<void> BulkCourierSettings::capacity(std::int64_t packages) {
  QPointer<BulkCourierSettings> self(this);
  json::object body{{"maxActivePackagesPerCourier", packages}};
  try {
    // This version belongs to the centre record, which has its own updatedAt; the one in settings_
    // goes with the second request, inside centreWide().
    body["expectedUpdatedAt"] = api::stampAsRead(data::member(workspace_.center(), "updatedAt"), api::Stamp::text);
  } catch (...) {
    // the centre record is read again before a change is built on it
    workspace_.refresh();
    return Task<void>::failed(std::current_exception());
  }
  return workspace_.api()
      .mutate(courierCapacityPath(workspace_.centerId()), body, QStringLiteral("PATCH"))
      .next(this,
            [self](const Task<json::value>& t) -> Task<void> {
              // Called only to throw the first request's failure, so that the couriers' own values
              // are not cleared when the centre value was not saved.
              t.get();
              if (!self) return resolvedTask();
              // the couriers' own capacities go, so the new centre value reaches everybody
              return self->centreWide(json::object{{"maxActivePackages", nullptr}});
            })
      .next(this, [self](const Task<void>& t) -> Task<void> {
        t.get();
        if (!self) return resolvedTask();
        // The capacity row reads the centre record, so the new number shows once this refresh
        // makes the Workspace report a change and sync() runs.
        return self->workspace_.refresh();
      });
}
