#pragma once
// The operations set-up of the selected centre (service area and first settings).

#include "core/async.h"

class QWidget;
class Workspace;

namespace operations_setup {
// Reads the centre's set-up, shows the set-up wizard and applies its result. Never fails
// to its caller: failures are shown as notices.
Task<void> configureServiceArea(QWidget* context, Workspace& workspace);
}  // namespace operations_setup
