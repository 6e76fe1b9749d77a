#pragma once
// The courier's money account, opened from the courier detail and the dispatch panel.

#include "core/async.h"

#include <QString>

#include <functional>

class AccountDialogFrame;
class QWidget;
class Workspace;

namespace courier_accounts {

// The frame of the courier account dialog ("KURYEYLE HESAP"): its body is the courier's
// account detail for the frame's period.
AccountDialogFrame* courierAccountFrame(Workspace& workspace, const QString& courierId, const QString& fullName,
                                        std::function<void()> onRecorded);

// Opens the courier money dialog for a user with the finance right and completes when it
// closes; a user without the finance right gets nothing and it completes at once.
Task<void> showCourierMoney(QWidget* context, Workspace& workspace, const QString& courierId, const QString& fullName,
                            std::function<void()> onRecorded = {});

}  // namespace courier_accounts
