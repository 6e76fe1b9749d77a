/*
 * Stacks a caption row, the given field and a help line that setHelp fills and shows only when it
 * has text.
 */
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/field_label.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

FieldLabel::FieldLabel(const QString& label, QWidget* child, const QString& help, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* l = makeLabel(label, TextStyle::label, this);
  l->setObjectName(QStringLiteral("fieldLabel"));
  // Stretch 1 gives the caption the spare width, which pushes a trailing widget to the row's end.
  row->addWidget(l, 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  col->addLayout(row);
  col->addSpacing(6);
  if (child) col->addWidget(child);
  help_ = makeLabel(QString(), TextStyle::small, this);
  help_->setObjectName(QStringLiteral("fieldHelp"));
  help_->setWordWrap(true);
  // The gap above the help is part of the label, so it disappears together with a hidden help
  // line.
  help_->setContentsMargins(0, 4, 0, 0);
  col->addWidget(help_);
  setHelp(help);
}

void FieldLabel::setHelp(const QString& help) {
  help_->setText(help);
  help_->setVisible(!help.isEmpty());
}

}  // namespace components
