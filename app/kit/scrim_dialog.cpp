// Full-window dialogs over a scrim, the scrim behind other dialogs, and the one keyboard
// rule of the program's dialogs.
#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/plain_text.h"
#include "kit/rounded_corners.h"
#include "kit/scrim_dialog.h"
#include "kit/theme.h"
#include "kit/style_role.h"

namespace components {

namespace {

// The corner radius of the dialog cards.
constexpr qreal kDialogCardRadius = 14;
// Where a card's actions stand: from its left and right edges, and above its bottom edge.
constexpr int kDialogActionsSide = 20;
constexpr int kDialogActionsBottom = 18;

// While set, the scrims paint nothing: a picture of the windows under a new full-window
// dialog is taken bare, so that dialog dims them once with its own scrim.
bool takingBarePicture = false;

// The theme's shadow of a dialog card (elevation 12) under `card`, a rectangle of what `p`
// paints: the shadow colour under the card, 8 px lower than the card, fading over 18 px
// around its rounded shape. It is laid in one go (made once per card size), so it looks the
// same laid under a scrim as over one.
void paintCardShadow(QPainter& p, const QRect& card) {
  constexpr int kSpread = 18;
  constexpr int kDrop = 8;
  static QImage shade;
  static QSize madeFor;
  if (madeFor != card.size() || shade.isNull()) {
    madeFor = card.size();
    shade = QImage(card.size() + QSize(2 * kSpread, 2 * kSpread), QImage::Format_ARGB32_Premultiplied);
    const QColor colour = theme::color(theme::shadow);
    const double strongest = colour.alphaF();
    // Each pixel by its distance from the card's rounded shape: the shadow's own alpha on
    // and under the shape, fading out to none 18 px away.
    const double halfW = card.width() / 2.0, halfH = card.height() / 2.0, r = kDialogCardRadius;
    for (int y = 0; y < shade.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shade.scanLine(y));
      const double qy = std::abs(y + 0.5 - kSpread - halfH) - (halfH - r);
      for (int x = 0; x < shade.width(); ++x) {
        const double qx = std::abs(x + 0.5 - kSpread - halfW) - (halfW - r);
        const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
        const double fade = std::clamp(1 - d / kSpread, 0.0, 1.0);
        const double alpha = 1 - std::pow(1 - strongest, fade);
        QColor ink = colour;
        ink.setAlphaF(static_cast<float>(alpha));
        line[x] = qPremultiply(ink.rgba());
      }
    }
  }
  p.drawImage(card.topLeft() + QPoint(-kSpread, kDrop - kSpread), shade);
}

// The scrim laid over a window while one of its dialogs is open: it dims everything of the
// window under the dialog and follows the window's size, and shows the shadow of the
// dialog's card where it lies over the window. The dialog's modality keeps the window's
// input away, so the scrim takes no input itself. Over a card inside a window (a scrim
// dialog's) it follows the card's rounded corners.
class WindowScrim : public QWidget {
 public:
  explicit WindowScrim(QWidget* window, qreal radius = 0, QWidget* card = nullptr)
      : QWidget(window), radius_(radius), card_(card) {
    setObjectName(QStringLiteral("window-scrim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    if (card) card->installEventFilter(this);
    raise();
    show();
  }
  // The scrim a dialog laid over `window` and has not lifted yet, if any.
  static bool over(const QWidget* window) {
    for (QObject* child : window->children()) {
      auto* scrim = dynamic_cast<WindowScrim*>(child);
      if (scrim && !scrim->isHidden()) return true;
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The card's shadow follows the card.
    const QEvent::Type type = event->type();
    if (watched == card_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) update();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    if (takingBarePicture) return;
    QPainter p(this);
    if (radius_ <= 0) {
      p.fillRect(rect(), theme::color(theme::scrim));
    } else {
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath card;
      card.addRoundedRect(QRectF(rect()), radius_, radius_);
      p.fillPath(card, theme::color(theme::scrim));
      p.setClipPath(card);
    }
    if (card_ && card_->isVisible())
      paintCardShadow(p, QRect(mapFromGlobal(card_->mapToGlobal(QPoint(0, 0))), card_->size()));
  }

 private:
  qreal radius_;
  QPointer<QWidget> card_;  // the dialog card standing over the window, shadow and all
};

// The window a dialog was opened over (none for another window).
QWidget* windowUnder(QWidget* window) {
  auto* dialog = qobject_cast<QDialog*>(window);
  QWidget* parent = dialog ? dialog->parentWidget() : nullptr;
  return parent ? parent->window() : nullptr;
}

// The window at the bottom of the stack of dialogs `window` stands on (itself when it is
// no dialog opened over another).
QWidget* bottomWindow(QWidget* window) {
  QWidget* bottom = window;
  for (QWidget* w = windowUnder(window); w && w != bottom; w = windowUnder(w)) bottom = w;
  return bottom;
}

// The pixels `window` shows on screen, read from its backing store once the updates it
// still owes are painted, or none where the store cannot tell them: a window not on screen
// yet, one under a scrim (its store holds it dimmed) or drawing its own scrim, a store that
// is no image or not of the window's size (a resize not painted yet).
QPixmap shownPicture(QWidget* window) {
  if (!window->isVisible() || window->isMinimized() || !window->updatesEnabled() || WindowScrim::over(window) ||
      dynamic_cast<ScrimDialog*>(window)) {
    return {};
  }
  QWindow* handle = window->windowHandle();
  QBackingStore* store = window->backingStore();
  // A store of another size: the window's new size is not painted yet, nor laid out maybe
  // (a resize seen from an event filter).
  if (!handle || !handle->isExposed() || !store || store->size() != window->size()) return {};
  QEvent paintOwed(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window, &paintOwed);
  const qreal ratio = window->devicePixelRatio();
  const QSize pixels = window->size() * ratio;
  QPaintDevice* device = store->size() == window->size() ? store->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return {};
  const auto* image = static_cast<const QImage*>(device);
  if (image->isNull() || image->width() < pixels.width() || image->height() < pixels.height()) return {};
  // The copy goes into the memory the last one used, once the dialog that showed it is gone
  // (while it is open, writing detaches): a whole window's worth of fresh memory costs more
  // to touch the first time than to fill, so one window's pixels stay held between dialogs.
  static QImage copy;
  if (copy.size() != pixels || copy.format() != image->format()) copy = QImage(pixels, image->format());
  const qsizetype row = qsizetype(pixels.width()) * image->depth() / 8;
  for (int y = 0; y < pixels.height(); ++y) std::memcpy(copy.scanLine(y), image->constScanLine(y), size_t(row));
  copy.setDevicePixelRatio(ratio);
  return QPixmap::fromImage(copy, Qt::NoFormatConversion);
}

// What the user sees of `window` without the scrims laid over it: the pixels it shows where
// it has no scrim, else the window drawn anew with its scrims left out.
QPixmap barePicture(QWidget* window) {
  QPixmap picture = shownPicture(window);
  if (!picture.isNull()) return picture;
  takingBarePicture = true;
  picture = window->grab();
  takingBarePicture = false;
  return picture;
}

// What the user sees of `top` and the windows under it, none of them dimmed, in the
// coordinates of the bottom one: the bottom window with each card over it drawn in its
// place and shape, with its shadow (a scrim dialog's card draws its own).
QPixmap stackPicture(QWidget* top) {
  QList<QWidget*> stack;
  for (QWidget* w = top; w && !stack.contains(w); w = windowUnder(w)) stack.prepend(w);
  QWidget* bottom = stack.front();
  QPixmap picture = barePicture(bottom);
  QPainter p(&picture);
  const QPoint origin = bottom->mapToGlobal(QPoint(0, 0));
  for (QWidget* w : stack.mid(1)) {
    if (!w->isVisible()) continue;
    const QPoint at = w->mapToGlobal(QPoint(0, 0)) - origin;
    const QPixmap card = barePicture(w);
    if (!dynamic_cast<ScrimDialog*>(w)) paintCardShadow(p, QRect(at, w->size()));
    const std::vector<QWidget*> corners = roundedCornersOf(w);
    QRegion squares;
    for (QWidget* c : corners) squares += c->geometry();
    p.save();
    if (!w->mask().isEmpty()) p.setClipRegion((w->mask() - squares).translated(at));
    p.drawPixmap(at, card);
    p.restore();
    // Along its arcs the card shows the windows behind it as they were dimmed for it: there
    // its ground (the colour just inside each corner) is laid smoothed over the bare windows.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(w->rect()).translated(at), kDialogCardRadius, kDialogCardRadius);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const QRect square = corners[i]->geometry();
      const QPoint inner(i % 2 ? square.left() : square.right(), i / 2 ? square.top() : square.bottom());
      const qreal ratio = card.devicePixelRatio();
      const QColor ground =
          card.copy(QRect((QPointF(inner) * ratio).toPoint(), QSize(1, 1))).toImage().pixelColor(0, 0);
      p.save();
      p.setClipRect(square.translated(at));
      p.setRenderHint(QPainter::Antialiasing);
      p.fillPath(shape, ground);
      p.restore();
    }
  }
  return picture;
}

// The one keyboard rule of the program's dialogs (every dialog opened over a window comes
// through dimWindowBehind or is a ScrimDialog, and both adopt it):
// - no button is an automatic default: Qt makes every push button of a dialog "auto
//   default", presses the first one for an Enter in a field and the last focused one for
//   an Enter anywhere, so an Enter after a save could open the next row's editor or press
//   "Vazgeç" under a money entry;
// - Enter does what the dialog itself connects: a field's returnPressed (the money amount,
//   the e-mailed code, the next field), or the one button the dialog marks with
//   QPushButton::setDefault (the confirmation's filled button, which also holds the focus);
//   an Enter on any other focused button does nothing (Space still presses it);
// - Escape and a press beside the card go through reject(), which a dialog overrides where
//   it must not close (an entry on its way, a form left only through its buttons).
class DialogKeys : public QObject {
 public:
  static void adopt(QDialog* dialog) {
    static DialogKeys* keys = [] {
      auto* k = new DialogKeys(qApp);
      qApp->installEventFilter(k);
      return k;
    }();
    Q_UNUSED(keys);
    dialog->setProperty(kAdopted, true);
    quiet(dialog);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::Show) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* dialog = qobject_cast<QDialog*>(widget->window());
    if (!dialog || !dialog->property(kAdopted).toBool()) return false;
    auto* button = qobject_cast<QPushButton*>(widget);
    if (type == QEvent::Show) {
      // Before QDialog::setVisible picks its first auto-default button as the default.
      if (widget == dialog) quiet(dialog);
      if (button) button->setAutoDefault(false);
      return false;
    }
    if (type == QEvent::FocusIn) {
      // Before QPushButton::focusInEvent makes a focused auto-default button the default.
      if (button) button->setAutoDefault(false);
      return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (button && !button->isDefault()) {
      event->accept();
      return true;
    }
    if (widget == dialog) {
      // An Enter the focused control left to the dialog. QDialog would press the first
      // default button among all its descendants, the filled button of a question opened
      // over it from that very Enter included: only the dialog's own one is pressed.
      for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->isDefault() && b->window() == dialog && b->isVisible()) {
          if (b->isEnabled()) b->click();
          break;
        }
      }
      event->accept();
      return true;
    }
    return false;
  }

 private:
  using QObject::QObject;
  static constexpr const char* kAdopted = "velmoraDialogKeys";
  static void quiet(QDialog* dialog) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->setAutoDefault(false);
  }
};

}  // namespace

QMargins cardInsets(int top) { return {kDialogActionsSide, top, kDialogActionsSide, kDialogActionsBottom}; }

void dimWindowBehind(QDialog* dialog) {
  if (dialog) DialogKeys::adopt(dialog);
  if (!dialog || dynamic_cast<ScrimDialog*>(dialog)) return;  // a scrim dialog is its own scrim
  QWidget* parent = dialog->parentWidget();
  QWidget* window = parent ? parent->window() : nullptr;
  if (!window || window == dialog) return;
  // one scrim per dialog, gone with it
  if (dialog->property("velmoraScrim").value<QObject*>()) return;
  // Everything the user sees under the new card is dimmed, and once: the window it was
  // opened from and, when that is a card standing over another window, that window too
  // (and so on down), each unless a lower card dimmed it already. A scrim dialog under it
  // shows the windows under it dimmed already: only its card is dimmed, and the walk ends.
  auto dim = [dialog](QWidget* under, qreal radius) {
    auto* scrim = new WindowScrim(under, radius, dialog);
    // A card's smoothed corners stay above its scrim: along their arcs they already show the
    // windows behind it dimmed, and lay that over the card dimmed once.
    for (QWidget* corner : roundedCornersOf(under)) corner->raise();
    if (!dialog->property("velmoraScrim").value<QObject*>())
      dialog->setProperty("velmoraScrim", QVariant::fromValue<QObject*>(scrim));
    QPointer<WindowScrim> guard(scrim);
    auto lift = [guard] {
      if (!guard) return;
      guard->hide();
      guard->deleteLater();
    };
    QObject::connect(dialog, &QDialog::finished, scrim, lift);
    QObject::connect(dialog, &QObject::destroyed, scrim, lift);
  };
  QList<QWidget*> seen;
  for (QWidget* w = window; w && !seen.contains(w); w = windowUnder(w)) {
    seen << w;
    if (auto* scrimDialog = dynamic_cast<ScrimDialog*>(w)) {
      dim(scrimDialog->card(), kDialogCardRadius);
      break;
    }
    if (!WindowScrim::over(w)) dim(w, 0);
  }
  shapeAsCard(dialog);
}

ScrimDialog::ScrimDialog(QWidget* window, bool dismissible)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog), window_(window), dismissible_(dismissible) {
  seeThroughWhereComposited(this);
  setModal(true);
  DialogKeys::adopt(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(32, 24, 32, 24);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("scrimCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  theme::setRole(card_, "scrim-card");
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(36);
  shadow->setOffset(0, 8);
  shadow->setColor(theme::color(theme::shadow));
  card_->setGraphicsEffect(shadow);
  outer->addWidget(card_, 0, Qt::AlignCenter);
  // Over a card it covers the whole window under the stack of cards, as over that window.
  if (window_) bottom_ = bottomWindow(window_);
  if (bottom_) bottom_->installEventFilter(this);
  cover();
}

void ScrimDialog::cover() {
  if (bottom_) {
    setGeometry(QRect(bottom_->mapToGlobal(QPoint(0, 0)), bottom_->size()));
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(screen->availableGeometry());
  }
  // A move shows the same window; only a new size needs a new picture of it.
  if (isVisible() && !backdrop_.isNull() && backdrop_.deviceIndependentSize().toSize() != size()) takeBackdrop();
}

void ScrimDialog::takeBackdrop() {
  // The windows under are drawn bare and dimmed here once, the cards on them included.
  backdrop_ = window_ && window_ != bottom_ ? stackPicture(window_) : windowPicture(window_);
#if defined(Q_OS_WIN)
  backdrop_ = QPixmap();
#endif
  update();
}

void ScrimDialog::showEvent(QShowEvent* e) {
  takeBackdrop();
  QDialog::showEvent(e);
}

bool ScrimDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bottom_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) cover();
  return QDialog::eventFilter(watched, event);
}

void ScrimDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (takingBarePicture) {
    p.drawPixmap(rect(), backdrop_);
    return;
  }
  paintScrim(p, this, backdrop_);
}

QPixmap windowPicture(QWidget* window) {
#if defined(Q_OS_WIN)
  Q_UNUSED(window);
  return QPixmap();
#else
  return window ? barePicture(window) : QPixmap();
#endif
}

void seeThroughWhereComposited(QWidget* dialog) {
#if defined(Q_OS_WIN)
  dialog->setAttribute(Qt::WA_TranslucentBackground);
#else
  // paintScrim covers every pixel: the window's background is not filled first.
  dialog->setAttribute(Qt::WA_OpaquePaintEvent);
#endif
}

void paintScrim(QPainter& p, QWidget* dialog, const QPixmap& backdrop, QColor scrim) {
  const QRect r = dialog->rect();
  if (!backdrop.isNull()) {
    p.drawPixmap(r, backdrop);
  } else if (!dialog->testAttribute(Qt::WA_TranslucentBackground)) {
    p.fillRect(r, theme::color(theme::pageBackground));
  }
  p.fillRect(r, scrim.isValid() ? scrim : theme::color(theme::scrim));
}

void ScrimDialog::mousePressEvent(QMouseEvent* e) {
  if (!card_->geometry().contains(e->position().toPoint())) {
    if (dismissible_) reject();
    return;
  }
  QDialog::mousePressEvent(e);
}

namespace {

// Keeps a frameless dialog's window cut to a card with the theme's radius, centred over the
// window it was opened from and 32 across and 24 down inside the window under the cards (a
// card larger than that room is cut down to it, its minimum size too), also when those
// windows are resized or moved under it: a card cut down for a smaller window takes back
// the size it had asked for when the window grows again. A window's shape cuts whole
// pixels: the corners are smoothed over the windows under the card.
class CardShape : public QObject {
 public:
  explicit CardShape(QWidget* dialog)
      : QObject(dialog), dialog_(dialog), corners_(makeRoundedCorners(dialog, int(kDialogCardRadius))) {
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched != dialog_) {
      // The window it stands over, or the one under the cards, changed its size or place.
      if ((type == QEvent::Resize || type == QEvent::Move) && dialog_->isVisible() && !placing_) place();
      return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::Resize || type == QEvent::Show) {
      if (type == QEvent::Resize && !placing_) wanted_ = static_cast<QResizeEvent*>(event)->size();
      if (dialog_->isVisible() && !placing_) place();
      placeRoundedCorners(dialog_, corners_, true);
    } else if (type == QEvent::Move) {
      // Another place on screen has other windows under its corners.
      for (QWidget* c : corners_) static_cast<RoundedCorner*>(c)->forgetBackdrop();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Follows `window` (once).
  void follow(QWidget* window) {
    if (!window || followed_.contains(window)) return;
    followed_ << window;
    window->installEventFilter(this);
  }
  void place() {
    QWidget* over = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr;
    if (!over) return;
    QWidget* window = over;
    while (auto* card = qobject_cast<QDialog*>(window)) {
      if (!card->parentWidget()) break;
      window = card->parentWidget()->window();
    }
    follow(over);
    follow(window);
    const QRect room = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(32, 24, -32, -24);
    placing_ = true;
    // The card never grows past its room: a minimum larger than the room (its layout's,
    // or the dialog's own) is lowered to it, and the content fits in what the card has;
    // in a larger room it takes back what it had asked for. A window too small to leave
    // any room (a bare host of a button) keeps the card's own.
    const QSize least = asked_.isValid() ? asked_ : dialog_->minimumSize();
    if (!room.isEmpty() && least != least.boundedTo(room.size())) {
      if (!asked_.isValid()) asked_ = least;
      dialog_->setMinimumSize(least.boundedTo(room.size()));
    } else if (asked_.isValid()) {
      dialog_->setMinimumSize(asked_);
      asked_ = QSize();
    }
    placing_ = false;
    const QSize wanted = wanted_.isValid() ? wanted_ : dialog_->size();
    const QSize size = (room.isEmpty() ? wanted : wanted.boundedTo(room.size())).expandedTo(dialog_->minimumSize());
    const QRect under(over->mapToGlobal(QPoint(0, 0)), over->size());
    QPoint at = under.center() - QPoint(size.width() / 2, size.height() / 2);
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    placing_ = true;
    if (size != dialog_->size()) dialog_->resize(size);
    if (at != dialog_->pos()) dialog_->move(at);
    placing_ = false;
  }
  QWidget* dialog_;
  std::vector<QWidget*> corners_;
  QList<QPointer<QWidget>> followed_;
  QSize wanted_;  // the size the dialog last gave itself (not one the room cut it to)
  QSize asked_;   // the minimum the dialog had before the room lowered it
  bool placing_ = false;
};

}  // namespace

void shapeAsCard(QDialog* dialog) {
  if (!dialog || dynamic_cast<ScrimDialog*>(dialog) || (dialog->windowFlags() & Qt::FramelessWindowHint)) return;
  // Without the window frame the frame's title is gone: a dialog that does not show its
  // title itself (alone or in a longer heading, "Işıl Çelik · Duraklar") gets it as its
  // first line. A label that holds the title's letters only inside a longer word or text
  // ("Notlar bu sipariş için" for "Not") does not show it.
  const QString title = dialog->windowTitle();
  bool carriesTitle = title.isEmpty();
  for (QLabel* label : dialog->findChildren<QLabel*>())
    carriesTitle |= label->text() == title || label->text().split(QStringLiteral(" · ")).contains(title);
  if (!carriesTitle) {
    if (auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
        column && column->direction() == QBoxLayout::TopToBottom) {
      auto* heading = makeLabel(title, theme::TextStyle::pageTitle, dialog);
      heading->setObjectName(QStringLiteral("dialogTitle"));
      heading->setWordWrap(true);
      column->insertWidget(0, heading);
    }
  }
  // The card's insets: its actions stand 20 from its sides and 18 above its bottom edge (a
  // card whose parts run to its edges, with no insets of its own, keeps them so).
  if (auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
      column && column->direction() == QBoxLayout::TopToBottom && !column->contentsMargins().isNull()) {
    column->setContentsMargins(cardInsets(column->contentsMargins().top()));
  }
  dialog->setWindowFlag(Qt::FramelessWindowHint, true);
  new CardShape(dialog);
}

}  // namespace components
