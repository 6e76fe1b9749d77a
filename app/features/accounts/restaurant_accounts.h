#pragma once
// The money account of a restaurant, opened from the dispatch panel's "Hesap" cell.

#include "core/async.h"

#include <QString>

#include <functional>

class AccountDialogFrame;
class QWidget;
class Workspace;

namespace restaurant_accounts {

// The frame of the restaurant account dialog ("RESTORANLA HESAP"): its body is the
// restaurant's account detail for the frame's period; "Hesap Özeti'nde aç" asks the
// account summary for this restaurant.
AccountDialogFrame* restaurantAccountFrame(Workspace& workspace, const QString& name, const QString& id,
                                           std::function<void()> onRecorded);

// Opens the restaurant account dialog for a user with the finance right and completes
// when it closes; a user without the finance right gets nothing and it completes at once.
Task<void> showRestaurantAccount(QWidget* context, Workspace& workspace, const QString& name, const QString& id,
                                 std::function<void()> onRecorded = {});

}  // namespace restaurant_accounts
