// The small shared views: pills, badges, buttons, headings, cards, tabs, lines and blocks.
#include <QAccessible>
#include <QFontMetricsF>
#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/data.h"
#include "kit/components.h"
#include "kit/kept_rows.h"
#include "kit/rounded_corners.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

namespace components {

using theme::TextStyle;

// Plain text format goes on before the text, so a name such as "<b>x</b>" shows letter for letter
// and QLabel does not get to guess at markup. The label belongs to `parent`; with a null parent it
// waits for a layout or the caller to take it.
QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent, QColor color) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  theme::applyTextStyle(label, style, color);
  return label;
}

OneLineLabel::OneLineLabel(const QString& text, TextStyle style, QWidget* parent, QColor color) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  theme::applyTextStyle(this, style, color);
}

// With word wrap on, asks for the width of the whole text on one line and for the height QLabel
// needs at that width. An advance of 100.3 becomes 101 + 2 = 103 px plus the side margins. Without
// wrapping, QLabel's own hint already is the one line.
QSize OneLineLabel::sizeHint() const {
  if (!wordWrap()) return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  // The text's exact advance, rounded up, with a pixel to spare: word wrapping breaks a
  // line that is a fraction of a pixel wider than its room.
  const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 + m.left() + m.right();
  return {width, heightForWidth(width)};
}

// Lets a layout squeeze a non-wrapping label down to the width of an ellipsis, where QLabel would
// insist on its full text; paintEvent then shortens what is drawn. Taking the smaller of the two
// widths keeps a text narrower than the ellipsis, or an empty one, from asking for more than it
// needs.
QSize OneLineLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  if (!wordWrap()) {
    const QMargins m = contentsMargins();
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right()));
  }
  return size;
}

// QLabel draws the text itself while it wraps or fits on its line. Only a single line wider than
// the contents rectangle is painted here, shortened to that width, so text() still holds the full
// sentence for callers and for measuring.
void OneLineLabel::paintEvent(QPaintEvent* event) {
  const QRect box = contentsRect();
  if (wordWrap() || fontMetrics().horizontalAdvance(text()) <= box.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  // This painter replaces QLabel's drawing, so the colour is looked up by hand from the label's
  // palette and foreground role, with the disabled group for a disabled label. The shortened text
  // thus keeps the look of the full one.
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(box, int(alignment()) | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

TabularLabel::TabularLabel(const QString& text, TextStyle style, QWidget* parent, QColor color) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  theme::applyTextStyle(this, style, color);
}

namespace {
// Measures the ten ASCII digits and returns the widest. In a font where "1" takes 5 px and "8"
// takes 7, every digit cell is 7 px wide.
int figureWidth(const QFontMetrics& metrics) {
  int widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
  return widest;
}
}  // namespace

// Adds one cell of equal width for each digit and measures the text between digits as whole runs,
// so kerning inside a run counts. With 7 px cells and a 3 px colon, "12:45" takes 4 × 7 + 3 = 31
// px. paintEvent splits the text in the same way; change both together, or the aligned text will
// miss its edge.
int TabularLabel::tabularWidth(const QFontMetrics& metrics, const QString& text) {
  const int figure = figureWidth(metrics);
  int width = 0;
  QString run;
  for (const QChar c : text) {
    if (c.isDigit()) {
      width += metrics.horizontalAdvance(run) + figure;
      run.clear();
    } else {
      run += c;
    }
  }
  return width + metrics.horizontalAdvance(run);
}

// Since digits share one cell width, "11:11" and "48:20" give the same hint, and a running figure
// does not make its neighbours shift. The extra pixel is room to spare.
QSize TabularLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {tabularWidth(fontMetrics(), text()) + 1 + m.left() + m.right(),
          fontMetrics().height() + m.top() + m.bottom()};
}

void TabularLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QFontMetrics metrics = fontMetrics();
  const QRect box = contentsRect();
  const int figure = figureWidth(metrics);
  const int width = tabularWidth(metrics, text());
  int x = box.left();
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. In a
  // box from 0 with width 100, a 31 px text starts at 99 + 1 - 31 = 69 and ends exactly at the
  // edge.
  if (alignment() & Qt::AlignRight) x = box.right() + 1 - width;
  else if (alignment() & Qt::AlignHCenter) x = box.left() + (box.width() - width) / 2;
  // The line is centred vertically whatever the vertical alignment says, and drawText with a point
  // wants the baseline, not the top. A box 20 px high with a 16 px font of ascent 12 gives 2 + 12
  // = 14.
  const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  QString run;
  // Draws the waiting non-digit run and moves x past it. It has to run before each digit, or the
  // digit would land on top of the run, and once more after the loop for text that ends without a
  // digit, such as "45 kg".
  auto flush = [&] {
    if (run.isEmpty()) return;
    painter.drawText(QPoint(x, baseline), run);
    x += metrics.horizontalAdvance(run);
    run.clear();
  };
  for (const QChar c : text()) {
    if (!c.isDigit()) {
      run += c;
      continue;
    }
    flush();
    // Each digit centred in a cell of the widest digit's width.
    painter.drawText(QPoint(x + (figure - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
    x += figure;
  }
  flush();
}

// An empty text stays empty, because wrapping it would give "<qt></qt>", which Qt takes for a
// tooltip worth showing. The "<qt>" at the front has a second use: PlainTextGuard knows by it that
// a tip has already been escaped.
QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return QString();
  // Forced rich text with every character escaped: outside text never becomes markup.
  QString escaped = text.toHtmlEscaped();
  // Line breaks are put in after escaping; the other way round, the <br> tags would be escaped too
  // and shown as text.
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

namespace {

// An event filter on the whole application with two jobs: when a widget is polished, a label still
// on the automatic text format is set to plain text, and when a tooltip is due, a tip not made by
// plainToolTip is passed through it first. A tip "a<b" is then shown as written. Widgets need not
// opt in.
class PlainTextGuard final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application filter also sees the events of objects that are not widgets, so this test has
    // to come before the cast.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Polish) {
      // The toolkit's own tooltip window shows what plainToolTip made; it keeps its format.
      auto* label = qobject_cast<QLabel*>(widget);
      // Only the default AutoText is changed, so a label that asked for rich text by name keeps
      // it. The event then goes on as usual, since the filter returns false for it.
      if (label && label->textFormat() == Qt::AutoText && label->window()->windowType() != Qt::ToolTip)
        label->setTextFormat(Qt::PlainText);
    } else if (event->type() == QEvent::ToolTip) {
      const QString tip = widget->toolTip();
      // Returning false leaves the tip to the usual handling. A tip that already starts with
      // "<qt>" must not go through plainToolTip again, or its own tags would be escaped and become
      // visible.
      if (tip.isEmpty() || tip.startsWith(QLatin1String("<qt>"))) return false;
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(tip), widget, QRect(),
                         widget->toolTipDuration());
      // The event ends here; passed on, the widget would show its raw tip over the escaped one.
      return true;
    }
    return false;
  }
};

}  // namespace

// The mark is kept as a property on the application itself, so a second call adds no second
// filter. The guard is a child of the application and lives as long as it does.
void installPlainTextGuard(QApplication& app) {
  static const char* const kInstalled = "velmoraPlainTextGuard";
  if (app.property(kInstalled).toBool()) return;
  app.setProperty(kInstalled, true);
  app.installEventFilter(new PlainTextGuard(&app));
}

QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("variant", variant);
  button->setFont(theme::font(TextStyle::button));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The button is made without text of its own and a BusyLabel in its layout shows the words, so the
// loader can take their place. `label` is handed back for the caller to switch with setBusy; it is
// a child of the button and must not be used after the button is gone.
QPushButton* makeBusyButton(const QString& text, BusyLabel*& label, const QString& variant, QWidget* parent) {
  auto* button = makeButton(QString(), variant, parent);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(16, 0, 16, 0);
  const bool filled = variant == QLatin1String("filled") || variant == QLatin1String("danger");
  label = new BusyLabel(text, false, filled ? QColor(theme::white) : theme::color(theme::brand), 18, button);
  row->addWidget(label, 0, Qt::AlignCenter);
  // QPushButton works out its size from its own text, which is empty here, so the width has to be
  // given by hand. The layout margins take 16 + 16 = 32 of the 40 px and 8 are spare: a label 80
  // px wide gives a button of at least 120.
  button->setMinimumWidth(label->sizeHint().width() + 40);
  return button;
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  theme::setStyleProperty(widget, name, value);
}

void setButtonVariant(QPushButton* button, const QString& variant) { setStyleProperty(button, "variant", variant); }

namespace {

// The width is rounded down before shortening, so the result is not a fraction wider than the
// rectangle: 50.9 px of room counts as 50.
void elidedText(QPainter& p, const QRectF& r, const QString& text, int flags) {
  const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(std::floor(r.width())));
  p.drawText(r, flags | Qt::TextSingleLine, shown);
}

}  // namespace

// ---- StatusPill ---------------------------------------------------------------------

StatusPill::StatusPill(const QString& code, std::optional<QString> label, std::optional<Tone> tone, QWidget* parent)
    : QWidget(parent) {
  // sizeHint measures with the widget's font while paint uses the label style directly. Both have
  // to be the same style, or the pill would be too wide or cut its text.
  setFont(theme::font(TextStyle::label));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  set(code, std::move(label), tone);
}

// A label or tone that is given wins over the one looked up from `code`; a given label that is
// empty still counts as given. The width follows the text, so the layout is told as well as the
// painter.
void StatusPill::set(const QString& code, std::optional<QString> label, std::optional<Tone> tone) {
  text_ = label ? *label : data::label(code);
  tone_ = tone ? *tone : statusTone(code);
  setAccessibleName(text_);
  updateGeometry();
  update();
}

QSize StatusPill::sizeHint() const {
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
  // From left to right: 8 px padding, a 6 px dot, a 6 px gap, the text and 8 px padding. That is
  // 28 px around the text, the same 28 that paint reckons with. A text of 40.3 px gives 41 + 28 =
  // 69.
  return QSize(8 + 6 + 6 + textWidth + 8, 22);
}

// Leaves 16 px for the text, so a tight layout can shrink the pill and paint shortens the words.
QSize StatusPill::minimumSizeHint() const { return QSize(8 + 6 + 6 + 16 + 8, 22); }

// Draws from its arguments alone and reads no member, so it can be used on any painter, and
// paintEvent is just one caller. The pill is centred vertically, is no wider than its text needs
// and no wider than the area; in an area 40 px high it starts 9 px down. The painter's state is
// restored at the end.
void StatusPill::paint(QPainter& p, const QRectF& area, const QString& text, Tone tone) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QFont f = theme::font(TextStyle::label);
  const double full = 28 + QFontMetricsF(f).horizontalAdvance(text);
  const QRectF box(area.left(), area.top() + (area.height() - 22) / 2.0, std::min(area.width(), std::ceil(full)), 22);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::toneSoft(tone));
  p.drawRoundedRect(box, 6, 6);
  const QColor strong = theme::toneStrong(tone);
  p.setBrush(strong);
  p.drawEllipse(QPointF(box.left() + 8 + 3, box.center().y()), 3, 3);
  p.setPen(strong);
  p.setFont(f);
  // The text starts after the padding, dot and gap (8 + 6 + 6 = 20) and stops 8 px before the
  // right edge, hence the width less 28. When the area cut the box, this is what makes the text
  // shorten.
  elidedText(p, QRectF(box.left() + 20, box.top(), box.width() - 28, box.height()), text,
             Qt::AlignVCenter | Qt::AlignLeft);
  p.restore();
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()), text_, tone_);
}

// ---- StatusDot ----------------------------------------------------------------------

StatusDot::StatusDot(QColor color, int size, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(size, size);
}

void StatusDot::setColor(QColor color) {
  color_ = color;
  update();
}

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QRectF(rect()));
}

// ---- CountBadge ---------------------------------------------------------------------

CountBadge::CountBadge(qint64 count, Tone tone, bool showZero, bool muted, QWidget* parent) : QWidget(parent) {
  QFont f = theme::font(TextStyle::overline);
  // Letter spacing adds room after each character, the last one too, which would push the number
  // off centre. It is set to zero here, before set() measures the badge with this font.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  setFont(f);
  set(count, tone, showZero, muted);
}

void CountBadge::set(qint64 count, Tone tone, bool showZero, bool muted) {
  count_ = count;
  tone_ = tone;
  showZero_ = showZero;
  muted_ = muted;
  relayout();
}

// Changes the number and leaves tone, zero and muted settings as they were. An unchanged count
// returns early, so owners can call it on each refresh without a new layout.
void CountBadge::setCount(qint64 count) {
  if (count == count_) return;
  count_ = count;
  relayout();
}

QString CountBadge::text() const { return badgeText(count_); }

QColor CountBadge::background() const {
  return isQuiet() ? theme::color(theme::fieldFill) : theme::toneStrong(tone_);
}

QColor CountBadge::foreground() const { return isQuiet() ? theme::color(theme::mutedInk) : theme::color(theme::white); }

// A badge that is not drawn has no size. Otherwise the width is the text plus 10 px but at least
// the height: a 7 px digit would give 17 and is raised to 18, a circle, while a 21 px number gives
// 31, a capsule.
QSize CountBadge::sizeHint() const {
  if (!isDrawn()) return QSize(0, 0);
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
  return QSize(std::max(18, textWidth + 10), 18);
}

// The size is fixed to the hint, so each change that can alter the text or whether the badge is
// drawn has to pass through here. The accessible name is emptied with the drawing, so a screen
// reader does not read out a number nobody sees.
void CountBadge::relayout() {
  setFixedSize(sizeHint());
  setAccessibleName(isDrawn() ? text() : QString());
  update();
}

void CountBadge::paintEvent(QPaintEvent*) {
  if (!isDrawn()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF box(0, 0, width(), height());
  if (isQuiet()) {
    p.setPen(QPen(theme::color(theme::line), 1));
    // A 1 px pen is drawn centred on the outline, half of it outside. Moving the edge in by half a
    // pixel puts the line on whole pixels and inside the widget; the other bordered shapes below
    // do the same.
    box.adjust(0.5, 0.5, -0.5, -0.5);
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(background());
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(foreground());
  p.setFont(font());
  p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// ---- KeyHint ------------------------------------------------------------------------

KeyHint::KeyHint(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
  QFont f(QString::fromLatin1(theme::fontFamily));
  // 10.5 px in points at 96 dots per inch: 10.5 × 0.75 = 7.875. sizeHint uses the same 10.5 for
  // the line height, so change both together. The font is set before the size is fixed, since the
  // hint measures with it.
  f.setPointSizeF(10.5 * 0.75);
  f.setWeight(QFont::DemiBold);
  setFont(f);
  setFixedSize(sizeHint());
}

QSize KeyHint::sizeHint() const {
  const QFontMetricsF fm(font());
  // 6 px on each side of the text, and a line height of 1.3 times the font size with 2 px above
  // and below. 10.5 × 1.3 = 13.65 becomes 14, so the key is 18 px high.
  return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(label_))) + 12,
               static_cast<int>(std::ceil(10.5 * 1.3)) + 4);
}

void KeyHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::fieldFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(theme::color(theme::mutedInk));
  p.drawText(QRectF(rect()), Qt::AlignCenter, label_);
}

// ---- AppIconButton ------------------------------------------------------------------

AppIconButton::AppIconButton(const QString& icon, const QString& tooltip, std::optional<QString> shortcut,
                             std::function<void()> onPressed, QColor color, int size, QWidget* parent)
    : QToolButton(parent), iconName_(icon), color_(color) {
  setFixedSize(size, size);
  setIconSize(QSize(theme::iconSize, theme::iconSize));
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setIconName(icon, color);
  setTooltipText(tooltip, shortcut);
  // Connected once to whatever onPressed_ holds at the time of the click, so setOnPressed can swap
  // the action without touching the connection.
  connect(this, &QToolButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
  setOnPressed(std::move(onPressed));
}

// "Save" with "Ctrl+S" reads "Save · Ctrl+S". A missing shortcut and an empty one are treated
// alike, so no dot is left hanging at the end.
QString AppIconButton::tooltipFor(const QString& tooltip, const std::optional<QString>& shortcut) {
  if (!shortcut || shortcut->isEmpty()) return tooltip;
  return tooltip + QStringLiteral(" · ") + *shortcut;
}

// The button is enabled exactly when there is something to call. A setEnabled from elsewhere
// therefore holds only until the next call here.
void AppIconButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  setEnabled(static_cast<bool>(onPressed_));
  setCursor(onPressed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The tooltip carries the shortcut and is escaped; the accessible name is the bare wording, since
// it is not read as markup. Each is compared first, so a repeated sync sends no change events.
void AppIconButton::setTooltipText(const QString& tooltip, std::optional<QString> shortcut) {
  const QString text = plainToolTip(tooltipFor(tooltip, shortcut));
  if (toolTip() != text) setToolTip(text);
  if (accessibleName() != tooltip) setAccessibleName(tooltip);
}

// An invalid colour stands for muted ink, but color_ keeps it as given, so the same call next time
// still compares equal. The test for a null icon lets the constructor draw its first icon although
// the members already hold that name and colour.
void AppIconButton::setIconName(const QString& icon, QColor color) {
  // the same icon again is not drawn anew (an owner's sync sets it each time)
  if (!icon.isEmpty() && icon == iconName_ && color == color_ && !this->icon().isNull()) return;
  iconName_ = icon;
  color_ = color;
  setIcon(theme::icon(icon, color.isValid() ? color : theme::color(theme::mutedInk), theme::iconSize));
}

// ---- FilterTabs ---------------------------------------------------------------------

class FilterTab : public QWidget {
 public:
  // A tab keeps no copy of its item: it looks up label, count and selection in the owner by its
  // place whenever it measures or paints, so its index must be valid in the owner's items_. The
  // hover attribute makes it repaint when the pointer enters or leaves, which the hover fill
  // relies on.
  FilterTab(FilterTabs* owner, int index) : QWidget(), owner_(owner), index_(index) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    setAttribute(Qt::WA_Hover);
  }
  void setIndex(int index) { index_ = index; }
  // The selected tab is measured in a bolder weight, so its width changes with the selection;
  // sync() asks for a new layout for that reason. A 40 px label with a 12 px count gives 40 + 6 +
  // 12 = 58, plus 10 px on each side = 78 in the scrolling form.
  QSize sizeHint() const override {
    const FilterTabItem& item = owner_->items_[index_];
    const bool selected = owner_->isSelected(index_);
    const QFont f = theme::font(TextStyle::label, selected ? 700 : 600);
    double w = QFontMetricsF(f).horizontalAdvance(item.label);
    if (item.count) w += 6 + QFontMetricsF(theme::font(TextStyle::label)).horizontalAdvance(QString::number(*item.count));
    const int pad = owner_->expand_ ? 6 : 10;
    return QSize(static_cast<int>(std::ceil(w)) + 2 * pad, 28);
  }
  // Tabs that share the width may shrink to 24 px and shorten their label. In the scrolling form
  // they keep their full width, and the row scrolls instead.
  QSize minimumSizeHint() const override { return owner_->expand_ ? QSize(24, 28) : sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const FilterTabItem& item = owner_->items_[index_];
    const bool selected = owner_->isSelected(index_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
      p.setPen(QPen(theme::color(theme::line), 1));
      p.setBrush(theme::color(theme::white));
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    } else if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::withAlpha(theme::ink, 0.04));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const int pad = owner_->expand_ ? 6 : 10;
    const QFont labelFont = theme::font(TextStyle::label, selected ? 700 : 600);
    const QFont countFont = theme::font(TextStyle::label);
    QString countText;
    double countWidth = 0;
    if (item.count) {
      countText = QString::number(*item.count);
      countWidth = 6 + QFontMetricsF(countFont).horizontalAdvance(countText);
    }
    const double avail = width() - 2 * pad;
    const double labelFull = QFontMetricsF(labelFont).horizontalAdvance(item.label);
    // The count keeps its full width and the label gives way. With 68 px available and 18 for the
    // count, a 70 px label is cut to 50 and starts at the padding; a 30 px label fits, and the
    // spare 20 px is halved, moving the start 10 px to the right.
    const double labelWidth = std::max(0.0, std::min(labelFull, avail - countWidth));
    const double start = pad + std::max(0.0, (avail - labelWidth - countWidth) / 2);
    p.setFont(labelFont);
    p.setPen(theme::color(selected ? theme::ink : theme::mutedInk));
    // Rounded up, where the pill rounds down: a label that fits must not lose its end because its
    // width was a fraction short. The rectangle below has a pixel more for the same reason.
    const QString shown = QFontMetrics(labelFont).elidedText(item.label, Qt::ElideRight, static_cast<int>(std::ceil(labelWidth)));
    p.drawText(QRectF(start, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if (item.count) {
      QRgb c = selected ? theme::brand : theme::mutedInk;
      // A zero count is faint even on the selected tab, so this comes after the choice by
      // selection.
      if (*item.count == 0) c = theme::faintInk;
      p.setFont(countFont);
      p.setPen(theme::color(c));
      p.drawText(QRectF(start + labelWidth + 6, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, countText);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A click counts on release and inside the tab, so moving the pointer off before letting go
    // cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) owner_->pressed(index_);
  }

 private:
  FilterTabs* owner_;
  int index_;
};

FilterTabs::FilterTabs(QList<FilterTabItem> items, QVariant value, std::function<void(const QVariant&)> onChanged,
                       bool expand, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), onChanged_(std::move(onChanged)), expand_(expand) {
  // The 32 px height less the 2 px margins above and below leaves the 28 px of a tab. With
  // `expand` the tabs share the width; otherwise the row sits in a scroll area without bars.
  // value_ is set before setItems runs, since the tabs ask which of them is selected while being
  // measured.
  setFixedHeight(32);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(0);
  row_ = new QWidget();
  row_->setObjectName(QStringLiteral("filterTabsRow"));
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(0);
  if (expand_) {
    outer->addWidget(row_);
  } else {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    theme::setRole(scroll_, "clear");
    scroll_->viewport()->setAutoFillBackground(false);
    theme::setRole(scroll_->viewport(), "clear");
    scroll_->setWidget(row_);
    outer->addWidget(scroll_);
  }
  setItems(std::move(items));
}

void FilterTabs::setItems(QList<FilterTabItem> items) {
  items_ = std::move(items);
  // The tabs are kept by place (the one under the pointer keeps its hover); only tabs
  // beyond the new count go, taken out of the tree at once since they read their item
  // by place when painted.
  while (tabs_.size() > items_.size()) kept_rows::drop(rowLayout_, tabs_.takeLast());
  // In the scrolling form a stretch at the end takes the spare width and keeps the tabs packed to
  // the left. It goes in once, while the row is empty, and stays when tabs are dropped; new tabs
  // are inserted at their own place, before it.
  if (!expand_ && rowLayout_->count() == 0) rowLayout_->addStretch(1);
  // Starts after the tabs that were kept: with 2 tabs and 5 items it builds places 2, 3 and 4.
  // Afterwards tabs_ and items_ have the same length, which sync() depends on.
  for (int i = static_cast<int>(tabs_.size()); i < items_.size(); ++i) {
    auto* tab = new FilterTab(this, i);
    tab->setParent(row_);
    tabs_.push_back(tab);
    rowLayout_->insertWidget(i, tab, expand_ ? 1 : 0);
  }
  sync();
}

// Moves the selection without reporting it: neither tabPressed nor onChanged_ runs, so an owner
// can set the value from inside its own handler without a loop.
void FilterTabs::setValue(const QVariant& value) {
  if (value == value_) return;
  value_ = value;
  sync();
}

void FilterTabs::sync() {
  for (int i = 0; i < tabs_.size(); ++i) {
    tabs_[i]->setObjectName(items_[i].key);
    tabs_[i]->setAccessibleName(items_[i].label);
    tabs_[i]->updateGeometry();
    tabs_[i]->update();
  }
  if (!expand_) {
    // The scroll area may resize the row to its viewport. The minimum width stops it from
    // squeezing the tabs, so a row too wide for the place scrolls.
    row_->setMinimumWidth(row_->sizeHint().width());
  }
  updateGeometry();
}

QWidget* FilterTabs::tab(int index) const { return index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr; }

bool FilterTabs::isSelected(int index) const {
  return index >= 0 && index < items_.size() && items_[index].value == value_;
}

// Reports the press, by signal and then by callback, but leaves value_ alone: the selection moves
// when the owner calls setValue. Pressing the selected tab is reported too. The value is copied
// first, because a handler may call setItems and replace the list it came from.
void FilterTabs::pressed(int index) {
  if (index < 0 || index >= items_.size()) return;
  const QVariant v = items_[index].value;
  emit tabPressed(v);
  if (onChanged_) onChanged_(v);
}

void FilterTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::fieldFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QSize FilterTabs::sizeHint() const {
  // 4 is the 2 px margin on each side.
  int w = 4;
  for (FilterTab* t : tabs_) w += t->sizeHint().width();
  return QSize(w, 32);
}

// ---- PageHeading --------------------------------------------------------------------

PageHeading::PageHeading(const QString& title, const QString& subtitle, QList<QWidget*> actions,
                         QWidget* titleTrailing, FilterTabs* tabs, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 16);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  outer->addLayout(row);

  auto* col = new QVBoxLayout();
  col->setSpacing(0);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  title_ = makeLabel(QString(), TextStyle::pageTitle, this);
  title_->setObjectName(QStringLiteral("pageTitle"));
  // A title with something beside it keeps its text width, so the trailing widget sits
  // after the text rather than over it; a lone title may shrink.
  title_->setSizePolicy(titleTrailing ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
  title_->setMinimumWidth(40);
  titleRow->addWidget(title_, titleTrailing ? 0 : 1);
  if (titleTrailing) {
    titleRow->addWidget(titleTrailing, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
  }
  col->addLayout(titleRow);
  subtitle_ = makeLabel(QString(), TextStyle::small, this);
  subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
  subtitle_->setWordWrap(true);
  // The subtitle's own width is ignored by the layout, so a long one wraps within the page and
  // does not push it wider.
  subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitle_->setContentsMargins(0, 2, 0, 0);
  col->addWidget(subtitle_);
  if (tabs) {
    col->addSpacing(8);
    // Aligned left, the tabs stay at their own width and are not stretched over the heading.
    col->addWidget(tabs, 0, Qt::AlignLeft);
  }
  row->addLayout(col, 1);

  if (!actions.isEmpty()) {
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("pageActions"));
    auto* a = new QHBoxLayout(actions_);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(8);
    for (QWidget* w : actions) a->addWidget(w, 0, Qt::AlignVCenter);
    actions_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(actions_, 0, Qt::AlignTop);
  }
  setTitle(title);
  setSubtitle(subtitle);
}

void PageHeading::setTitle(const QString& title) {
  title_->setText(title);
  title_->setToolTip(QString());
}

void PageHeading::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
  // At most two lines.
  const QFontMetrics fm(subtitle_->font());
  // The 2 px added are the top margin the constructor gave this label. With a line spacing of 16
  // the limit is 34 px.
  subtitle_->setMaximumHeight(fm.lineSpacing() * 2 + 2);
}

// ---- SectionCard and Panel ----------------------------------------------------------

namespace {
void paintCard(QWidget* w, double radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::white));
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
}  // namespace

SectionCard::SectionCard(const QString& title, QWidget* child, const QString& subtitle, QList<QWidget*> actions,
                         int padding, const QString& icon, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("sectionCard"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The title decides whether there is a header at all. Without one the icon, subtitle and actions
  // are not laid out and the two labels are not made, which is why setTitle and setSubtitle test
  // for them and do nothing on such a card.
  if (!title.isEmpty()) {
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 12, 12, 0);
    header->setSpacing(0);
    if (!icon.isEmpty()) {
      auto* i = new QLabel(this);
      i->setPixmap(theme::iconPixmap(icon, theme::color(theme::mutedInk), 18));
      i->setFixedSize(18, 18);
      header->addWidget(i, 0, Qt::AlignVCenter);
      header->addSpacing(8);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    title_ = makeLabel(title, TextStyle::sectionTitle, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(title_);
    subtitle_ = makeLabel(subtitle, TextStyle::small, this);
    subtitle_->setWordWrap(true);
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(subtitle_);
    header->addLayout(texts, 1);
    for (QWidget* a : actions) {
      header->addSpacing(8);
      header->addWidget(a, 0, Qt::AlignVCenter);
    }
    col->addLayout(header);
  }
  if (child) {
    auto* body = new QVBoxLayout();
    body->setContentsMargins(padding, padding, padding, padding);
    body->addWidget(child);
    col->addLayout(body);
  }
}

void SectionCard::setTitle(const QString& title) {
  if (title_) title_->setText(title);
}

void SectionCard::setSubtitle(const QString& subtitle) {
  if (!subtitle_) return;
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void SectionCard::paintEvent(QPaintEvent*) { paintCard(this, 12); }

Panel::Panel(QWidget* child, int padding, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("panel"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(padding, padding, padding, padding);
  if (child) l->addWidget(child);
  // The corners are made once here; resizeEvent finds them again and places them for each new
  // size.
  makeRoundedCorners(this, 12);
}

void Panel::paintEvent(QPaintEvent*) { paintCard(this, 12); }

void Panel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // Clip the content to the rounded shape, smoothed along the arcs.
  placeRoundedCorners(this, roundedCornersOf(this), true);
}

// ---- ErrorLine ----------------------------------------------------------------------

namespace {

// A wrapping sentence that asks for the width of its whole text on one line. QLabel's own
// guess for a short wrapping text is half or a quarter of that, so a line that may not grow
// past its hint (the error line) wrapped where the room was ample, and a column that reckoned
// its height for the full width had no room for the second line.
class SentenceLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const QSize guess = QLabel::sizeHint();
    if (!wordWrap() || text().isEmpty()) return guess;
    const QMargins m = contentsMargins();
    // The advance is rounded; a pixel or two more keeps the text layout from wrapping.
    const int oneLine = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 2;
    // At least QLabel's guess and at most the label's own maximum. A guess of 120 with a line of
    // 302 px gives 302; under a maximum width of 200 it gives 200 and the height of the wrapped
    // lines.
    const int w = std::min(std::max(guess.width(), oneLine), maximumWidth());
    return QSize(w, heightForWidth(w));
  }
};

}  // namespace

ErrorLine::ErrorLine(const QString& message, std::function<void()> onRetry, bool centered, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("errorLine"));
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->setContentsMargins(0, 0, 0, 0);
  // The centred form takes an ordinary label, because fitCentered gives it its sizes by hand. The
  // form in a row relies on its size hint and so needs SentenceLabel.
  if (centered) {
    message_ = makeLabel(QString(), TextStyle::body, this, theme::color(theme::danger));
  } else {
    message_ = new SentenceLabel(this);
    message_->setTextFormat(Qt::PlainText);
    theme::applyTextStyle(message_, TextStyle::body, theme::color(theme::danger));
  }
  message_->setObjectName(QStringLiteral("errorMessage"));
  message_->setWordWrap(true);
  // Room for two lines. This limit lasts for the form in a row; fitCentered lifts it for the
  // centred one.
  message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * 2 + 2);
  if (centered) message_->setAlignment(Qt::AlignCenter);
  centered_ = centered;
  row->addWidget(message_, 1);
  retry_ = makeButton(QStringLiteral("Tekrar dene"), QStringLiteral("text"), this);
  retry_->setObjectName(QStringLiteral("retryButton"));
  theme::setRole(retry_, "short-text");
  row->addWidget(retry_, 0, Qt::AlignVCenter);
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (onRetry_) onRetry_();
  });

  if (centered) {
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* box = new QWidget(this);
    box->setMaximumWidth(520);
    box->setLayout(row);
    outer->addWidget(box, 0, 0, Qt::AlignCenter);
  } else {
    setLayout(row);
    // The line does not grow past its hint, so it stays as wide as its sentence and button, and
    // Retry sits right after the text rather than at the far edge.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
  // These two come last: both reach fitCentered, which reads the message label and the retry
  // button.
  setMessage(message);
  setOnRetry(std::move(onRetry));
}

// The same text again is ignored, so a screen reader does not repeat an error each time its owner
// refreshes.
void ErrorLine::setMessage(const QString& message) {
  if (message_->text() == message) return;
  message_->setText(message);
  fitCentered();
  // A live region: screen readers announce the new text.
  QAccessibleEvent event(message_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void ErrorLine::fitCentered() {
  if (!centered_) return;
  // The centred form is laid out at its size hint, which for wrapping text is a narrow
  // guess: give the sentence the width it needs (up to the box and what the line has) and
  // the height of its lines at that width, so a long sentence is never cut.
  const QFontMetrics metrics(message_->font());
  const int room = width() - 48 - (retry_->isHidden() ? 0 : retry_->sizeHint().width() + 8);
  const int wanted = std::min(metrics.horizontalAdvance(message_->text()) + 4, kCenteredTextWidth);
  // The lower bound of 40 keeps the width usable before the first layout, when the room may come
  // out tiny or negative.
  const int w = std::max(40, std::min(wanted, room));
  message_->setMaximumHeight(QWIDGETSIZE_MAX);
  message_->setMinimumWidth(w);
  // A label that never had a text has no height for a width (-1).
  message_->setMinimumHeight(std::max(0, message_->heightForWidth(w)));
}

void ErrorLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitCentered();
}

QString ErrorLine::message() const { return message_->text(); }

// Without a callback there is no button to press. Showing or hiding it changes the room for the
// sentence, so the centred form is fitted again.
void ErrorLine::setOnRetry(std::function<void()> onRetry) {
  onRetry_ = std::move(onRetry);
  retry_->setVisible(static_cast<bool>(onRetry_));
  fitCentered();
}

// ---- InlineBanner -------------------------------------------------------------------

QString InlineBanner::iconForTone(Tone tone) {
  switch (tone) {
    case Tone::danger: return QStringLiteral("error");
    case Tone::warning: return QStringLiteral("warning");
    case Tone::success: return QStringLiteral("check_circle");
    default: return QStringLiteral("info");
  }
}

InlineBanner::InlineBanner(const QString& text, Tone tone, QWidget* parent)
    : InlineBanner(text, tone, InlineBannerOptions{}, parent) {}

InlineBanner::InlineBanner(const QString& text, Tone tone, InlineBannerOptions options, QWidget* parent)
    : QFrame(parent),
      text_(text),
      tone_(tone),
      givenIcon_(std::move(options.icon)),
      flat_(options.flat),
      onClose_(std::move(options.onClose)) {
  QWidget* trailing = options.trailing;
  setObjectName(QStringLiteral("inlineBanner"));
  setMinimumHeight(36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 6, 6);
  row->setSpacing(0);
  icon_ = new QLabel(this);
  icon_->setFixedSize(16, 16);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  label_ = makeLabel(text, TextStyle::body, this);
  label_->setObjectName(QStringLiteral("bannerText"));
  label_->setWordWrap(true);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  if (trailing) {
    row->addSpacing(8);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  // The close button exists only when a callback was given. Pressing it calls that and nothing
  // more; the banner does not hide itself, so its owner has to.
  if (onClose_) {
    row->addSpacing(4);
    close_ = new AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), std::nullopt,
                               [this] {
                                 if (onClose_) onClose_();
                               },
                               QColor(), 28, this);
    close_->setObjectName(QStringLiteral("bannerClose"));
    row->addWidget(close_, 0, Qt::AlignVCenter);
  }
  sync();
}

// An icon given in the options wins over the one for the tone and stays when setTone is called;
// sync() then still draws it in the new tone's colour.
QString InlineBanner::iconName() const { return givenIcon_.isEmpty() ? iconForTone(tone_) : givenIcon_; }

void InlineBanner::setText(const QString& text) {
  text_ = text;
  label_->setText(text);
}

void InlineBanner::setTone(Tone tone) {
  tone_ = tone;
  sync();
}

void InlineBanner::sync() {
  icon_->setPixmap(theme::iconPixmap(iconName(), theme::toneStrong(tone_), 16));
  update();
}

void InlineBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor strong = theme::toneStrong(tone_);
  // A flat banner fills its whole rectangle and has a faint 1 px line along the bottom, to lie
  // edge to edge in a larger view. The other form is a rounded box with a border of its own.
  if (flat_) {
    p.fillRect(rect(), theme::toneSoft(tone_));
    QColor b = strong;
    b.setAlphaF(0.20f);
    p.fillRect(QRect(0, height() - 1, width(), 1), b);
  } else {
    QColor b = strong;
    b.setAlphaF(0.25f);
    p.setPen(QPen(b, 1));
    p.setBrush(theme::toneSoft(tone_));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
}

// ---- FieldLabel ---------------------------------------------------------------------

FieldLabel::FieldLabel(const QString& label, QWidget* child, const QString& help, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* l = makeLabel(label, TextStyle::label, this);
  l->setObjectName(QStringLiteral("fieldLabel"));
  row->addWidget(l, 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  col->addLayout(row);
  col->addSpacing(6);
  if (child) col->addWidget(child);
  help_ = makeLabel(QString(), TextStyle::small, this);
  help_->setObjectName(QStringLiteral("fieldHelp"));
  help_->setWordWrap(true);
  help_->setContentsMargins(0, 4, 0, 0);
  col->addWidget(help_);
  setHelp(help);
}

// An empty help line is hidden, not just blank, because its 4 px top margin and line height would
// still take up room.
void FieldLabel::setHelp(const QString& help) {
  help_->setText(help);
  help_->setVisible(!help.isEmpty());
}

// ---- SearchField --------------------------------------------------------------------

SearchField::SearchField(const QString& hint, std::function<void(const QString&)> onChanged, bool autofocus,
                         QWidget* parent)
    : QLineEdit(parent), onChanged_(std::move(onChanged)), autofocus_(autofocus) {
  setObjectName(QStringLiteral("searchField"));
  setPlaceholderText(hint);
  setFixedHeight(36);
  setFont(theme::font(TextStyle::body));
  addAction(theme::icon(QStringLiteral("search"), theme::color(theme::mutedInk), 17), QLineEdit::LeadingPosition);
  setClearButtonEnabled(false);
  // textChanged also fires when the program sets the text, so both callbacks hear of that too.
  // onChanged_ runs at each change; the pause timer, present only after setPause, is started at
  // each one.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (onChanged_) onChanged_(text);
    if (pause_) pause_->start();
  });
}

// A second call deletes the old timer first, so a pause still running for the old function does
// not fire. The function gets the text as it stands at the timeout, not as it was when the timer
// started.
void SearchField::setPause(Clock& clock, int ms, std::function<void(const QString&)> fn) {
  delete pause_;
  paused_ = std::move(fn);
  pause_ = new Timer(clock, this);
  pause_->setSingleShot(true);
  pause_->setInterval(ms);
  connect(pause_, &Timer::timeout, this, [this] {
    if (paused_) paused_(text());
  });
}

void SearchField::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  // The flag is cleared on first use: the field takes the focus when it first appears and does not
  // steal it when its page is hidden and shown again.
  if (autofocus_) {
    autofocus_ = false;
    setFocus(Qt::OtherFocusReason);
  }
}

// ---- InfoLine -----------------------------------------------------------------------

InfoLine::InfoLine(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(0);
  auto* l = makeLabel(label, TextStyle::small, this);
  l->setObjectName(QStringLiteral("infoLabel"));
  // A fixed label width makes the values of several lines stacked under each other start at the
  // same place; a longer label wraps.
  l->setFixedWidth(118);
  l->setWordWrap(true);
  row->addWidget(l, 0, Qt::AlignTop);
  value_ = makeLabel(QString(), TextStyle::body, this);
  value_->setObjectName(QStringLiteral("infoValue"));
  value_->setWordWrap(true);
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  row->addWidget(value_, 1, Qt::AlignTop);
  setValue(value);
}

// An empty value shows a dash, so the line reads as "nothing known" and not as something that
// failed to load.
void InfoLine::setValue(const QString& value) { value_->setText(value.isEmpty() ? QStringLiteral("—") : value); }

// ---- Overline -----------------------------------------------------------------------

Overline::Overline(const QString& text, QMargins padding, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("overline"));
  setTextFormat(Qt::PlainText);
  theme::applyTextStyle(this, TextStyle::overline);
  setContentsMargins(padding);
  setOverline(text);
}

// Goes through turkishCaps, while a direct setText would show the text as given. Callers should
// use this one.
void Overline::setOverline(const QString& text) { setText(turkishCaps(text)); }

// ---- TableFooter --------------------------------------------------------------------

TableFooter::TableFooter(const QString& text, QList<QWidget*> actions, QWidget* parent) : QWidget(parent) {
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  // The 1 px top margin keeps the contents clear of the line paintEvent draws there.
  row->setContentsMargins(12, 1, 12, 0);
  row->setSpacing(8);
  text_ = makeLabel(text, TextStyle::small, this);
  text_->setObjectName(QStringLiteral("footerText"));
  row->addWidget(text_, 1, Qt::AlignVCenter);
  for (QWidget* a : actions) row->addWidget(a, 0, Qt::AlignVCenter);
}

void TableFooter::setText(const QString& text) { text_->setText(text); }

void TableFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), theme::color(theme::line));
}

// ---- EmptyState ---------------------------------------------------------------------

namespace {
class IconBox : public QWidget {
 public:
  IconBox(const QString& icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(theme::line), 1));
    p.setBrush(theme::color(theme::fieldFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // A 20 px icon centred in the 44 px box: (44 - 20) / 2 = 12.
    p.drawPixmap(12, 12, theme::iconPixmap(icon_, theme::color(theme::mutedInk), 20, devicePixelRatioF()));
  }

 private:
  QString icon_;
};

// The column of an empty state, placed by hand: every part is centred, each text gets
// the width it is given (the title its one line when there is room, the sentence at most
// 400 px) and the height its lines need at that width, so no line is cut and no part is
// drawn over another. Its height for a width lets the scroll area scroll a column taller
// than the place.
class EmptyColumn : public QWidget {
 public:
  static constexpr int kMargin = 24;
  static constexpr int kTextWidth = 400;

  EmptyColumn() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // The parts, children of the column; no text is shown while `text` is hidden.
  void setParts(QWidget* icon, QLabel* title, QLabel* text, QWidget* button) {
    icon_ = icon;
    title_ = title;
    text_ = text;
    button_ = button;
    // A part shown or hidden later (a button offered only to some) takes or leaves its place.
    for (QWidget* part : {static_cast<QWidget*>(text_), button_}) {
      if (part) part->installEventFilter(this);
    }
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  // The same arrange() that places the parts is run here without a height, so it measures and
  // moves nothing. Asked-for and drawn sizes come from one sum and cannot drift apart.
  int heightForWidth(int width) const override { return arrange(width, std::nullopt) + 2 * kMargin; }
  QSize sizeHint() const override { return {kTextWidth + 2 * kMargin, heightForWidth(kTextWidth + 2 * kMargin)}; }
  // The narrowest width is set by the parts that do not wrap, the icon and the button: a 120 px
  // button gives 120 + 48 = 168. Before setParts there is nothing to measure and the size is left
  // empty.
  QSize minimumSizeHint() const override {
    if (!icon_) return {};
    const int width = std::max(button_ ? button_->sizeHint().width() : 0, icon_->width()) + 2 * kMargin;
    return {width, heightForWidth(width)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), height()); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // These events come when a part itself is shown or hidden, even while the column is not on
    // screen. The new height is announced and the parts are placed at once, since a column whose
    // size stays the same gets no resize event.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
      updateGeometry();
      arrange(width(), height());
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // The height the parts take at `width`; with the column's height, places them there,
  // the group centred in it.
  int arrange(int width, std::optional<int> height) const {
    // A resize or a size question can come before setParts has run.
    if (!icon_) return 0;
    // Keeps the width positive in a column narrower than its margins.
    const int room = std::max(1, width - 2 * kMargin);
    struct Part {
      QWidget* widget;
      int gap, width, height;
    };
    std::vector<Part> parts{{icon_, 0, icon_->width(), icon_->height()}};
    // The title gets its one line plus 4 px so that rounding does not wrap it. An advance of 150
    // gives 154 where there is room; in 100 px it gets 100 and the height of its wrapped lines.
    const int titleWidth = std::min(room, title_->fontMetrics().horizontalAdvance(title_->text()) + 4);
    parts.push_back({title_, 12, titleWidth, title_->heightForWidth(titleWidth)});
    // isHidden asks whether the part was hidden on purpose, not whether it is on screen, so
    // measuring works before the window is shown. A hidden part adds neither its height nor the
    // gap above it.
    if (!text_->isHidden()) {
      const int textWidth = std::min(room, kTextWidth);
      parts.push_back({text_, 4, textWidth, text_->heightForWidth(textWidth)});
    }
    if (button_ && !button_->isHidden()) {
      const QSize hint = button_->sizeHint();
      parts.push_back({button_, 16, std::min(room, hint.width()), hint.height()});
    }
    int total = 0;
    for (const Part& part : parts) total += part.gap + part.height;
    if (!height) return total;
    // Centres the group, but not above the top margin. With parts of 112 px, a column of 300
    // starts them at (300 - 112) / 2 = 94; in one of 120 the result would be 4, so they start at
    // 24.
    int y = std::max(kMargin, (*height - total) / 2);
    for (const Part& part : parts) {
      y += part.gap;
      part.widget->setGeometry((width - part.width) / 2, y, part.width, part.height);
      y += part.height;
    }
    return total;
  }

  QWidget* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QWidget* button_ = nullptr;
};
}  // namespace

EmptyState::EmptyState(const QString& title, const QString& text, const QString& icon, QWidget* button,
                       QWidget* parent)
    : QWidget(parent), icon_(icon) {
  setObjectName(QStringLiteral("emptyState"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The column is stretched to the viewport when there is room, which lets it centre its parts,
  // and keeps the height it asks for when there is not, so the area scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* content = new EmptyColumn();
  auto* iconBox = new IconBox(icon, content);
  // A OneLineLabel with wrapping on. The column sets its geometry by hand, so what counts here is
  // the height it reports for a width.
  auto* t = new OneLineLabel(title, TextStyle::sectionTitle, content);
  t->setObjectName(QStringLiteral("emptyTitle"));
  t->setAlignment(Qt::AlignCenter);
  t->setWordWrap(true);
  text_ = makeLabel(text, TextStyle::small, content);
  text_->setObjectName(QStringLiteral("emptyText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setVisible(!text.isEmpty());
  // The button becomes a child of the column, which places it by coordinates relative to itself
  // and deletes it with the rest.
  if (button) button->setParent(content);
  content->setParts(iconBox, t, text_, button);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Only the column itself is see-through: the button keeps its fill (and its white label).
  content->setObjectName(QStringLiteral("emptyColumn"));
  theme::setRole(content, "clear");
}

// ---- BusyLabel ----------------------------------------------------------------------

BusyLabel::BusyLabel(const QString& label, bool busy, QColor color, int size, QWidget* parent) : QWidget(parent) {
  // Mouse events pass through to the widget beneath, so a click on the words or the loader still
  // presses the button that holds them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* stack = new QStackedLayout(this);
  // Both pages are laid over each other and share one size, large enough for either, so going busy
  // does not resize the button.
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(label, this);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(theme::font(TextStyle::button));
  label_->setAttribute(Qt::WA_TranslucentBackground);
  loader_ = new velmora_loader::VelmoraLoader(size, QStringLiteral("Yükleniyor"), color, this);
  // The stack stretches each page to its full size. The box takes that stretching, and the loader
  // sits centred in it at its own size.
  auto* loaderBox = new QWidget(this);
  auto* lb = new QHBoxLayout(loaderBox);
  lb->setContentsMargins(0, 0, 0, 0);
  lb->addWidget(loader_, 0, Qt::AlignCenter);
  stack->addWidget(label_);
  stack->addWidget(loaderBox);
  loaderBox->raise();
  setBusy(busy);
}

void BusyLabel::setBusy(bool busy) {
  busy_ = busy;
  // The label keeps its place and size while hidden behind the loader (the stack measures
  // hidden pages too). Hidden rather than faded: a fading effect inside another effect (a
  // dialog card's shadow) is not drawn, and the text would vanish or stay.
  label_->setVisible(!busy);
  loader_->setVisible(busy);
}

void BusyLabel::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

}  // namespace components
