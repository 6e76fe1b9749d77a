/*
 * Sets a label of fixed width beside a value that takes the rest of the line, both wrapping and
 * aligned at the top. The value starts empty and is filled through setValue(), so the dash for an
 * empty value is decided in one place.
 */
#include <QHBoxLayout>

#include "kit/info_line.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

InfoLine::InfoLine(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(0);
  auto* l = makeLabel(label, TextStyle::small, this);
  l->setObjectName(QStringLiteral("infoLabel"));
  // The fixed width makes the values of stacked lines start at the same position.
  l->setFixedWidth(118);
  l->setWordWrap(true);
  row->addWidget(l, 0, Qt::AlignTop);
  value_ = makeLabel(QString(), TextStyle::body, this);
  value_->setObjectName(QStringLiteral("infoValue"));
  value_->setWordWrap(true);
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  row->addWidget(value_, 1, Qt::AlignTop);
  setValue(value);
}

void InfoLine::setValue(const QString& value) { value_->setText(value.isEmpty() ? QStringLiteral("—") : value); }

}  // namespace components
