/*
 * Builds a 36 px strip: the text takes the free width at the left, the given widgets follow at the
 * right, and a 1 px line runs along the top edge.
 */
#include <QHBoxLayout>
#include <QPainter>

#include "kit/plain_text.h"
#include "kit/table_footer.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

TableFooter::TableFooter(const QString& text, QList<QWidget*> actions, QWidget* parent) : QWidget(parent) {
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  // The 1 px top margin keeps the row below the line paintEvent draws.
  row->setContentsMargins(12, 1, 12, 0);
  row->setSpacing(8);
  text_ = makeLabel(text, TextStyle::small, this);
  text_->setObjectName(QStringLiteral("footerText"));
  row->addWidget(text_, 1, Qt::AlignVCenter);
  for (QWidget* a : actions) row->addWidget(a, 0, Qt::AlignVCenter);
}

void TableFooter::setText(const QString& text) { text_->setText(text); }

void TableFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), theme::color(theme::line));
}

}  // namespace components
