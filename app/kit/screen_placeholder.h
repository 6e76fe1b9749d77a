#pragma once
// The frame a screen shows until its own content is in place: the page heading and an
// empty state with the screen's title.

#include "kit/empty_state.h"
#include "kit/page_heading.h"

#include <QVBoxLayout>
#include <QWidget>

namespace screen_placeholder {

// Lays a PageHeading and an EmptyState into `page`; extra widgets go under the heading.
inline QVBoxLayout* build(QWidget* page, const QString& title, const QString& icon,
                          QList<QWidget*> actions = {}) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(new components::PageHeading(title, QString(), std::move(actions)));
  auto* empty = new components::EmptyState(title, QString(), icon);
  layout->addWidget(empty, 1);
  return layout;
}

}  // namespace screen_placeholder
