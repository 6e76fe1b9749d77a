#pragma once
// The vocabulary every view uses to bind and label keyboard shortcuts, and the help
// dialog that lists the main window's shortcuts.

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace shortcuts {

// Control plus the key (Shift, Alt and Meta not held).
QKeySequence primaryShortcut(Qt::Key key);
// "Ctrl+" followed by the key's text.
QString shortcutLabel(const QString& key);

struct Binding {
  QKeySequence keys;
  std::function<void()> action;
};
// Control plus 1, 2, … calling navigate(0), navigate(1), … for the first `count` digits,
// never beyond 9.
std::vector<Binding> navigationShortcuts(int count, const std::function<void(int)>& navigate);
// The compact text of screen indices: 0..7 -> "1–8", {0..5, 7} -> "1–6, 8".
QString screenDigits(const QList<int>& indices);

}  // namespace shortcuts

// The help dialog; `digits` is the screen digits text shown after "Ctrl+".
class ShortcutsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ShortcutsDialog(const QString& digits, QWidget* parent = nullptr);
  // The rows as (keys, description), in order.
  static QList<std::pair<QString, QString>> rows(const QString& digits);
};
