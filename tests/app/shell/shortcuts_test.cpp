/*
 * Checks that zero-based screen indices become one-based digits, both in the compact label text
 * and in the Ctrl key bindings, and that the help dialog's rows carry that label.
 */
#include "shell/shortcuts.h"

#include <gtest/gtest.h>

TEST(Shortcuts, ScreenDigitsAreCompact) {
  // Three neighbours or more join into a range, two stay listed: {0, 1} gives "1, 2". In {7, 7, 9,
  // -1} the repeat, 9 and -1 drop out, leaving "8".
  struct Case {
    QList<int> indices;
    const char* text;
  } cases[] = {{{0, 1, 2, 3, 4, 5, 6, 7}, "1–8"}, {{0, 1, 2, 3, 4, 5, 7}, "1–6, 8"}, {{0, 1}, "1, 2"},
               {{0, 2, 3, 4}, "1, 3–5"},          {{}, ""},                          {{7, 7, 9, -1}, "8"}};
  for (const auto& c : cases) EXPECT_EQ(shortcuts::screenDigits(c.indices), QString::fromUtf8(c.text));
}

TEST(Shortcuts, NavigationBindsAtMostNineDigits) {
  QList<int> called;
  const auto bindings = shortcuts::navigationShortcuts(12, [&](int i) { called << i; });
  ASSERT_EQ(bindings.size(), 9u);
  EXPECT_EQ(bindings.front().keys, QKeySequence(QStringLiteral("Ctrl+1")));
  EXPECT_EQ(bindings.back().keys, QKeySequence(QStringLiteral("Ctrl+9")));
  // The third binding passes its callback the zero-based 2, not the digit 3.
  bindings[2].action();
  EXPECT_EQ(called, QList<int>{2});
  EXPECT_EQ(shortcuts::shortcutLabel(QStringLiteral("K")), QStringLiteral("Ctrl+K"));
  EXPECT_EQ(shortcuts::primaryShortcut(Qt::Key_J), QKeySequence(QStringLiteral("Ctrl+J")));
}

TEST(Shortcuts, HelpDialogRows) {
  const auto rows = ShortcutsDialog::rows(QStringLiteral("1–6, 8"));
  // A wrong count stops the test here, before rows[9] is read.
  ASSERT_EQ(rows.size(), 10);
  EXPECT_EQ(rows[2].first, QStringLiteral("Ctrl+1–6, 8"));
  EXPECT_EQ(rows[6].first, QStringLiteral("↑ ↓  Enter"));
  EXPECT_EQ(rows[9].second, QStringLiteral("Bu pencere"));
}
