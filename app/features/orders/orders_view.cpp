#include "features/orders/orders_view.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_panel.h"
#include "features/orders/order_sheet.h"
#include "kit/components.h"
#include "kit/screen_placeholder.h"
#include "kit/side_panel.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>


OrderHistoryView::OrderHistoryView(Workspace& workspace, OrderOpener onOrder, QString selectedId,
                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOrder_(std::move(onOrder)), selectedId_(std::move(selectedId)),
      onBack_(std::move(onBack)) {
  auto* back = components::makeButton(QStringLiteral("Geri"), QStringLiteral("outlined"));
  back->setObjectName(QStringLiteral("orders-history-back"));
  connect(back, &QPushButton::clicked, this, [this] {
    if (onBack_) onBack_();
  });
  screen_placeholder::build(this, QStringLiteral("Geçmiş Siparişler"), QStringLiteral("inbox"), {back});
}

