#include "features/interventions/intervention_alerts.h"

#include "core/preferences.h"
#include "core/workspace.h"

InterventionAlerts::InterventionAlerts(Workspace& workspace, Preferences& preferences, QObject* parent)
    : QObject(parent), workspace_(workspace), preferences_(preferences) {}

InterventionAlerts::~InterventionAlerts() = default;

void InterventionAlerts::start() {
  if (disposed_ || started_) return;
  started_ = true;
  emit changed();
}

void InterventionAlerts::dispose() {
  if (disposed_) return;
  disposed_ = true;
  started_ = false;
}
