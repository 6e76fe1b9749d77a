#pragma once
// Invitations of couriers and restaurants to the selected centre.

#include "core/async.h"

class QWidget;
class Workspace;

namespace invite {
// Opens the invitation dialog of the selected centre; completes when it closes.
Task<void> showInviteDialog(QWidget* context, Workspace& workspace);
}  // namespace invite
