/*
 * Builds a row with a bold label and an optional help widget on the left, and a stretch that
 * pushes the value to the right edge. After construction only the value changes, through setText.
 */
#include "kit/forms/info_setting.h"

#include "kit/forms/setting_rows.h"
#include "kit/tabular_label.h"
#include "kit/theme.h"

#include <QHBoxLayout>

using setting_rows::boldLabel;
using theme::TextStyle;

InfoSetting::InfoSetting(const QString& key, const QString& label, const QString& text, QWidget* help, QWidget* parent)
    : QWidget(parent) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(8);
  row->addWidget(boldLabel(label, this));
  if (help) row->addWidget(help);
  row->addStretch(1);
  text_ = new components::TabularLabel(text, TextStyle::body, this);
  text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A row with the key "fee" has a value label named "fee-value".
  text_->setObjectName(key + QStringLiteral("-value"));
  row->addWidget(text_);
}

void InfoSetting::setText(const QString& text) { text_->setText(text); }
