/*
 * Answers an invite request at once with resolvedTask(), reading neither argument.
 */
#include "features/invitations.h"

namespace invite {
Task<void> showInviteDialog(QWidget*, Workspace&) { return resolvedTask(); }
}  // namespace invite
