/*
 * Shows a modal map on which one point can be marked and hands that point back as JSON.
 * pickDeliveryPin builds the dialog and reads the pin only after an accepted close. Inside the
 * dialog pin_ is the state the rest follows: the constructor seeds it, a tap replaces it, and sync
 * derives the status line and the confirm button from it, so sync has to run after each change.
 */
#include "features/addresses/pin_picker.h"

#include "features/addresses/address_map.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace json = boost::json;

PinPickerDialog::PinPickerDialog(const QString& address, const std::optional<json::object>& reference,
                                 const std::optional<json::object>& pin, double zoom, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Binanın Girişini İşaretleyin"));
  setObjectName(QStringLiteral("pin-picker"));
  if (pin) pin_ = data::point(json::value(*pin));
  const auto ref = reference ? data::point(json::value(*reference)) : std::nullopt;
  // The camera prefers the existing pin, at zoom 17, then the reference at the caller's zoom, and
  // otherwise keeps the header's defaults. The test is on pin_, not on the argument, so an object
  // that yields no point falls through to the reference.
  if (pin_) {
    start_ = *pin_;
    startZoom_ = 17;
  } else if (ref) {
    start_ = *ref;
    startZoom_ = zoom;
  }
  // With no primary screen a height of 800 is assumed, which gives clamp(540, 300, 520) + 120 =
  // 640. On a 700 high screen it is 440 + 120 = 560.
  const int screenHeight = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().height() : 800;
  resize(760 + 48, std::clamp(screenHeight - 260, 300, 520) + 120);
  auto* v = new QVBoxLayout(this);
  // The card's insets: its buttons stand 20 from the sides and 18 above the bottom edge.
  v->setContentsMargins(20, 20, 20, 18);
  auto* title = components::makeLabel(address, theme::TextStyle::bodyStrong);
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  // Room for two lines; a longer address is cut off instead of pushing the map down.
  title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
  v->addWidget(title);
  v->addWidget(components::makeLabel(QStringLiteral("Haritada binanın girişine tıklayın. Kurye bu noktaya gelir."),
                                     theme::TextStyle::body, nullptr, theme::color(theme::mutedInk)));
  map_ = new AddressMap(72, this);
  map_->setObjectName(QStringLiteral("pin-map"));
  map_->setStartCamera(start_, startZoom_);
  map_->setPin(pin_, theme::color(theme::danger), QStringLiteral("pin-marker"));
  connect(map_, &AddressMap::tapped, this, &PinPickerDialog::tap);
  v->addWidget(map_, 1);
  state_ = new QLabel;
  state_->setObjectName(QStringLiteral("pin-state"));
  v->addWidget(state_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = components::makeCancelButton();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  confirm_ = components::makeButton(QStringLiteral("Bu noktayı kullan"));
  confirm_->setObjectName(QStringLiteral("pin-confirm"));
  confirm_->setIcon(theme::icon(QStringLiteral("check_white"), Qt::white));
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(confirm_);
  v->addLayout(actions);
  sync();
}

void PinPickerDialog::tap(const data::Point& point) {
  // The pin moves; the camera stays where the user is looking.
  pin_ = point;
  map_->setPin(pin_, theme::color(theme::danger), QStringLiteral("pin-marker"));
  sync();
}

void PinPickerDialog::sync() {
  state_->setText(pin_ ? QStringLiteral("Nokta seçildi. Gerekirse başka bir yere tıklayarak değiştirin.")
                       : QStringLiteral("Henüz nokta seçilmedi."));
  theme::applyTextStyle(state_, theme::TextStyle::small,
                        pin_ ? theme::color(theme::brand) : theme::color(theme::mutedInk));
  // Closing through this button therefore implies that a pin is set.
  confirm_->setEnabled(pin_.has_value());
}

namespace pin_picker {

Task<std::optional<json::object>> pickDeliveryPin(QWidget* context, const QString& address,
                                                  const std::optional<json::object>& reference,
                                                  const std::optional<json::object>& pin, double zoom) {
  auto* dialog = new PinPickerDialog(address, reference, pin, zoom, context ? context->window() : nullptr);
  // The dialog may be gone before the continuation runs; a null guard then counts as a cancel,
  // like an accepted dialog without a pin.
  QPointer<PinPickerDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard](const Task<int>& t) {
    if (t.get() != QDialog::Accepted || !guard || !guard->pin()) return std::optional<json::object>();
    return std::optional<json::object>(data::pointJson(*guard->pin()));
  });
}

}  // namespace pin_picker
