/*
 * Builds a labelled switch row whose box shows what the owner last set, not what the user last
 * clicked. A click or flip() only passes the wanted value to the onFlip callback; the row changes
 * when the owner answers with set() or showFailure(). Until the first such call it stands off and
 * disabled.
 */
#include "features/couriers/setting_switch.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace courier_detail {

SettingSwitch::SettingSwitch(const QString& key, const QString& label, std::function<void(bool)> onFlip,
                             QWidget* parent)
    : QWidget(parent), onFlip_(std::move(onFlip)) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = components::makeLabel(label, theme::TextStyle::bodyStrong, this);
  // With the width hint ignored, a long label cannot force the row wider.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(name);
  state_ = components::makeLabel(QString(), theme::TextStyle::small, this);
  state_->setWordWrap(true);
  texts->addWidget(state_);
  row->addLayout(texts, 1);
  box_ = new QCheckBox(this);
  box_->setObjectName(key + QStringLiteral("-switch"));
  box_->setProperty("variant", QStringLiteral("switch"));
  box_->setCursor(Qt::PointingHandCursor);
  row->addWidget(box_);
  // setChecked() emits no clicked signal, so neither undoing the click here nor a later set()
  // calls the callback again.
  connect(box_, &QCheckBox::clicked, this, [this](bool checked) {
    // The shown value follows the owner's state, not the click.
    box_->setChecked(!checked);
    if (onFlip_) onFlip_(checked);
  });
  set(/*on=*/false, /*enabled=*/false);
}

void SettingSwitch::set(bool on, bool enabled) {
  box_->setChecked(on);
  box_->setEnabled(enabled);
  state_->setText(on ? QStringLiteral("Açık") : QStringLiteral("Kapalı"));
  QPalette p = state_->palette();
  p.setColor(QPalette::WindowText, QColor(on ? theme::success : theme::faintInk));
  state_->setPalette(p);
}

void SettingSwitch::showFailure(const QString& sentence) {
  box_->setChecked(false);
  box_->setEnabled(false);
  state_->setText(sentence);
  QPalette p = state_->palette();
  p.setColor(QPalette::WindowText, QColor(theme::danger));
  state_->setPalette(p);
}

bool SettingSwitch::on() const { return box_->isChecked(); }

// Asks for the opposite of the shown value without touching the box; a disabled row ignores it.
void SettingSwitch::flip() {
  if (box_->isEnabled() && onFlip_) onFlip_(!box_->isChecked());
}

}  // namespace courier_detail
