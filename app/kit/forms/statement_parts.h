#pragma once
// The shared helpers of every money screen: the tone of a figure, the cells of a plain
// table and the spreadsheet download. The Turkish wording of amounts and sentences comes
// from domain/statement_words.h, the period and the date texts from domain/statement_period.h.

#include "core/async.h"
#include "core/kurus.h"
#include "kit/forms/plain_table.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QColor>
#include <QWidget>

#include <cstdint>

class Api;

namespace statement_parts {

// The text colour of a money figure in a tone (ink for neutral, else the strong colour).
QColor toneInk(Tone tone);

// Cells of a PlainTable row: an amount (right, faint at zero, "—" for no value), a text
// (its full text as the tooltip, since a narrow column cuts it) and a count (right).
PlainCell cellMoney(const kurus::Amount& kurus, QColor color = QColor(), bool strong = false);
PlainCell cellText(const QString& text, QColor color = QColor(), bool strong = false);
PlainCell cellCount(std::int64_t count);

// Posts the body to "/statements/exports" and opens the returned address (API base URL
// followed by the reply's `path`) through the URL launcher. Failures become a red
// notice over the context while it is shown. Never fails to its caller.
Task<void> openStatementExcel(QWidget* context, Api& api, const boost::json::object& body);

}  // namespace statement_parts
