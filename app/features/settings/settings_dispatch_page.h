#pragma once
// The settings page "Sipariş Dağıtımı" as far as the automatic-dispatch controls go: the
// automatic-dispatch settings, the learned values and the special order pool card.

#include <boost/json.hpp>

#include <QString>

class QWidget;
class Workspace;

namespace settings_dispatch {

QWidget* dispatchPage(Workspace& workspace, QWidget* parent = nullptr);
// "3 kurye", or "Kurye yok".
QString specialPoolValue(const boost::json::object& center);

}  // namespace settings_dispatch
