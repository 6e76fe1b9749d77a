/*
 * Turns entries of the contracts guide into typed help and shows them behind a round "?" button. A
 * lookup copies the guide, finds one entry and hands it to helpEntryFrom(), which gives a complete
 * help or nothing. The button looks its key up in setKey() to decide whether it takes any room,
 * and a click looks it up again, so the dialog shows the data of that moment. The dialog lays the
 * parts out in a grid and gets each drawing from makePicture().
 */
#include "features/zones/zone_help.h"

#include "core/contracts.h"
#include "core/data.h"
#include "features/dispatch/h3_dispatch_help.h"
#include "features/dispatch/h3_help_picture.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace operation_zone_help {

namespace {

// A JSON null becomes an empty string, which the code below reads as no title, no heading or no
// value.
QString textMember(const json::object& o, std::string_view key) {
  const auto& v = data::member(o, key);
  if (v.is_null()) return {};
  return data::textOf(v);
}

// The guide is copied into the caller's holder and the returned reference points into that copy,
// so holder must outlive each use of the result. A guide that is not an object becomes an empty
// one.
const json::object& guideOf(json::object& holder) {
  const auto& g = Contracts::member("guide");
  holder = g.is_object() ? g.get_object() : json::object();
  return holder;
}

}  // namespace

std::optional<OperationZoneHelp> helpEntryFrom(const json::value& entry) {
  const json::object o = data::obj(entry);
  OperationZoneHelp help;
  help.title = textMember(o, "title");
  for (const auto& row : data::rows(data::member(o, "parts"))) {
    const auto& part = row.get_object();
    OperationZoneHelpPart p;
    p.heading = textMember(part, "heading");
    p.value = textMember(part, "value");
    p.text = textMember(part, "text");
    json::array shapes;
    const auto& list = data::member(part, "shapes");
    if (list.is_array()) {
      for (const auto& s : list.get_array()) {
        if (s.is_object()) shapes.push_back(s);
      }
    }
    // The value is copied, not moved, because the dialog also shows it as a chip beside the
    // heading.
    p.scene = HelpScene{p.value, std::move(shapes)};
    help.parts.push_back(std::move(p));
  }
  // Keeps the promise that title and parts are never empty. Only these two decide: a part whose
  // own texts are all empty still counts.
  if (help.title.isEmpty() || help.parts.empty()) return std::nullopt;
  return help;
}

std::optional<OperationZoneHelp> operationZoneHelpFor(const QString& key) {
  json::object holder;
  const auto& guide = guideOf(holder);
  const auto& table = data::member(guide, "OPERATION_ZONE_HELP");
  if (!table.is_object()) return std::nullopt;
  const QByteArray k = key.toUtf8();
  // if_contains() gives null for an unknown key instead of throwing. The string view borrows the
  // bytes of k, so k has to live until the lookup is done.
  const auto* entry = table.get_object().if_contains(std::string_view(k.constData(), static_cast<std::size_t>(k.size())));
  if (!entry) return std::nullopt;
  return helpEntryFrom(*entry);
}

std::optional<OperationZoneHelp> courierSpeedFactorHelp() {
  json::object holder;
  // This entry sits directly in the guide, not in the table by key. The returned help owns its
  // texts and shapes, so it may outlive holder.
  return helpEntryFrom(data::member(guideOf(holder), "COURIER_SPEED_FACTOR_HELP"));
}

QWidget* makePicture(const HelpScene& scene, QWidget* parent) {
  H3HelpScene picture;
  picture.value = scene.value;
  // HelpScene can be filled by other callers than helpEntryFrom(), so values that are not objects
  // are skipped here too.
  for (const json::value& s : scene.shapes)
    if (const json::object* o = s.if_object()) picture.shapes.push_back(*o);
  return new H3HelpPicture(std::move(picture), parent);
}

Task<void> showOperationZoneHelp(QWidget* context, const QString& key) {
  const auto help = operationZoneHelpFor(key);
  if (!help) return resolvedTask();
  auto* dialog = new OperationZoneHelpDialog(*help, context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("zone-help-dialog-") + key);
  // The dialog's result code is dropped: callers learn only that it closed.
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace operation_zone_help

// ---- button -------------------------------------------------------------------------------

OperationZoneHelpButton::OperationZoneHelpButton(const QString& key, QWidget* parent) : QWidget(parent) {
  setKey(key);
}

void OperationZoneHelpButton::setKey(const QString& key) {
  key_ = key;
  setObjectName(QStringLiteral("zone-help-") + key);
  const auto help = operation_zone_help::operationZoneHelpFor(key);
  // Set before the size changes, because sizeHint() and paintEvent() read this flag. Both branches
  // set size, name and tooltip, so nothing of an earlier key stays behind.
  hasHelp_ = help.has_value();
  if (hasHelp_) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(help->title + QStringLiteral(": açıklama"));
    setToolTip(help->title);
  } else {
    setFixedSize(0, 0);
    setAccessibleName(QString());
    setToolTip(QString());
  }
  updateGeometry();
  update();
}

QSize OperationZoneHelpButton::sizeHint() const { return hasHelp_ ? QSize(20, 20) : QSize(0, 0); }

void OperationZoneHelpButton::paintEvent(QPaintEvent*) {
  if (!hasHelp_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::strongLine), 1));
  p.setBrush(Qt::white);
  // The half pixel inset keeps the 1 px outline inside the widget: it covers 0 to 1 on the left
  // and 19 to 20 on the right.
  p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
  QFont f = theme::font(theme::TextStyle::small, 800);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(theme::color(theme::mutedInk));
  p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
}

void OperationZoneHelpButton::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the button and released outside does not open the help.
  if (!hasHelp_ || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  operation_zone_help::showOperationZoneHelp(this, key_);
}

// ---- dialog -------------------------------------------------------------------------------

OperationZoneHelpDialog::OperationZoneHelpDialog(const operation_zone_help::OperationZoneHelp& help, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(help.title);
  const int n = static_cast<int>(help.parts.size());
  // Four parts make two rows of two; other counts go in a single row. So three parts take 3
  // columns and 780 px, four take 2 columns and 540 px, one takes 320 px.
  columns_ = n == 4 ? 2 : n;
  contentWidth_ = columns_ <= 1 ? 320 : (columns_ == 2 ? 540 : 780);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 18);
  outer->setSpacing(14);
  auto* title = components::makeLabel(help.title, theme::TextStyle::pageTitle, this);
  title->setObjectName(QStringLiteral("zone-help-title"));
  outer->addWidget(title);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setFixedWidth(contentWidth_);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(16);
  // The 12 px gaps come off before dividing: 780 px in 3 columns gives (780 - 24) / 3 = 252 px,
  // 540 px in 2 gives 264 px. The max() avoids a division by zero for a help without parts.
  const int columnWidth = (contentWidth_ - 12 * (columns_ - 1)) / std::max(1, columns_);
  for (int i = 0; i < n; ++i) {
    const auto& part = help.parts[static_cast<std::size_t>(i)];
    auto* box = new QWidget(content);
    box->setObjectName(QStringLiteral("zone-help-part-") + QString::number(i));
    box->setFixedWidth(columnWidth);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!part.heading.isEmpty()) {
      auto* row = new QHBoxLayout();
      row->setSpacing(8);
      auto* heading = new QLabel(box);
      heading->setTextFormat(Qt::PlainText);
      heading->setText(part.heading);
      heading->setFont(theme::font(theme::TextStyle::bodyStrong, 700));
      {
        QFont f = heading->font();
        f.setPixelSize(15);
        heading->setFont(f);
      }
      row->addWidget(heading, 1);
      // The chip lives in the heading's row, so a part without a heading shows its value only
      // through the picture.
      if (!part.value.isEmpty()) {
        auto* chip = new QLabel(box);
        chip->setObjectName(QStringLiteral("zone-help-value"));
        chip->setTextFormat(Qt::PlainText);
        chip->setText(part.value);
        QFont f = theme::font(theme::TextStyle::small, 800);
        f.setPixelSize(12);
        chip->setFont(f);
        theme::setRole(chip, "indigo-chip");
        row->addWidget(chip, 0, Qt::AlignRight | Qt::AlignVCenter);
      }
      col->addLayout(row);
      col->addSpacing(6);
    }
    QWidget* picture = operation_zone_help::makePicture(part.scene, box);
    // Keeps the drawing's proportions: a 252 px column gives 161.28, rounded to 161 px of height.
    picture->setFixedSize(columnWidth, static_cast<int>(std::lround(columnWidth / 1.5625)));
    col->addWidget(picture);
    col->addSpacing(6);
    auto* text = new QLabel(box);
    text->setTextFormat(Qt::PlainText);
    text->setText(part.text);
    text->setWordWrap(true);
    QFont f = theme::font(theme::TextStyle::body, 500);
    f.setPixelSize(13);
    text->setFont(f);
    col->addWidget(text);
    col->addStretch(1);
    // Fills row by row: with 2 columns, part 3 lands in row 1, column 1.
    grid->addWidget(box, i / std::max(1, columns_), i % std::max(1, columns_), Qt::AlignTop);
  }
  scroll->setWidget(content);
  scroll->setMinimumWidth(contentWidth_ + 4);
  // Short help gets its full height, while long help starts at 520 px and scrolls. The 4 px here
  // and in the width leave a little slack around the content.
  scroll->setMinimumHeight(std::min(520, content->sizeHint().height() + 4));
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("filled"), this);
  close->setObjectName(QStringLiteral("zone-help-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  outer->addLayout(buttons);
}
