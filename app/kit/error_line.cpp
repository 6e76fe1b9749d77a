#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

namespace components {

using theme::TextStyle;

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
  if (centered) {
    message_ = makeLabel(QString(), TextStyle::body, this, theme::color(theme::danger));
  } else {
    message_ = new SentenceLabel(this);
    message_->setTextFormat(Qt::PlainText);
    theme::applyTextStyle(message_, TextStyle::body, theme::color(theme::danger));
  }
  message_->setObjectName(QStringLiteral("errorMessage"));
  // Every line of the sentence shows: the line (and the dialog or panel holding it) takes
  // the height the sentence needs at its width.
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
    box->setMaximumWidth(520);
    box->setLayout(row);
    outer->addWidget(box, 0, 0, Qt::AlignCenter);
  } else {
    setLayout(row);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
  setMessage(message);
  setOnRetry(std::move(onRetry));
}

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
  const int w = std::max(40, std::min(wanted, room));
  message_->setMinimumWidth(w);
  // A label that never had a text has no height for a width (-1).
  message_->setMinimumHeight(std::max(0, message_->heightForWidth(w)));
}

void ErrorLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitCentered();
}

QString ErrorLine::message() const { return message_->text(); }

void ErrorLine::setOnRetry(std::function<void()> onRetry) {
  onRetry_ = std::move(onRetry);
  retry_->setVisible(static_cast<bool>(onRetry_));
  fitCentered();
}

}  // namespace components
