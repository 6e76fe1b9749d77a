#include "features/setup/invitations.h"

namespace invite {
Task<void> showInviteDialog(QWidget*, Workspace&) { return resolvedTask(); }
}  // namespace invite
