/*
 * Builds the contact rows once and afterwards only refills them, so a newer record never recreates
 * a widget. Each new record goes both into this widget's copy and on to the address row, which
 * keeps its own, and sync then decides which phone and e-mail parts are visible. A click on the
 * phone reads the current record and passes through call, which makes the link, hands it to the
 * launcher and falls back to a notice when either step fails.
 */
#include "features/restaurants/restaurant_identity.h"

#include "core/record_fields.h"
#include "core/url_launcher.h"
#include "features/restaurants/info_icon.h"
#include "features/restaurants/restaurant_address_row.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using record_fields::text;
using theme::TextStyle;

RestaurantIdentity::RestaurantIdentity(Workspace& workspace, boost::json::object record, const QString& email,
                                       std::function<void(const boost::json::value&)> onChanged, QWidget* parent)
    : QWidget(parent), record_(std::move(record)), email_(email) {
  setObjectName(QStringLiteral("restaurant-identity"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The record is copied because both widgets need it. The callback is moved, since changes are
  // reported by the address row alone.
  address_ = new RestaurantAddressRow(workspace, record_, std::move(onChanged), this);
  column->addWidget(address_);

  auto* phoneRow = new QHBoxLayout;
  phoneRow->setSpacing(10);
  phoneRow->addWidget(new restaurant_detail::InfoIcon(QStringLiteral("phone"), this));
  phoneButton_ = new QPushButton(this);
  phoneButton_->setObjectName(QStringLiteral("restaurant-phone-call"));
  phoneButton_->setFlat(true);
  phoneButton_->setCursor(Qt::PointingHandCursor);
  phoneButton_->setLayoutDirection(Qt::RightToLeft);  // the call icon after the text
  phoneButton_->setIcon(theme::icon(QStringLiteral("arrow_forward"), theme::color(theme::info), 16));
  QFont tabular = theme::font(TextStyle::body, QFont::DemiBold);
  phoneButton_->setFont(tabular);
  theme::setRole(phoneButton_, "phone-link");
  // The phone is read at click time, so the connection stays right after setRecord has replaced
  // the record.
  connect(phoneButton_, &QPushButton::clicked, this, [this] { call(this, text(record_, "phone").trimmed()); });
  phoneRow->addWidget(phoneButton_);
  phoneNote_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  phoneNote_->setObjectName(QStringLiteral("restaurant-phone-note"));
  phoneRow->addWidget(phoneNote_);
  phoneRow->addStretch(1);
  column->addLayout(phoneRow);

  emailRow_ = new QWidget(this);
  auto* emailLayout = new QHBoxLayout(emailRow_);
  emailLayout->setContentsMargins(0, 0, 0, 0);
  emailLayout->setSpacing(10);
  emailLayout->addWidget(new restaurant_detail::InfoIcon(QStringLiteral("mail"), emailRow_));
  emailLabel_ = components::makeLabel(QString(), TextStyle::body, emailRow_);
  emailLabel_->setObjectName(QStringLiteral("restaurant-email"));
  // Lets staff select and copy the e-mail with mouse or keyboard.
  emailLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  emailLayout->addWidget(emailLabel_, 1);
  column->addWidget(emailRow_);
  // Has to come last: it fills and shows or hides widgets created above.
  sync();
}

void RestaurantIdentity::setRecord(boost::json::object record, const QString& email) {
  record_ = std::move(record);
  email_ = email;
  address_->setRecord(record_);
  sync();
}

void RestaurantIdentity::sync() {
  const QString phone = text(record_, "phone").trimmed();
  // Button and note exclude each other. "12345" has only 5 digits, so the button hides and the
  // note says the number cannot be called; an empty phone gets the other note.
  const bool canCall = !phone.isEmpty() && restaurant_detail::callable(phone);
  phoneButton_->setVisible(canCall);
  phoneButton_->setText(phone);
  phoneNote_->setVisible(!canCall);
  phoneNote_->setText(phone.isEmpty() ? QStringLiteral("Telefon numarası kayıtlı değil")
                                      : QStringLiteral("Aranabilir bir numara değil"));
  emailRow_->setVisible(!email_.isEmpty());
  emailLabel_->setText(email_);
}

void RestaurantIdentity::call(QWidget* context, const QString& phone) {
  // Checked again here although sync hides the button for such numbers, because this static method
  // can be called with any text.
  const auto link = restaurant_detail::telLink(phone);
  if (!link) {
    components::notice(context, QStringLiteral("Restoranı aramak için kullanılabilir bir telefon numarası bulunamadı."),
                       true);
    return;
  }
  bool opened = false;
  try {
    opened = url_launcher::current().openUrl(*link);
  } catch (...) {
    opened = false;
  }
  // The hint needs a widget that is still on screen; with a null or hidden context the failure
  // passes silently.
  if (!opened && context && context->isVisible())
    components::notice(context,
                       QStringLiteral("Restoran numarasını kopyalayıp telefon uygulamasından arayabilirsiniz."));
}
