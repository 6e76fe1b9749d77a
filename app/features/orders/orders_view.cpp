#include "features/orders/orders_view.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_panel.h"
#include "domain/order_sheet.h"
#include "kit/screen_placeholder.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>



