/*
 * Builds the pill label that badges share and sets its text, keeping the text in the label's
 * "fullText" property as well.
 */
#include "kit/badges.h"

#include <QHBoxLayout>
#include <QLabel>

#include "kit/style_role.h"
#include "kit/theme.h"

namespace badges {

QLabel* makePill(QWidget* owner, const QString& name) {
  // Installs itself on `owner`, which must not have a layout yet.
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(0);
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  theme::setRole(label, "pill");
  label->setTextFormat(Qt::PlainText);
  QFont f = theme::font(theme::TextStyle::small, 600);
  label->setFont(f);
  // With the trailing stretch this keeps the pill no wider than its text needs.
  label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  label->setMinimumWidth(24);
  layout->addWidget(label, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return label;
}

void setElided(QLabel* label, const QString& text) {
  label->setProperty("fullText", text);
  label->setText(text);
}

}  // namespace badges
