#pragma once
// What the rows of the settings lists share: the bold label that starts a row.

#include <QString>

class QLabel;
class QWidget;

namespace setting_rows {

QLabel* boldLabel(const QString& text, QWidget* parent);

}  // namespace setting_rows
