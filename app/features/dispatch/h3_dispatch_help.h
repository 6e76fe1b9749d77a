#pragma once
// The illustrated help of the automatic-dispatch settings: the help records read from the
// contracts asset's guide, and the calls that show a setting's help dialog (with its two
// schematic pictures) and the time-window help.

#include "core/async.h"

#include <boost/json.hpp>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QDialog;
class QDialogButtonBox;

// One schematic picture: the example value and the shapes in drawing order.
struct H3HelpScene {
  QString value;
  std::vector<boost::json::object> shapes;
  static H3HelpScene from(const boost::json::value& json);
};

// The help of one setting.
struct H3DispatchHelp {
  QString more;
  QString less;
  H3HelpScene moreScene;
  H3HelpScene lessScene;
};

struct H3WindowsHelp {
  QString title;
  QStringList lines;
};

namespace h3_dispatch_help {

std::optional<H3DispatchHelp> h3DispatchHelpFor(const QString& key);
// {more heading, less heading}: "Artınca" and "Azalınca" when the guide has none.
std::pair<QString, QString> h3DispatchHelpHeadings();
std::optional<H3WindowsHelp> h3DispatchWindowsHelp();
// Shows the help dialog of a setting; completes when it closes (at once without help).
Task<void> showH3DispatchHelp(QWidget* context, const QString& key, const QString& title);
Task<void> showH3DispatchWindowsHelp(QWidget* context);
// The "Kapat" row that ends a help dialog.
QDialogButtonBox* closeButtons(QDialog* dialog);

}  // namespace h3_dispatch_help
