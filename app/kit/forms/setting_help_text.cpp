/*
 * Builds a small column of help for a setting: the description first, then up to two rows with an
 * arrow, for raising and for lowering the value. Everything is laid out once in the constructor
 * from the help passed in, and a copy stays in help_ for callers to read back.
 */
#include "kit/forms/setting_help_text.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingHelpText::SettingHelpText(const SettingHelp& help, QWidget* parent) : QWidget(parent), help_(help) {
  setObjectName(QStringLiteral("setting-help"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 0);
  column->setSpacing(4);
  const QColor muted = theme::color(theme::mutedInk);
  auto* what = components::makeLabel(help.what, theme::TextStyle::small, this, muted);
  what->setObjectName(QStringLiteral("setting-help-what"));
  what->setWordWrap(true);
  column->addWidget(what);
  // An empty text adds no row at all, so a setting with only help.increase filled in shows the
  // description and one arrow row.
  auto line = [&](const QString& icon, const QString& text, const QString& key) {
    if (text.isEmpty()) return;
    auto* row = new QWidget(this);
    row->setObjectName(key);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* arrow = new QLabel(row);
    arrow->setPixmap(theme::iconPixmap(icon, theme::color(theme::faintInk), 14));
    arrow->setFixedSize(14, 16);
    layout->addWidget(arrow, 0, Qt::AlignTop);
    auto* label = components::makeLabel(text, theme::TextStyle::small, row, muted);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    column->addWidget(row);
  };
  line(QStringLiteral("arrow_upward"), help.increase, QStringLiteral("setting-help-increase"));
  line(QStringLiteral("arrow_downward"), help.decrease, QStringLiteral("setting-help-decrease"));
}
