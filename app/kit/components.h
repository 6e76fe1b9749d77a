#pragma once
// The shared visual kit: text helpers, notices, the confirmation dialog and the small
// views every screen is assembled from. Every view draws itself from its inputs and
// updates in place when a setter changes one of them.

#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/async.h"
#include "kit/theme.h"

class Clock;
class Timer;
class QApplication;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;
class QScrollArea;

namespace velmora_loader {
class VelmoraLoader;
}

namespace components {

// ---- Text helpers -------------------------------------------------------------------

// Turkish capitals: i -> İ, ı -> I, then the standard upper-casing.
QString turkishCaps(const QString& text);
// The count as decimal text below 100, "99+" from 100 on.
QString badgeText(qint64 count);
// Whole minutes and hours, sign ignored: "şimdi", "7 dk", "2 sa", "1 sa 5 dk".
QString shortDuration(qint64 milliseconds);
// Age of an ISO-8601 timestamp relative to `now`: "" when not a timestamp, "şimdi" under a
// minute (also for the future), else shortDuration(...) + " önce".
QString agoLabel(const QString& isoTimestamp, const QDateTime& now);

// The program-wide counter of local preference writes that open views also show.
class PreferenceChanges : public QObject {
  Q_OBJECT
 public:
  int value() const { return value_; }
  void bump() {
    ++value_;
    emit changed();
  }
 signals:
  void changed();

 private:
  int value_ = 0;
};
PreferenceChanges& preferenceChanges();

// ---- Notices ------------------------------------------------------------------------

struct NoticeAction {
  QString label;
  std::function<void()> onPressed;
};

// The message host of a window. The application frame makes one for its window; notices
// asked for in a window without a host are not shown.
class NoticeHost : public QObject {
  Q_OBJECT
 public:
  NoticeHost(QWidget* window, Clock& clock);
  ~NoticeHost() override;

  static NoticeHost* of(QWidget* context);

  // A notice with a `key` while the one on screen was shown with the same key updates that
  // one in place (its text and its action) instead of replacing it.
  void show(const QString& message, bool error, const std::optional<QString>& actionLabel,
            std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key = QString());
  // The notice on screen, or null.
  QWidget* current() const { return current_; }
  // The key the notice on screen was shown with ("" when none or without one).
  QString currentKey() const { return current_ ? key_ : QString(); }
  void dismiss();
  // Removes the notice on screen and the pictures of leaving ones at once (no exit
  // motion), for a window whose content ends, such as a session that is over.
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void leave(QFrame* notice);
  void update(const QString& message, const std::optional<QString>& actionLabel, std::function<void()> onAction);
  // Dismisses the notice on screen after its lifetime unless it was shown or updated since.
  void expireLater(int serial);
  // Shows the current notice, or keeps it waiting while a dialog stands over the window.
  void appear();
  // The modal dialog standing over the window (directly or over another of its dialogs).
  QWidget* dialogOver() const;

  QWidget* window_;
  Clock& clock_;
  QPointer<QFrame> current_;
  bool extraActions_ = false;
  QString key_;
  std::function<void()> action_;  // the trailing action of the notice on screen
  bool expires_ = false;          // the notice on screen goes by itself
  int serial_ = 0;
  QPointer<QWidget> waitingFor_;  // the dialog a waiting notice comes after
};

void notice(QWidget* context, const QString& message, bool error = false,
            const std::optional<QString>& actionLabel = std::nullopt, std::function<void()> onAction = {},
            const QList<NoticeAction>& actions = {}, const QString& key = QString());

// A modal yes-or-no question over the context's window. Completes with true only when
// the filled button was pressed.
Task<bool> confirm(QWidget* context, const QString& title, const QString& message,
                   const QString& action = QStringLiteral("Onayla"), bool danger = false);

// A modal dialog over the whole of a window: the scrim dims the window behind it and the
// white card in its middle holds the content (the caller sizes the card and lays it out).
// Opened from a card, it covers the whole window under that card and dims both once.
// Esc, and when `dismissible` a press on the scrim, close it without an answer. It follows
// the window's moves and resizes; without a window it covers the screen. On Windows the
// dialog is see-through and the window shows live through the scrim; elsewhere a window
// system may not composite see-through windows (they show black), so the window is drawn
// from a picture taken as the dialog shows and whenever it follows the window.
class ScrimDialog : public QDialog {
 public:
  explicit ScrimDialog(QWidget* window, bool dismissible = true);
  QFrame* card() const { return card_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cover();
  void takeBackdrop();
  QPointer<QWidget> window_;
  QPointer<QWidget> bottom_;  // the window under the stack of cards it was opened over
  QFrame* card_;
  bool dismissible_;
  QPixmap backdrop_;  // the window behind, where it is drawn from a picture
};

// The picture a scrim dialog shows of the window behind it: empty on Windows, where the
// dialog is see-through and the window shows live; elsewhere the window's own pixels,
// since a window system need not composite see-through windows.
QPixmap windowPicture(QWidget* window);
// Makes a full-window dialog see-through where the window system composites it (Windows).
void seeThroughWhereComposited(QWidget* dialog);
// Paints the window behind (its picture, or the page background where there is none and
// the dialog is opaque) and the scrim over it, across the whole dialog.
void paintScrim(QPainter& p, QWidget* dialog, const QPixmap& backdrop, QColor scrim = QColor());

// Dims the window a dialog stands over with the theme's scrim until the dialog closes
// (a scrim dialog brings its own) and shapes the dialog as a card (shapeAsCard). openModal
// does it for every dialog it opens.
void dimWindowBehind(QDialog* dialog);

// Draws a dialog as the theme's dialog card: without the window frame, its corners cut to
// radius 14, so the dimmed window shows around them. A dialog that does not show its
// title (its window title) itself gets it as its first line, in the page-title style.
void shapeAsCard(QDialog* dialog);

// Keeps a window of fixed width as tall as its content needs whenever the content changes
// (an error box or a field's message appearing), so nothing in it is squeezed or cut.
void fitHeightToContent(QWidget* window);
// Keeps a scroll area as high as its content while that is at most `most` pixels (a field's
// message or a list makes the content grow), scrolling beyond: no empty band under a short
// content, no scrolling where the window has room.
void fitScrollToContent(QScrollArea* scroll, int most);

// Opens a modal dialog that deletes itself when closed, over the scrim of its window. The
// task settles with the dialog's result code while the dialog still exists
// (QDialog::Rejected when it is destroyed without an answer).
Task<int> openModal(QDialog* dialog);

// ---- Views --------------------------------------------------------------------------

// A label that shows outside text as plain text in one of the theme's styles.
QLabel* makeLabel(const QString& text, theme::TextStyle style, QWidget* parent = nullptr, QColor color = QColor());

// A plain-text label that prefers its text on one line. Without word wrap it keeps its
// whole text (text()) but draws it cut with an ellipsis when its place is narrower, and
// so never asks for more width than an ellipsis. With word wrap it asks for its one-line
// width and goes onto further lines only when its place is narrower than that.
class OneLineLabel : public QLabel {
 public:
  OneLineLabel(const QString& text, theme::TextStyle style, QWidget* parent = nullptr, QColor color = QColor());
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A one-line plain-text label that sets its figures of equal width (tabular figures): each
// digit takes the width of the widest one, so figures stand in columns and a changing value
// does not shift. The font's own digits are proportional.
class TabularLabel : public QLabel {
 public:
  TabularLabel(const QString& text, theme::TextStyle style, QWidget* parent = nullptr, QColor color = QColor());
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The width of `text` with tabular figures in `metrics`.
  static int tabularWidth(const QFontMetrics& metrics, const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A chip of the tone's colours with a dot and the status label.
class StatusPill : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPill(const QString& code, std::optional<QString> label = std::nullopt,
                      std::optional<Tone> tone = std::nullopt, QWidget* parent = nullptr);
  void set(const QString& code, std::optional<QString> label = std::nullopt, std::optional<Tone> tone = std::nullopt);
  QString text() const { return text_; }
  Tone tone() const { return tone_; }
  // Paints a pill into box (vertically centred, as wide as the text needs at most); for
  // table cells and other painted views.
  static void paint(QPainter& painter, const QRectF& box, const QString& text, Tone tone);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  Tone tone_ = Tone::neutral;
};

class StatusDot : public QWidget {
  Q_OBJECT
 public:
  StatusDot(QColor color, int size, QWidget* parent = nullptr);
  void setColor(QColor color);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

// A rounded count; takes no space when count < 1 and showZero is false.
class CountBadge : public QWidget {
  Q_OBJECT
 public:
  explicit CountBadge(qint64 count = 0, Tone tone = Tone::danger, bool showZero = false, bool muted = false,
                      QWidget* parent = nullptr);
  void set(qint64 count, Tone tone, bool showZero = false, bool muted = false);
  void setCount(qint64 count);
  qint64 count() const { return count_; }
  bool isDrawn() const { return count_ >= 1 || showZero_; }
  bool isQuiet() const { return muted_ || count_ < 1; }
  QString text() const;
  QColor background() const;
  QColor foreground() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();
  qint64 count_ = 0;
  Tone tone_ = Tone::danger;
  bool showZero_ = false;
  bool muted_ = false;
};

// A small key cap ("Enter", "Esc", "↑↓").
class KeyHint : public QWidget {
  Q_OBJECT
 public:
  explicit KeyHint(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
};

// A square icon button with a tooltip (and an optional shortcut shown in it).
class AppIconButton : public QToolButton {
  Q_OBJECT
 public:
  AppIconButton(const QString& icon, const QString& tooltip, std::optional<QString> shortcut = std::nullopt,
                std::function<void()> onPressed = {}, QColor color = QColor(), int size = 32,
                QWidget* parent = nullptr);
  void setOnPressed(std::function<void()> onPressed);
  void setTooltipText(const QString& tooltip, std::optional<QString> shortcut = std::nullopt);
  void setIconName(const QString& icon, QColor color = QColor());
  static QString tooltipFor(const QString& tooltip, const std::optional<QString>& shortcut);

 private:
  std::function<void()> onPressed_;
  QString iconName_;
  QColor color_;
};

// Segmented filter tabs; the control keeps no selection of its own.
struct FilterTabItem {
  std::optional<qint64> count;
  QString key;
  QString label;
  QVariant value;
};

class FilterTab;

class FilterTabs : public QWidget {
  Q_OBJECT
 public:
  FilterTabs(QList<FilterTabItem> items, QVariant value, std::function<void(const QVariant&)> onChanged,
             bool expand = false, QWidget* parent = nullptr);
  void setItems(QList<FilterTabItem> items);
  void setValue(const QVariant& value);
  QVariant value() const { return value_; }
  const QList<FilterTabItem>& items() const { return items_; }
  // The tab view of item i (its object name is the item's key).
  QWidget* tab(int index) const;
  bool isSelected(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 signals:
  void tabPressed(const QVariant& value);

 private:
  friend class FilterTab;
  void pressed(int index);
  void sync();

  QList<FilterTabItem> items_;
  QVariant value_;
  std::function<void(const QVariant&)> onChanged_;
  bool expand_;
  QList<FilterTab*> tabs_;
  QWidget* row_ = nullptr;
  QHBoxLayout* rowLayout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

// The heading row at the top of a page.
class PageHeading : public QWidget {
  Q_OBJECT
 public:
  PageHeading(const QString& title, const QString& subtitle = QString(), QList<QWidget*> actions = {},
              QWidget* titleTrailing = nullptr, FilterTabs* tabs = nullptr, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  bool hasActions() const { return actions_ != nullptr; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* actions_ = nullptr;
};

// A white card with a line border, radius 12 and an optional header row.
class SectionCard : public QFrame {
  Q_OBJECT
 public:
  SectionCard(const QString& title, QWidget* child, const QString& subtitle = QString(), QList<QWidget*> actions = {},
              int padding = 16, const QString& icon = QString(), QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
};

// A white box with a line border and radius 12 that clips its child.
class Panel : public QFrame {
  Q_OBJECT
 public:
  explicit Panel(QWidget* child, int padding = 0, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
};

// The one way a screen shows a failure in place.
class ErrorLine : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorLine(const QString& message, std::function<void()> onRetry = {}, bool centered = false,
                     QWidget* parent = nullptr);
  void setMessage(const QString& message);
  void setOnRetry(std::function<void()> onRetry);
  QString message() const;
  QLabel* messageLabel() const { return message_; }
  QPushButton* retryButton() const { return retry_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitCentered();
  // The widest the centred form sets its sentence before wrapping it.
  static constexpr int kCenteredTextWidth = 420;
  QLabel* message_;
  QPushButton* retry_;
  std::function<void()> onRetry_;
  bool centered_ = false;
};

// What an InlineBanner carries besides its text and tone.
struct InlineBannerOptions {
  QString icon;                   // the tone's icon when empty
  QWidget* trailing = nullptr;    // a control at the line's end
  std::function<void()> onClose;  // when set, a close button runs it
  bool flat = false;              // drawn without its tinted box
};

class InlineBanner : public QFrame {
  Q_OBJECT
 public:
  explicit InlineBanner(const QString& text, Tone tone, QWidget* parent = nullptr);
  InlineBanner(const QString& text, Tone tone, InlineBannerOptions options, QWidget* parent = nullptr);
  void setText(const QString& text);
  void setTone(Tone tone);
  // Name of the icon shown (the given one, else the tone's).
  QString iconName() const;
  AppIconButton* closeButton() const { return close_; }
  static QString iconForTone(Tone tone);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void sync();
  QString text_;
  Tone tone_;
  QString givenIcon_;
  bool flat_;
  QLabel* icon_;
  QLabel* label_;
  AppIconButton* close_ = nullptr;
  std::function<void()> onClose_;
};

class FieldLabel : public QWidget {
  Q_OBJECT
 public:
  FieldLabel(const QString& label, QWidget* child, const QString& help = QString(), QWidget* trailing = nullptr,
             QWidget* parent = nullptr);
  void setHelp(const QString& help);

 private:
  QLabel* help_;
};

// A single-line search box. onChanged runs after every edit; a screen that wants a pause
// before searching sets one with setPause().
class SearchField : public QLineEdit {
  Q_OBJECT
 public:
  SearchField(const QString& hint, std::function<void(const QString&)> onChanged, bool autofocus = false,
              QWidget* parent = nullptr);
  // Calls fn with the text once `ms` pass without another edit.
  void setPause(Clock& clock, int ms, std::function<void(const QString&)> fn);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  std::function<void(const QString&)> onChanged_;
  std::function<void(const QString&)> paused_;
  Timer* pause_ = nullptr;
  bool autofocus_;
};

// One label and value line of a detail view.
class InfoLine : public QWidget {
  Q_OBJECT
 public:
  InfoLine(const QString& label, const QString& value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QLabel* valueLabel() const { return value_; }

 private:
  QLabel* value_;
};

// Small heading in capitals over a group of lines.
class Overline : public QLabel {
  Q_OBJECT
 public:
  explicit Overline(const QString& text, QMargins padding = QMargins(), QWidget* parent = nullptr);
  void setOverline(const QString& text);
};

class TableFooter : public QWidget {
  Q_OBJECT
 public:
  TableFooter(const QString& text, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* text_;
};

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& title, const QString& text, const QString& icon, QWidget* button = nullptr,
             QWidget* parent = nullptr);
  QLabel* textLabel() const { return text_; }
  const QString& iconName() const { return icon_; }

 private:
  QLabel* text_;
  QString icon_;
};

// A button's label with the brand loader over it while busy; the label keeps its place.
class BusyLabel : public QWidget {
  Q_OBJECT
 public:
  explicit BusyLabel(const QString& label, bool busy = false, QColor color = QColor(), int size = 18,
                     QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  QLabel* label() const { return label_; }
  velmora_loader::VelmoraLoader* loader() const { return loader_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QLabel* label_;
  velmora_loader::VelmoraLoader* loader_;
  bool busy_ = false;
};

// A tooltip showing outside text as plain text (line breaks kept).
QString plainToolTip(const QString& text);
// The program-wide guard of outside text: every label left to guess its format shows its
// text as plain text (a label meant for markup says Qt::RichText), and every tooltip not
// already made by plainToolTip shows as plain text. Installed once on the application.
void installPlainTextGuard(QApplication& app);

// A text button of the theme in one of its variants ("filled", "outlined", "text", "danger").
QPushButton* makeButton(const QString& text, const QString& variant = QStringLiteral("filled"),
                        QWidget* parent = nullptr);
class BusyLabel;
// A text button whose label is a BusyLabel (the brand loader over the label while busy);
// `label` receives it.
QPushButton* makeBusyButton(const QString& text, BusyLabel*& label, const QString& variant = QStringLiteral("filled"),
                            QWidget* parent = nullptr);

// Sets a property that the theme's style sheet reads ("variant", "chosen", …) and, when it
// changed, polishes the widget again: the style sheet reads properties only when polishing.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
// A button's look ("filled", "outlined", "text", …) after it was made.
void setButtonVariant(QPushButton* button, const QString& variant);

}  // namespace components
