#pragma once
// Whether a user can reach a control: the part of it its parents show, the widget the
// window has on top at that part's centre, and a real press there that goes the window
// system's way (the toolkit picks the receiver under the point, as for a user's press).

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

// A real left click at `w`'s shown centre, delivered to the window (not to `w`): whether
// the press reached `w` or one of its parts.
inline bool pressReaches(QWidget* w) {
  struct Seen : QObject {
    QWidget* target;
    bool reached = false;
    explicit Seen(QWidget* t) : target(t) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) {
        auto* got = static_cast<QWidget*>(o);
        reached |= got == target || target->isAncestorOf(got);
      }
      return false;
    }
  } seen(w);
  qApp->installEventFilter(&seen);
  const QRect shown = shownRect(w);
  QWindow* window = w->window()->windowHandle();
  if (window && !shown.isEmpty()) QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, shown.center());
  qApp->removeEventFilter(&seen);
  return seen.reached;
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
