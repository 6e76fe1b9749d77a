/*
 * Lays out a section header as one row, the title stretching and the chevron at the right edge,
 * and passes a press on the frame to the callback given at construction.
 */
#include "features/couriers/bulk_list_header.h"

#include "kit/chevron.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

BulkListHeader::BulkListHeader(const QString& key, const QString& title, std::function<void()> onTap, QWidget* parent)
    : components::TapFrame([this] { tap(); }, parent), onTap_(std::move(onTap)) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->addWidget(components::makeLabel(title, theme::TextStyle::bodyStrong, this), 1);
  arrow_ = new components::Chevron(this);
  row->addWidget(arrow_);
}

void BulkListHeader::setOpen(bool open) { arrow_->setOpen(open); }

// A tap does not turn the chevron; that waits for setOpen.
void BulkListHeader::tap() {
  if (onTap_) onTap_();
}
