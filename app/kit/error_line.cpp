#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>

#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/theme.h"
#include "kit/style_role.h"

namespace components {

using theme::TextStyle;

namespace {

// The sentence of an error line, shown on at most two whole lines: when it needs more at
// the label's width, the second line ends in "…". The label keeps the whole sentence as
// its accessible name, so the live region announces all of it.
class SentenceLabel : public QLabel {
 public:
  explicit SentenceLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
  void setSentence(const QString& sentence) {
    sentence_ = sentence;
    setAccessibleName(sentence);
    refit();
  }
  const QString& sentence() const { return sentence_; }
  // The width of the whole sentence on one line: QLabel's own guess for a short wrapping
  // text is half or a quarter of that, so a line that may not grow past its hint wrapped
  // where the room was ample.
  QSize sizeHint() const override {
    const QSize guess = QLabel::sizeHint();
    if (sentence_.isEmpty()) return guess;
    // The advance is rounded; a pixel or two more keeps the text layout from wrapping.
    const int oneLine = fontMetrics().horizontalAdvance(sentence_) + sideRoom() + 2;
    const int w = std::min(std::max(guess.width(), oneLine), maximumWidth());
    return QSize(w, heightForWidth(w));
  }
  QSize minimumSizeHint() const override {
    const QSize least = QLabel::minimumSizeHint();
    return QSize(least.width(), std::min(least.height(), heightForWidth(least.width())));
  }
  int heightForWidth(int width) const override {
    if (sentence_.isEmpty()) return QLabel::heightForWidth(width);
    const QString shown = shownAt(width - sideRoom());
    const QRect box = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - sideRoom()), QWIDGETSIZE_MAX),
                                                 Qt::TextWordWrap | int(alignment()), shown);
    const QMargins m = contentsMargins();
    return box.height() + m.top() + m.bottom() + 2 * margin();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    refit();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) refit();
  }

 private:
  int sideRoom() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
  }
  // The sentence as it fits on two lines of `width`: itself when it does, else its first
  // line and the rest cut to one line ending in "…".
  QString shownAt(int width) const {
    if (width <= 0) return sentence_;
    QTextLayout layout(sentence_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    while (lines.size() < 3) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      lines << line;
    }
    layout.endLayout();
    if (lines.size() <= 2) return sentence_;
    const QString first = sentence_.mid(lines[0].textStart(), lines[0].textLength()).trimmed();
    const QString rest = sentence_.mid(lines[1].textStart()).trimmed();
    return first + u'\n' + fontMetrics().elidedText(rest, Qt::ElideRight, width);
  }
  void refit() {
    // Until a layout gave the label its width, the whole sentence.
    const QString shown = testAttribute(Qt::WA_Resized) ? shownAt(contentsRect().width() - 2 * margin()) : sentence_;
    if (text() != shown) setText(shown);
  }
  QString sentence_;
};

}  // namespace

ErrorLine::ErrorLine(const QString& message, std::function<void()> onRetry, bool centered, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("errorLine"));
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
  row_ = row;
  row->setSpacing(8);
  row->setContentsMargins(0, 0, 0, 0);
  message_ = new SentenceLabel(this);
  theme::applyTextStyle(message_, TextStyle::body, theme::color(theme::danger));
  message_->setObjectName(QStringLiteral("errorMessage"));
  // At most two lines, each shown whole: the line (and the dialog or panel holding it)
  // takes their height at its width.
  message_->setWordWrap(true);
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
    box->setMaximumWidth(kCenteredRowWidth);
    box->setLayout(row);
    outer->addWidget(box, 0, 0, Qt::AlignCenter);
    // The line takes the width of its place and fits its sentence to it (fitCentered): the
    // sentence's width set for an earlier width never holds the line wider than its place.
    setMinimumWidth(48 + 40);
  } else {
    setLayout(row);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
  setMessage(message);
  setOnRetry(std::move(onRetry));
}

void ErrorLine::setMessage(const QString& message) {
  auto* sentence = static_cast<SentenceLabel*>(message_);
  if (sentence->sentence() == message) return;
  sentence->setSentence(message);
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
  const int oneLine = metrics.horizontalAdvance(message()) + 4;
  const int inner = std::min(width() - 48, kCenteredRowWidth);  // 24 of space on each side
  const int button = retry_->isHidden() ? 0 : retry_->sizeHint().width() + 8;
  // Where the sentence (at the width it takes beside the button) and "Tekrar dene" do not
  // fit side by side, the button goes under the sentence, which takes the whole width.
  const bool stacked = button > 0 && std::min(oneLine, kCenteredTextWidth) + button > inner;
  if (row_->direction() != (stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight)) {
    row_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    row_->setAlignment(retry_, stacked ? Qt::AlignHCenter : Qt::AlignVCenter);
  }
  const int wanted = stacked ? oneLine : std::min(oneLine, kCenteredTextWidth);
  const int w = std::max(40, std::min(wanted, stacked ? inner : inner - button));
  message_->setMinimumWidth(w);
  // A label that never had a text has no height for a width (-1).
  message_->setMinimumHeight(std::max(0, message_->heightForWidth(w)));
}

void ErrorLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitCentered();
}

QString ErrorLine::message() const { return static_cast<SentenceLabel*>(message_)->sentence(); }

void ErrorLine::setOnRetry(std::function<void()> onRetry) {
  onRetry_ = std::move(onRetry);
  retry_->setVisible(static_cast<bool>(onRetry_));
  fitCentered();
}

}  // namespace components
