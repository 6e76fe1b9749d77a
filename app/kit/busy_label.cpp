#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

#include "kit/busy_label.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

namespace components {

using theme::TextStyle;

BusyLabel::BusyLabel(const QString& label, bool busy, QColor color, int size, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* stack = new QStackedLayout(this);
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(label, this);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(theme::font(TextStyle::button));
  label_->setAttribute(Qt::WA_TranslucentBackground);
  loader_ = new velmora_loader::VelmoraLoader(size, QStringLiteral("Yükleniyor"), color, this);
  auto* loaderBox = new QWidget(this);
  auto* lb = new QHBoxLayout(loaderBox);
  lb->setContentsMargins(0, 0, 0, 0);
  lb->addWidget(loader_, 0, Qt::AlignCenter);
  stack->addWidget(label_);
  stack->addWidget(loaderBox);
  loaderBox->raise();
  setBusy(busy);
}

void BusyLabel::setBusy(bool busy) {
  busy_ = busy;
  // The label keeps its place and size while hidden behind the loader (the stack measures
  // hidden pages too). Hidden rather than faded: a fading effect inside another effect (a
  // dialog card's shadow) is not drawn, and the text would vanish or stay.
  label_->setVisible(!busy);
  loader_->setVisible(busy);
}

void BusyLabel::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

}  // namespace components
