#pragma once
// The texts the notification rows and toasts share (inside app/features/interventions
// only): the title, details and caption of an intervention, cut to a width.

#include "kit/theme.h"

#include <boost/json.hpp>

#include <QColor>
#include <QDateTime>
#include <QString>

class InterventionAlerts;
class QLabel;
class QWidget;

namespace notification_texts {

// The texts of a row or a toast: the title, the details unless empty or the same as the
// title, and the caption with the age.
struct Texts {
  QString title;
  QString details;
  QString caption;
};

Texts textsOf(const boost::json::object& item, const QDateTime& now);

// Long texts end in an ellipsis: one line for the title and caption, two for details.
void setElided(QLabel* label, const QString& full, int width, int lines);

// An empty label of a style under an object name.
QLabel* plain(const QString& key, theme::TextStyle style, QWidget* parent, QColor color = QColor());

QDateTime nowOf(InterventionAlerts& alerts);

}  // namespace notification_texts
