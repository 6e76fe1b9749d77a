/*
 * Lets a user change the delivery address of one order, by filling address fields or by tapping a
 * map, and sends it with the version the order was read at. The draft holds the address and the
 * pin; its changed signal runs draftChanged, which may move the camera, and then sync, which
 * redraws the widgets from the draft and the dialog's flags. A tap places the pin and asks for the
 * nearest registered address; when none comes back, lookup supplies a descriptive text instead.
 * Saving sends either the address components or that text. Replies arrive later, so callbacks hold
 * the dialog through a QPointer, and closed_ marks a dialog that has finished but may still exist.
 */
#include "features/addresses/dropoff_address_dialog.h"

#include "core/api.h"
#include "core/change_notifier.h"
#include "core/workspace.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/structured_address.h"
#include "features/addresses/address_map.h"
#include "kit/velmora_loader.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {
QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }
constexpr int kWideFrom = 760;
const QColor kPinBlue = theme::color(theme::markBlue);
const QColor kCourierOrange = theme::color(theme::markOrange);
}  // namespace

DropoffAddressDialog::DropoffAddressDialog(Workspace& workspace, const json::object& order, QWidget* parent)
    : QDialog(parent), workspace_(workspace), order_(order) {
  setWindowTitle(QStringLiteral("Adres Değiştir"));
  setObjectName(QStringLiteral("address-change"));
  dropoff_ = data::obj(data::member(order_, "dropoff"));
  // The draft is created and loaded before any widget, because the form takes a reference to it
  // and the opening camera reads its point.
  draft_ = new AddressDraft(workspace_.api(), this);
  draft_->load(json::value(dropoff_));
  // An order without address components opens ready for a tap on the map; the others open with the
  // pin locked until the pin button is pressed.
  placing_ = data::obj(data::member(dropoff_, "components")).empty();
  version_ = data::member(order_, "version");
  // Seeding the key with the loaded pin keeps the first draft change from refitting the camera
  // when the point itself has not moved.
  if (draft_->point()) lastPointKey_ = pointKey(*data::point(json::value(*draft_->point())));

  const int screenHeight =
      QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().height() : 860;
  // The height follows the screen within limits: 860 available gives 640 + 110 = 750, and 600
  // gives 420 + 110 = 530. The dialog is still hidden here, so Qt delivers the resize event when
  // it is shown, by which time body_ exists for arrange.
  resize(920 + 48, std::clamp(screenHeight - 220, 420, 640) + 110);

  auto* v = new QVBoxLayout(this);
  // The card's insets: its buttons stand 20 from the sides and 18 above the bottom edge.
  v->setContentsMargins(20, 20, 20, 18);
  auto* current = components::makeLabel("Şu anki adres: " + data::address(json::value(order_), "dropoff"),
                                        theme::TextStyle::small, nullptr, theme::color(theme::mutedInk));
  current->setTextFormat(Qt::PlainText);
  current->setWordWrap(true);
  // Caps the label at two text lines, so a long address cannot push the form and the map down.
  current->setMaximumHeight(QFontMetrics(current->font()).lineSpacing() * 2 + 2);
  v->addWidget(current);

  auto* formColumn = new QWidget;
  auto* fc = new QVBoxLayout(formColumn);
  fc->setContentsMargins(0, 0, 0, 0);
  // Through this callback the form can switch the map into placing mode; nothing is placed until
  // the user taps.
  form_ = new StructuredAddressFields(*draft_, true, [this] {
    placing_ = true;
    sync();
  });
  fc->addWidget(form_);
  pinOnlyBox_ = new QFrame;
  pinOnlyBox_->setObjectName(QStringLiteral("address-change-pin-box"));
  theme::setRole(pinOnlyBox_, "box");
  auto* pv = new QVBoxLayout(pinOnlyBox_);
  pinText_ = new QLabel;
  pinText_->setObjectName(QStringLiteral("address-change-pin-text"));
  pinText_->setTextFormat(Qt::PlainText);
  pinText_->setWordWrap(true);
  pv->addWidget(pinText_);
  pinNote_ = components::makeLabel(QString(), theme::TextStyle::small, nullptr, theme::color(theme::brand));
  pv->addWidget(pinNote_);
  fc->addWidget(pinOnlyBox_);
  fc->addStretch(1);
  formScroll_ = new QScrollArea;
  formScroll_->setWidgetResizable(true);
  formScroll_->setFrameShape(QFrame::NoFrame);
  formScroll_->setWidget(formColumn);

  mapBox_ = new QWidget;
  auto* mv = new QVBoxLayout(mapBox_);
  mv->setContentsMargins(0, 0, 0, 0);
  map_ = new AddressMap(56, mapBox_);
  map_->setObjectName(QStringLiteral("address-change-map"));
  connect(map_, &AddressMap::tapped, this, &DropoffAddressDialog::tap);
  // fit does nothing before the map is ready, so it has to run again at this signal to catch up
  // with changes made meanwhile.
  connect(map_, &AddressMap::becameReady, this, &DropoffAddressDialog::fit);
  resolvingCard_ = new QFrame;
  resolvingCard_->setObjectName(QStringLiteral("address-change-resolving"));
  theme::setRole(resolvingCard_, "float");
  auto* rc = new QHBoxLayout(resolvingCard_);
  rc->setContentsMargins(6, 6, 6, 6);
  rc->addWidget(new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"), QColor(), resolvingCard_));
  map_->setTopLeft(resolvingCard_);
  mv->addWidget(map_, 1);
  // The opening camera: fitted to the pin and the courier, else the one that exists at
  // zoom 16, else the draft's start, else the country.
  {
    const auto pin = draft_->point() ? data::point(json::value(*draft_->point())) : std::nullopt;
    const auto courier = courierPoint();
    if (pin && courier) {
      map_->fitTo(*pin, *courier, 48, 17);
    } else if (pin || courier) {
      map_->setStartCamera(pin ? *pin : *courier, 16);
    } else if (const auto start = draft_->mapStart()) {
      if (const auto at = data::point(json::value(start->first))) map_->setStartCamera(*at, start->second);
    }
  }
  auto* legendRow = new QHBoxLayout;
  legendRow->setSpacing(14);
  hint_ = components::makeLabel(QStringLiteral("Haritada yeni konuma tıklayın."), theme::TextStyle::small, nullptr,
                                theme::color(theme::brand));
  hint_->setObjectName(QStringLiteral("address-change-hint"));
  legendRow->addWidget(hint_);
  // Builds an icon with a caption and hands the caption back through the reference. The courier's
  // caption is kept in a member because sync rewrites it when the name changes; the other one is
  // set once.
  auto legendItem = [](const QString& icon, const QColor& color, QLabel*& label) {
    auto* item = new QWidget;
    auto* h = new QHBoxLayout(item);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto* mark = new QLabel;
    mark->setPixmap(theme::icon(icon, color, 16).pixmap(16, 16));
    h->addWidget(mark);
    label = components::makeLabel(QString(), theme::TextStyle::small, nullptr, theme::color(theme::mutedInk));
    label->setTextFormat(Qt::PlainText);
    h->addWidget(label);
    return item;
  };
  QLabel* newLabel = nullptr;
  legendNew_ = legendItem(QStringLiteral("place"), kPinBlue, newLabel);
  legendNew_->setObjectName(QStringLiteral("address-change-legend-new"));
  newLabel->setText(QStringLiteral("Yeni adres"));
  legendCourier_ = legendItem(QStringLiteral("two_wheeler"), kCourierOrange, legendCourierText_);
  legendCourier_->setObjectName(QStringLiteral("address-change-legend-courier"));
  legendRow->addWidget(legendNew_);
  legendRow->addWidget(legendCourier_);
  legendRow->addStretch(1);
  pinButton_ = components::makeButton(QStringLiteral("Pini Değiştir"), QStringLiteral("outlined"));
  pinButton_->setObjectName(QStringLiteral("address-change-pin"));
  pinButton_->setIcon(theme::icon(QStringLiteral("edit_location"), theme::color(theme::brand)));
  connect(pinButton_, &QPushButton::clicked, this, &DropoffAddressDialog::togglePlacing);
  legendRow->addWidget(pinButton_);
  mv->addLayout(legendRow);

  body_ = new QBoxLayout(QBoxLayout::LeftToRight);
  body_->setSpacing(16);
  v->addLayout(body_, 1);
  arrange();

  errorLine_ = new components::ErrorLine(QString());
  errorLine_->setObjectName(QStringLiteral("address-change-error"));
  v->addWidget(errorLine_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = components::makeCancelButton();
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel_);
  save_ = components::makeButton(QStringLiteral("Adresi Kaydet"));
  save_->setObjectName(QStringLiteral("address-change-save"));
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  actions->addWidget(save_);
  v->addLayout(actions);

  // The signals are connected after all widgets exist, since sync touches the error line and both
  // buttons without checking them for null.
  connect(draft_, &AddressDraft::changed, this, &DropoffAddressDialog::draftChanged);
  connect(&workspace_, &Workspace::changed, this, &DropoffAddressDialog::sync);
  // Live location fixes move the courier's marker between refreshes.
  connect(&workspace_.locations(), &ChangeNotifier::changed, this, &DropoffAddressDialog::sync);
  // An order that has a pin but no address levels needs a text to show for it. The returned task
  // is dropped here: lookup stores the text and calls sync itself when the reply comes.
  if (pinOnly() && draft_->point()) lookup(*data::point(json::value(*draft_->point())));
  sync();
}

// closed_ is set first, so a sync triggered while the draft is being disposed returns at once. The
// draft is a child of the dialog and is still alive here; QObject deletes it afterwards.
DropoffAddressDialog::~DropoffAddressDialog() {
  closed_ = true;
  if (draft_) draft_->dispose();
}

// accept and reject both end here. The flag has to be set before the base call, so that whatever
// runs in response to the closing already sees the dialog as closed.
void DropoffAddressDialog::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

// Key for comparing points and caching lookups, rounded to six decimals, about a tenth of a metre.
// 41.0082 and 41.00820004 both give 41.008200, so they count as the same place.
QString DropoffAddressDialog::pointKey(const data::Point& p) {
  return QString::number(p.latitude, 'f', 6) + "," + QString::number(p.longitude, 'f', 6);
}

// True while the first four address levels are all empty; one filled level is enough to make it
// false. The answer decides whether the pin box is shown, whether save validates the form and
// which kind of body is sent.
bool DropoffAddressDialog::pinOnly() const {
  for (int i = 0; i < 4; ++i)
    if (!draft_->value(address_draft::addressLevels()[i].key).isEmpty()) return false;
  return true;
}

// Empty when the order has no active courier or when that courier is not in the workspace's list.
// The list is searched anew on each call, so a new location shows at the next sync.
std::optional<data::Point> DropoffAddressDialog::courierPoint() const {
  const QString id = text(order_, "activeCourierId");
  if (id.isEmpty()) return std::nullopt;
  for (const auto& c : workspace_.couriers())
    if (data::sameId(text(c, "id"), id)) return data::point(data::member(c, "currentLocation"));
  return std::nullopt;
}

// "Kurye: " and the courier's name, or "Kurye" without one.
QString DropoffAddressDialog::courierLabel() const {
  const QString id = text(order_, "activeCourierId");
  for (const auto& c : workspace_.couriers())
    if (data::sameId(text(c, "id"), id)) {
      const QString n = text(c, "fullName");
      if (!n.isEmpty()) return QStringLiteral("Kurye: ") + n;
    }
  return QStringLiteral("Kurye");
}

// Refits the camera only when the point's key changed, so edits to the text fields leave the view
// alone. A removed pin counts as a change too. The new key is stored even while movingPin_ holds
// the camera, so a later change at the same point does not make the view jump.
void DropoffAddressDialog::draftChanged() {
  const auto pin = draft_->point() ? data::point(json::value(*draft_->point())) : std::nullopt;
  const std::optional<QString> key = pin ? std::optional<QString>(pointKey(*pin)) : std::nullopt;
  if (key != lastPointKey_) {
    lastPointKey_ = key;
    if (!movingPin_) fit();
  }
  sync();
}

// Makes the same choices as the opening camera, but moves a map that is already running: pin and
// courier together, then either one alone, then the draft's start. With none of these the view
// stays as it is.
void DropoffAddressDialog::fit() {
  if (!map_->ready()) return;
  const auto pin = draft_->point() ? data::point(json::value(*draft_->point())) : std::nullopt;
  const auto courier = courierPoint();
  if (pin && courier) {
    map_->fitTo(*pin, *courier, 48, 17);
  } else if (pin || courier) {
    map_->moveTo(pin ? *pin : *courier, 16);
  } else if (const auto start = draft_->mapStart()) {
    if (const auto at = data::point(json::value(start->first))) map_->moveTo(*at, start->second);
  }
}

// Switches whether a tap on the map counts; the draft's pin stays where it is. While saving the
// mode is frozen, because the pin is already on its way to the server.
void DropoffAddressDialog::togglePlacing() {
  if (saving_) return;
  placing_ = !placing_;
  if (placing_) movingPin_ = true;
  sync();
}

void DropoffAddressDialog::tap(const data::Point& point) {
  if (saving_ || !placing_) return;
  // The tap places the pin (the camera stays where the user is looking).
  movingPin_ = true;
  // The flag covers just this call: a change signal emitted inside it reaches draftChanged with
  // the camera held.
  draft_->placePin(data::pointJson(point));
  movingPin_ = false;
  // One press of the pin button is good for one tap, so a stray second click on the map does not
  // move the pin again.
  placing_ = false;
  error_.reset();
  sync();
  fillFromPin(point);
}

// Asks for the registered address nearest to the pin and puts it into the draft. Two numbers guard
// the reply. The sequence drops answers to older taps: after taps 1 and 2, reply 1 is ignored and
// the form stays locked until reply 2. The revision, taken after the pin was placed, keeps the
// reply from overwriting a draft that has changed since.
void DropoffAddressDialog::fillFromPin(const data::Point& point) {
  const int sequence = ++fillSequence_;
  const int revision = draft_->revision();
  resolving_ = true;
  sync();
  // Seventeen significant digits reproduce a double exactly, so the server gets the tapped point
  // itself and not the rounded key.
  const QString path = "/maps/nearest-address?latitude=" +
                       address_draft::queryComponent(QString::number(point.latitude, 'g', 17)) +
                       "&longitude=" + address_draft::queryComponent(QString::number(point.longitude, 'g', 17));
  QPointer<DropoffAddressDialog> self(this);
  workspace_.api().get(path).then(this, [self, sequence, revision, point](const Task<json::value>& t) {
    if (!self || self->closed_ || sequence != self->fillSequence_) return;
    json::object components;
    // A failed request and a reply with another status both leave the components empty, and both
    // are handled below as no address found.
    if (t.isOk()) {
      const json::value& reply = t.get();
      if (text(reply, "status") == "AVAILABLE")
        components = data::obj(data::member(data::member(reply, "address"), "components"));
    }
    if (self->draft_->revision() == revision) {
      self->draft_->fillFromPin(components.empty() ? json::value() : json::value(components));
      // Remembers the point that had no registered address, so that sync shows that note for this
      // pin and drops it once the pin is elsewhere. A found address clears it.
      self->noAddressKey_ = components.empty() ? std::optional<QString>(pointKey(point)) : std::nullopt;
      if (components.empty()) self->lookup(point);
    }
    // Runs even when the draft had changed and the reply was not used; otherwise the form and the
    // save button would stay locked.
    self->resolving_ = false;
    self->sync();
  });
}

// Returns a descriptive text for a point, asking the server once per key while the task is cached.
// The dialog's display and a pin-only save share it, so saving during a running lookup waits for
// that same request. The task yields text even when the request fails, because the continuation
// replaces a missing answer with a fixed phrase.
Task<QString> DropoffAddressDialog::lookup(const data::Point& point) {
  const QString key = pointKey(point);
  if (auto it = lookups_.find(key); it != lookups_.end()) return *it;
  json::object body;
  body["latitude"] = point.latitude;
  body["longitude"] = point.longitude;
  QPointer<DropoffAddressDialog> self(this);
  Task<QString> task = workspace_.api().request(QStringLiteral("/maps/reverse"), QStringLiteral("POST"), body)
                           .next(nullptr, [self, key](const Task<json::value>& t) {
                             QString found;
                             if (t.isOk()) found = text(data::member(t.get(), "candidate"), "fullText").trimmed();
                             else if (self) self->lookups_.remove(key);
                             // Keeps the text between 3 and 300 characters. Trimming again after
                             // the cut removes a space left at the end, so 340 characters may
                             // become 299. An empty or two-letter text gives way to the fixed
                             // phrase.
                             if (found.size() > 300) found = found.left(300).trimmed();
                             if (found.size() < 3) found = QStringLiteral("Haritada işaretlenen konum");
                             // The finished text is kept apart from the task, so that sync can
                             // read it directly without waiting.
                             if (self && !self->closed_) {
                               self->lookupTexts_[key] = found;
                               self->sync();
                             }
                             return found;
                           });
  if (!task.isSettled()) lookups_.insert(key, task);
  else if (task.isOk()) lookups_.insert(key, task);
  return task;
}

// Checks the input, locks the dialog, fixes the version and sends the change. On success the
// dialog is accepted with the changed record; on failure it stays open with a message and the
// user's edits. A call during a running save or address search does nothing.
Task<void> DropoffAddressDialog::save() {
  if (saving_ || resolving_) return resolvedTask();
  const bool only = pinOnly();
  // With no address levels filled there is nothing for the form to validate, and the pin alone
  // carries the address.
  if (!only && !form_->validate()) return resolvedTask();
  // A pin is needed in both cases. With components, the draft may also demand that the pin be set
  // anew; the dialog then turns placing on, so the user can tap at once.
  if (!draft_->point() || (!only && draft_->pinRequired())) {
    placing_ = true;
    error_ = QStringLiteral("Teslimat noktasını haritada işaretleyin.");
    sync();
    return resolvedTask();
  }
  // From here the form, the buttons and map taps are locked until the dialog is accepted or an
  // error is shown, so the values copied below stay in step with what the user sees.
  saving_ = true;
  error_.reset();
  sync();
  const json::object pin = *draft_->point();
  const auto point = data::point(json::value(pin));
  // The version goes back exactly as read (null when missing); one of another kind sends
  // nothing, and the order is read again for it.
  json::value version;
  try {
    version = api::stampAsRead(version_, api::Stamp::version);
  } catch (...) {
    error_ = api::friendlyError(std::current_exception());
    saving_ = false;
    sync();
    QPointer<DropoffAddressDialog> self(this);
    return workspace_.api()
        .get("/orders/" + api::segment(text(order_, "id")))
        .next(nullptr, [self](const Task<json::value>& r) {
          if (self && r.isOk() && r.get().is_object()) self->version_ = data::member(r.get(), "version");
        });
  }
  const json::object components = draft_->components();
  // The pin counts as manual when it stands without components or when the draft says so; in the
  // remaining case its source is automatic.
  const QString pinSource = only || draft_->manualPin() ? QStringLiteral("MANUAL") : QStringLiteral("AUTOMATIC");
  const QString orderId = text(order_, "id");
  Workspace* workspace = &workspace_;
  QPointer<DropoffAddressDialog> self(this);
  // Everything the request needs is captured by value, plus the workspace pointer. In the pin-only
  // case this runs after the lookup, so it must not reach into the dialog, but the workspace has
  // to outlive it.
  auto send = [workspace, orderId, only, components, pinSource, pin, version](const QString& fullText) {
    json::object body;
    // The body carries either the text or the components, never both.
    if (only) body["fullText"] = fullText.toStdString();
    else body["components"] = components;
    body["pinSource"] = pinSource.toStdString();
    body["point"] = json::object{{"latitude", pin.at("latitude")}, {"longitude", pin.at("longitude")}};
    body["expectedVersion"] = version;
    return workspace->api().mutate("/orders/" + api::segment(orderId) + "/dropoff-address", body,
                                   QStringLiteral("PATCH"));
  };
  // Without components the text must be known first, so the change is chained behind lookup; with
  // them it is sent right away and the text argument goes unused.
  Task<json::value> sent = only ? lookup(*point).next(nullptr, [send](const Task<QString>& t) { return send(t.get()); })
                                : send(QString());
  return sent.next(nullptr, [self, workspace, orderId](const Task<json::value>& t) -> Task<void> {
    if (!self || self->closed_) return resolvedTask();
    if (t.isOk()) {
      // a reply that is not the change is no record: the caller reads the order again
      self->result_ = api::changedRecord(t.get()).value_or(json::object());
      self->saving_ = false;
      // The result is stored before this call, because accepting the dialog lets the waiting
      // caller read it.
      self->accept();
      return resolvedTask();
    }
    const std::exception_ptr failure = t.error();
    bool conflict = false;
    // The error is held as an exception pointer, so it is rethrown here to read its code. Other
    // exception types leave conflict false and take the ordinary error path.
    try {
      std::rethrow_exception(failure);
    } catch (const ApiException& e) {
      conflict = e.code() == "ORDER_VERSION_CONFLICT";
    } catch (...) {
    }
    auto finish = [self, failure]() {
      if (!self || self->closed_) return;
      self->error_ = api::friendlyError(failure);
      self->saving_ = false;
      self->sync();
    };
    if (!conflict) {
      finish();
      return resolvedTask();
    }
    // On a version conflict the order is read again before the dialog unlocks, so that the next
    // save carries the new version. If 7 was sent while the order stood at 8, the reread stores 8
    // and the user's next click sends 8. The change is not repeated by itself. If the reread
    // fails, the old version stays and the error is shown all the same.
    return workspace->api()
        .get("/orders/" + api::segment(orderId))
        .next(nullptr, [self, finish](const Task<json::value>& r) {
          if (self && r.isOk() && r.get().is_object()) self->version_ = data::member(r.get(), "version");
          finish();
        });
  });
}

void DropoffAddressDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Side by side from a dialog width of 808, as 808 - 48 = 760; at 807 the map goes below the
  // form. The layout is rebuilt only when this limit is crossed, not at every resize step.
  const bool wide = width() - 48 >= kWideFrom;
  if (wide != wide_) {
    wide_ = wide;
    arrange();
  }
}

// Places the form and the map beside or below each other. Each branch must lift the size limits
// the other one set: a fixed width or height sets both minimum and maximum and would otherwise
// survive the switch.
void DropoffAddressDialog::arrange() {
  // Taking a widget out of the layout does not delete it, and does nothing on the first call, when
  // neither has been added yet.
  body_->removeWidget(formScroll_);
  body_->removeWidget(mapBox_);
  if (wide_) {
    body_->setDirection(QBoxLayout::LeftToRight);
    formScroll_->setFixedWidth(420);
    mapBox_->setMinimumHeight(0);
    mapBox_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->addWidget(formScroll_);
    body_->addWidget(mapBox_, 1);
  } else {
    body_->setDirection(QBoxLayout::TopToBottom);
    formScroll_->setMinimumWidth(0);
    formScroll_->setMaximumWidth(QWIDGETSIZE_MAX);
    mapBox_->setFixedHeight(260 + 40);
    body_->addWidget(formScroll_, 1);
    body_->addWidget(mapBox_);
  }
}

// Redraws every changing widget from the current state, so code that alters a flag or the draft
// just calls this afterwards. It may run often, since workspace changes and courier movements
// trigger it too, and it returns at once after closing.
void DropoffAddressDialog::sync() {
  if (closed_) return;
  form_->setEnabledForm(!saving_ && !resolving_);
  const auto pin = draft_->point() ? data::point(json::value(*draft_->point())) : std::nullopt;
  const bool only = pinOnly();
  pinOnlyBox_->setVisible(only && pin && !resolving_);
  if (pin) {
    // Empty until the lookup for this pin has answered; lookup then calls sync again and the text
    // appears.
    pinText_->setText(lookupTexts_.value(pointKey(*pin)));
    pinNote_->setText(noAddressKey_ == pointKey(*pin)
                          ? QStringLiteral("Yakında kayıtlı adres yok; konum pinle kaydedilir.")
                          : QStringLiteral("Adresi seçin ya da pini değiştirin."));
  }
  // The hint and the legend take turns in one row: what leaves it goes before what comes,
  // so the row never asks for the room of both (the card would widen for a moment and stay).
  const auto courier = courierPoint();
  const std::pair<QWidget*, bool> legendRow[] = {
      {hint_, placing_}, {legendNew_, !placing_}, {legendCourier_, !placing_ && courier}};
  for (const auto& [part, shown] : legendRow)
    if (!shown) part->hide();
  for (const auto& [part, shown] : legendRow)
    if (shown) part->show();
  legendCourierText_->setText(courierLabel());
  map_->setPin(pin, kPinBlue, QStringLiteral("address-change-pin-marker"));
  map_->setCourier(courier, courierLabel(), QStringLiteral("address-change-courier"));
  resolvingCard_->setVisible(resolving_);
  pinButton_->setEnabled(!saving_);
  // A tonal button while placing (it leaves placing), an outlined one otherwise.
  theme::setRole(pinButton_, "pin-toggle");
  theme::setStyleProperty(pinButton_, "on", placing_);
  map_->setMapCursor(placing_ ? Qt::CrossCursor : Qt::ArrowCursor);
  errorLine_->setVisible(error_.has_value());
  if (error_) errorLine_->setMessage(*error_);
  cancel_->setEnabled(!saving_);
  // Saving needs an edited draft and a pin, and waits for a running address search, whose reply
  // may still fill the fields.
  save_->setEnabled(!saving_ && draft_->edited() && pin && !resolving_);
  save_->setText(saving_ ? QStringLiteral("Yükleniyor") : QStringLiteral("Adresi Kaydet"));
}

namespace dropoff_address {

// Opens the dialog and resolves when it closes. Cancelling gives no value. Accepting gives the
// changed record, or an empty object when the server's reply was not one, in which case the caller
// has to read the order again. The guard covers a dialog destroyed before the task continues.
Task<std::optional<json::object>> showDropoffAddressDialog(QWidget* context, Workspace& workspace, const json::object& order) {
  auto* dialog = new DropoffAddressDialog(workspace, order, context ? context->window() : nullptr);
  QPointer<DropoffAddressDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard](const Task<int>& t) {
    if (t.get() != QDialog::Accepted || !guard) return std::optional<json::object>();
    return guard->result();
  });
}

}  // namespace dropoff_address
