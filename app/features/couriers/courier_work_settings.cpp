/*
 * Shows one courier's work settings as cards of switches, lists and prices, and writes each change
 * back. load() reads three parts on their own (dispatch settings, special pool, zones) into
 * optionals, and sync() draws the cards from them. A switch change first goes into pending_, which
 * the getters look at before the stored value, so the switch shows it at once while the others are
 * locked. The record is then read anew, changed and written with the stamp of that read. The reply
 * replaces the stored part, and a failure shows a dialog and reads the parts again.
 */
#include "features/couriers/courier_work_settings.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/couriers/all_couriers_settings.h"
#include "features/couriers/courier_detail.h"
#include "features/couriers/courier_dispatch_lists.h"
#include "features/couriers/courier_operation_settings.h"
#include "features/couriers/setting_switch.h"
#include "features/orders/special_order_pool.h"
#include "domain/distance_bands.h"
#include "core/kurus.h"
#include "kit/forms/service_price.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/one_line_label.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/tap_frame.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"
#include "kit/chevron.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace courier_detail {

// Gives a task that succeeds whatever the action does, so that a step chained to it runs in either
// case. A throw while the action is being started is caught here too.
Task<void> quietly(std::function<Task<void>()> action) {
  Task<void> started;
  try {
    started = action();
  } catch (...) {
    return resolvedTask();
  }
  // The continuation never asks for the result, which is where a failure would be thrown again, so
  // the failure ends here.
  return started.next(nullptr, [](const Task<void>&) {});
}

namespace {

// Puts a list into the shape the server's lists have, so that data::textsOf() reads a pending
// value and a stored one alike.
json::array jsonTexts(const QStringList& list) {
  json::array out;
  for (const QString& s : list) out.emplace_back(s.toStdString());
  return out;
}

// A bordered card with the given object name.
QFrame* card(QWidget* parent, const QString& key) {
  auto* f = new QFrame(parent);
  f->setObjectName(key);
  theme::setRole(f, "card");
  return f;
}

// The sentence of a failed read under a card's header, in place of the header's value.
QLabel* failureLine(QWidget* parent, const QString& key) {
  auto* label = components::makeLabel(QString(), theme::TextStyle::small, parent, QColor(theme::danger));
  label->setObjectName(key);
  label->setWordWrap(true);
  label->hide();
  return label;
}

// The sentence a part shows in place of its values: that of its last failed read while
// none of its reads has succeeded, none otherwise.
template <typename Read>
std::optional<QString> failureOf(const std::optional<Read>& read, const std::optional<QString>& error) {
  return read ? std::nullopt : error;
}

// A switch shows the failure of its part's reads, or else its value.
void showSwitch(SettingSwitch* s, const std::optional<QString>& failure, bool on, bool enabled) {
  if (failure)
    s->showFailure(*failure);
  else
    s->set(on, enabled);
}

// A card's header shows the value at its right, or the failure of its part's reads on the
// line under it (and no value).
void showHeader(QLabel* value, QLabel* failureLine, const std::optional<QString>& failure, const QString& text) {
  value->setText(failure ? QString() : text);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  failureLine->setText(failure.value_or(QString()));
  failureLine->setVisible(failure.has_value());
}

// A header row that opens or closes its list.
class ToggleHeader : public components::TapFrame {
 public:
  // trailing is an output: the constructor creates the label and stores it in the caller's
  // pointer, which is usable only after construction.
  ToggleHeader(const QString& key, const QString& title, QLabel*& trailing, std::function<void()> onTap,
               QWidget* parent)
      : TapFrame(std::move(onTap), parent) {
    setObjectName(key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new components::Overline(title, QMargins(), this));
    row->addStretch(1);
    // A long summary is cut with an ellipsis rather than clipped.
    trailing = new components::OneLineLabel(QString(), theme::TextStyle::label, this, QColor(theme::mutedInk));
    trailing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(trailing, 1);
    arrow_ = new components::Chevron(this);
    row->addWidget(arrow_);
  }
  void setOpen(bool open) { arrow_->setOpen(open); }

 private:
  components::Chevron* arrow_;
};

}  // namespace

}  // namespace courier_detail

using namespace courier_detail;

// Builds the cards before the first sync(), which uses the switches, headers and lists without a
// null check; only fee_ and operation_ are tested there.
CourierWorkSettings::CourierWorkSettings(Workspace& workspace, json::object courier, QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(std::move(courier)) {
  id_ = data::textOf(data::member(courier_, "id"));
  setObjectName(QStringLiteral("courier-work-settings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* orders = card(this, QStringLiteral("courier-order-settings"));
  auto* ordersColumn = new QVBoxLayout(orders);
  ordersColumn->setContentsMargins(12, 12, 12, 12);
  ordersColumn->addWidget(new components::Overline(QStringLiteral("Sipariş ayarları"), QMargins(), orders));
  // For four rows the key is the member name sent to the server and the index into switches_.
  // "special" is no member of the settings: it is kept in the pool record and so goes to
  // toggleSpecial().
  const struct {
    const char* name;
    const char* label;
    const char* key;
  } rows[] = {{"cash", "Nakit", "cashOrdersEnabled"},
              {"pos", "K. Kartı", "posOrdersEnabled"},
              {"pool", "Havuz", "courierPoolEnabled"},
              {"special", "Özel Havuz", "special"},
              {"off-shift", "Vardiya dışında çalışabilir", "offShiftWorkEnabled"}};
  QHBoxLayout* line = nullptr;
  int n = 0;
  for (const auto& r : rows) {
    // Starts a new line for every second switch: n = 0 and 1 share the first, 2 and 3 the second,
    // and n = 4 has the third to itself.
    if (n % 2 == 0) {
      line = new QHBoxLayout;
      line->setSpacing(16);
      ordersColumn->addLayout(line);
    }
    ++n;
    const QString key = QString::fromLatin1(r.key);
    auto* s = new SettingSwitch(
        QStringLiteral("courier-setting-") + QString::fromLatin1(r.name), QString::fromUtf8(r.label),
        [this, key](bool on) {
          if (key == QLatin1String("special"))
            toggleSpecial(on);
          else
            setSwitch(key, on);
        },
        orders);
    switches_[key] = s;
    line->addWidget(s, 1);
  }
  column->addWidget(orders);

  auto* restaurants = card(this, QStringLiteral("courier-restaurants"));
  auto* rc = new QVBoxLayout(restaurants);
  rc->setContentsMargins(12, 12, 12, 12);
  auto* rHeader = new ToggleHeader(
      QStringLiteral("courier-setting-restaurants-toggle"), QStringLiteral("Restoranlar"), closedCount_,
      [this] { setRestaurantsOpen(!restaurantsOpen_); }, restaurants);
  closedCount_->setObjectName(QStringLiteral("courier-setting-restaurants-summary"));
  rc->addWidget(rHeader);
  restaurantsFailure_ = failureLine(restaurants, QStringLiteral("courier-restaurants-failure"));
  rc->addWidget(restaurantsFailure_);
  restaurantList_ = new QWidget(restaurants);
  restaurantRows_ = new QVBoxLayout(restaurantList_);
  restaurantRows_->setContentsMargins(0, 6, 0, 0);
  rc->addWidget(restaurantList_);
  column->addWidget(restaurants);

  auto* zones = card(this, QStringLiteral("courier-zones"));
  auto* zc = new QVBoxLayout(zones);
  zc->setContentsMargins(12, 12, 12, 12);
  auto* zHeader = new ToggleHeader(
      QStringLiteral("courier-setting-zones-toggle"), QStringLiteral("Çalışma Bölgeleri"), zoneSummary_,
      [this] { setZonesOpen(!zonesOpen_); }, zones);
  zoneSummary_->setObjectName(QStringLiteral("courier-setting-zones-summary"));
  zc->addWidget(zHeader);
  zonesFailure_ = failureLine(zones, QStringLiteral("courier-zones-failure"));
  zc->addWidget(zonesFailure_);
  zoneList_ = new QWidget(zones);
  zoneRows_ = new QVBoxLayout(zoneList_);
  zoneRows_->setContentsMargins(0, 6, 0, 0);
  // The empty zone id is how toggleZone() tells the main area from a sub-zone.
  mainSwitch_ = new SettingSwitch(
      QStringLiteral("courier-zone-main"), QStringLiteral("Merkez Geneli"),
      [this](bool on) { toggleZone(QString(), on); }, zoneList_);
  zoneRows_->addWidget(mainSwitch_);
  zoneLoader_ = new QWidget(zoneList_);
  auto* lr = new QHBoxLayout(zoneLoader_);
  lr->addWidget(new velmora_loader::VelmoraLoadingView(20, zoneLoader_));
  lr->addWidget(components::makeLabel(QStringLiteral("Yükleniyor"), theme::TextStyle::small, zoneLoader_));
  // The main switch and this loader take places 0 and 1 of the layout; sync() inserts the zones
  // from place 2 on, so another fixed row here would shift that index.
  zoneRows_->addWidget(zoneLoader_);
  zc->addWidget(zoneList_);
  column->addWidget(zones);

  // Without the right to write finance there is no pay card, and sync() passes over it.
  if (workspace_.api().canWriteFinance()) {
    fee_ = new ServicePriceCard(
        QStringLiteral("Kurye Hak Edişi"), 0, std::nullopt, std::nullopt,
        [this](const ServicePriceCard::Fee& fee, std::optional<json::array> bands) {
          return saveTariff(fee.value, std::move(bands));
        },
        this);
    column->addWidget(fee_);
  }
  operation_ = new CourierOperationSettings(
      workspace_, courier_, std::nullopt, [this](json::object changes) { return saveDispatch(std::move(changes)); },
      this);
  column->addWidget(operation_);

  // Draws the block once before any reply is in; the setting switches are disabled then, because
  // no part has been read.
  sync();
  load();
}

// Writes the fee and the bands as one tariff. Unlike update(), it sends the stamp of the settings
// held here rather than that of a new read. The returned task carries a failure back to the pay
// card.
Task<void> CourierWorkSettings::saveTariff(const json::value& fee, std::optional<json::array> bands) {
  // The per-kilometre figure goes out as 0 and distancePricing as null with every save, so an
  // earlier per-kilometre price is replaced, not kept. Absent bands are sent as null rather than
  // left out.
  json::object tariff{{"baseFeeKurus", fee}, {"perKilometerKurus", 0}, {"distancePricing", nullptr}};
  if (bands)
    tariff["distanceBands"] = std::move(*bands);
  else
    tariff["distanceBands"] = nullptr;
  json::value stamp;
  try {
    stamp = api::stampAsRead(dispatch_ ? data::member(*dispatch_, "updatedAt") : json::value(), api::Stamp::text);
  } catch (...) {
    // A stamp of another kind is never sent as if it had been read: the settings are read again.
    load();
    // A failed task is returned instead of throwing, so the card meets this failure in the same
    // way as a refused request.
    return Task<void>::failed(std::current_exception());
  }
  json::object body{{"tariff", std::move(tariff)}, {"expectedUpdatedAt", std::move(stamp)}};
  QPointer<CourierWorkSettings> self(this);
  return workspace_.api()
      .mutate(courierPath(QStringLiteral("dispatch-settings")), body, QStringLiteral("PATCH"))
      .next(this, [self](const Task<json::value>& t) {
        // Asked for before self is tested, so a failed write fails the returned task even when the
        // block is gone.
        const json::value& reply = t.get();
        if (self) self->takeDispatch(reply);
      });
}

// Takes over the reply to a write. The held updatedAt then belongs to the settings after that
// write, which the next saveTariff() needs for its stamp.
void CourierWorkSettings::takeDispatch(const json::value& reply) {
  // A change's reply that is not the settings is not taken for them: they are read again.
  if (std::optional<json::object> settings = api::changedRecord(reply))
    dispatch_ = std::move(*settings);
  else
    load();
  sync();
}

QString CourierWorkSettings::courierPath(const QString& tail) const {
  return api::path(QStringLiteral("couriers"), id_, tail);
}

// The pool belongs to a centre, not to a courier: the courier's own centre is used, or the
// workspace's when the record names none.
QString CourierWorkSettings::poolPath() const {
  QString center = data::textOf(data::member(courier_, "centerId"));
  if (center.isEmpty()) center = workspace_.centerId();
  return api::path(QStringLiteral("centers"), center, QStringLiteral("special-order-pool"));
}

// Starts three independent reads, each followed by its own sync(), so a part appears as soon as
// its reply is in. It also serves to bring back stored values after a failed change.
void CourierWorkSettings::load() {
  QPointer<CourierWorkSettings> self(this);
  Api& api = workspace_.api();
  // Each part is read quietly: a failure leaves its value as it was, and its sentence is
  // kept until a read of that part succeeds (the rows of a part never read show it).
  auto read = [this, self, &api](const QString& path, std::optional<QString> CourierWorkSettings::*failure,
                                 std::function<void(CourierWorkSettings&, const json::value&)> keep) {
    // Wrapped so that the sync() chained below runs however the read ends.
    quietly([self, &api, path, failure, keep] {
      return api.get(path).next(self, [self, failure, keep](const Task<json::value>& t) {
        if (!self) return;
        try {
          // keep runs inside the try, so a reply it refuses by throwing is recorded just like a
          // failed request.
          keep(*self, t.get());
          ((*self).*failure).reset();
        } catch (...) {
          (*self).*failure = api::friendlyError(std::current_exception());
        }
      });
    }).then(this, [self](const Task<void>&) {
      if (self) self->sync();
    });
  };
  read(courierPath(QStringLiteral("dispatch-settings")), &CourierWorkSettings::dispatchError_,
       [](CourierWorkSettings& view, const json::value& reply) { view.dispatch_ = api::recordOf(reply); });
  read(poolPath(), &CourierWorkSettings::poolError_,
       [](CourierWorkSettings& view, const json::value& reply) { view.pool_ = api::recordOf(reply); });
  read(courierPath(QStringLiteral("operation-zones")), &CourierWorkSettings::zonesError_,
       [](CourierWorkSettings& view, const json::value& reply) { view.readZones(api::recordOf(reply)); });
}

std::optional<QString> CourierWorkSettings::dispatchFailure() const { return failureOf(dispatch_, dispatchError_); }

std::optional<QString> CourierWorkSettings::poolFailure() const { return failureOf(pool_, poolError_); }

std::optional<QString> CourierWorkSettings::zonesFailure() const { return failureOf(zones_, zonesError_); }

// Both values come from the same reply, so zones are not paired with a main-area flag from an
// earlier one. When no flag is held, mainArea() decides from the zones.
void CourierWorkSettings::readZones(const json::object& reply) {
  zones_ = data::rows(data::member(reply, "zones"));
  mainFlag_ = mainAreaOf(reply);
}

bool CourierWorkSettings::shownOn(const QString& key) const {
  // A change on its way wins over the stored value, so the switch does not jump back while the
  // write runs.
  if (auto it = pending_.find(key); it != pending_.end() && it->is_bool()) return it->as_bool();
  // Before the first read each key shows what it would show for a missing member: the pool and
  // off-shift work on, cash and card off.
  if (!dispatch_) {
    return key == QLatin1String("courierPoolEnabled") || key == QLatin1String("offShiftWorkEnabled");
  }
  // These two are on only when the member is a true boolean: settings without cashOrdersEnabled
  // show it off.
  if (key == QLatin1String("cashOrdersEnabled") || key == QLatin1String("posOrdersEnabled")) {
    const json::value& v = data::member(*dispatch_, key.toStdString());
    return v.is_bool() && v.as_bool();
  }
  // The other keys are looked up under overrides and are on unless the member is exactly false, so
  // a missing override or null shows on.
  const json::value& v = data::member(data::member(*dispatch_, "overrides"), key.toStdString());
  return !(v.is_bool() && !v.as_bool());
}

// The stored list names the closed restaurants, so a restaurant's switch is on when its id is
// absent. The same list gives the count in the card's header, and a pending list replaces the
// stored one in both.
QStringList CourierWorkSettings::closedRestaurants() const {
  if (auto it = pending_.find(QStringLiteral("blockedRestaurantIds")); it != pending_.end() && it->is_array())
    return data::textsOf(*it);
  if (!dispatch_) return {};
  return data::textsOf(data::member(data::member(*dispatch_, "overrides"), "blockedRestaurantIds"));
}

bool CourierWorkSettings::specialOn() const {
  if (auto it = pending_.find(QStringLiteral("special")); it != pending_.end() && it->is_bool()) return it->as_bool();
  // The setting is membership: the courier is on when its id is in the pool's courierIds, and off
  // while the pool is unread.
  return pool_ && data::textsOf(data::member(*pool_, "courierIds")).contains(id_);
}

// These ids decide which zone switches are on. A pending list stands in for the stored one as a
// whole.
QStringList CourierWorkSettings::zoneIds() const {
  if (auto it = pending_.find(QStringLiteral("zones")); it != pending_.end() && it->is_array())
    return data::textsOf(*it);
  return zones_ ? subzoneIds(*zones_) : QStringList();
}

// Takes the first of these that is there: the pending value, the stored flag, then a guess from
// the zones. Without a flag, a courier with no sub-zone names works the main area (on) and one
// with a sub-zone name does not (off); unread zones count as on.
bool CourierWorkSettings::mainArea() const {
  if (auto it = pending_.find(QStringLiteral("main")); it != pending_.end() && it->is_bool()) return it->as_bool();
  if (mainFlag_) return *mainFlag_;
  return zones_ ? subzoneNames(*zones_).isEmpty() : true;
}

// The main area follows a pending change at once, but the names come from the stored zones, so a
// sub-zone change appears in the text only when the reply is in.
QString CourierWorkSettings::zoneSummaryText() const {
  return zoneSummary(mainArea(), zones_ ? subzoneNames(*zones_) : QStringList());
}

void CourierWorkSettings::failed(const QString& title, std::exception_ptr error) {
  // Shown without waiting: the block reloads at once and the switch returns.
  if (!isVisible() && !parentWidget()) return;
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("setting-failure"));
  dialog->setWindowTitle(title);
  auto* col = new QVBoxLayout(dialog);
  col->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle, dialog));
  auto* text = components::makeLabel(api::friendlyError(error), theme::TextStyle::body, dialog);
  text->setObjectName(QStringLiteral("setting-failure-text"));
  text->setWordWrap(true);
  col->addWidget(text);
  auto* ok = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), dialog);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  col->addWidget(ok, 0, Qt::AlignRight);
  components::openModal(dialog);
}

// Changes one member of the dispatch settings. compute runs twice: on the held settings for what
// the switches show at once, and on freshly read ones for what is sent. It must therefore depend
// only on the settings it is given and on its own captures.
void CourierWorkSettings::update(const QString& key, std::function<json::value(const json::object&)> compute) {
  // One change at a time: with any change pending, or with the settings unread, the call does
  // nothing.
  if (!pending_.isEmpty() || !dispatch_) return;
  json::value shown;
  try {
    shown = compute(*dispatch_);
  } catch (...) {
    // the member the change rewrites could not be read: nothing is sent
    failed(QStringLiteral("Ayar Kaydedilemedi"), std::current_exception());
    load();
    return;
  }
  // Set before the request, so the sync() after it shows the new position and disables the
  // switches until the write has ended.
  pending_.insert(key, shown);
  sync();
  QPointer<CourierWorkSettings> self(this);
  Api& api = workspace_.api();
  const QString path = courierPath(QStringLiteral("dispatch-settings"));
  api.get(path)
      .next(this,
            [self, &api, path, key, compute](const Task<json::value>& t) {
              // A failed read throws here, which skips the write and goes straight to the last
              // handler.
              const json::object fresh = api::recordOf(t.get());
              // Computed anew so that a change made elsewhere survives. If r1 was closed when the
              // block loaded and r2 has been closed since, closing r3 first shows r1 and r3 as
              // closed but sends all three.
              const json::value value = compute(fresh);
              if (self) {
                // Replaces the first guess with the value that is really sent, so the display
                // matches the write.
                self->pending_.insert(key, value);
                self->sync();
              }
              json::object body;
              body[key.toStdString()] = value;
              // The stamp comes from the same read as the value, so the two describe one state of
              // the settings.
              body["expectedUpdatedAt"] = api::stampAsRead(data::member(fresh, "updatedAt"), api::Stamp::text);
              return api.mutate(path, body, QStringLiteral("PATCH"));
            })
      .then(this, [self, key](const Task<json::value>& t) {
        if (!self) return;
        try {
          // Throws if the read or the write failed, so the workspace is refreshed only after a
          // successful change.
          t.get();
          self->workspace_.refresh();
        } catch (...) {
          self->failed(QStringLiteral("Ayar Kaydedilemedi"), std::current_exception());
          // Removed before the reload: while the entry stands, sync() goes on showing the refused
          // value and keeps the switches disabled.
          self->pending_.remove(key);
          self->load();
          return;
        }
        // Cleared first, because takeDispatch() ends in a sync() that should draw the reply and
        // enable the switches again.
        self->pending_.remove(key);
        self->takeDispatch(t.get());
      });
}

void CourierWorkSettings::setSwitch(const QString& key, bool on) {
  // The value does not depend on the settings, so what is shown first and what is sent are the
  // same.
  update(key, [on](const json::object&) { return json::value(on); });
}

// on means open, while the stored list holds the closed ones, so the whole list is worked out from
// the settings compute is given.
void CourierWorkSettings::setRestaurant(const QString& restaurantId, bool on) {
  update(QStringLiteral("blockedRestaurantIds"), [restaurantId, on](const json::object& settings) {
    return json::value(courier_lists::blocksAfter(settings, restaurantId, on));
  });
}

// Has its own path beside update() because the pool is another record, written whole with PUT. It
// needs the pool to have been read and no earlier pool change on its way.
void CourierWorkSettings::toggleSpecial(bool on) {
  if (pending_.contains(QStringLiteral("special")) || !pool_) return;
  pending_.insert(QStringLiteral("special"), on);
  sync();
  QPointer<CourierWorkSettings> self(this);
  Api& api = workspace_.api();
  const QString path = poolPath();
  const QString id = id_;
  // A courier whose id can be no record is refused before anything is sent, as every
  // other courier-scoped row is by its path.
  const bool refused = api::refusedPath(api::segment(id));
  (refused ? Task<json::value>::failedWith(api::invalidId()) : api.get(path))
      .next(this,
            [&api, path, id, on](const Task<json::value>& t) {
              // The refusal above and a failed read both throw here, so nothing is written in
              // either case.
              const json::object fresh = api::recordOf(t.get());
              // The write replaces the whole member list, so it starts from the members just read;
              // starting from pool_ would undo additions made elsewhere since. zonesAfter() serves
              // here as a plain edit of an id list.
              const QStringList ids = zonesAfter(special_order_pool::storedMembers(fresh), id, on);
              const json::value stamp = api::stampAsRead(data::member(fresh, "updatedAt"), api::Stamp::text);
              return api.mutate(path, special_order_pool::writeBody(ids, stamp), QStringLiteral("PUT"));
            })
      .then(this, [self](const Task<json::value>& t) {
        if (!self) return;
        self->pending_.remove(QStringLiteral("special"));
        try {
          // a reply that is not the pool is not taken for it: the pool is read again
          if (std::optional<json::object> pool = api::changedRecord(t.get()))
            self->pool_ = std::move(*pool);
          else
            self->load();
        } catch (...) {
          self->failed(QStringLiteral("Özel Havuz Güncellenemedi"), std::current_exception());
          self->load();
        }
        // Runs after success and failure alike. After a failure pool_ is unchanged and the pending
        // value is gone, so the switch returns at once, before the reload has finished.
        self->sync();
      });
}

void CourierWorkSettings::toggleZone(const QString& zoneId, bool on) {
  // Sub-zones and main area are written together in one body, so a pending change of either blocks
  // both.
  if (pending_.contains(QStringLiteral("zones")) || pending_.contains(QStringLiteral("main")) || !zones_) return;
  const bool mainChange = zoneId.isEmpty();
  // What the switch shows while the change is on its way.
  const QStringList shown = subzoneIds(*zones_);
  // Only the part being changed becomes pending; the other goes on showing its stored value.
  if (mainChange)
    pending_.insert(QStringLiteral("main"), on);
  else
    pending_.insert(QStringLiteral("zones"), jsonTexts(zonesAfter(shown, zoneId, on)));
  sync();
  QPointer<CourierWorkSettings> self(this);
  Api& api = workspace_.api();
  const QString path = courierPath(QStringLiteral("operation-zones"));
  // The list is built from the zones read right before the write, so a zone changed
  // elsewhere since this block loaded is not reverted.
  api.get(path)
      .next(this,
            [&api, path, zoneId, on, mainChange](const Task<json::value>& t) {
              const json::object fresh = api::recordOf(t.get());
              const QStringList present = subzoneIdsToRewrite(fresh);
              // The body always has both members, so the one not being changed is carried over
              // from the fresh read. With z1 stored and the main area on, switching z2 on sends z1
              // and z2 with true; switching the main area off sends z1 with false.
              const QStringList ids = mainChange ? present : zonesAfter(present, zoneId, on);
              const bool main = mainChange ? on : mainAreaToRewrite(fresh);
              json::object body{{"zoneIds", api::idsToWrite(ids)}, {"mainServiceAreaEnabled", main}};
              return api.mutate(path, body, QStringLiteral("PUT"));
            })
      .then(this, [self](const Task<json::value>& t) {
        if (!self) return;
        // Only one of the two was set; removing both spares the handler from knowing which.
        self->pending_.remove(QStringLiteral("zones"));
        self->pending_.remove(QStringLiteral("main"));
        try {
          const json::value& reply = t.get();
          // a reply that is not the zones is not taken for them: they are read again
          if (reply.is_object())
            self->readZones(reply.get_object());
          else
            self->load();
        } catch (...) {
          self->failed(QStringLiteral("Çalışma Bölgesi Kaydedilemedi"), std::current_exception());
          self->load();
        }
        self->sync();
      });
}

// Saves the changes of the operation card. It does not go through pending_, so the switches are
// not locked meanwhile, and failures go back to the card in the task instead of opening a dialog
// here.
Task<void> CourierWorkSettings::saveDispatch(json::object changes) {
  if (!dispatch_)
    return Task<void>::failedWith(
        ApiException(QStringLiteral("Kurye ayarları henüz alınamadı. Birkaç saniye sonra tekrar deneyin.")));
  QPointer<CourierWorkSettings> self(this);
  Api& api = workspace_.api();
  const QString path = courierPath(QStringLiteral("dispatch-settings"));
  return api.get(path)
      .next(this,
            [&api, path, changes](const Task<json::value>& t) {
              json::object body = changes;
              // Read right before the write and set last, so it replaces any stamp already in the
              // changes.
              body["expectedUpdatedAt"] =
                  api::stampAsRead(data::member(api::recordOf(t.get()), "updatedAt"), api::Stamp::text);
              return api.mutate(path, body, QStringLiteral("PATCH"));
            })
      .next(this, [self](const Task<json::value>& t) {
        // Outside the self test, so a failed write reaches the caller even when this block is
        // gone.
        const json::value& reply = t.get();
        if (self) {
          self->takeDispatch(reply);
          self->workspace_.refresh();
        }
      });
}

void CourierWorkSettings::setRestaurantsOpen(bool open) {
  restaurantsOpen_ = open;
  sync();
}

void CourierWorkSettings::setZonesOpen(bool open) {
  zonesOpen_ = open;
  // The centre's zones are read when the list is first opened. The loading flag keeps a close and
  // reopen before the reply from sending a second request.
  if (open && !centerZones_ && !centerZonesLoading_) loadCenterZones();
  sync();
}

void CourierWorkSettings::loadCenterZones() {
  // Set before the sync() in setZonesOpen(), which shows the loader by it.
  centerZonesLoading_ = true;
  QPointer<CourierWorkSettings> self(this);
  workspace_.api()
      .get(api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("operation-zones")))
      .then(this, [self](const Task<json::value>& t) {
        if (!self) return;
        // Cleared before the reply is looked at, so the loader goes away after a failed read too.
        self->centerZonesLoading_ = false;
        std::vector<json::object> zones;
        try {
          // Kept in a local of its own because list below is a reference into it. The rows are
          // taken from "zones", or from "items" when that is null.
          const json::value reply = t.get();
          const json::value& list =
              data::member(reply, "zones").is_null() ? data::member(reply, "items") : data::member(reply, "zones");
          for (const json::value& z : data::rows(list))
            if (data::textOf(data::member(z, "kind")) == QLatin1String("SUBZONE") &&
                data::textOf(data::member(z, "status")) == QLatin1String("ACTIVE"))
              zones.push_back(data::obj(z));
          // Sorted by search key; the stable sort leaves zones with equal keys in the order of the
          // reply.
          std::stable_sort(zones.begin(), zones.end(), [](const json::object& a, const json::object& b) {
            return data::searchKey(data::textOf(data::member(a, "name"))) <
                   data::searchKey(data::textOf(data::member(b, "name")));
          });
        } catch (...) {
          if (self->centerZones_) return;
        }
        self->centerZones_ = std::move(zones);
        self->sync();
      });
}

// Redraws everything from the held parts and pending_, and may run at any time after construction.
// Rows are made when first needed and then reused by id.
void CourierWorkSettings::sync() {
  const bool idle = pending_.isEmpty();
  // The rows of a part whose reads have only failed show the failure, not a value.
  const std::optional<QString> dispatchFailed = dispatchFailure();
  const std::optional<QString> zonesFailed = zonesFailure();
  // These four depend on the dispatch settings, the special switch below on the pool, so one part
  // can fail while the other stays usable. Any pending change disables both groups.
  for (const char* key : {"cashOrdersEnabled", "posOrdersEnabled", "courierPoolEnabled", "offShiftWorkEnabled"})
    showSwitch(switches_[QString::fromLatin1(key)], dispatchFailed, shownOn(QString::fromLatin1(key)),
               dispatch_.has_value() && idle);
  showSwitch(switches_[QStringLiteral("special")], poolFailure(), specialOn(), pool_.has_value() && idle);

  const QStringList closed = closedRestaurants();
  showHeader(closedCount_, restaurantsFailure_, dispatchFailed,
             closed.isEmpty() ? QStringLiteral("Hepsi açık") : QStringLiteral("%1 kapalı").arg(closed.size()));
  restaurantList_->setVisible(restaurantsOpen_);
  // A folded list is left as it is; opening it calls sync(), which brings its rows up to date.
  if (restaurantsOpen_) {
    std::vector<const json::object*> sorted;
    for (const json::object& r : workspace_.restaurants()) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(), [](const json::object* a, const json::object* b) {
      return data::searchKey(data::textOf(data::member(*a, "name"))) <
             data::searchKey(data::textOf(data::member(*b, "name")));
    });
    QSet<QString> seen;
    int index = 0;
    for (const json::object* r : sorted) {
      const QString rid = data::textOf(data::member(*r, "id"));
      seen.insert(rid);
      auto it = restaurantSwitches_.find(rid);
      if (it == restaurantSwitches_.end()) {
        auto* s = new SettingSwitch(
            QStringLiteral("courier-restaurant-") + rid, data::textOf(data::member(*r, "name")),
            [this, rid](bool on) { setRestaurant(rid, on); }, restaurantList_);
        it = restaurantSwitches_.emplace(rid, s).first;
      }
      // Inserting a widget that is already in the layout moves it, so going through the sorted
      // list from place 0 leaves the rows in name order, new ones included.
      restaurantRows_->insertWidget(index++, it->second);
      showSwitch(it->second, dispatchFailed, !closed.contains(rid), dispatch_.has_value() && idle);
    }
    for (auto it = restaurantSwitches_.begin(); it != restaurantSwitches_.end();) {
      if (seen.contains(it->first)) {
        ++it;
        continue;
      }
      // Deleted later rather than at once, because sync() can run inside a switch's own callback,
      // by way of setRestaurant() and update().
      it->second->deleteLater();
      it = restaurantSwitches_.erase(it);
    }
  }

  showHeader(zoneSummary_, zonesFailure_, zonesFailed, zoneSummaryText());
  zoneList_->setVisible(zonesOpen_);
  const bool zonesReady = zones_.has_value() && idle;
  showSwitch(mainSwitch_, zonesFailed, mainArea(), zonesReady);
  zoneLoader_->setVisible(centerZonesLoading_);
  if (centerZones_) {
    const QStringList ids = zoneIds();
    // Skips the main switch and the loader: the first zone stands at place 2, the second at 3. The
    // index moves on for existing rows too, so a new one lands at its sorted place.
    int index = 2;
    for (const json::object& z : *centerZones_) {
      const QString zid = data::textOf(data::member(z, "id"));
      auto it = zoneSwitches_.find(zid);
      if (it == zoneSwitches_.end()) {
        auto* s = new SettingSwitch(
            QStringLiteral("courier-zone-") + zid, data::textOf(data::member(z, "name")),
            [this, zid](bool on) { toggleZone(zid, on); }, zoneList_);
        it = zoneSwitches_.emplace(zid, s).first;
        zoneRows_->insertWidget(index, s);
      }
      ++index;
      showSwitch(it->second, zonesFailed, ids.contains(zid), zonesReady);
    }
  }
  if (operation_) {
    // The courier record as the Workspace holds it now (its automatic control and state).
    json::object courier = courier_;
    for (const json::object& c : workspace_.couriers())
      if (data::sameId(data::member(c, "id"), id_)) courier = c;
    // If the workspace has no courier with this id, the record given at construction is passed on.
    // The settings go along as an optional, empty until they are read.
    operation_->setInputs(std::move(courier), dispatch_);
  }
  if (fee_) {
    // Hidden until the settings are read, so no price is shown that did not come from them.
    fee_->setVisible(dispatch_.has_value());
    if (dispatch_) {
      const json::value& tariff = data::member(*dispatch_, "tariff");
      // Read as the all-couriers pay card reads the centre's tariff: bands or a tariff of
      // another kind open as unreadable bands, never as the default rows.
      const all_couriers_settings::PayInputs in = all_couriers_settings::courierPayInputs(tariff);
      std::optional<QString> note;
      // An unreadable figure is shown as "—", never as 0 (no note) or a made-up amount.
      const kurus::Amount perKm = all_couriers_settings::tariffFigure(tariff, "perKilometerKurus");
      // Only a tariff without bands gets the note, and a figure of 0 gives none: 250 brings it up,
      // and so does an unreadable figure.
      if (!in.bands && (!perKm || *perKm > 0)) note = QStringLiteral("Kilometre başına +") + data::moneyOf(perKm);
      // The stored fee goes back as it was while bands hide it and it was not typed.
      fee_->setInputs(in.fee, in.bands, note, in.storedFee, in.bandsUnread);
    }
  }
  // Sent on every redraw, folding a list included, so a listener cannot take it for a saved
  // change.
  emit changed();
}
