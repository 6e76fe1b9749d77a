#include "features/interventions/notification_texts.h"

#include "core/clock.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/interventions/intervention_alerts.h"
#include "kit/plain_text.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"

#include <QLabel>

namespace json = boost::json;
using record_fields::text;
using theme::TextStyle;

namespace notification_texts {

Texts textsOf(const json::object& item, const QDateTime& now) {
  Texts t;
  t.title = text(item, "title");
  const QString details = text(item, "details");
  if (!details.isEmpty() && details != t.title) t.details = details;
  t.caption = intervention_alerts::interventionCaption(item) + QStringLiteral(" · ") +
              components::agoLabel(text(item, "detectedAt"), now);
  return t;
}

void setElided(QLabel* label, const QString& full, int width, int lines) {
  label->setProperty("fullText", full);
  const QFontMetrics fm(label->font());
  QString shown = full;
  if (lines <= 1) {
    shown = fm.elidedText(full, Qt::ElideRight, width);
  } else if (fm.horizontalAdvance(full) > width * lines) {
    shown = fm.elidedText(full, Qt::ElideRight, width * lines - fm.averageCharWidth() * 4);
  }
  label->setText(shown);
  label->setToolTip(shown == full ? QString() : components::plainToolTip(full));
}

QLabel* plain(const QString& key, TextStyle style, QWidget* parent, QColor color) {
  auto* label = components::makeLabel(QString(), style, parent, color);
  label->setObjectName(key);
  return label;
}

QDateTime nowOf(InterventionAlerts& alerts) { return alerts.workspace().clock().now(); }

}  // namespace notification_texts
