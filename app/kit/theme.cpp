/*
 * Holds the look of the whole application: it turns colours, text styles and icons into a palette,
 * fonts, pixmaps and one style sheet, and keeps widgets in step with them while the program runs.
 * applyDesktopTheme puts the parts in place. Widgets choose a look through dynamic properties;
 * setStyleProperty writes one and polishes the widget again, so the rules match anew. Sizes travel
 * through properties too: the proxy style records at polish what the code asked for, and an
 * application-wide event filter restores it once the style sheet has been applied.
 */
#include "kit/theme.h"
#include "kit/sized_font.h"
#include "kit/style_role.h"

#include "core/assets.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QToolButton>
#include <QTransform>
#include <QFocusEvent>
#include <QChildEvent>
#include <QCursor>
#include <QHoverEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>

// The part after "Tone." is what the style sheet matches: setTone and buildStyleSheet cut the
// first five characters with mid(5), so "Tone.danger" becomes "danger". A prefix of another length
// would break both cuts.
QString toneName(Tone tone) {
  switch (tone) {
    case Tone::neutral: return QStringLiteral("Tone.neutral");
    case Tone::brand: return QStringLiteral("Tone.brand");
    case Tone::info: return QStringLiteral("Tone.info");
    case Tone::warning: return QStringLiteral("Tone.warning");
    case Tone::danger: return QStringLiteral("Tone.danger");
    case Tone::success: return QStringLiteral("Tone.success");
  }
  return QStringLiteral("Tone.neutral");
}

namespace theme {

// Replaces the alpha that argb carries instead of multiplying it, so withAlpha(ink, 0.04) is 4 %
// opaque whatever alpha ink has. The alpha is a fraction from 0 to 1; callers that think in bytes
// divide first, as in 26 / 255.0, about 0.102.
QColor withAlpha(QRgb argb, double alpha) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// Writes the alpha as a fraction with three decimals: 0.3 becomes 0.300. QString::number uses the
// C locale, so the decimal sign is a point even under a Turkish locale; a comma would split the
// value into a fifth argument of rgba().
QString css(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}
QString css(QRgb argb) { return css(QColor::fromRgba(argb)); }
// QColor::name() without a format gives #rrggbb, so the alpha is dropped here; css keeps it.
QString hex(QRgb argb) { return QColor::fromRgba(argb).name(); }

// The light half of a tone, used as a fill; toneStrong gives the matching text and border colour.
// buildStyleSheet writes its pill and tone-tile rules from the two, so a new tone needs a case in
// both, one in toneName and a place in the list there.
QColor toneSoft(Tone tone) {
  switch (tone) {
    case Tone::neutral: return color(fieldFill);
    case Tone::brand: return color(brandSoft);
    case Tone::info: return color(infoSoft);
    case Tone::warning: return color(warningSoft);
    case Tone::danger: return color(dangerSoft);
    case Tone::success: return color(successSoft);
  }
  return color(fieldFill);
}

QColor toneStrong(Tone tone) {
  switch (tone) {
    case Tone::neutral: return color(mutedInk);
    case Tone::brand: return color(brand);
    case Tone::info: return color(info);
    case Tone::warning: return color(warning);
    case Tone::danger: return color(danger);
    case Tone::success: return color(success);
  }
  return color(mutedInk);
}

// The one place where a text style gets its size, weight, letter spacing and colour; font and
// applyTextStyle read them from here. Sizes and letter spacing are in logical pixels. The style
// sheet repeats some sizes in points, so body's 13 px appears there as 9.75pt and has to be
// changed in both.
TextStyleSpec textStyle(TextStyle style) {
  switch (style) {
    case TextStyle::largeHeading: return {24, 700, -0.3, 1.25, ink};
    case TextStyle::pageTitle: return {18, 700, -0.2, 1.3, ink};
    case TextStyle::sectionTitle: return {15, 700, 0, 1.3, ink};
    case TextStyle::body: return {13, 500, 0, 1.4, ink};
    case TextStyle::bodyStrong: return {13, 700, 0, 1.4, ink};
    case TextStyle::label: return {12, 600, 0, 1.35, ink};
    case TextStyle::small: return {11.5, 500, 0, 1.35, mutedInk};
    case TextStyle::overline: return {10.5, 700, 0.6, 1.3, mutedInk};
    case TextStyle::button: return {13, 600, 0, 1.2, ink};
  }
  return {13, 500, 0, 1.4, ink};
}

// At 96 dpi a point is 4/3 of a pixel, hence the factor 0.75: 11.5 px becomes 8.625 pt.
// QFont::setPixelSize takes whole numbers and would lose the half pixel.
QFont sizedFont(double pixels, int weight) {
  QFont f(QString::fromLatin1(fontFamily));
  // Sizes are logical pixels; fractional sizes (11.5, 10.5) go through points at 96 dpi.
  f.setPointSizeF(pixels * 0.75);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// The weight given here replaces the style's own, while size and letter spacing still come from
// the style. The one-argument form passes the style's weight and ends up here.
QFont font(TextStyle style, int weight) {
  const TextStyleSpec spec = textStyle(style);
  QFont f = sizedFont(spec.size, weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
  return f;
}

QFont font(TextStyle style) { return font(style, textStyle(style).weight); }

// An invalid colour, such as a default QColor, stands for the style's own. The colour goes into
// the palette, so a style sheet rule that sets the label's color wins over it. setColor without a
// group writes the active, inactive and disabled groups, so a label coloured here does not turn
// faint when it is disabled.
void applyTextStyle(QLabel* label, TextStyle style, QColor c) {
  label->setFont(font(style));
  QPalette p = label->palette();
  const QColor textColor = c.isValid() ? c : color(textStyle(style).color);
  p.setColor(QPalette::WindowText, textColor);
  p.setColor(QPalette::Text, textColor);
  label->setPalette(p);
}

// Renders an icon from the resources once for each name, colour, size and pixel ratio and keeps it
// for later calls. The cache is a plain static with no lock and holds pixmaps, so the function
// belongs to the GUI thread.
QPixmap iconPixmap(const QString& name, const QColor& c, int size, qreal dpr) {
  // A ratio of zero or less asks for the application's own, or 1 when no application object
  // exists. It is settled before the key is built, so a call with 0 and a call with the real ratio
  // share one entry.
  if (dpr <= 0) dpr = qApp ? qApp->devicePixelRatio() : 1.0;
  static QHash<QString, QPixmap> cache;
  // Everything that changes the pixels is part of the key. Leaving out the colour, for example,
  // would hand the muted chevron to a caller that asked for the faint one.
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(c.rgba()).arg(size).arg(dpr);
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  // The pixmap is made in device pixels, rounded up: 18 at a ratio of 1.25 is 22.5, so it is 23 px
  // wide.
  const int px = static_cast<int>(std::ceil(size * dpr));
  QPixmap pm(px, px);
  pm.fill(Qt::transparent);
  const QString file = QStringLiteral(":/icons/%1.svg").arg(name);
  QSvgRenderer renderer(file);
  // Without a readable SVG the pixmap stays fully transparent and is cached all the same: the
  // caller gets an empty icon of the size asked for, not a null pixmap.
  if (renderer.isValid()) {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    // SourceIn keeps the coverage of what was drawn and swaps its colour for c, so the colours
    // inside the SVG have no effect and one file serves any tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), c);
  }
  // Set after the painting: with the ratio already on the pixmap the painter would scale the 0 to
  // px rectangle once more, and at a ratio of 2 three quarters of the icon would fall outside.
  pm.setDevicePixelRatio(dpr);
  cache.insert(key, pm);
  return pm;
}

QPixmap chevronPixmap(bool open, const QColor& c, int size) {
  // The closed form comes straight from the icon cache; the open form is turned from it on each
  // call. A half turn leaves the square the same size, and the ratio is set on the copy so that it
  // is drawn at the same logical size as the closed one.
  const QPixmap down = iconPixmap(QStringLiteral("expand_more"), c, size);
  if (!open) return down;
  QPixmap up = down.transformed(QTransform().rotate(180));
  up.setDevicePixelRatio(down.devicePixelRatio());
  return up;
}

// Pixmaps at 1x and 2x let QIcon choose by the screen's ratio. The disabled pair is drawn in the
// line colour; without it QIcon would have the style derive a greyed copy from the normal one.
QIcon icon(const QString& name, const QColor& c, int size) {
  QIcon result;
  result.addPixmap(iconPixmap(name, c, size, 1.0), QIcon::Normal);
  result.addPixmap(iconPixmap(name, c, size, 2.0), QIcon::Normal);
  result.addPixmap(iconPixmap(name, color(line), size, 1.0), QIcon::Disabled);
  result.addPixmap(iconPixmap(name, color(line), size, 2.0), QIcon::Disabled);
  return result;
}

namespace {

// A closed select or a spin box changes its value under the wheel only while it holds the
// focus. Otherwise the wheel goes on to the panel around it, which scrolls: a turn of the
// wheel over a filter while scrolling a list must not choose a value and reload it.
class WheelNeedsFocus : public QObject {
 public:
  // Created on first use with qApp as its parent, so the first call must come after the
  // application object exists. One filter serves all the controls, because it keeps no state about
  // them.
  static WheelNeedsFocus* instance() {
    static auto* filter = new WheelNeedsFocus(qApp);
    return filter;
  }
  static bool applies(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->hasFocus()) return false;
    event->ignore();  // QApplication hands an ignored wheel to the parent
    // Returning true keeps the event from the control itself. With false it would still reach the
    // combo box or spin box, which would change its value.
    return true;
  }

 private:
  using QObject::QObject;
};

// A size the code gives a widget (setFixedSize, setFixedHeight, setMinimumSize, ...) wins
// over the minimum sizes of the style sheet: the style sheet applies its "min-height" after
// the code has sized the widget, and would hold a 30 px button at the 34 px every button
// has, or lay a 36 px round button out at 34 px. The style records the code's limits each
// time it polishes a widget, before the style sheet's geometry is applied; once the widget
// is polished (ChildPolished to its parent, StyleChange after a new look) the limits are set
// again: a fixed size stands as the code fixed it, else the larger of the two minimums
// within the code's maximum.
constexpr const char* kCodeMinimum = "_velmora_code_min";
// No property means the code set no maximum; recordCodeSize stores nothing for Qt's default of
// QWIDGETSIZE_MAX in both directions.
constexpr const char* kCodeMaximum = "_velmora_code_max";
// The minimum settleSize left on the widget. When the next polish finds a different one, the code
// has set a new size since.
constexpr const char* kSettledMinimum = "_velmora_settled_min";
// Set by VelmoraStyle::unpolish and used up by the next recordCodeSize.
constexpr const char* kUnpolished = "_velmora_unpolished";

// Runs at each polish, while the widget still carries the code's limits. Take a button with
// setFixedHeight(30) and a style sheet minimum of 34: the first polish stores 30, the style sheet
// raises it to 34, settleSize puts 30 back and notes it as settled. A later polish that finds 30
// leaves the record alone; one that finds 28 stores 28 as the code's new wish.
void recordCodeSize(QWidget* widget) {
  const QSize min = widget->minimumSize();
  const QVariant settled = widget->property(kSettledMinimum);
  // The minimum is the code's unless it is the one the last settling left, or the one the
  // style sheet left when it let go of the widget for a new look (it takes its own minimum
  // back then, down to nothing).
  const bool restyled = widget->property(kUnpolished).toBool();
  // Good for one polish: if the mark stayed, a size the code sets afterwards would be passed over
  // at the next polish.
  widget->setProperty(kUnpolished, QVariant());
  // A minimum of 0 by 0 is Qt's default and clears the record instead of being stored as a wish.
  if (!restyled && (!settled.isValid() || settled.toSize() != min))
    widget->setProperty(kCodeMinimum, min.isNull() ? QVariant() : QVariant(min));
  // Qt's style sheet style marks a widget whose maximum it has set with these two dynamic
  // properties. The present maximum is then not the code's, so the earlier record stands.
  const bool styleMaximum =
      widget->property("_q_stylesheet_maxw").toBool() || widget->property("_q_stylesheet_maxh").toBool();
  const QSize max = widget->maximumSize();
  if (!styleMaximum)
    widget->setProperty(kCodeMaximum, max == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) ? QVariant() : QVariant(max));
}

void settleSize(QWidget* widget) {
  // Before its first polish a widget has no record to restore, and the style sheet has not changed
  // its limits yet.
  if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
  const QVariant codeMin = widget->property(kCodeMinimum), codeMax = widget->property(kCodeMaximum);
  const bool styleMinimum =
      widget->property("_q_stylesheet_minw").toBool() || widget->property("_q_stylesheet_minh").toBool();
  if (!styleMinimum && !codeMin.isValid() && !codeMax.isValid()) return;
  // With no record this is QSize(-1, -1), and the std::max below then keeps the style sheet's
  // minimum.
  const QSize lowCode = codeMin.toSize();
  const QSize highCode = codeMax.isValid() ? codeMax.toSize() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QSize low = widget->minimumSize(), high = widget->maximumSize();
  // Settles one direction. Equal code limits mean a fixed size: 30 and 30 against a style sheet
  // minimum of 34 give 30. Otherwise the larger minimum wins but stays within the maximum: a code
  // minimum of 20 and maximum of 32 against 34 give 32. With no code maximum, hi keeps the value
  // the style sheet left.
  auto settle = [](int& lo, int& hi, int codeLo, int codeHi) {
    if (codeHi < QWIDGETSIZE_MAX) hi = std::min(hi, codeHi);
    lo = (codeLo == codeHi) ? codeHi : std::min(std::max(lo, codeLo), hi);
  };
  int lw = low.width(), hw = high.width(), lh = low.height(), hh = high.height();
  settle(lw, hw, lowCode.width(), highCode.width());
  settle(lh, hh, lowCode.height(), highCode.height());
  if (QSize(hw, hh) != high) widget->setMaximumSize(hw, hh);
  if (QSize(lw, lh) != low) widget->setMinimumSize(lw, lh);
  // Read back from the widget, since recordCodeSize compares the next minimum it finds with this
  // very value.
  widget->setProperty(kSettledMinimum, widget->minimumSize());
}

// The content of a scroll area stands on what is around it (a white card, the page), not on
// a block of the page colour the view and its content would fill themselves with (the
// scroll area makes its content fill itself when it takes it); a colour the code gives
// either stays.
void standOnSurroundings(QWidget* widget) {
  // setPalette sets WA_SetPalette, so a widget that was given a palette of its own keeps its fill.
  // This runs both at polish and at show, because the content may be handed to the scroll area
  // after it was polished.
  if (!widget->autoFillBackground() || widget->testAttribute(Qt::WA_SetPalette)) return;
  QWidget* parent = widget->parentWidget();
  auto* area = qobject_cast<QScrollArea*>(parent);
  // A viewport is a child of the scroll area, but the content is a child of the viewport, so for
  // the content the area is two steps up.
  if (!area && parent) area = qobject_cast<QScrollArea*>(parent->parentWidget());
  // The match against viewport() and widget() leaves out other children of the area, such as
  // scroll bars or widgets deeper in the content.
  if (area && (area->viewport() == widget || area->widget() == widget)) widget->setAutoFillBackground(false);
}

// A tool button that opens a menu and shows its text carries the theme's chevron at its
// right edge (property menuChevron; the style sheet keeps the room for it), pointing up
// while its menu is open. A button of icons alone ("⋮") shows none, nor one that draws a
// chevron of its own (the filter chips).
constexpr int kMenuChevronInset = 8;  // from the button's right edge
// Polish, the show event and MenuChevron::follow ask this, so the reserved room and the drawn
// chevron agree. In ToolButtonFollowStyle a button with an icon is taken for icon-only, one
// without for a text button.
bool showsMenuChevron(const QToolButton* button) {
  if (!button->menu() || button->text().isEmpty()) return false;
  const Qt::ToolButtonStyle look = button->toolButtonStyle();
  if (look == Qt::ToolButtonIconOnly || (look == Qt::ToolButtonFollowStyle && !button->icon().isNull())) return false;
  const QString role = button->property("role").toString();
  return role != QLatin1String("filter") && role != QLatin1String("no-indicator");
}

// The chevron a menu button carries, drawn over its right edge; presses go to the button.
class MenuChevron : public QWidget {
 public:
  // The button is the parent and owns the chevron, so button_ stays valid for as long as it is
  // needed. The event filter is there because a child widget is not told when its parent changes
  // size.
  explicit MenuChevron(QToolButton* button) : QWidget(button), button_(button) {
    setObjectName(QStringLiteral("menuChevron"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    button->installEventFilter(this);
    place();
  }
  // Gives `button` its chevron, or takes it away, as its menu and look say.
  static void follow(QToolButton* button) {
    const bool shows = showsMenuChevron(button);
    MenuChevron* chevron = nullptr;
    // Looked up with dynamic_cast because the class has no Q_OBJECT macro, so Qt's own casts could
    // not tell it from a plain QWidget. The search keeps a second show event from adding a second
    // chevron.
    for (QObject* child : button->children())
      if (auto* own = dynamic_cast<MenuChevron*>(child)) chevron = own;
    if (shows && !chevron) chevron = new MenuChevron(button);
    // A child created under a visible button stays hidden until it is shown, so this also brings
    // up a new one. A chevron no longer wanted is hidden and kept for the next time.
    if (chevron) chevron->setVisible(shows);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(rect(), chevronPixmap(button_->isDown(), color(button_->isEnabled() ? mutedInk : faintInk), iconSize));
  }

 private:
  // With an 18 px icon on a button of 120 by 34 px the chevron lands at x 94, y 8 and ends 8 px
  // before the right edge. The 32 px of right padding in the style sheet hold these 8 and 18 px
  // and 6 px up to the text, so the numbers belong together.
  void place() {
    setGeometry(button_->width() - kMenuChevronInset - iconSize, (button_->height() - iconSize) / 2, iconSize,
                iconSize);
  }
  QToolButton* button_;
};

// Tells `widget`, which takes itself for hovered, that the pointer left it; with `repaint`
// it is drawn anew whether or not it draws a hover look (one that does, a widget with
// Qt::WA_Hover, is drawn anew on the hover's leaving anyway).
void tellPointerLeft(QWidget* widget, bool repaint) {
  const QPoint pointer = QCursor::pos();
  // Cleared before the events go out, so code that handles them and asks underMouse() gets the new
  // answer.
  widget->setAttribute(Qt::WA_UnderMouse, false);
  QEvent leave(QEvent::Leave);
  // Sent, not posted: the handlers have run by the time this returns. dropHoverUnderModal relies
  // on that, since the card may take a picture of the window right after.
  QCoreApplication::sendEvent(widget, &leave);
  // A widget with WA_Hover also takes its look from hover events, so Leave alone is not enough.
  // The position (-1, -1) lies outside the widget, as for a real leave.
  if (widget->testAttribute(Qt::WA_Hover)) {
    QHoverEvent hover(QEvent::HoverLeave, QPointF(-1, -1), QPointF(pointer), widget->mapFromGlobal(QPointF(pointer)),
                      QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(widget, &hover);
  }
  if (repaint) widget->update();
}

// An open menu holds the pointer: a widget the pointer leaves meanwhile (the button that
// opened the menu, above all) is told nothing and keeps its hover look after the menu went.
// Once the last menu is gone, every widget that still takes itself for hovered while the
// pointer is not over it is told the pointer left.
void dropHoverLeftUnderMenus() {
  // When a submenu closes, the menu above it still holds the pointer; the check then leaves the
  // work to the hide event of the last one.
  if (QApplication::activePopupWidget()) return;
  const QPoint pointer = QCursor::pos();
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->testAttribute(Qt::WA_UnderMouse) || widget->isWindow()) continue;
    // Tests the rectangle in screen coordinates. Visibility is asked first, because a hidden
    // widget keeps its old rectangle and could seem to lie under the pointer.
    if (widget->isVisible() && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(pointer)) continue;
    tellPointerLeft(widget, true);
  }
}

// A modal card takes the pointer from the windows it blocks, and they are told nothing: the
// button that opened it (pressed, or the item of its menu) would keep its hover look under
// the card, in the window and in the picture a scrim card shows of it. As the card shows
// (before it takes that picture), every widget of a window it blocks that takes itself for
// hovered is told the pointer left; the pointer over it again after the card is gone brings
// the hover back.
void dropHoverUnderModal(QWidget* dialog) {
  const Qt::WindowModality modality = dialog->windowModality();
  if (modality == Qt::NonModal) return;
  // The windows a window-modal card blocks: those it stands on.
  QList<QWidget*> blocked;
  // parentWidget() crosses from a dialog to the window it was opened from, so a card over a card
  // collects both windows below. The same window may enter the list several times, which does no
  // harm, as the list is only searched.
  for (QWidget* w = dialog->parentWidget(); w; w = w->parentWidget()) blocked << w->window();
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->testAttribute(Qt::WA_UnderMouse) || widget->isWindow()) continue;
    QWidget* window = widget->window();
    // An application-modal card blocks the windows other than itself, so the list counts only for
    // a window-modal one.
    if (window == dialog || (modality == Qt::WindowModal && !blocked.contains(window))) continue;
    // (not drawn anew unless it shows a hover look: a heavy canvas under the pointer would
    // be drawn again for the picture a scrim card takes)
    tellPointerLeft(widget, false);
  }
}

// The application-wide events the theme follows: sizes settled after a polish, where the
// focus of a tool button came from, the content of a scroll area as it shows, and the hover
// a menu kept from the widgets under it.
class ThemeEvents : public QObject {
 public:
  static ThemeEvents* instance() {
    static auto* filter = new ThemeEvents(qApp);
    return filter;
  }

 protected:
  // Watches without consuming: the function ends in false on each path, so the events go on to
  // their widgets. It runs for every event in the application, so the type is tested before any
  // cast.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
        settleSize(static_cast<QWidget*>(child));
    } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
      standOnSurroundings(static_cast<QWidget*>(watched));
      if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) dropHoverUnderModal(dialog);
      // A menu given after the button took its look.
      if (auto* button = qobject_cast<QToolButton*>(watched)) {
        // An invalid QVariant removes the property, so the rule that keeps the room for the
        // chevron no longer matches. A change polishes the button again before follow places the
        // chevron.
        setStyleProperty(button, "menuChevron", showsMenuChevron(button) ? QVariant(true) : QVariant());
        MenuChevron::follow(button);
      }
    } else if (event->type() == QEvent::Hide && qobject_cast<QMenu*>(watched)) {
      // After the toolkit is done with the menu's going (a press that closed it brings the
      // hover where the pointer is by itself).
      QTimer::singleShot(0, qApp, &dropHoverLeftUnderMenus);
    } else if (event->type() == QEvent::StyleChange && watched->isWidgetType()) {
      // Comes after a new application style sheet and also from setStyleProperty, which sends this
      // event itself so that sizes are settled after each change of look.
      settleSize(static_cast<QWidget*>(watched));
    } else if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
               qobject_cast<QToolButton*>(watched)) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Losing the focus gives false as well, as do a mouse click and focus set by code, so the
      // focus look goes away with the next focus event.
      const bool byKeys =
          event->type() == QEvent::FocusIn &&
          (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
      setStyleProperty(static_cast<QWidget*>(watched), "keyFocus", byKeys);
    }
    return false;
  }

 private:
  using QObject::QObject;
};

// Hover delay of tooltips and the other style hints the style sheet cannot express; the
// wheel rule of selects and spin boxes; the record of the sizes the code gives.
class VelmoraStyle : public QProxyStyle {
 public:
  explicit VelmoraStyle(QStyle* base) : QProxyStyle(base) {}
  // Polishing repeats, so each step here has to bear being run again on the same widget. The
  // menuChevron property is written with plain setProperty, because setStyleProperty would polish
  // the widget again from inside its own polish.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    recordCodeSize(widget);
    standOnSurroundings(widget);
    // Before the style sheet matches its rules (it polishes through this style first).
    if (auto* button = qobject_cast<QToolButton*>(widget))
      button->setProperty("menuChevron", showsMenuChevron(button) ? QVariant(true) : QVariant());
    // A widget of its own kind given a look by its role draws that look (the style sheet
    // draws it by itself only for a plain QWidget and the frames).
    if (widget->property("role").isValid() && widget->metaObject()->superClass() == &QWidget::staticMetaObject)
      widget->setAttribute(Qt::WA_StyledBackground);
    if (!WheelNeedsFocus::applies(widget)) return;
    // Not Qt::WheelFocus: a wheel turn over the control must not give it the focus.
    if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    // Installing a filter that is already there just moves it to the front, so repeated polishing
    // does not stack it.
    widget->installEventFilter(WheelNeedsFocus::instance());
  }
  void unpolish(QWidget* widget) override {
    // The mark goes on before the style lets go of the widget. One that was never settled gets
    // none, since its minimum can still be read as the code's.
    if (widget->property(kSettledMinimum).isValid()) widget->setProperty(kUnpolished, true);
    if (WheelNeedsFocus::applies(widget)) widget->removeEventFilter(WheelNeedsFocus::instance());
    QProxyStyle::unpolish(widget);
  }
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    switch (hint) {
      case SH_ToolTip_WakeUpDelay: return toolTipDelayMs;
      // No grace time after a tooltip closes: moving straight to the next widget waits the full
      // wake-up delay again.
      case SH_ToolTip_FallAsleepDelay: return 0;
      case SH_Widget_Animate: return 0;
      default: return QProxyStyle::styleHint(hint, option, widget, ret);
    }
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_SmallIconSize:
      case PM_ButtonIconSize:
      case PM_ToolBarIconSize: return iconSize;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

// Builds the application's style sheet from a template: the text names colours as %name, the tone
// rules are put in for %tones, and the names are then replaced by rgba() values. Colours change in
// the list of names below, looks in the template. Widgets pick rules by their class and by
// properties such as role, variant, tone and on.
QString buildStyleSheet() {
  // Where two rules match with equal weight the later one wins, so their order matters:
  // sheet-primary has its :disabled rule after the :hover and :default ones, and a disabled
  // default button therefore shows the faded fill. Font sizes in pt follow the 0.75 of sizedFont:
  // 9.75pt is 13 px, 9pt is 12 px and 7.875pt is 10.5 px.
  const QString s = QStringLiteral(R"(
QToolTip { background-color: %tooltip; color: #FFFFFF; border: none; border-radius: 6px;
  padding: 5px 8px; font-size: 9pt; font-weight: 600; }
QMainWindow, QDialog { background: %page; }
QDialog { background: #FFFFFF; }
QMenu { background: #FFFFFF; border: 1px solid %line; border-radius: 10px; padding: 4px 0px; }
QMenu::item { padding: 6px 14px; font-size: 9.75pt; font-weight: 500; }
QMenu::item:selected { background: %hover; }
QMenu::separator { height: 1px; background: %line; margin: 1px 0px; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit, QTimeEdit {
  background: %field; border: 1px solid %strong; border-radius: 8px; padding: 0px 12px;
  min-height: 34px; font-size: 9.75pt; font-weight: 500;
  selection-background-color: %selection; selection-color: %ink; }
QPlainTextEdit, QTextEdit { padding: 8px 12px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QComboBox:focus, QDateEdit:focus, QTimeEdit:focus { border: 1.5px solid %brand; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled,
QSpinBox:disabled, QDoubleSpinBox:disabled { border: 1px solid %line; color: %faint; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QTextEdit[error="true"], QComboBox[error="true"],
QSpinBox[error="true"], QDoubleSpinBox[error="true"] { border: 1px solid %danger; }
QLineEdit[error="true"]:focus, QPlainTextEdit[error="true"]:focus, QTextEdit[error="true"]:focus,
QComboBox[error="true"]:focus, QSpinBox[error="true"]:focus, QDoubleSpinBox[error="true"]:focus { border: 1.5px solid %danger; }
/* A filter select with a value chosen (property chosen="true"). */
QComboBox[chosen="true"] { border: 1px solid %brand; background: %brandSoft; }
QComboBox::drop-down { border: none; width: 28px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/icons/expand_more_muted.svg); width: 18px; height: 18px; }
QComboBox::down-arrow:disabled { image: url(:/icons/expand_more_faint.svg); }
QComboBox QAbstractItemView { background: #FFFFFF; border: 1px solid %line; selection-background-color: %brandSoft;
  selection-color: %ink; outline: none; }

QPushButton { background: #FFFFFF; color: %ink; border: 1px solid %strong; border-radius: 8px;
  min-height: 34px; padding: 0px 14px; font-size: 9.75pt; font-weight: 600; }
QPushButton:hover { background: %hoverOnWhite; }
QPushButton:pressed { background: %pressedOnWhite; }
QPushButton:disabled { color: %faint; border-color: %line; }
QPushButton:focus { outline: none; }
/* The focus ring only colours a border every state keeps, so the room of the label never
   changes with the focus (a ring drawn inside would cut the text at both ends). That border
   takes the fill's colour: the fill runs under half of it only, and a button with a
   see-through border shows its fill 1 px inside its box, lower than an outlined neighbour. */
QPushButton[variant="filled"], QPushButton:default { background: %brand; color: #FFFFFF; border: 2px solid %brand;
  padding: 0px 12px; min-height: 32px; }
QPushButton[variant="filled"]:hover, QPushButton:default:hover { background: %brandHover; border-color: %brandHover; }
QPushButton[variant="filled"]:focus, QPushButton:default:focus { border-color: %brandFocus; }
QPushButton[variant="filled"]:disabled, QPushButton:default:disabled { background: %line; border-color: %line;
  color: %faint; }
QPushButton[variant="danger"] { background: %danger; color: #FFFFFF; border: 2px solid %danger; padding: 0px 12px;
  min-height: 32px; }
QPushButton[variant="danger"]:hover { background: %dangerHover; border-color: %dangerHover; }
QPushButton[variant="danger"]:disabled { background: %line; border-color: %line; color: %faint; }
QPushButton[variant="filled"] QLabel, QPushButton[variant="danger"] QLabel { color: #FFFFFF; background: transparent; }
QPushButton[variant="filled"] QLabel:disabled, QPushButton[variant="danger"] QLabel:disabled { color: %faint; }
/* Text buttons draw no border, so their hover wash covers the whole button. */
QPushButton[variant="text"] { background: transparent; color: %brand; border: none; min-height: 32px;
  padding: 0px 10px; }
QPushButton[variant="text"]:hover { background: %hover; }
QPushButton[variant="text"]:disabled { color: %faint; }
QPushButton[variant="muted"] { background: transparent; color: %muted; border: none; min-height: 32px;
  padding: 0px 10px; }
QPushButton[variant="muted"]:hover { background: %hover; }
QPushButton[variant="muted"]:disabled { color: %faint; }

QToolButton { background: transparent; border: none; border-radius: 8px; padding: 0px; }
QToolButton:hover { background: %hover; }
QToolButton:pressed { background: %pressed; }
QToolButton:focus { outline: none; }
/* A tool button shows the focus only when the keyboard brought it there (property keyFocus,
   set by the theme): the first button of a dialog takes the focus as the dialog opens, and
   would look pressed. */
QToolButton[keyFocus="true"]:focus { background: %focus; }
/* The style's own triangle of a button with a menu stands over the button's border. */
QToolButton::menu-indicator { image: none; width: 0px; }
QPushButton::menu-indicator { image: none; width: 0px; }

QCheckBox, QRadioButton { spacing: 8px; font-size: 9.75pt; font-weight: 500; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1.5px solid %strong; border-radius: 4px; background: #FFFFFF; }
QCheckBox::indicator:checked { background: %brand; border-color: %brand; image: url(:/icons/check_white.svg); }
QRadioButton::indicator { width: 14px; height: 14px; border: 1.5px solid %strong; border-radius: 8px; background: #FFFFFF; }
QRadioButton::indicator:checked { border: 4px solid %brand; width: 8px; height: 8px; }

/* Switches: a check box with the property variant="switch". The thumb stays white. */
QCheckBox[variant="switch"]::indicator { width: 34px; height: 20px; border: none; background: transparent;
  image: url(:/icons/switch_off.svg); }
QCheckBox[variant="switch"]::indicator:checked { background: transparent; image: url(:/icons/switch_on.svg); }
QCheckBox[variant="switch"]::indicator:disabled { image: url(:/icons/switch_disabled_off.svg); }
QCheckBox[variant="switch"]::indicator:checked:disabled { image: url(:/icons/switch_disabled_on.svg); }

/* Chips: checkable buttons with variant="chip"; no check mark, selected on brand soft. */
QPushButton[variant="chip"] { background: #FFFFFF; color: %ink; border: 1px solid %line; border-radius: 6px;
  min-height: 28px; padding: 0px 10px; font-size: 9pt; font-weight: 600; }
QPushButton[variant="chip"]:hover { background: %hoverOnWhite; }
QPushButton[variant="chip"]:checked { background: %brandSoft; color: %brandDeep; border-color: %brandSoft; }
QPushButton[variant="chip"]:disabled { background: %field; color: %faint; }

/* Segmented buttons: checkable buttons with variant="segment" side by side. */
QPushButton[variant="segment"] { background: #FFFFFF; color: %ink; border: 1px solid %strong; border-radius: 0px;
  min-height: 32px; padding: 0px 12px; font-size: 9pt; font-weight: 600; }
QPushButton[variant="segment"][segment="first"] { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }
QPushButton[variant="segment"][segment="last"] { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }
QPushButton[variant="segment"]:checked { background: %brandSoft; color: %brandDeep; }
QPushButton[variant="segment"]:disabled { color: %faint; }

/* Date pickers: white, no tint; the chosen day in the brand colour. */
QCalendarWidget QWidget { background: #FFFFFF; color: %ink; alternate-background-color: #FFFFFF; }
QCalendarWidget QToolButton { color: %ink; font-weight: 600; padding: 4px 8px; }
QCalendarWidget QAbstractItemView { background: #FFFFFF; border: none; selection-background-color: %brand;
  selection-color: #FFFFFF; outline: none; }
QCalendarWidget QAbstractItemView:disabled { color: %faint; }

/* List tiles (theme::useListTiles): a selected row on brand soft with ink text. */
QListView[variant="tiles"] { padding: 4px 0px; }
QListView[variant="tiles"]::item:selected { background: %brandSoft; color: %ink; }

QScrollBar:vertical { background: transparent; width: 6px; margin: 0px; }
QScrollBar:horizontal { background: transparent; height: 6px; margin: 0px; }
QScrollBar::handle:vertical { background: %thumb; border-radius: 3px; min-height: 24px; }
QScrollBar::handle:horizontal { background: %thumb; border-radius: 3px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QAbstractScrollArea::corner { background: transparent; border: none; }
QScrollArea { background: transparent; border: none; }

QTabBar::tab { background: transparent; color: %muted; padding: 8px 12px; font-size: 9pt; font-weight: 600;
  border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %ink; border-bottom: 2px solid %brand; }
QTabWidget::pane { border: none; border-top: 1px solid %line; }
QProgressBar { background: %brandSoft; border: none; border-radius: 2px; max-height: 4px; text-align: center; }
QProgressBar::chunk { background: %brand; border-radius: 2px; }
QHeaderView::section { background: %field; color: %muted; border: none; border-bottom: 1px solid %line;
  padding: 0px 16px; min-height: 34px; font-size: 7.875pt; font-weight: 700; }
QTableView, QListView, QTreeView { background: #FFFFFF; border: 1px solid %line; border-radius: 12px;
  gridline-color: %line; selection-background-color: %brandSoft; selection-color: %ink; outline: none; }
QTableView::item:hover, QListView::item:hover { background: %field; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { color: %line; }

/* Looks chosen by the property "role" (theme::setRole), each written once. */
/* Surfaces. */
*[role="page"] { background: %page; }
*[role="white"] { background: #FFFFFF; }
*[role="clear"] { background: transparent; }
QScrollArea[role="clear"] > QWidget > QWidget { background: transparent; }
QScrollArea[role="white"] > QWidget > QWidget { background: #FFFFFF; }
*[role="rule"] { background: %line; border: none; }
*[role="map-rule"] { background: %mapLine; border: none; }
*[role="table-rule"] { background: %tableLine; border: none; }
QFrame[role="table-hline"] { color: %tableRule; }
*[role="top-rule"] { border-top: 1px solid %line; }
*[role="bottom-rule"] { border-bottom: 1px solid %line; }
*[role="table-row"] { border: none; border-top: 1px solid %tableLine; }
*[role="band"] { background: %field; border-top: 1px solid %line; border-bottom: 1px solid %line; }
*[role="strip"] { background: #FFFFFF; border-top: 1px solid %line; }
*[role="side-list"] { background: #FFFFFF; border-right: 1px solid %line; }
*[role="rail"] { background: %page; border: 1px solid %line; border-top-left-radius: 14px;
  border-bottom-left-radius: 14px; }
*[role="card"] { background: #FFFFFF; border: 1px solid %line; border-radius: 12px; }
*[role="table-card"] { background: #FFFFFF; border: 1px solid %tableLine; border-radius: 12px; }
*[role="small-card"] { background: #FFFFFF; border: 1px solid %line; border-radius: 8px; }
*[role="menu-panel"] { background: #FFFFFF; border: 1px solid %strong; border-radius: 8px; }
*[role="outline"] { border: 1px solid %line; border-radius: 12px; }
*[role="box"] { border: 1px solid %line; border-radius: 10px; }
*[role="note-box"] { background: %field; border: 1px solid %line; border-radius: 8px; }
*[role="warning-box"] { background: %warningSoft; border-radius: 8px; }
*[role="area-card"] { background: #FFFFFF; border: 1px solid %strong; border-radius: 12px; }
*[role="area-card"][on="true"] { border: 2px solid %brand; }
*[role="day-head"] { background: %page; border: 1px solid %dayLine; border-radius: 10px; }
*[role="day-head"][today="true"] { background: %brandSoft; border: 1px solid %brand; }
*[role="quote"] { border-left: 3px solid %strong; background: %page; padding: 8px; }
*[role="bubble"] { background: %page; border: 1px solid %line; border-top-left-radius: 12px;
  border-top-right-radius: 12px; border-bottom-right-radius: 12px; border-bottom-left-radius: 3px; }
*[role="own-bubble"] { background: %brandSoft; border: 1px solid %ownBubbleLine; border-top-left-radius: 12px;
  border-top-right-radius: 12px; border-bottom-left-radius: 12px; border-bottom-right-radius: 3px; }
*[role="float"] { background: #FFFFFF; border-radius: 8px; }
*[role="map-card"] { background: #FFFFFF; border: 1px solid %mapLine; border-radius: 8px; }
*[role="map-bar"] { background: #FFFFFF; border: 1px solid %mapLine; border-radius: 10px; }
*[role="draw-bar"] { background: rgba(255,255,255,245); border: 1px solid %mapLine; border-radius: 10px; }
*[role="map-chip"] { background: %mapChipFill; border-radius: 14px; }
*[role="drop-preview"] { background: %brandWash; border: 2px solid %brand; }
*[role="scrim-card"] { background: #FFFFFF; border-radius: 14px; }
*[role="popup-card"] { background: #FFFFFF; border: 1px solid %line; border-radius: 14px; }
*[role="tile"] { background: %brandSoft; border-radius: 10px; }
*[role="small-tile"] { background: %brandSoft; border-radius: 8px; }
*[role="tint-tile"] { background: %brandTint; border-radius: 10px; }
*[role="indigo-tile"] { background: %indigoSoft; border-radius: 10px; }
*[role="soft-chip"] { background: %brandSoft; border-radius: 12px; }
*[role="dot"] { background: %indigo; border-radius: 3px; }
*[role="warning-strip"] { background: %warningSoft; border: none; border-bottom: 1px solid %warning; }
QProgressBar[role="steps"] { border: none; background: %line; }
QProgressBar[role="steps"]::chunk { background: %brand; }

/* Text. */
QLabel[role="ink"] { color: %ink; }
QLabel[role="muted"] { color: %muted; }
QLabel[role="muted-note"] { color: %muted; font-size: 11.5px; }
QLabel[role="danger"] { color: %danger; }
QLabel[role="field-error"] { color: %danger; padding-top: 6px; }
QLabel[role="on-brand"] { color: #FFFFFF; background: transparent; }
QLabel[role="toggle-text"] { color: %ink; background: transparent; }
QLabel[role="toggle-text"][open="true"] { color: %brandDeep; }
QLabel[role="closed-line"] { border-top: 1px solid %line; color: %muted; padding: 14px; }
QLabel[role="star"] { color: %positive; font-size: 16px; }
QLabel[role="table-muted"] { color: %tableMuted; }
QLabel[role="table-caption"] { color: %tableMuted; font-size: 11px; }
QLabel[role="table-note"] { color: %tableMuted; font-size: 12px; }
QLabel[role="table-value"] { color: %tableInk; font-size: 12px; }
QLabel[role="table-faint"] { color: %tableFaint; }
QLabel[role="table-error"] { color: %tableError; }
QLabel[role="table-error-note"] { color: %tableError; font-size: 12px; }
QLabel[role="chevron"] { color: %tableFaint; font-size: 18px; }
QLabel[role="code-box"] { border: 1px solid %tableLine; border-radius: 6px; padding: 2px 4px; }
QLabel[role="tag"] { color: %tableMuted; background: %tableFill; border: 1px solid %tableMuted; border-radius: 6px;
  padding: 1px 6px; font-size: 11px; }
QLabel[role="tag"][on="true"] { color: %highlightInk; background: %highlightSoft; border: 1px solid %highlightInk; }
QLabel[role="field-pill"] { background: %field; border-radius: 9px; padding: 1px 8px; }
QLabel[role="indigo-chip"] { color: %indigo; background: %indigoWash; border-radius: 8px; padding: 2px 8px; }
QLabel[role="rank"] { background: %indigo; color: #FFFFFF; border-radius: 9px; padding: 0px 5px; }
QLabel[role="alert-badge"] { background: %alert; color: #FFFFFF; border-radius: 8px; padding: 0px 4px; font-size: 10px;
  font-weight: 700; }
QLabel[role="ring"] { border: 1.5px solid %faint; border-radius: 7px; margin: 1px; }
QLabel[role="step"] { background: #FFFFFF; color: %muted; border: 1px solid %strong; border-radius: 12px; }
QLabel[role="step"][on="true"] { background: %brand; color: #FFFFFF; border: none; font-weight: 700; }
QLabel[role="version"] { background: %brandSoft; color: %brand; border-radius: 10px; padding: 3px 10px; }
QLabel[role="version"][current="true"] { background: %line; color: %muted; }
%tones
/* Controls. */
QPushButton[role="danger"], QPushButton[role="danger"]:hover, QPushButton[role="danger"]:disabled { color: %danger; }
QPushButton[role="short"] { min-height: 30px; }
QPushButton[role="short-text"] { min-height: 34px; padding: 0px 10px; }
QPushButton[role="left"] { text-align: left; padding-left: 14px; }
QPushButton[role="link"] { color: %brand; text-align: left; padding: 2px 0px; border: none; }
QPushButton[role="phone-link"] { color: %info; background: transparent; border: none; padding: 4px 0px; }
QPushButton[role="report"] { color: %danger; border: none; font-size: 11px; padding: 0px; }
QPushButton[role="disclosure"] { text-align: left; padding: 12px 16px; border: none; font-weight: 600; }
QPushButton[role="soft"] { background: %brandSoft; color: %brandDeep; border: none; }
QPushButton[role="send"] { background: %brand; border-radius: 18px; border: none; }
QPushButton[role="send"]:disabled { background: %strong; }
QPushButton[role="bare"] { padding: 0px; border: none; background: transparent; min-height: 0px; }
QPushButton[role="bare"]:hover { background: %hover; }
QToolButton[role="bare"] { border: none; background: transparent; padding: 2px; }
QLineEdit[role="bare"] { border: none; background: transparent; padding: 4px 0px; }
QTextEdit[role="plain-text"] { background: transparent; border: none; padding: 0px; min-height: 0px; }
QPushButton[role="on-dark"] { background: transparent; border: none; color: %brandLight; min-height: 30px;
  padding: 0px 8px; border-radius: 8px; }
QPushButton[role="on-dark"]:hover, QToolButton[role="on-dark"]:hover { background: rgba(255,255,255,0.08); }
QPushButton[role="indigo-check"]:checked { background: %indigo; color: #FFFFFF; border-color: %indigo; }
QPushButton[role="list-row"] { text-align: left; border: none; border-radius: 8px; padding: 0px 8px;
  background: transparent; }
QPushButton[role="list-row"]:hover, QPushButton[role="list-row"]:focus { background: %field; }
QPushButton[role="candidate"] { text-align: left; border: none; border-bottom: 1px solid %rowRule; padding: 6px 8px; }
QPushButton[role="candidate"]:hover { background: %page; }
QPushButton[role="suggestion"] { background: #FFFFFF; border: 1px solid %mapLine; border-radius: 10px; text-align: left;
  min-height: 54px; padding: 0px; }
QPushButton[role="suggestion"][tall="true"] { min-height: 70px; }
QPushButton[role="suggestion"]:hover { background: %listHover; }
QPushButton[role="settings-tab"] { text-align: left; padding: 0px 12px; border: none; border-radius: 8px;
  background: %tabHover; color: %deepInk; }
QPushButton[role="settings-tab"]:checked { background: %brandTint; color: %brandTintInk; font-weight: 700; }
QPushButton[role="option-tile"] { text-align: left; padding: 0px 16px; border: 1px solid %strong; border-radius: 10px;
  background: #FFFFFF; font-weight: 600; color: %ink; }
QPushButton[role="option-tile"]:checked { border: 2px solid %brand; background: %brandSoft; }
QPushButton[role="option-tile"]:disabled { color: %faint; }
QPushButton[role="rail-entry"] { background: transparent; border: none; }
QPushButton[role="rail-entry"][on="true"] { background: #FFFFFF; border: 1px solid %strong; border-radius: 10px; }
QPushButton[role="zone-tool"] { border: none; border-radius: 6px; padding: 0px 8px; color: %ink; background: transparent; }
QPushButton[role="zone-tool"]:checked { background: %brandSoft; color: %brand; font-weight: 700; }
QPushButton[role="zone-tool"]:hover:!checked { background: %quietHover; }
QPushButton[role="zone-tool"]:disabled { color: %faint; }
QPushButton[role="filter"] { border: 1px solid %line; background: #FFFFFF; color: %ink; min-height: 34px;
  max-height: 34px; }
QToolButton[role="filter"] { border: 1px solid %line; border-radius: 8px; background: #FFFFFF; color: %ink;
  padding: 6px 10px; min-height: 22px; }
QToolButton[role="filter"]::menu-indicator { image: none; }
QPushButton[role="filter"][on="true"], QToolButton[role="filter"][on="true"] { border: 1px solid %brand;
  background: %brandSoft; color: %brand; }
QToolButton[role="bell"] { border: 1px solid %strong; border-radius: 8px; padding: 4px 10px 4px 10px; background: #FFFFFF;
  color: %ink; min-height: 22px; }
QToolButton[role="bell"][unread="true"] { padding: 4px 22px 4px 10px; }
QToolButton[role="bell"][open="true"] { border: 1px solid %brand; background: %brandSoft; color: %brandDeep; }
QToolButton[role="outlined"] { border: 1px solid %strong; border-radius: 8px; padding: 6px 12px; }
QToolButton[role="no-indicator"]::menu-indicator { image: none; width: 0px; }
QToolButton[role="choice"] { border: 1px solid %line; border-radius: 14px; padding: 4px 12px; background: #FFFFFF;
  color: %ink; }
QToolButton[role="choice"]:checked { border-color: %brand; background: %brandSoft; color: %brand; }
QComboBox[role="compact-select"] { border: 1px solid %strong; border-radius: 8px; padding: 0px 10px; }
QComboBox[role="compact-select"][chosen="true"] { border: 1px solid %brand; background: %brandSoft; }
QPushButton[role="danger-outline"] { color: %danger; border: 1px solid %danger; }
QPushButton[role="danger-outline"]:hover { background: %dangerWash; }
QPushButton[role="danger-outline"]:disabled { color: %disabledInk; border-color: %line; }
QPushButton[role="small-outline"] { border: 1px solid %line; border-radius: 8px; padding: 4px 10px; background: #FFFFFF; }
QPushButton[role="small-outline"]:disabled { color: %muted; }
QPushButton[role="pin-toggle"] { background: #FFFFFF; color: %brand; border: 1px solid %strong; }
QPushButton[role="pin-toggle"][on="true"] { background: %brandSoft; color: %brand; border: none; }
QPushButton[role="stops"] { border-radius: 16px; background: %info; color: #FFFFFF; font-weight: 700; font-size: 14px;
  padding: 0px; min-width: 32px; min-height: 32px; }
QPushButton[role="stops"]:disabled { background: %strong; }
QPushButton[role="switch-action"], QPushButton[role="switch-action"]:disabled { color: %positive; font-weight: 700; }
QPushButton[role="switch-action"][off="true"], QPushButton[role="switch-action"][off="true"]:disabled { color: %alert; }
*[role="priority-bar"] { background: %brand; border-radius: 2px; }
*[role="priority-bar"][priority="HIGH"] { background: %warning; }
*[role="priority-bar"][priority="CRITICAL"] { background: %danger; }
QToolButton[role="accent-button"] { background: %restaurantAccent; border-radius: 8px; }
QToolButton[role="accent-button"]:hover, QToolButton[role="accent-button"]:pressed { background: %restaurantAccentDeep; }
QToolButton[role="accent-button"][courier="true"] { background: %courierAccent; }
QToolButton[role="accent-button"][courier="true"]:hover, QToolButton[role="accent-button"][courier="true"]:pressed {
  background: %courierAccentDeep; }
QPushButton[role="accent-share"] { min-height: 36px; padding: 0px 14px; border: none; border-radius: 8px; color: #FFFFFF;
  background: %restaurantAccent; font-weight: 700; }
QPushButton[role="accent-share"]:hover, QPushButton[role="accent-share"]:pressed { background: %restaurantAccentDeep; }
QPushButton[role="accent-share"][courier="true"] { background: %courierAccent; }
QPushButton[role="accent-share"][courier="true"]:hover, QPushButton[role="accent-share"][courier="true"]:pressed {
  background: %courierAccentDeep; }
QPushButton[role="accent-copy"] { min-height: 36px; padding: 0px 14px; border-radius: 8px; background: #FFFFFF;
  color: %restaurantAccent; border: 1px solid %restaurantAccentFaded; font-weight: 700; }
QPushButton[role="accent-copy"][courier="true"] { color: %courierAccent; border: 1px solid %courierAccentFaded; }
/* The order sheets' large round buttons. */
QPushButton[role="sheet-primary"], QPushButton[role="sheet-primary"]:hover, QPushButton[role="sheet-primary"]:default {
  background: %indigo; color: #FFFFFF; border: none; border-radius: 14px; font-weight: 700; font-size: 13.5px;
  padding: 0px 14px; }
QPushButton[role="sheet-primary"]:disabled { background: %indigoFaded; }
QPushButton[role="sheet-neutral"], QPushButton[role="sheet-neutral"]:hover, QPushButton[role="sheet-neutral"]:default {
  background: %listHover; color: %listMuted; border: 1px solid %listButtonLine; border-radius: 14px; font-weight: 700;
  font-size: 13.5px; padding: 0px 14px; }
QPushButton[role="sheet-neutral"]:disabled { color: %listDisabled; }
QPushButton[role="sheet-danger"], QPushButton[role="sheet-danger"]:hover, QPushButton[role="sheet-danger"]:default {
  background: %alertSoft; color: %alert; border: 1px solid %alert; border-radius: 14px; font-weight: 700;
  font-size: 13.5px; padding: 0px 14px; }
QPushButton[role="sheet-danger"]:disabled { color: %alertFaint; border-color: %alertFaint; }
QPushButton[role="sheet-alert"], QPushButton[role="sheet-alert"]:hover, QPushButton[role="sheet-alert"]:default {
  background: %alert; color: #FFFFFF; border: none; border-radius: 14px; font-weight: 700; padding: 0px 14px; }
QPushButton[role="choice-line"] { background: #FFFFFF; border: none; border-left: 4px solid transparent; border-radius: 0px;
  text-align: left; padding: 0px 10px; min-height: 44px; }
QPushButton[role="choice-line"]:hover { background: %listHover; }
QPushButton[role="choice-line"][on="true"], QPushButton[role="choice-line"][on="true"]:hover { background: %indigoSoft;
  border-left: 4px solid %indigo; }
QLabel[role="choice-mark"] { color: %listMuted; }
QLabel[role="choice-mark"][on="true"] { color: %indigo; }
QLabel[role="danger-row"] { color: %alert; padding: 0px 16px; font-weight: 500; background: transparent; }
QLabel[role="danger-row"][hovered="true"] { background: %alertSoft; }
/* In a menu the red row's text starts where the entries' text starts: a label sets its text
   3 px further in than a menu entry with the same padding. */
QMenu QLabel[role="danger-row"] { padding: 0px 11px; }
QMenu[role="tall"] QLabel[role="danger-row"] { padding: 0px 13px; }
QMenu[role="tall-checks"] QLabel[role="danger-row"] { padding: 0px 21px 0px 25px; }
QLabel[role="alert-message"] { color: %alert; font-weight: 600; }
QLabel[role="list-faint"] { color: %listFaint; }
QLabel[role="list-none"] { color: %listMuted; padding: 32px; }
QLabel[role="attribution"] { background: rgba(255,255,255,217); color: %muted; padding: 0px 3px; }
QLabel[role="attribution"][solid="true"] { background: rgba(255,255,255,230); }
QMenu[role="tall"]::item { min-height: 36px; padding: 6px 16px; }
QMenu[role="tall-checks"]::item { min-height: 36px; padding: 6px 24px 6px 28px; }
/* A tool button with a menu keeps the room of the theme's chevron at its right edge (the
   theme lays it there): 8 of space, the chevron of 18, 6 before the text. */
QToolButton[menuChevron="true"] { padding-right: 32px; }
)");
  QString out = s;
  // The looks of the six tones: a pill (tone-strong text on tone-soft, a faint tone-strong
  // hairline) and an icon tile on tone-soft.
  QString tones;
  for (Tone t : {Tone::neutral, Tone::brand, Tone::info, Tone::warning, Tone::danger, Tone::success}) {
    const QString name = toneName(t).mid(5);
    QColor border = toneStrong(t);
    border.setAlphaF(0.30f);
    // %1 to %4 here are markers of arg(), filled at once; the result holds finished rgba() values
    // and none of the template's colour names.
    tones += QStringLiteral(
                 "QLabel[role=\"pill\"][tone=\"%1\"] { color: %2; background: %3; border: 1px solid %4; "
                 "border-radius: 6px; padding: 2px 7px; }\n"
                 "QLabel[role=\"tone-tile\"][tone=\"%1\"] { background: %3; border-radius: 8px; }\n")
                 .arg(name, css(toneStrong(t)), css(toneSoft(t)), css(border));
  }
  out.replace(QStringLiteral("%tones"), tones);
  // The names are replaced as plain text from the top of the list down, so a longer name has to
  // stand before a shorter one it begins with: %brandTintInk, then %brandTint, then %brand. With
  // %brand first, %brandSoft would turn into an rgba() value followed by "Soft" and the rule would
  // be lost. A name with no entry here stays in the text as it is.
  const QList<QPair<QString, QString>> vars = {
      {QStringLiteral("%mapLine"), css(mapLine)},
      {QStringLiteral("%mapChipFill"), css(mapChipFill)},
      {QStringLiteral("%tableLine"), css(tableLine)},
      {QStringLiteral("%tableRule"), css(tableRule)},
      {QStringLiteral("%tableFill"), css(tableFill)},
      {QStringLiteral("%tableMuted"), css(tableMutedInk)},
      {QStringLiteral("%tableFaint"), css(tableFaintInk)},
      {QStringLiteral("%tableInk"), css(tableInk)},
      {QStringLiteral("%tableError"), css(tableError)},
      {QStringLiteral("%highlightInk"), css(highlightInk)},
      {QStringLiteral("%highlightSoft"), css(highlightSoft)},
      {QStringLiteral("%indigoSoft"), css(indigoSoft)},
      {QStringLiteral("%indigoWash"), css(withAlpha(indigo, 26 / 255.0))},
      {QStringLiteral("%indigoFaded"), css(withAlpha(indigo, 115 / 255.0))},
      {QStringLiteral("%indigo"), css(indigo)},
      {QStringLiteral("%alertSoft"), css(alertSoft)},
      {QStringLiteral("%alertFaint"), css(alertFaint)},
      {QStringLiteral("%alert"), css(alert)},
      {QStringLiteral("%listInk"), css(listInk)},
      {QStringLiteral("%listMuted"), css(listMutedInk)},
      {QStringLiteral("%listFaint"), css(listFaintInk)},
      {QStringLiteral("%listDisabled"), css(listDisabledInk)},
      {QStringLiteral("%listButtonLine"), css(listButtonLine)},
      {QStringLiteral("%dangerWash"), css(dangerHover)},
      {QStringLiteral("%disabledInk"), css(disabledInk)},
      {QStringLiteral("%restaurantAccentDeep"), css(restaurantAccentDeep)},
      {QStringLiteral("%restaurantAccentFaded"), css(withAlpha(restaurantAccent, 115 / 255.0))},
      {QStringLiteral("%restaurantAccent"), css(restaurantAccent)},
      {QStringLiteral("%courierAccentDeep"), css(courierAccentDeep)},
      {QStringLiteral("%courierAccentFaded"), css(withAlpha(courierAccent, 115 / 255.0))},
      {QStringLiteral("%courierAccent"), css(courierAccent)},
      {QStringLiteral("%info"), css(info)},
      {QStringLiteral("%brandWash"), css(withAlpha(brand, 31 / 255.0))},
      {QStringLiteral("%brandTintInk"), css(brandTintInk)},
      {QStringLiteral("%brandTint"), css(brandTint)},
      {QStringLiteral("%ownBubbleLine"), css(ownBubbleLine)},
      {QStringLiteral("%positive"), css(positive)},
      {QStringLiteral("%dayLine"), css(dayLine)},
      {QStringLiteral("%rowRule"), css(rowRule)},
      {QStringLiteral("%listHover"), css(listHover)},
      {QStringLiteral("%tabHover"), css(tabHover)},
      {QStringLiteral("%quietHover"), css(quietHover)},
      {QStringLiteral("%deepInk"), css(deepInk)},
      {QStringLiteral("%brandLight"), css(brandLight)},
      {QStringLiteral("%warningSoft"), css(warningSoft)},
      {QStringLiteral("%warning"), css(warning)},
      {QStringLiteral("%tooltip"), css(withAlpha(ink, 0.94))},
      {QStringLiteral("%selection"), css(withAlpha(brand, 0.18))},
      {QStringLiteral("%hoverOnWhite"), css(QColor(0xF6, 0xF7, 0xF7))},
      {QStringLiteral("%pressedOnWhite"), css(QColor(0xF0, 0xF1, 0xF1))},
      {QStringLiteral("%hover"), css(withAlpha(ink, 0.04))},
      {QStringLiteral("%pressed"), css(withAlpha(ink, 0.06))},
      {QStringLiteral("%focus"), css(withAlpha(brand, 0.12))},
      {QStringLiteral("%brandHover"), css(QColor::fromRgba(brand).darker(108))},
      {QStringLiteral("%brandFocus"), css(brandDeep)},
      {QStringLiteral("%dangerHover"), css(QColor::fromRgba(danger).darker(108))},
      {QStringLiteral("%brandSoft"), css(brandSoft)},
      {QStringLiteral("%brandDeep"), css(brandDeep)},
      {QStringLiteral("%thumb"), css(withAlpha(faintInk, 0.45))},
      {QStringLiteral("%strong"), css(strongLine)},
      {QStringLiteral("%muted"), css(mutedInk)},
      {QStringLiteral("%faint"), css(faintInk)},
      {QStringLiteral("%field"), css(fieldFill)},
      {QStringLiteral("%page"), css(pageBackground)},
      {QStringLiteral("%line"), css(line)},
      {QStringLiteral("%brand"), css(brand)},
      {QStringLiteral("%danger"), css(danger)},
      {QStringLiteral("%ink"), css(ink)},
  };
  for (const auto& [k, v] : vars) out.replace(k, v);
  return out;
}

}  // namespace

// Registers the fonts on the first call and keeps the answer; later calls return it without doing
// the work again. False says the family is not known to Qt even after that, and Qt then draws with
// a substitute.
bool ensureFonts() {
  static const bool ok = [] {
    // The program carries its own font files, so it looks the same on a machine
    // without the family installed.
    assets::registerFonts();
    return QFontDatabase::hasFamily(QString::fromLatin1(fontFamily));
  }();
  return ok;
}

// Puts the palette, style sheet and font together without applying them; applyDesktopTheme does
// that. The palette serves what the style sheet leaves open, such as links, placeholders and text
// drawn in a widget's own paint code, so both draw on the same colours.
DesktopTheme desktopTheme() {
  DesktopTheme t;
  QPalette p;
  const QColor inkC = color(ink);
  p.setColor(QPalette::Window, color(pageBackground));
  p.setColor(QPalette::WindowText, inkC);
  p.setColor(QPalette::Base, color(white));
  p.setColor(QPalette::AlternateBase, color(fieldFill));
  p.setColor(QPalette::Text, inkC);
  p.setColor(QPalette::Button, color(white));
  p.setColor(QPalette::ButtonText, inkC);
  p.setColor(QPalette::BrightText, color(white));
  // The same 18 % brand as %selection in the style sheet; the tooltip base below likewise matches
  // %tooltip at 94 % ink. Both places have to change together.
  p.setColor(QPalette::Highlight, withAlpha(brand, 0.18));
  p.setColor(QPalette::HighlightedText, inkC);
  p.setColor(QPalette::ToolTipBase, withAlpha(ink, 0.94));
  p.setColor(QPalette::ToolTipText, color(white));
  p.setColor(QPalette::PlaceholderText, color(faintInk));
  p.setColor(QPalette::Link, color(brand));
  p.setColor(QPalette::LinkVisited, color(brandDeep));
  p.setColor(QPalette::Light, color(white));
  p.setColor(QPalette::Midlight, color(line));
  p.setColor(QPalette::Mid, color(strongLine));
  p.setColor(QPalette::Dark, color(strongLine));
  p.setColor(QPalette::Shadow, color(shadow));
  // Has to follow the calls above: setColor without a group writes the disabled group too and
  // would overwrite these colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, color(faintInk));
  }
  p.setColor(QPalette::Disabled, QPalette::Button, color(line));
  t.palette = p;
  t.styleSheet = buildStyleSheet();
  t.font = font(TextStyle::body);
  return t;
}

namespace {

// Dense rows of at least 32 px with 12 px across; the text in ink, the selection on brand soft.
class ListTileDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The 24 px are the 12 px paint leaves free on each side. The height grows by 12 px and is held
  // at 32 or more: a base of 17 gives 29, so 32, and a base of 24 gives 36.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return QSize(base.width() + 24, std::max(32, base.height() + 12));
  }
  // Draws the row by itself, without the base class or the style: background, then one line of
  // text. Icons, check boxes and colours from the model are therefore not shown in a tile.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    // Fills o.text and the font from the model; the option the view passes in describes the place
    // and state of the row, not its text.
    initStyleOption(&o, index);
    // The view paints its rows with one painter, so the pen and font set here must not carry over
    // to the next row.
    painter->save();
    if (o.state & QStyle::State_Selected) painter->fillRect(o.rect, color(brandSoft));
    else if (o.state & QStyle::State_MouseOver) painter->fillRect(o.rect, color(fieldFill));
    painter->setPen(color(ink));
    painter->setFont(o.font);
    const QRect text = o.rect.adjusted(12, 0, -12, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      o.fontMetrics.elidedText(o.text, Qt::ElideRight, text.width()));
    painter->restore();
  }
};

}  // namespace

// To be called from the widget's own paintEvent, because Qt lets a painter work on a widget only
// there.
void paintCard(QWidget& widget) {
  QPainter p(&widget);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A 1 px pen is centred on its path. Moved in by half a pixel, the line covers the outermost row
  // of pixels exactly; on the edge itself half of it would be cut off and the rest blurred.
  path.addRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, color(white));
  p.setPen(QPen(color(line), 1));
  p.drawPath(path);
}

// Call it before the view is polished: the property is written with plain setProperty, so the
// tiles rule is picked up at the next polish.
void useListTiles(QAbstractItemView* view) {
  view->setProperty("variant", QStringLiteral("tiles"));
  // setItemDelegate does not take ownership; the view as parent deletes the delegate.
  view->setItemDelegate(new ListTileDelegate(view));
  view->setMouseTracking(true);
}

// Changes a property the style sheet selects on and makes the new look take effect at once. An
// invalid value removes the property. Since it polishes again and asks for a new layout, an
// unchanged value returns early, which keeps the repeated calls from ThemeEvents cheap.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  if (!widget || widget->property(name) == value) return;
  widget->setProperty(name, value);
  // The style sheet matched its rules when the widget was polished; a widget not yet
  // polished picks the new value up when it is.
  if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
  // The style sheet matches its rules anew only on a fresh polish. Going through unpolish also
  // lets VelmoraStyle mark the widget, so the minimum the old look leaves behind is not taken for
  // the code's.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  // As after a new style sheet: a frame takes its new border width, a layout the new sizes.
  QEvent change(QEvent::StyleChange);
  // This event also reaches ThemeEvents, which then settles the size between the new rules and the
  // code's limits.
  QCoreApplication::sendEvent(widget, &change);
  widget->updateGeometry();
  widget->update();
}

// The tone rules match labels that also have the role pill or tone-tile, so the tone shows
// together with setRole; the order of the two calls does not matter.
void setTone(QWidget* widget, Tone tone) { setStyleProperty(widget, "tone", toneName(tone).mid(5)); }

// Null and an empty string both remove the role instead of storing an empty one. That matters in
// VelmoraStyle::polish, where a valid role property, whatever its text, can turn on the styled
// background.
void setRole(QWidget* widget, const char* role) {
  setStyleProperty(widget, "role", role && *role ? QVariant(QString::fromLatin1(role)) : QVariant());
}

void markFieldError(QWidget* field, bool error) {
  // Compared as bool because a field never marked has no property at all: toBool() reads that as
  // false, so clearing an unmarked field costs no polish. setStyleProperty alone would see a
  // missing value and false as different.
  if (!field || field->property("error").toBool() == error) return;
  setStyleProperty(field, "error", error);
}

// Needs the application object. Fonts are registered first, so the family is known before widgets
// use it. The proxy style goes in before the style sheet, which Qt lays over the style in use and
// which polishes through it.
void applyDesktopTheme(QApplication& app) {
  ensureFonts();
  const DesktopTheme t = desktopTheme();
  QStyle* base = QStyleFactory::create(QStringLiteral("Fusion"));
  // The application takes ownership of the proxy style, and that one owns the Fusion style below
  // it.
  app.setStyle(new VelmoraStyle(base));
  // The static lets the filter be installed once; a second call sets the style, palette, font and
  // style sheet again.
  static const bool filtering = [&app] {
    app.installEventFilter(ThemeEvents::instance());
    return true;
  }();
  Q_UNUSED(filtering);
  app.setPalette(t.palette);
  app.setFont(t.font);
  // Set last, so the polish it starts already finds the new palette and font.
  app.setStyleSheet(t.styleSheet);
}

}  // namespace theme

namespace components {

Tone statusTone(const QString& code) { return tone::ofStatus(code); }

}  // namespace components
