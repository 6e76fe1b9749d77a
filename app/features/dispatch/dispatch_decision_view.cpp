/*
 * Turns a ready decision layout into widgets: headline, sentence, fact rows, note, a link that
 * unfolds the alternatives, and the courier moves. The constructor builds the fixed parts once and
 * hides them; setLayoutData() stores the layout and calls fill() when its content differs from the
 * previous one. Rows go through kept_rows::follow with a key and a text for each item. The view
 * does not flip the expanded state itself: a click goes to the callback, and the owner passes the
 * new state back through setLayoutData().
 */
#include "features/dispatch/dispatch_decision_view.h"

#include "domain/order_sheet.h"
#include "features/dispatch/decision_chip.h"
#include "kit/kept_rows.h"
#include "kit/one_line_label.h"
#include "kit/overline.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace dispatch_decision;
namespace json = boost::json;

namespace {

// Makes a wrapping label without a parent; the layout it is added to supplies one. Plain text
// format keeps Qt from reading names or reasons that contain markup characters as rich text.
QLabel* plain(const QString& text, theme::TextStyle style, QColor color = QColor()) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  theme::applyTextStyle(label, style, color);
  return label;
}

// A fact's value with its chip: the chip after the value where the row has room for both on
// one line, else under the value, so the row is never wider than the value's longest word.
class FactValue : public QWidget {
 public:
  // The chip may be null, for a fact that has none. The layout sets no size constraint, since
  // minimumSizeHint() below states how narrow the row may get.
  FactValue(QLabel* value, QWidget* chip) : value_(value), chip_(chip) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setSizeConstraint(QLayout::SetNoConstraint);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(8);
    box_->addWidget(value);
    if (chip) box_->addWidget(chip, 0, Qt::AlignTop | Qt::AlignLeft);
    box_->addStretch(1);
  }
  // Takes the wider of value and chip, not their sum, because the chip can move under the value.
  // With minimum widths of 60 and 80 the row asks for 80, not for 148 with the spacing.
  QSize minimumSizeHint() const override {
    int width = value_->minimumSizeHint().width();
    if (chip_) width = std::max(width, chip_->minimumSizeHint().width());
    return QSize(width, QWidget::minimumSizeHint().height());
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Compares the preferred widths with the new width. A value of 120, the spacing of 8 and a
    // chip of 60 need 188: at 188 the chip stays beside the value, at 187 it goes below.
    const bool inLine = !chip_ || value_->sizeHint().width() + box_->spacing() + chip_->sizeHint().width() <= width();
    const auto direction = inLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Setting the direction invalidates the layout, so an unchanged one is left alone rather than
    // causing another layout pass at each resize.
    if (box_->direction() != direction) box_->setDirection(direction);
  }

 private:
  QLabel* value_;
  QWidget* chip_;
  QBoxLayout* box_;
};

// Tells whether fill() can be skipped. The label for hiding the candidates is not compared because
// fill() does not use it: setLayoutData() sets the toggle's text on each call.
bool sameLayout(const DispatchDecisionLayout& a, const DispatchDecisionLayout& b) {
  return a.headline == b.headline && a.sentence == b.sentence && a.facts == b.facts && a.operatorNote == b.operatorNote &&
         a.candidateLines == b.candidateLines && a.candidatesLabel == b.candidatesLabel && a.moves == b.moves &&
         a.movesLabel == b.movesLabel;
}

}  // namespace

DispatchDecisionView::DispatchDecisionView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dispatch-decision"));
  box_ = new QVBoxLayout(this);
  box_->setContentsMargins(0, 8, 0, 4);
  box_->setSpacing(6);
  // The parts stay for the view's life and are filled in place: a reload of the same
  // decision keeps the focus on "alternatives" and the lines under the pointer.
  auto column = [this](QWidget*& holder) {
    // The holder is taken by reference, so this assigns the member itself, such as facts_. The
    // spacing is copied from box_, which therefore has to be set up before the first call.
    holder = new QWidget(this);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(box_->spacing());
    return v;
  };
  headline_ = new components::Overline(QString(), QMargins(), this);
  box_->addWidget(headline_);
  summary_ = plain(QString(), theme::TextStyle::bodyStrong);
  summary_->setObjectName(QStringLiteral("dispatch-decision-summary"));
  box_->addWidget(summary_);
  factRows_ = column(facts_);
  box_->addWidget(facts_);
  note_ = plain(QString(), theme::TextStyle::small, theme::color(theme::mutedInk));
  note_->setObjectName(QStringLiteral("dispatch-decision-note"));
  box_->addWidget(note_);
  toggle_ = new QPushButton(this);
  toggle_->setObjectName(QStringLiteral("dispatch-decision-alternatives"));
  toggle_->setFlat(true);
  toggle_->setCursor(Qt::PointingHandCursor);
  theme::setRole(toggle_, "link");
  connect(toggle_, &QPushButton::clicked, this, [this] {
    if (onToggle_) onToggle_();
  });
  box_->addWidget(toggle_, 0, Qt::AlignLeft);
  candidateRows_ = column(candidates_);
  candidateRows_->setSpacing(4);
  box_->addWidget(candidates_);
  movesHeading_ = new components::Overline(QString(), QMargins(), this);
  box_->addWidget(movesHeading_);
  moveRows_ = column(moves_);
  box_->addWidget(moves_);
  // Nothing is known before the first setLayoutData(), so each part starts hidden and fill() or
  // setLayoutData() shows those that have content.
  for (QWidget* part : {static_cast<QWidget*>(headline_), static_cast<QWidget*>(summary_), facts_,
                        static_cast<QWidget*>(note_), static_cast<QWidget*>(toggle_), candidates_,
                        static_cast<QWidget*>(movesHeading_), moves_})
    part->hide();
}

void DispatchDecisionView::setLayoutData(const DispatchDecisionLayout& layout, bool expanded) {
  // The comparison has to come before layout_ is overwritten. With equal content, a mere change of
  // the expanded state updates the toggle and the candidates' visibility and leaves the rows
  // untouched.
  const bool same = layout_ && sameLayout(*layout_, layout);
  layout_ = layout;
  expanded_ = expanded;
  if (!same) fill();
  toggle_->setText(expanded_ ? layout_->hideCandidatesLabel : layout_->candidatesLabel);
  toggle_->setVisible(!layout_->candidateLines.empty());
  candidates_->setVisible(expanded_ && !layout_->candidateLines.empty());
}

// Expects layout_ to be set, as setLayoutData() does just before the call.
void DispatchDecisionView::fill() {
  const auto& l = *layout_;
  headline_->setOverline(l.headline);
  headline_->show();
  summary_->setText(l.sentence);
  summary_->show();
  kept_rows::follow(
      factRows_, factCells_, l.facts, [](const auto& fact) { return fact.factKey; },
      [](const auto& fact) {
        // This text stands for all that the row displays. The chip's text includes its tone, so a
        // change of tone alone also counts as a change, and the line breaks keep neighbouring
        // parts apart.
        return fact.caption + u'\n' + fact.value + u'\n' + (fact.chip ? fact.chip->toString() : QString());
      },
      [this](const auto& fact) -> QWidget* {
        auto* row = new QWidget(facts_);
        row->setObjectName("dispatch-decision-fact-" + fact.factKey);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* caption = plain(fact.caption, theme::TextStyle::small, theme::color(theme::mutedInk));
        // The same fixed caption width in each row makes the values start at one common edge.
        caption->setFixedWidth(112);
        h->addWidget(caption, 0, Qt::AlignTop);
        // The value keeps to one line where the row has room; a long one wraps in the room
        // the caption and the chip leave it: the detail is never wider than its panel.
        auto* value = new components::OneLineLabel(fact.value, theme::TextStyle::body);
        value->setWordWrap(true);
        h->addWidget(new FactValue(value, fact.chip ? new DecisionChip(*fact.chip) : nullptr), 1);
        return row;
      });
  facts_->setVisible(!l.facts.empty());
  note_->setText(l.operatorNote.value_or(QString()));
  note_->setVisible(l.operatorNote.has_value());
  kept_rows::follow(
      candidateRows_, candidateLines_, l.candidateLines, [](const auto& line) { return line.lineKey; },
      [](const auto& line) {
        // The alternative flag is part of the text because it picks the row's colours: a line that
        // stops being an alternative has to be drawn again in faint ink even when its words stay
        // the same.
        return line.candidateName + u'\n' + line.detail + u'\n' + (line.alternative ? u'1' : u'0');
      },
      [this](const auto& line) -> QWidget* {
        const QColor strong = line.alternative ? theme::color(theme::ink) : theme::color(theme::faintInk);
        const QColor soft = line.alternative ? theme::color(theme::mutedInk) : theme::color(theme::faintInk);
        auto* row = new QWidget(candidates_);
        row->setObjectName("dispatch-decision-" + line.lineKey);
        row->setAccessibleName(line.candidateName + " — " + line.detail);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* name = plain(line.candidateName, theme::TextStyle::small, strong);
        name->setFont(theme::font(theme::TextStyle::small, 600));
        // The name stays on one line, while the detail takes the remaining width and wraps there.
        name->setWordWrap(false);
        h->addWidget(name);
        h->addWidget(plain(" — " + line.detail, theme::TextStyle::small, soft), 1);
        return row;
      });
  movesHeading_->setOverline(l.movesLabel);
  movesHeading_->setVisible(!l.moves.empty());
  // Moves have no id of their own: a move is kept by its place while it reads the same.
  std::vector<std::pair<int, DispatchDecisionMoveEntry>> moves;
  // The size before the insertion is the move's place: 0 for the first, 1 for the second. A move
  // appended at the end leaves the earlier pairs as they were, while one inserted in front shifts
  // the others to new places.
  for (const auto& move : l.moves) moves.emplace_back(static_cast<int>(moves.size()), move);
  kept_rows::follow(
      moveRows_, moveEntries_, moves, [](const auto& m) { return QString::number(m.first); },
      [](const auto& m) { return m.second.time + u'\n' + m.second.couriers + u'\n' + m.second.detail; },
      [this](const auto& m) -> QWidget* {
        const auto& move = m.second;
        auto* entry = new QWidget(moves_);
        entry->setObjectName("dispatch-decision-move-" + QString::number(m.first));
        auto* v = new QVBoxLayout(entry);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        // An empty time is not handed to the clock formatter, and an empty result from it reads as
        // a dash, so the line always has something before the couriers.
        QString clock = move.time.isEmpty() ? QString() : order_sheet::istanbulClock(json::value(move.time.toStdString()));
        if (clock.isEmpty()) clock = QStringLiteral("—");
        v->addWidget(plain(clock + " · " + move.couriers, theme::TextStyle::body));
        v->addWidget(plain(move.detail, theme::TextStyle::small, theme::color(theme::mutedInk)));
        return entry;
      });
  moves_->setVisible(!l.moves.empty());
}
