#pragma once
// Reports of chat messages for abuse: the report dialog on the conversation's message
// bubbles, and the centre owner's review list with one card per report.

#include "core/async.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>

class Workspace;

namespace content_reports {
// Shows the report dialog for one message; true only after a confirmed report.
Task<bool> reportMessage(QWidget* context, Workspace& workspace, const QString& contentType,
                         const boost::json::object& message);
// contentType, contentId, reason, and details only when the trimmed text has more than 2 characters.
boost::json::object contentReportBody(const QString& messageId, const QString& contentType, const QString& details,
                                      const QString& reason);
}  // namespace content_reports

// The review list of the centre's reports (the desk's "Şikâyetler").
QWidget* makeContentReportsView(Workspace& workspace, QWidget* parent = nullptr);
