#pragma once
// What a screen test reads off the real screen: the pixels an X server shows (no compositor
// blends see-through windows there), whether a window's pixel shows dimmed by the theme's
// scrim, the places where a view's content runs past its box, and the labels and buttons
// whose text does not fit.

#include "kit/filter_tabs.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <cmath>
#include <functional>
#include <utility>

namespace velmora::test {

// The whole screen as the X server shows it, one pixel per logical pixel (at a device
// pixel ratio above 1 every other device pixel, so flat colours stay exact).
inline QImage screenPixels() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QImage();
  QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  if (image.size() != screen->geometry().size()) image = image.scaled(screen->geometry().size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  image.setDevicePixelRatio(1);
  return image;
}

// The screen as soon as `ready` holds for it, or as it stands after `limitMs`: the X
// server copies a new window's pixels in its own time, later on a busy machine.
inline QImage screenPixelsWhen(const std::function<bool(const QImage&)>& ready, int limitMs = 3000) {
  QImage shown = screenPixels();
  waitUntil([&] { return ready(shown = screenPixels()); }, limitMs);
  return shown;
}

// A widget's own picture, one pixel per logical pixel like screenPixels().
inline QImage widgetPixels(QWidget* widget) {
  QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (image.size() != widget->size()) image = image.scaled(widget->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  image.setDevicePixelRatio(1);
  return image;
}

// Whether `shown` is `under` seen through the theme's scrim (within a few steps).
inline bool dimmedOver(QColor shown, QColor under) {
  const QColor scrim = theme::color(theme::scrim);
  const double a = scrim.alphaF();
  auto over = [&](int s, int d) { return s * a + d * (1 - a); };
  return std::abs(shown.red() - over(scrim.red(), under.red())) <= 4 &&
         std::abs(shown.green() - over(scrim.green(), under.green())) <= 4 &&
         std::abs(shown.blue() - over(scrim.blue(), under.blue())) <= 4;
}

// The views under `root` whose content runs past their box: a scroll area whose content is
// wider than its view (the sideways-scrolling filter tabs aside), or a child placed beyond
// its parent's right edge. Names them by object name and class.
inline QStringList overflowingParts(QWidget* root) {
  QStringList out;
  auto name = [](const QWidget* w) {
    return (w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName()) + QLatin1Char(':') +
           QString::fromLatin1(w->metaObject()->className());
  };
  auto insideTabs = [](const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
      if (qobject_cast<const components::FilterTabs*>(p)) return true;
    return false;
  };
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || insideTabs(w)) continue;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      if (area->horizontalScrollBar()->maximum() > 0) out << name(w) + QStringLiteral(" scrolls sideways");
      continue;
    }
    QWidget* parent = w->parentWidget();
    if (!parent || w->isWindow()) continue;
    // A scroll area's content may be wider than its view only where it scrolls (above).
    if (qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) &&
        parent == static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport()) {
      if (w->width() > parent->width() + 1)
        out << name(w) + QStringLiteral(" %1 wide in a view of %2").arg(w->width()).arg(parent->width());
      continue;
    }
    if (w->geometry().right() > parent->width())
      out << name(w) + QStringLiteral(" ends at %1 in %2 of %3").arg(w->geometry().right() + 1).arg(name(parent)).arg(parent->width());
  }
  return out;
}

// The room `label`'s text needs at the label's present width.
inline QSize textNeeds(const QLabel* label) {
  const QMargins m = label->contentsMargins();
  if (label->wordWrap()) return {label->width(), label->heightForWidth(label->width())};
  const QFontMetrics metrics = label->fontMetrics();
  return {metrics.horizontalAdvance(label->text()) + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
}

// The labels under `root` with text whose ink is cut: by their own box or by a parent's.
inline QStringList clippedLabels(QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (l->text().isEmpty() || !l->isVisibleTo(root->window())) continue;
    const QSize needs = textNeeds(l);
    if (needs.width() > l->width() || needs.height() > l->height())
      out << QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                 .arg(l->text())
                 .arg(needs.width())
                 .arg(needs.height())
                 .arg(l->width())
                 .arg(l->height());
    const QRect whole(l->mapTo(l->window(), QPoint(0, 0)), l->size());
    if (shownRect(l) != whole) out << QStringLiteral("\"%1\" shows only in part").arg(l->text());
  }
  return out;
}

// The room the style leaves a push button's label in its present state (focus, default,
// hover): the button less the border and padding its style sheet rule gives it.
inline int labelRoom(QPushButton* b) {
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = b->text();
  if (b->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  if (b->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  return b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
}

// The buttons under `root` whose text does not fit: the text's width plus `padding` on
// each side is wider than the button, or a push button's text is wider than the room its
// style leaves the label (a button whose label is a child label counts that).
inline QStringList clippedButtons(QWidget* root, int padding = 8) {
  QStringList out;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(root)) continue;
    QString text = b->text();
    QFontMetrics metrics = b->fontMetrics();
    int room = b->width();
    if (auto* push = qobject_cast<QPushButton*>(b); push && !text.isEmpty() && labelRoom(push) < metrics.horizontalAdvance(text))
      out << QStringLiteral("\"%1\" needs %2, its style leaves %3").arg(text).arg(metrics.horizontalAdvance(text)).arg(labelRoom(push));
    if (text.isEmpty()) {
      // A label inside the button (a busy label) carries the text.
      for (QLabel* l : b->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !l->isVisibleTo(b)) continue;
        text = l->text();
        metrics = l->fontMetrics();
        room = b->width();
        break;
      }
    }
    if (text.isEmpty()) continue;
    const int need = metrics.horizontalAdvance(text) + 2 * padding;
    if (need > room) out << QStringLiteral("\"%1\" needs %2, has %3").arg(text).arg(need).arg(room);
  }
  return out;
}

// How many columns of `area` (a button's label room on the screen) carry ink of the label:
// pixels clearly apart from the button's own colour, which the corner pixel shows.
inline int inkColumns(const QImage& area) {
  const QColor ground = area.pixelColor(0, area.height() / 2);
  int first = -1, last = -1;
  for (int x = 0; x < area.width(); ++x) {
    for (int y = 0; y < area.height(); ++y) {
      const QColor c = area.pixelColor(x, y);
      if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 30) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The indicator of a check box (a switch's track), in the box's coordinates.
inline QRect indicatorRect(QAbstractButton* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
}

// The colours (#rrggbb) `root`'s picture shows 4 px inside the left and right ends of a
// check box's indicator, at its middle height: a switch shows its white thumb at one end
// and its track at the other.
inline std::pair<QString, QString> indicatorEnds(QWidget* root, QAbstractButton* box) {
  const QImage shown = widgetPixels(root);
  const QRect track = indicatorRect(box).translated(box->mapTo(root, QPoint(0, 0)));
  return {shown.pixelColor(track.left() + 4, track.center().y()).name(),
          shown.pixelColor(track.right() - 4, track.center().y()).name()};
}

}  // namespace velmora::test
