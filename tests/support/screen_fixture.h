#pragma once
// The signed-in window on an X server without a compositor, for the screen tests that open
// its screens and dialogs: the application prepared as the program prepares it at its
// start (once per process), the two window sizes a look is checked at, the dialog an action
// opens, and every dialog closed again after each test. The tests skip themselves on any
// other platform than xcb (CTest runs them under xvfb-run).

#include "app/shell/shell_fixture.h"
#include "app_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QTest>

#include <functional>

namespace velmora::test {

// The default window and the smallest one.
inline const QList<QSize> kWindowSizes{QSize(1600, 1000), QSize(1000, 700)};

inline QString sizeName(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// The process's application prepared as the program prepares it (the carried fonts and
// the theme, the toolkit's Turkish texts, the locale, the input schemas), the first time
// it is asked for; whether that succeeded.
inline bool prepareApplication() {
  static const bool prepared = app_frame::prepareApplication(*qApp);
  return prepared;
}

class ScreenFixture : public ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    ShellFixture::SetUp();
    ASSERT_TRUE(prepareApplication()) << "the program's assets cannot be read";
  }
  void TearDown() override {
    closeDialogs();
    ShellFixture::TearDown();
  }

  // The dialog that `open` brings up, shown and painted; null when none came up.
  QDialog* opened(const std::function<void()>& open) {
    QSet<QWidget*> earlier;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) earlier.insert(w);
    open();
    settle();
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !earlier.contains(d)) dialog = d;
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
    settle();
    QTest::qWait(50);  // the X server's copy of the new window
    return dialog;
  }

  // Where `w` stands on the screen.
  static QRect onScreen(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
  // A left click at the middle of `w`.
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
};

}  // namespace velmora::test
