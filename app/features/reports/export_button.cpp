/*
 * Puts a main button for Excel beside a narrow arrow button whose menu offers CSV, and passes each
 * choice to the callback given for it. It writes no file itself.
 */
#include "features/reports/export_button.h"

#include "kit/buttons.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>

// Both callbacks are called without a check, so neither may be empty.
ExportButton::ExportButton(std::function<void()> onExcel, std::function<void()> onCsv, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  auto* main = components::makeButton(QStringLiteral("Excel'e aktar"), QStringLiteral("outlined"), this);
  main->setObjectName(QStringLiteral("export-excel"));
  main->setIcon(theme::icon(QStringLiteral("table"), theme::color(theme::brand)));
  main->setFixedHeight(36);
  connect(main, &QPushButton::clicked, this, [onExcel] { onExcel(); });
  more_ = new QToolButton(this);
  more_->setObjectName(QStringLiteral("export-more"));
  more_->setToolTip(QStringLiteral("Diğer biçimler"));
  more_->setIcon(theme::icon(QStringLiteral("expand_more"), theme::color(theme::brand)));
  more_->setFixedSize(30, 36);
  more_->setAutoRaise(true);
  // A new menu is made for each click, so the callback is copied into its action.
  connect(more_, &QToolButton::clicked, this, [this, onCsv] {
    // A popup owned by the button, gone once closed: nothing waits on this call's stack.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* csv = menu->addAction(QStringLiteral("CSV olarak kaydet"));
    csv->setObjectName(QStringLiteral("export-csv"));
    connect(csv, &QAction::triggered, this, [onCsv] { onCsv(); });
    // popup returns at once, unlike exec. The point (0, height) is the arrow's lower left corner,
    // so the menu opens directly beneath it.
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
  });
  row->addWidget(main);
  row->addWidget(more_);
}
