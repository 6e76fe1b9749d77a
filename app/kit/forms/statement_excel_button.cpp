/*
 * A download button that fills itself with an icon and a busy label in a row and requests the
 * Excel statement when clicked. run asks body_ for the request body at the moment of the click,
 * then keeps the button disabled until the task from openStatementExcel continues.
 */
#include "kit/forms/statement_excel_button.h"

#include "core/api.h"
#include "kit/busy_label.h"
#include "kit/forms/statement_parts.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

StatementExcelButton::StatementExcelButton(const QString& key, Api& api, std::function<json::object()> body,
                                           const QString& tooltip, QWidget* parent)
    : QPushButton(parent), api_(api), body_(std::move(body)) {
  setObjectName(key);
  setProperty("variant", QStringLiteral("filled"));
  setCursor(Qt::PointingHandCursor);
  if (!tooltip.isEmpty()) setToolTip(components::plainToolTip(tooltip));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(6);
  auto* icon = new QLabel(this);
  icon->setPixmap(theme::iconPixmap(QStringLiteral("table"), theme::color(theme::white), 18));
  row->addWidget(icon);
  label_ = new components::BusyLabel(QStringLiteral("Excel indir"), false, QColor(theme::white), 18, this);
  theme::applyTextStyle(label_->label(), TextStyle::button, theme::color(theme::white));
  row->addWidget(label_);
  // The button has no text of its own, so its width is added up from the content: label, icon 18,
  // spacing 6 and margins 14 + 14 = 28. A label 80 wide gives 132.
  setMinimumWidth(label_->sizeHint().width() + 18 + 6 + 28);
  connect(this, &QPushButton::clicked, this, &StatementExcelButton::run);
}

void StatementExcelButton::run() {
  if (busy_) return;
  busy_ = true;
  setEnabled(false);
  label_->setBusy(true);
  // Without a body function the request gets an empty object.
  statement_parts::openStatementExcel(this, api_, body_ ? body_() : json::object{})
      .then(this, [this](const Task<void>&) {
        busy_ = false;
        setEnabled(true);
        label_->setBusy(false);
      });
}
