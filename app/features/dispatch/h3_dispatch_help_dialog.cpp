/*
 * Lays out the whole dialog in its constructor: the title, two equal halves side by side and the
 * closing row. One local lambda builds both halves, so the growing and the shrinking case differ
 * only in the arguments they pass.
 */
#include "features/dispatch/h3_dispatch_help_dialog.h"

#include "features/dispatch/h3_help_picture.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using h3_dispatch_help::closeButtons;

H3DispatchHelpDialog::H3DispatchHelpDialog(const QString& key, const QString& title, const H3DispatchHelp& help,
                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("h3-help-") + key);
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(14);
  layout->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle));
  auto* halves = new QWidget(this);
  // The fixed width gives the word-wrapped texts a width to break at. Less the 12 px gap, each
  // half gets (540 - 12) / 2 = 264 px, as both are added with stretch 1.
  halves->setFixedWidth(540);
  auto* row = new QHBoxLayout(halves);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  const auto [moreHeading, lessHeading] = h3_dispatch_help::h3DispatchHelpHeadings();
  auto part = [&](const QString& icon, const QString& heading, const H3HelpScene& scene, const QString& body,
                  const char* name) {
    auto* half = new QWidget(halves);
    half->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(half);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* arrow = new QLabel(half);
    arrow->setPixmap(theme::iconPixmap(icon, theme::color(theme::ink), 16));
    line->addWidget(arrow);
    line->addWidget(components::makeLabel(heading, theme::TextStyle::bodyStrong));
    line->addStretch(1);
    // A scene without an example value gets no pill, rather than an empty one.
    if (!scene.value.isEmpty()) {
      auto* pill = components::makeLabel(scene.value, theme::TextStyle::small);
      pill->setObjectName(QStringLiteral("h3-help-value"));
      theme::setRole(pill, "field-pill");
      line->addWidget(pill);
    }
    column->addLayout(line);
    column->addWidget(new H3HelpPicture(scene, half));
    auto* text = components::makeLabel(body, theme::TextStyle::body);
    text->setWordWrap(true);
    column->addWidget(text);
    // Takes up the spare height when the other half has the longer text, so heading, picture and
    // text stay at the top.
    column->addStretch(1);
    row->addWidget(half, 1);
  };
  // Each call appends to the row, so this order puts the "more" half first.
  part(QStringLiteral("arrow_upward"), moreHeading, help.moreScene, help.more, "h3-help-more");
  part(QStringLiteral("arrow_downward"), lessHeading, help.lessScene, help.less, "h3-help-less");
  layout->addWidget(halves);
  layout->addWidget(closeButtons(this));
}
