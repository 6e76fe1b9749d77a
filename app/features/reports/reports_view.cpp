#include "features/reports/reports_view.h"

#include "kit/screen_placeholder.h"

ReportsView::ReportsView(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  screen_placeholder::build(this, QStringLiteral("Operasyon Özeti"), QStringLiteral("info"));
}
