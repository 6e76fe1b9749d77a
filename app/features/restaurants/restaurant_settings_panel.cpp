/*
 * Shows and edits the settings of one restaurant, found by id in the Workspace, with a local
 * record kept beside it from the last save. current() combines the two, and sync() pushes the
 * result into the widgets at construction, on Workspace::changed and after a save. Replies from
 * the fee card and the operation settings meet in saved(), which stores the record, raises the
 * revision and refreshes the Workspace. showRestaurantSettings puts the panel in a modal dialog.
 */
#include "features/restaurants/restaurant_settings_panel.h"
#include "features/restaurants/restaurant_agreement.h"

#include "core/api.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "domain/distance_bands.h"
#include "features/restaurants/all_restaurants.h"
#include "features/restaurants/restaurant_operation_settings.h"
#include "features/restaurants/restaurant_courier_blocks.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/forms/service_price.h"
#include "kit/app_icon_button.h"
#include "kit/modal.h"
#include "kit/side_panel.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

RestaurantSettingsPanel::RestaurantSettingsPanel(Workspace& workspace, QString restaurantId, std::function<void()> close,
                                                 QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(std::move(restaurantId)), close_(std::move(close)) {
  setObjectName(QStringLiteral("restaurant-settings-panel"));
  auto* column = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("restaurant-settings-title"));
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  title_->setFont(big);
  auto* closeButton = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"), [this] {
    if (close_) close_();
  });
  closeButton->setObjectName(QStringLiteral("restaurant-settings-close"));
  column->addWidget(new PanelHeader(title_, QStringLiteral("RESTORAN"), nullptr, QString(), {closeButton}, this));
  missing_ = new QLabel(QStringLiteral("Restoran bulunamadı."), this);
  missing_->setAlignment(Qt::AlignCenter);
  column->addWidget(missing_, 1);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll_);
  auto* bodyColumn = new QVBoxLayout(body);
  // The callbacks below can run after an awaited request, when the panel may be gone; the QPointer
  // is then null and they do nothing.
  QPointer<RestaurantSettingsPanel> self(this);
  // The permission is read once, here. Without it no fee card is built, which is why sync() tests
  // fee_.
  if (workspace_.api().canWriteFinance()) {
    fee_ = new ServicePriceCard(
        QStringLiteral("Hizmet Bedeli"), 0, std::nullopt, std::nullopt,
        [self](const ServicePriceCard::Fee& fee, std::optional<json::array> bands) -> Task<void> {
          if (!self) return resolvedTask();
          return self->saveFee(fee.value, std::move(bands));
        },
        body);
    bodyColumn->addWidget(fee_);
  }
  const auto record = current();
  // The record may not be found yet, so an empty object stands in; sync() hides the whole scroll
  // area in that case.
  settings_ = new RestaurantOperationSettings(
      workspace_, record.value_or(json::object{}),
      [self](const json::value& reply) {
        if (self) self->saved(reply);
      },
      revision_, body);
  bodyColumn->addWidget(settings_);
  blocks_ = new RestaurantCourierBlocks(workspace_, id_, body);
  bodyColumn->addWidget(blocks_);
  bodyColumn->addStretch(1);
  scroll_->setWidget(body);
  column->addWidget(scroll_, 1);
  connect(&workspace_, &Workspace::changed, this, &RestaurantSettingsPanel::sync);
  // Must come last, since sync() uses the labels, the scroll area and the settings widget created
  // above.
  sync();
}

// Takes the first Workspace record with this id, or none, and leaves the choice between it and
// localRecord_ to restaurantSettingsCurrent.
std::optional<json::object> RestaurantSettingsPanel::current() const {
  std::optional<json::object> inWorkspace;
  for (const auto& r : workspace_.restaurants())
    if (data::sameId(data::member(r, "id"), id_)) {
      inWorkspace = r;
      break;
    }
  return all_restaurants::restaurantSettingsCurrent(inWorkspace, localRecord_);
}

void RestaurantSettingsPanel::saved(const json::value& value) {
  // Only a reply that is this restaurant's record is adopted; the refresh below reads it again.
  if (auto record = restaurant_agreement::changedRestaurant(value, id_)) localRecord_ = std::move(*record);
  // Raised even when the reply was not adopted, and before sync(), so that setRecord receives the
  // new number with the record.
  ++revision_;
  sync();
  workspace_.refresh();
}

Task<void> RestaurantSettingsPanel::saveFee(const json::value& fee, std::optional<json::array> bands) {
  // The record is read when the save starts; later changes to the Workspace do not alter what this
  // request was given.
  const auto record = current();
  QPointer<RestaurantSettingsPanel> self(this);
  return restaurant_agreement::saveFee(workspace_.api(), id_, record.value_or(json::object{}), fee, std::move(bands),
                                       [self] {
                                         if (self) self->workspace_.refresh();
                                       })
      .next(this, [self](const Task<json::value>& t) {
        const json::value reply = t.get();
        if (self) self->saved(reply);
      });
}

// Without a record only the "not found" label shows, and the child widgets keep their last inputs
// until a record is back.
void RestaurantSettingsPanel::sync() {
  const auto record = current();
  title_->setText(record ? data::textOf(data::member(*record, "name"), QStringLiteral("Restoran")) : QStringLiteral("Restoran"));
  missing_->setVisible(!record);
  scroll_->setVisible(record.has_value());
  if (!record) return;
  if (fee_) {
    const json::array bands = data::rows(data::member(*record, "deliveryFeeDistanceBands"));
    const json::value& fee = data::member(*record, "deliveryFeeKurus");
    // An empty band list is passed as none, and the raw fee goes along with its converted amount.
    fee_->setInputs(kurus::of(fee), bands.empty() ? std::nullopt : std::optional<json::array>(bands), std::nullopt,
                    fee);
  }
  settings_->setRecord(*record, revision_);
}

namespace all_restaurants {

Task<void> showRestaurantSettings(QWidget* context, Workspace& workspace, const QString& restaurantId) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  // Closing the dialog deletes it and, as its child, the panel; the raw dialog pointer in the
  // close callback therefore stays valid for as long as the panel lives.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new RestaurantSettingsPanel(workspace, restaurantId, [dialog] { dialog->reject(); }, dialog);
  layout->addWidget(panel);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->availableGeometry().height() : 784;
  // Leaves 64 pixels of the screen free within 200 to 720: a height of 600 gives 536, and 1080
  // gives 720. The fallback of 784 also lands on 720.
  dialog->resize(600, std::clamp(screenHeight - 64, 200, 720));
  // The dialog's result code is dropped, so callers learn only that it has finished.
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace all_restaurants
