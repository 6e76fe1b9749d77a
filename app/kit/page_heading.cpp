/*
 * Lays out the top of a page: a column of title row, subtitle and optional tabs, with an optional
 * box of actions beside it. The constructor makes both labels empty and fills them last through
 * setTitle and setSubtitle, the path later changes take as well. Widgets passed in become children
 * of the heading or of its actions box through the layouts.
 */
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/filter_tabs.h"
#include "kit/floating_place.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

PageHeading::PageHeading(const QString& title, const QString& subtitle, QList<QWidget*> actions, QWidget* titleTrailing,
                         FilterTabs* tabs, QWidget* parent)
    : QWidget(parent) {
  floating_place::markHeading(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 16);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  outer->addLayout(row);

  auto* col = new QVBoxLayout();
  col->setSpacing(0);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  title_ = makeLabel(QString(), TextStyle::pageTitle, this);
  title_->setObjectName(QStringLiteral("pageTitle"));
  // A title with something beside it keeps its text width, so the trailing widget sits
  // after the text rather than over it; a lone title may shrink.
  title_->setSizePolicy(titleTrailing ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
  // An explicit minimum replaces the label's own minimum hint in the layout, so a long title can
  // be squeezed to 40 pixels.
  title_->setMinimumWidth(40);
  titleRow->addWidget(title_, titleTrailing ? 0 : 1);
  if (titleTrailing) {
    titleRow->addWidget(titleTrailing, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
  }
  col->addLayout(titleRow);
  subtitle_ = makeLabel(QString(), TextStyle::small, this);
  subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
  subtitle_->setWordWrap(true);
  // With its width hint ignored, a long subtitle wraps in the width the column has instead of
  // widening the page.
  subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitle_->setContentsMargins(0, 2, 0, 0);
  col->addWidget(subtitle_);
  if (tabs) {
    col->addSpacing(8);
    col->addWidget(tabs, 0, Qt::AlignLeft);
  }
  row->addLayout(col, 1);

  if (!actions.isEmpty()) {
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("pageActions"));
    auto* a = new QHBoxLayout(actions_);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(8);
    for (QWidget* w : actions) a->addWidget(w, 0, Qt::AlignVCenter);
    // The box keeps the width its widgets ask for; the text column, with stretch 1, takes up the
    // changes in width.
    actions_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(actions_, 0, Qt::AlignTop);
  }
  setTitle(title);
  setSubtitle(subtitle);
}

void PageHeading::setTitle(const QString& title) {
  title_->setText(title);
  title_->setToolTip(QString());
}

void PageHeading::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  // A hidden label takes no room in the layout, so an empty subtitle leaves no gap.
  subtitle_->setVisible(!subtitle.isEmpty());
  // At most two lines.
  const QFontMetrics fm(subtitle_->font());
  // The 2 added makes up for the label's top margin: a line spacing of 17 gives 36.
  subtitle_->setMaximumHeight(fm.lineSpacing() * 2 + 2);
}

}  // namespace components
