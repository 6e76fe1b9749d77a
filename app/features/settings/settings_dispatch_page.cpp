/*
 * Builds a scrolling page of dispatch controls from two self-contained sections and one hand-laid
 * card for the special order pool. The sections get the workspace and follow it on their own
 * terms, while the card's value is worked out here from the centre record by specialPoolValue().
 * That text is set once while building and again at each Workspace::changed, so the workspace must
 * outlive the page.
 */
#include "features/settings/settings_dispatch_page.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/h3_dispatch_section.h"
#include "features/dispatch/h3_learned_values.h"
#include "features/orders/special_order_pool.h"
#include "features/settings/settings_groups.h"
#include "kit/buttons.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace settings_dispatch {

QString specialPoolValue(const boost::json::object& center) {
  // if_array() gives null when the member is not an array, so a wrongly typed list reads the same
  // as an empty one. With ids ["a", "b", "c"] the text is "3 kurye".
  const auto* ids = data::member(center, "specialOrderPoolCourierIds").if_array();
  if (!ids || ids->empty()) return QStringLiteral("Kurye yok");
  return QString::number(ids->size()) + QStringLiteral(" kurye");
}

QWidget* dispatchPage(Workspace& workspace, QWidget* parent) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 12, 24);
  layout->setSpacing(16);
  layout->addWidget(new components::PageHeading(QStringLiteral("Sipariş Dağıtımı"),
                                                QStringLiteral("Siparişlerin kuryelere nasıl gideceği. Elle ve otomatik gönderim bu ayarlara uyar.")));
  layout->addWidget(new H3DispatchSettingsSection(workspace, page));
  layout->addWidget(new H3LearnedValuesSection(workspace, page));

  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("settings-special-order-pool"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(16, 12, 16, 12);
  auto* texts = new QVBoxLayout;
  texts->addWidget(components::makeLabel(QStringLiteral("Özel Sipariş Havuzu"), theme::TextStyle::bodyStrong, row));
  auto* help = components::makeLabel(
      QStringLiteral("Eklediğiniz kuryeler, çalışırken atanmamış bütün siparişleri görür ve dilediğini üstlenir. Başlangıçta kimse yoktur."),
      theme::TextStyle::small, row, theme::color(theme::mutedInk));
  help->setWordWrap(true);
  texts->addWidget(help);
  h->addLayout(texts, 1);
  auto* value = components::makeLabel(specialPoolValue(workspace.center()), theme::TextStyle::body, row);
  value->setObjectName(QStringLiteral("settings-special-order-pool-value"));
  h->addWidget(value);
  // The label is the connection's context, so Qt ends the connection with the label and the lambda
  // never touches a freed one. The centre is read anew at each signal instead of being captured.
  QObject::connect(&workspace, &Workspace::changed, value, [value, &workspace] { value->setText(specialPoolValue(workspace.center())); });
  auto* manage = components::makeButton(QStringLiteral("Yönet"), QStringLiteral("outlined"), row);
  manage->setObjectName(QStringLiteral("settings-special-order-pool-manage"));
  QObject::connect(manage, &QPushButton::clicked, row, [row, &workspace] { special_order_pool::openSpecialOrderPool(row, workspace); });
  h->addWidget(manage);
  layout->addWidget(new components::SectionCard(QStringLiteral("Özel Sipariş Havuzu"), row, QString(), {}, 0));
  layout->addStretch(1);
  // The page is complete before it goes into the scroll area, which takes ownership of it. With a
  // null parent the caller owns the returned widget.
  QScrollArea* scroll = settings::scrollingPage(page);
  scroll->setObjectName(QStringLiteral("settings-dispatch"));
  scroll->setParent(parent);
  return scroll;
}

}  // namespace settings_dispatch
