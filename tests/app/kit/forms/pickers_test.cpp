#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "kit/forms/pickers.h"

namespace {

// The box Qt's calendar shows a typed date in: a frame of the calendar's own, beside its
// day grid.
QFrame* typedDateBox(QCalendarWidget* calendar) {
  for (auto* frame : calendar->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
    if (!qobject_cast<QAbstractItemView*>(frame) && !frame->isHidden()) return frame;
  return nullptr;
}

}  // namespace

// Closing the date picker while a date is being typed ends the typing (Qt frees what it
// holds only then) and answers as the button says: the typed text is dropped, the day
// that was selected is kept or, on "Vazgeç", nothing is picked.
TEST(DatePicker, ClosingWhileTypingEndsTheTyping) {
  for (const char* button : {"picker-cancel", "picker-ok"}) {
    SCOPED_TRACE(button);
    QWidget window;
    window.resize(800, 600);
    window.show();
    forms::Pickers desktop;
    const QDate initial(2026, 12, 10);
    auto task = desktop.pickDate(&window, initial, QDate(2026, 1, 1), QDate(2026, 12, 31));
    QPointer<QDialog> dialog = window.findChild<QDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("date-picker-calendar"));
    ASSERT_TRUE(calendar);
    auto* grid = calendar->findChild<QAbstractItemView*>();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_2);
    QPointer<QFrame> box = typedDateBox(calendar);
    ASSERT_TRUE(box) << "typing shows the typed date";

    // Pressed here without running the event loop after, so the box is looked at before
    // the closed dialog's deletion takes it.
    auto* press = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(press && press->isVisible());
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isHidden()) << "closing ends the typing";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isSettled(); }, 2000));
    if (qstrcmp(button, "picker-ok") == 0)
      EXPECT_EQ(task.get(), std::optional<QDate>(initial));
    else
      EXPECT_EQ(task.get(), std::nullopt);
  }
}
