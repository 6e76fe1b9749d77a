/*
 * Builds a card as a column: a header row with icon, title over subtitle and the actions at the
 * right end, then the content widget below. The constructor lays everything out once; afterwards
 * the setters change only the two header labels.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

SectionCard::SectionCard(const QString& title, QWidget* child, const QString& subtitle, QList<QWidget*> actions,
                         int padding, const QString& icon, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("sectionCard"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The whole header depends on the title: without one, the icon, subtitle and actions are not
  // laid out, and title_ and subtitle_ stay null, which is why both setters check them.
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
    // A hidden label takes no room in the layout, so an empty subtitle leaves no blank line.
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
    // Never less than the border's pixel at the sides and the bottom: a row with a ground of
    // its own (a hover wash, a button's face) keeps inside the card's rounded border.
    const int side = std::max(padding, 1);
    // Padding 16 gives 16 on all four sides; padding 0 gives 0 at the top and 1 elsewhere.
    body->setContentsMargins(side, padding, side, side);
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

}  // namespace components
