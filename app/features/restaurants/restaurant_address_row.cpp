/*
 * Shows a restaurant's pick-up address as a wrapping link and edits it in a form below. The
 * existence of draft_ is the editing state: open() makes the draft and its fields, and dropDraft()
 * removes both on cancel, after a successful save and at destruction. save() sends the draft
 * together with the record's updatedAt stamp. Changes of state are followed by sync(), which sets
 * the whole view from record_, draft_, saving_ and error_.
 */
#include "features/restaurants/restaurant_address_row.h"

#include "core/api.h"
#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/structured_address.h"
#include "features/restaurants/info_icon.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using data::member;
using record_fields::text;
using theme::TextStyle;

namespace {

// A link-like button whose text wraps onto as many lines as its width needs, so that a
// long address is read whole in a narrow panel instead of being cut.
class WrappingLinkButton : public QPushButton {
 public:
  static constexpr int kPad = 6;  // above and below the text

  // The Ignored width lets the layout decide, so a long address cannot push the panel wider; the
  // height then follows from the width given.
  WrappingLinkButton(QColor color, QWidget* parent) : QPushButton(parent), color_(color) {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // A width of 0 is measured as 1, and an empty text still gets one line. If the wrapped lines
    // measure 48 px, the height is 48 + 2 * 6 = 60.
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 0), Qt::TextWordWrap, text());
    return std::max(r.height(), fontMetrics().height()) + 2 * kPad;
  }
  QSize sizeHint() const override {
    const int width = fontMetrics().horizontalAdvance(text());
    return {width, heightForWidth(width)};
  }
  // No least width, so the row can shrink with its panel, and never less than one line of height.
  QSize minimumSizeHint() const override { return {0, fontMetrics().height() + 2 * kPad}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Takes the place of the style's own painting, which does not wrap a button's text. The
    // wrapping and kPad must match heightForWidth(), or lines would be cut.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(rect().adjusted(0, kPad, 0, -kPad), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
  }

 private:
  QColor color_;
};

}  // namespace

RestaurantAddressRow::RestaurantAddressRow(Workspace& workspace, boost::json::object record,
                                           std::function<void(const boost::json::value&)> onChanged, QWidget* parent)
    : QWidget(parent), workspace_(workspace), record_(std::move(record)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("restaurant-address-row"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  // Aligned to the top, so the icon stays beside the first line when the address wraps.
  line->addWidget(new restaurant_detail::InfoIcon(QStringLiteral("pin"), this), 0, Qt::AlignTop);
  address_ = new WrappingLinkButton(theme::color(theme::info), this);
  address_->setObjectName(QStringLiteral("restaurant-address"));
  address_->setFlat(true);
  address_->setCursor(Qt::PointingHandCursor);
  address_->setToolTip(QStringLiteral("Adresi değiştir"));
  address_->setFont(theme::font(TextStyle::body, QFont::DemiBold));
  // open() throws the current draft away, so a second tap while editing would lose what was typed.
  connect(address_, &QPushButton::clicked, this, [this] {
    if (!editing()) open();
  });
  line->addWidget(address_, 1);
  column->addLayout(line);

  form_ = new QWidget(this);
  formColumn_ = new QVBoxLayout(form_);
  formColumn_->setContentsMargins(0, 0, 0, 0);
  formColumn_->setSpacing(8);
  errorView_ = components::makeLabel(QString(), TextStyle::small, form_, theme::color(theme::danger));
  errorView_->setObjectName(QStringLiteral("restaurant-address-error"));
  errorView_->setWordWrap(true);
  formColumn_->addWidget(errorView_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  cancel_ = components::makeCancelButton(form_);
  cancel_->setObjectName(QStringLiteral("restaurant-address-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &RestaurantAddressRow::cancel);
  buttons->addWidget(cancel_, 1);
  save_ = components::makeButton(QString(), QStringLiteral("filled"), form_);
  save_->setObjectName(QStringLiteral("restaurant-address-save"));
  // The button has no text of its own; this label inside it shows the word or the busy state.
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, theme::color(theme::white), 18, save_);
  auto* saveRow = new QHBoxLayout(save_);
  saveRow->setContentsMargins(8, 0, 8, 0);
  saveRow->addWidget(saveLabel_, 0, Qt::AlignCenter);
  connect(save_, &QPushButton::clicked, this, &RestaurantAddressRow::save);
  buttons->addWidget(save_, 1);
  formColumn_->addLayout(buttons);
  column->addWidget(form_);
  sync();
}

// Goes through dropDraft() so that the draft's dispose() runs before Qt deletes the children.
RestaurantAddressRow::~RestaurantAddressRow() { dropDraft(); }

// An open draft keeps what it was loaded with; the address line and a later save use the new
// record.
void RestaurantAddressRow::setRecord(boost::json::object record) {
  record_ = std::move(record);
  sync();
}

// The fields work on the draft, so they go first. deleteLater() keeps both alive until the event
// loop runs again, and the null pointers make a second call harmless and end the editing state.
void RestaurantAddressRow::dropDraft() {
  if (fields_) {
    fields_->hide();
    fields_->deleteLater();
    fields_ = nullptr;
  }
  if (draft_) {
    draft_->dispose();
    draft_->deleteLater();
    draft_ = nullptr;
  }
}

void RestaurantAddressRow::open() {
  dropDraft();
  draft_ = new AddressDraft(workspace_.api(), this);
  draft_->load(member(record_, "pickupAddress"));
  connect(draft_, &AddressDraft::changed, this, &RestaurantAddressRow::sync);
  fields_ = new StructuredAddressFields(*draft_, true, {}, form_);
  // Index 0 puts the fields above the error text and the buttons.
  formColumn_->insertWidget(0, fields_);
  error_.reset();
  sync();
}

void RestaurantAddressRow::cancel() {
  // A save under way is not cancelled: its draft has to stay until the reply either drops it or
  // shows an error in the form.
  if (saving_) return;
  dropDraft();
  sync();
}

void RestaurantAddressRow::save() {
  if (!draft_ || saving_) return;
  // The save button asks only for complete(), so an address that still needs its pin gets this far
  // and is answered with a message instead of being sent.
  if (!draft_->complete() || draft_->pinRequired()) {
    error_ = QStringLiteral("Restoranın girişini haritada işaretleyin.");
    sync();
    return;
  }
  saving_ = true;
  error_.reset();
  sync();
  boost::json::object body;
  body["pickupAddress"] = draft_->pickupAddress(data::obj(member(record_, "pickupAddress")));
  Task<boost::json::value> task;
  try {
    // The stamp goes back exactly as read (null when missing); one of another kind sends
    // nothing, and the restaurant is read again.
    try {
      body["expectedUpdatedAt"] = api::stampAsRead(member(record_, "updatedAt"), api::Stamp::text);
    } catch (...) {
      workspace_.refresh(true);
      throw;
    }
    task = workspace_.api().mutate(restaurant_detail::_restaurantPath(text(record_, "id")) + QStringLiteral("/profile"),
                                   body, QStringLiteral("PATCH"));
  } catch (...) {
    // A failure before the send becomes a failed task, so it takes the same way as a failed reply:
    // saving_ is cleared and the error is shown.
    task = Task<boost::json::value>::failed(std::current_exception());
  }
  task.then(this, [this](const Task<boost::json::value>& t) {
    saving_ = false;
    if (t.isOk()) {
      dropDraft();
      sync();
      // record_ is not changed here. The reply goes to the owner, and the line shows the new
      // address once setRecord() is called.
      if (onChanged_) onChanged_(t.get());
      return;
    }
    // The draft stays open, so nothing typed is lost and the save can be tried again.
    error_ = api::friendlyError(t.error());
    sync();
  });
}

void RestaurantAddressRow::sync() {
  const QString full = data::textOf(member(member(record_, "pickupAddress"), "fullText"));
  address_->setText(full.isEmpty() ? QStringLiteral("Adres kayıtlı değil") : full);
  form_->setVisible(editing());
  if (fields_) fields_->setEnabledForm(!saving_);
  errorView_->setText(error_.value_or(QString()));
  errorView_->setVisible(editing() && error_.has_value());
  cancel_->setEnabled(!saving_);
  // Follows the draft as it is filled in, because its changed signal calls sync().
  save_->setEnabled(!saving_ && draft_ && draft_->complete());
  saveLabel_->setBusy(saving_);
}
