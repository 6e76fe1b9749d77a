#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/empty_state.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

namespace components {

using theme::TextStyle;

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
  int heightForWidth(int width) const override { return arrange(width, std::nullopt) + 2 * kMargin; }
  QSize sizeHint() const override { return {kTextWidth + 2 * kMargin, heightForWidth(kTextWidth + 2 * kMargin)}; }
  // The narrowest the parts fit, and the least height they take at any width: the height at
  // the width of the hint, past which no line wraps. A scroll area holding the column takes
  // the larger of this and the height for its real width, so the height at the narrowest
  // width would make it scroll a column that fits.
  QSize minimumSizeHint() const override {
    if (!icon_) return {};
    const int width = std::max(button_ ? button_->sizeHint().width() : 0, icon_->width()) + 2 * kMargin;
    return {width, heightForWidth(std::max(width, sizeHint().width()))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), height()); }
  bool eventFilter(QObject* watched, QEvent* event) override {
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
    if (!icon_) return 0;
    const int room = std::max(1, width - 2 * kMargin);
    struct Part {
      QWidget* widget;
      int gap, width, height;
    };
    std::vector<Part> parts{{icon_, 0, icon_->width(), icon_->height()}};
    const int titleWidth = std::min(room, title_->fontMetrics().horizontalAdvance(title_->text()) + 4);
    parts.push_back({title_, 12, titleWidth, title_->heightForWidth(titleWidth)});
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

EmptyState::EmptyState(const QString& title, const QString& text, const QString& icon, QWidget* button, QWidget* parent)
    : QWidget(parent), icon_(icon) {
  setObjectName(QStringLiteral("emptyState"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* content = new EmptyColumn();
  auto* iconBox = new IconBox(icon, content);
  auto* t = new OneLineLabel(title, TextStyle::sectionTitle, content);
  t->setObjectName(QStringLiteral("emptyTitle"));
  t->setAlignment(Qt::AlignCenter);
  t->setWordWrap(true);
  text_ = makeLabel(text, TextStyle::small, content);
  text_->setObjectName(QStringLiteral("emptyText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setVisible(!text.isEmpty());
  if (button) button->setParent(content);
  content->setParts(iconBox, t, text_, button);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Only the column itself is see-through: the button keeps its fill (and its white label).
  content->setObjectName(QStringLiteral("emptyColumn"));
  theme::setRole(content, "clear");
}

}  // namespace components
