/*
 * Joins the preparation times panel to its surroundings: the save request, the lookup of the help
 * text and the modal dialog that hosts the panel. The panel calls back into the first two, while
 * the function that opens the dialog hands its caller a task that settles once the dialog has
 * finished, however it was closed.
 */
#include "features/restaurants/restaurant_prep_times.h"

#include "core/api.h"
#include "core/contracts.h"
#include "core/data.h"
#include "features/restaurants/restaurant_prep_times_panel.h"
#include "features/restaurants/restaurant_prep_times_rules.h"
#include "features/zones/zone_help.h"
#include "kit/scrim_dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace restaurant_prep_times {

Task<std::optional<json::object>> saveRestaurantPrepTimes(Api& api, const QString& restaurantId,
                                                          const json::object& body) {
  return api.mutate(restaurantPrepTimesPath(restaurantId), body, QStringLiteral("PATCH"))
      .next(nullptr, [](const Task<json::value>& t) { return api::changedRecord(t.get()); });
}

std::optional<operation_zone_help::OperationZoneHelp> prepTimesHelp() {
  const auto& guide = Contracts::member("guide");
  // Without a guide object there is no help, and the panel then makes no help button.
  if (!guide.is_object()) return std::nullopt;
  return operation_zone_help::helpEntryFrom(data::member(guide, "PREP_TIMES_HELP"));
}

Task<void> showRestaurantPrepTimes(QWidget* context, Workspace& workspace, const QString& restaurantId) {
  auto* dialog = new QDialog(context);
  dialog->setObjectName(QStringLiteral("prep-times-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new RestaurantPrepTimesPanel(workspace, restaurantId, [dialog] { dialog->close(); }, dialog);
  layout->addWidget(panel);
  int available = 900;
  if (const QScreen* screen = context ? context->screen() : QGuiApplication::primaryScreen())
    available = screen->availableGeometry().height();
  // The height is the screen's less 64, kept between 200 and 820: 700 available gives 636, and
  // with no screen at hand the 900 above gives 836, cut to 820.
  dialog->resize(760, std::min(820, std::max(200, available - 64)));
  Promise<void> done;
  Task<void> task = done.task();
  QObject::connect(dialog, &QDialog::finished, dialog, [done]() mutable { done.resolve(); });
  components::dimWindowBehind(dialog);
  dialog->open();
  return task;
}
}  // namespace restaurant_prep_times
