/*
 * Builds the key bindings and labels for the keyboard shortcuts, and the dialog that lists them.
 * Screen indexes count from zero while the keys count from one, so both navigationShortcuts and
 * screenDigits shift by one. The text from screenDigits has the form that the dialog's constructor
 * takes and puts into its row on switching screens. The dialog only displays keys; the bindings
 * are returned to the caller, who has to install them.
 */
#include "shell/shortcuts.h"

#include "kit/app_icon_button.h"
#include "kit/key_hint.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace shortcuts {

QKeySequence primaryShortcut(Qt::Key key) { return QKeySequence(QKeyCombination(Qt::ControlModifier, key)); }

QString shortcutLabel(const QString& key) { return QStringLiteral("Ctrl+") + key; }

std::vector<Binding> navigationShortcuts(int count, const std::function<void(int)>& navigate) {
  std::vector<Binding> out;
  // Only the digits 1 to 9 have a key here, so a larger count is cut to nine and a negative one
  // gives no bindings.
  const int n = std::clamp(count, 0, 9);
  for (int i = 0; i < n; ++i) {
    // The lambda copies navigate, since the binding outlives the reference passed in. Index 0 gets
    // Ctrl+1.
    out.push_back({primaryShortcut(static_cast<Qt::Key>(Qt::Key_1 + i)), [navigate, i] { navigate(i); }});
  }
  return out;
}

// Shortens the digits to runs: indexes 0 to 5 and 7 become the digits 1 to 6 and 8, written "1–6,
// 8". An empty list gives an empty string.
QString screenDigits(const QList<int>& indices) {
  // The set sorts the digits and drops duplicates, which the search for runs below relies on.
  std::set<int> digits;
  for (int i : indices) {
    if (i >= 0 && i <= 8) digits.insert(i + 1);
  }
  QStringList runs;
  auto it = digits.begin();
  while (it != digits.end()) {
    const int first = *it;
    int last = first;
    auto next = std::next(it);
    while (next != digits.end() && *next == last + 1) {
      last = *next;
      ++next;
    }
    if (last == first) {
      runs << QString::number(first);
    } else if (last == first + 1) {
      // Two neighbours are listed as "1, 2"; a dash is used from three digits up.
      runs << QString::number(first) + QStringLiteral(", ") + QString::number(last);
    } else {
      runs << QString::number(first) + QStringLiteral("–") + QString::number(last);
    }
    // Continues at the first digit outside the run, so each digit is written once.
    it = next;
  }
  return runs.join(QStringLiteral(", "));
}

}  // namespace shortcuts

QList<std::pair<QString, QString>> ShortcutsDialog::rows(const QString& digits) {
  using shortcuts::shortcutLabel;
  return {
      {shortcutLabel(QStringLiteral("K")), QStringLiteral("Ara / komut paleti")},
      {shortcutLabel(QStringLiteral("J")), QStringLiteral("Mesaj kutusunu aç / kapat")},
      {shortcutLabel(digits), QStringLiteral("Ekranlar arasında geçiş")},
      {shortcutLabel(QStringLiteral("B")), QStringLiteral("Menüyü daralt / genişlet")},
      {QStringLiteral("F5"), QStringLiteral("Verileri yenile")},
      {QStringLiteral("Esc"), QStringLiteral("Açık paneli kapat")},
      {QStringLiteral("↑ ↓  Enter"), QStringLiteral("Listede gezin ve aç")},
      {QStringLiteral("Enter"), QStringLiteral("Mesajı gönder")},
      {QStringLiteral("Shift+Enter"), QStringLiteral("Mesajda yeni satır")},
      {QStringLiteral("?"), QStringLiteral("Bu pencere")},
  };
}

ShortcutsDialog::ShortcutsDialog(const QString& digits, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("shortcuts-dialog"));
  setWindowTitle(QStringLiteral("Klavye Kısayolları"));
  setModal(true);
  setMaximumWidth(460);
  setMinimumWidth(420);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::color(theme::white));
  setPalette(pal);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 14, 14, 18);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  auto* title = components::makeLabel(QStringLiteral("Klavye Kısayolları"), theme::TextStyle::sectionTitle);
  header->addWidget(title, 1);
  // The button rejects the dialog, the same result QDialog gives for Esc, the key named in its
  // hint.
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                              [this] { reject(); });
  close->setObjectName(QStringLiteral("shortcuts-close"));
  header->addWidget(close);
  layout->addLayout(header);
  layout->addSpacing(8);

  const auto list = rows(digits);
  for (int i = 0; i < list.size(); ++i) {
    // Rules go between rows, so the first row has none above it.
    if (i > 0) {
      auto* line = new QFrame;
      line->setFixedHeight(1);
      theme::setRole(line, "rule");
      layout->addWidget(line);
    }
    auto* row = new QWidget;
    row->setFixedHeight(36);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 6, 0);
    rowLayout->addWidget(components::makeLabel(list[i].second, theme::TextStyle::body), 1);
    auto* hint = new components::KeyHint(list[i].first);
    // The name carries the row's position, from shortcut-keys-0, so reordering rows() changes
    // which shortcut a name refers to.
    hint->setObjectName(QStringLiteral("shortcut-keys-%1").arg(i));
    rowLayout->addWidget(hint);
    layout->addWidget(row);
  }
}
