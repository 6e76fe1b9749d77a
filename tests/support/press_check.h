#pragma once
// Whether a user can reach a control: the part of it its parents show, the widget the
// window has on top at that part's centre, and a real press there that goes the window
// system's way (the toolkit picks the receiver under the point, as for a user's press).

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace velmora::test {

// The part of `w` that its parents show, in its window's coordinates.
inline QRect shownRect(const QWidget* w) {
  const QWidget* top = w->window();
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
  return r & top->rect();
}

// Whether the window shows `w` (or one of its parts) on top at its shown centre.
inline bool onTopAtCentre(const QWidget* w) {
  const QRect shown = shownRect(w);
  if (shown.isEmpty()) return false;
  const QWidget* at = w->window()->childAt(shown.center());
  return at && (at == w || w->isAncestorOf(at));
}

// The widget on top at `w`'s shown centre, described for a failure message.
inline QString onTopName(const QWidget* w) {
  const QWidget* at = w->window()->childAt(shownRect(w).center());
  if (!at) return QStringLiteral("nothing");
  QString name = QString::fromLatin1(at->metaObject()->className());
  for (const QWidget* p = at; p; p = p->parentWidget()) {
    if (!p->objectName().isEmpty()) return name + QStringLiteral(" in ") + p->objectName();
  }
  return name;
}

// Watches the application's presses while it lives: whether one reached `target` or one of
// its parts.
struct PressSeen : QObject {
  QWidget* target;
  bool reached = false;
  explicit PressSeen(QWidget* t) : target(t) { qApp->installEventFilter(this); }
  ~PressSeen() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) {
      auto* got = static_cast<QWidget*>(o);
      reached |= got == target || target->isAncestorOf(got);
    }
    return false;
  }
};

// A real left click at `w`'s shown centre, delivered to the window (not to `w`): whether
// the press reached `w` or one of its parts.
inline bool pressReaches(QWidget* w) {
  PressSeen seen(w);
  const QRect shown = shownRect(w);
  QWindow* window = w->window()->windowHandle();
  if (window && !shown.isEmpty()) QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, shown.center());
  return seen.reached;
}

// A user's click on `w`: a real press and release at the centre of `w` in its window,
// which the toolkit hands to whatever is on top there, after scrolling it into view as a
// user would. Fails (and presses nothing) when `w` is not shown, when a parent cuts any of
// it off, or when another widget covers its centre. Menus open with Qt::RightButton.
[[nodiscard]] inline ::testing::AssertionResult userClick(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
  if (!w) return ::testing::AssertionFailure() << "there is no such control";
  const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  if (!w->isVisible()) return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
  // The user scrolls the control into view first, as far as the scroll areas around it go.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 0, 0);
  QWidget* top = w->window();
  const QRect whole(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QRect box = p == top ? top->rect() : QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    if (!box.contains(whole))
      return ::testing::AssertionFailure()
             << name.toStdString() << " is cut off by "
             << (p->objectName().isEmpty() ? p->metaObject()->className() : qPrintable(p->objectName()));
    if (p == top) break;
  }
  // A box or a round choice takes a press on its mark and its words only.
  QPoint centre = whole.center();
  const bool box = qobject_cast<QCheckBox*>(w);
  if (box || qobject_cast<QRadioButton*>(w)) {
    auto* choice = static_cast<QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(choice);
    option.text = choice->text();
    option.icon = choice->icon();
    option.iconSize = choice->iconSize();
    const QRect hit =
        w->style()->subElementRect(box ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &option, w);
    if (!hit.isEmpty()) centre = w->mapTo(top, hit.center());
  }
  const QWidget* at = top->childAt(centre);
  if (!at || (at != w && !w->isAncestorOf(at)))
    return ::testing::AssertionFailure() << name.toStdString() << " is covered at its centre by "
                                         << onTopName(w).toStdString();
  QWindow* window = top->windowHandle();
  if (!window) return ::testing::AssertionFailure() << name.toStdString() << "'s window has no window on screen";
  QTest::mouseClick(window, button, Qt::NoModifier, centre);
  return ::testing::AssertionSuccess();
}

// The controls of `root`'s window that the user could press or type into: shown buttons,
// fields, choosers and tab bars with a part shown (scroll bars are not counted).
inline QList<QWidget*> shownControls(QWidget* root) {
  QList<QWidget*> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || qobject_cast<QScrollBar*>(w) || shownRect(w).isEmpty()) continue;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w))
      out << w;
  }
  return out;
}

}  // namespace velmora::test
