/*
 * Builds the detail view of one restaurant from its JSON record: contact rows, editable settings,
 * marketplace states and the actions that switch or delete the account. A record comes in through
 * a constructor or setRecord(), and sync() then brings the widgets in line with it and with the
 * local busy and error state, so sync() has to stay repeatable. Edits leave through the
 * Workspace's api, the record edits with the updatedAt of the record shown. A reply is not stored
 * here but handed to the owner's callback, and fresh data arrives by setRecord(). The marketplace
 * block differs: it polls its own data and takes nothing from the record but the id.
 */
#include "features/restaurants/restaurant_detail.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/url_launcher.h"
#include "core/workspace.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/structured_address.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/setting_rows.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using data::member;
using theme::TextStyle;

namespace {

QString text(const boost::json::object& record, std::string_view key) { return data::textOf(member(record, key)); }

// A link-like button whose text wraps onto as many lines as its width needs, so that a
// long address is read whole in a narrow panel instead of being cut.
class WrappingLinkButton : public QPushButton {
 public:
  // heightForWidth() adds this twice and paintEvent() takes it off again at top and bottom, so
  // both must use the same value or the last line is cut.
  static constexpr int kPad = 6;  // above and below the text

  WrappingLinkButton(QColor color, QWidget* parent) : QPushButton(parent), color_(std::move(color)) {
    // Ignored lets the layout give any width, whatever sizeHint() says, so a long address cannot
    // push the panel wider. The height then follows from the width through heightForWidth().
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  // Measures with the same font, word wrap and padding that paintEvent() draws with. If the text
  // wraps to a height of 34 pixels, the result is 34 + 2 * 6 = 46. The width is raised to at least
  // 1 for layouts that ask before they have a size, and an empty text still gets the height of one
  // line.
  int heightForWidth(int width) const override {
    // Inside this class text() is the button's own label; it hides the free text(record, key)
    // helper above.
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 0), Qt::TextWordWrap, text());
    return std::max(r.height(), fontMetrics().height()) + 2 * kPad;
  }
  QSize sizeHint() const override {
    const int width = fontMetrics().horizontalAdvance(text());
    return {width, heightForWidth(width)};
  }
  // A minimum width of 0 lets the panel shrink below the longest word; the minimum height is one
  // line with its padding.
  QSize minimumSizeHint() const override { return {0, fontMetrics().height() + 2 * kPad}; }

 protected:
  // Replaces the button's painting altogether, because a stock push button draws its label without
  // wrapping. As the base is not called, there is no frame, focus ring or greyed state, and the
  // colour stays color_ even when the button is disabled.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(rect().adjusted(0, kPad, 0, -kPad), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
  }

 private:
  QColor color_;
};

}  // namespace

// ---- the shared pieces -----------------------------------------------------------------------

namespace restaurant_detail {

InfoIcon::InfoIcon(const QString& icon, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("info-icon"));
  setFixedSize(30, 30);
  setAlignment(Qt::AlignCenter);
  setPixmap(theme::iconPixmap(icon, theme::color(theme::brand), 16));
  theme::setRole(this, "small-tile");
}

// The layout takes the child over as a child widget of the card, so the card deletes it. An empty
// key leaves the object name unset.
Card::Card(QWidget* child, const QString& key, QWidget* parent) : QFrame(parent) {
  if (!key.isEmpty()) setObjectName(key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->addWidget(child);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half pixel inset puts the centre of the 1 pixel pen on pixel centres. For a card 100 wide
  // the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to 100, so the border is
  // neither blurred nor clipped at the edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, theme::color(theme::white));
  p.setPen(QPen(theme::color(theme::line), 1));
  p.drawPath(path);
}

MenuChip::MenuChip(const QString& key, const QString& icon, const QString& label, bool active, QList<Option> options,
                   QVariant selected, std::function<void(const QVariant&)> onSelected, QWidget* parent)
    : QFrame(parent),
      key_(key),
      active_(active),
      options_(std::move(options)),
      selected_(std::move(selected)),
      onSelected_(std::move(onSelected)) {
  setObjectName(key);
  setFixedHeight(34);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 8, 0);
  row->setSpacing(6);
  auto* mark = new QLabel(this);
  mark->setPixmap(theme::iconPixmap(icon, theme::color(theme::brand), 16));
  row->addWidget(mark);
  label_ = components::makeLabel(label, TextStyle::label, this);
  row->addWidget(label_, 1);
  auto* arrow = new QLabel(this);
  arrow->setPixmap(theme::iconPixmap(QStringLiteral("expand_more"), theme::color(theme::mutedInk), 16));
  row->addWidget(arrow);
}

// Changes only what the chip shows; onSelected_ is not called, so an owner may call this from
// within that callback without starting a loop. update() is needed because paintEvent() takes the
// colours from active_.
void MenuChip::set(const QString& label, bool active, const QVariant& selected) {
  label_->setText(label);
  active_ = active;
  selected_ = selected;
  update();
}

// Gives object name, label and whether selected for each option, without opening a menu. The names
// are built as in openMenu(): key "sort" with option "asc" gives "sort-asc". Keep the two in step.
QList<std::tuple<QString, QString, bool>> MenuChip::items() const {
  QList<std::tuple<QString, QString, bool>> out;
  for (const Option& o : options_) out.append({key_ + QLatin1Char('-') + o.name, o.label, o.value == selected_});
  return out;
}

// Reports the choice but leaves selected_ and the label as they were. The chip shows the new
// choice after its owner has called set().
void MenuChip::choose(const QVariant& value) {
  if (onSelected_) onSelected_(value);
}

// Makes a fresh menu at each opening, so the check marks follow the present selected_. popup()
// returns at once, which is why the menu lives on the heap and deletes itself on closing.
void MenuChip::openMenu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setToolTipsVisible(false);
  for (const Option& o : options_) {
    QAction* action = menu->addAction(o.label);
    action->setObjectName(key_ + QLatin1Char('-') + o.name);
    action->setCheckable(true);
    action->setChecked(o.value == selected_);
    // The handler runs long after this loop, so it captures its own copy of the value rather than
    // the loop's reference.
    const QVariant value = o.value;
    connect(action, &QAction::triggered, this, [this, value] { choose(value); });
  }
  menu->popup(mapToGlobal(QPoint(0, height())));
}

// Opens on release and only when the pointer is still over the chip, so a press can be taken back
// by dragging off before letting go.
void MenuChip::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (rect().contains(event->position().toPoint())) openMenu();
}

void MenuChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(path, theme::color(active_ ? theme::brandSoft : theme::white));
  p.setPen(QPen(theme::color(active_ ? theme::brand : theme::strongLine), 1));
  p.drawPath(path);
}

}  // namespace restaurant_detail

// ---- RestaurantAddressRow --------------------------------------------------------------------

RestaurantAddressRow::RestaurantAddressRow(Workspace& workspace, boost::json::object record,
                                           std::function<void(const boost::json::value&)> onChanged, QWidget* parent)
    : QWidget(parent), workspace_(workspace), record_(std::move(record)), onChanged_(std::move(onChanged)) {
  // The row has two parts: the address link, which is always there, and form_ below it, which
  // sync() shows during an edit. The form holds the error and the buttons for good, while the
  // address fields are made by open() and removed by dropDraft().
  setObjectName(QStringLiteral("restaurant-address-row"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  line->addWidget(new restaurant_detail::InfoIcon(QStringLiteral("pin"), this), 0, Qt::AlignTop);
  address_ = new WrappingLinkButton(theme::color(theme::info), this);
  address_->setObjectName(QStringLiteral("restaurant-address"));
  address_->setFlat(true);
  address_->setCursor(Qt::PointingHandCursor);
  address_->setToolTip(QStringLiteral("Adresi değiştir"));
  address_->setFont(theme::font(TextStyle::body, QFont::DemiBold));
  // A click during an edit is ignored, because open() starts by dropping the current draft and
  // would lose what has been typed.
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
  cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("outlined"), form_);
  cancel_->setObjectName(QStringLiteral("restaurant-address-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &RestaurantAddressRow::cancel);
  buttons->addWidget(cancel_, 1);
  // The button itself has no text. Its caption is the BusyLabel laid out inside it, so that sync()
  // can switch between caption and busy state with setBusy().
  save_ = components::makeButton(QString(), QStringLiteral("filled"), form_);
  save_->setObjectName(QStringLiteral("restaurant-address-save"));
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

RestaurantAddressRow::~RestaurantAddressRow() { dropDraft(); }

// Refreshes the address shown from the new record. A draft that is open is not loaded again, so
// typed input survives a refresh.
void RestaurantAddressRow::setRecord(boost::json::object record) {
  record_ = std::move(record);
  sync();
}

// Ends an edit. Both pointers are cleared, so calling it again, or with no edit open, does
// nothing.
void RestaurantAddressRow::dropDraft() {
  if (fields_) {
    // The fields go first because they were built on a reference to the draft. Deletion waits for
    // the event loop, since the call may come from a signal of these very objects; hiding them at
    // once keeps them from showing until then.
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

// Starts an edit from the address stored in the record. Any older draft and error are cleared
// first, so an edit that was cancelled leaves nothing behind in the next one.
void RestaurantAddressRow::open() {
  dropDraft();
  draft_ = new AddressDraft(workspace_.api(), this);
  draft_->load(member(record_, "pickupAddress"));
  // Each change of the draft runs sync(), which is what enables the save button once the draft is
  // complete.
  connect(draft_, &AddressDraft::changed, this, &RestaurantAddressRow::sync);
  fields_ = new StructuredAddressFields(*draft_, true, {}, form_);
  // Index 0 puts the fields above the error label and the buttons, which the constructor has
  // already placed in this column.
  formColumn_->insertWidget(0, fields_);
  error_.reset();
  sync();
}

// Refused while a save is under way, because the reply handler still works with this draft: it
// closes it on success and keeps it open on failure.
void RestaurantAddressRow::cancel() {
  if (saving_) return;
  dropDraft();
  sync();
}

void RestaurantAddressRow::save() {
  if (!draft_ || saving_) return;
  // The save button is already disabled for an incomplete draft, so a click mostly ends here for a
  // missing map pin. The message tells the user to mark the entrance on the map, and nothing is
  // sent.
  if (!draft_->complete() || draft_->pinRequired()) {
    error_ = QStringLiteral("Restoranın girişini haritada işaretleyin.");
    sync();
    return;
  }
  // Set before sync(), which then disables the fields and both buttons and shows the busy label
  // until the reply comes.
  saving_ = true;
  error_.reset();
  sync();
  boost::json::object body;
  body["pickupAddress"] = draft_->pickupAddress(data::obj(member(record_, "pickupAddress")));
  // Names the version of the record this edit is sent against.
  body["expectedUpdatedAt"] = member(record_, "updatedAt");
  Task<boost::json::value> task;
  try {
    task = workspace_.api().mutate(restaurant_detail::_restaurantPath(text(record_, "id")) + QStringLiteral("/profile"),
                                   body, QStringLiteral("PATCH"));
  } catch (...) {
    // An exception thrown while the request is being made is turned into a failed task, so that
    // one handler deals with both kinds of failure. Without this saving_ would stay true, and
    // save() and cancel() would refuse from then on.
    task = Task<boost::json::value>::failed(std::current_exception());
  }
  task.then(this, [this](const Task<boost::json::value>& t) {
    saving_ = false;
    if (t.isOk()) {
      // The form is closed and the row brought up to date before the owner is told. The callback
      // comes last, so it may replace the record through setRecord() without this handler
      // overwriting anything afterwards.
      dropDraft();
      sync();
      if (onChanged_) onChanged_(t.get());
      return;
    }
    // On failure the draft is kept, so the user can correct the input or try again without typing
    // it anew.
    error_ = api::friendlyError(t.error());
    sync();
  });
}

// Sets every state that depends on record_, draft_, saving_ and error_ in one place. Methods that
// change one of these call it afterwards instead of touching the widgets themselves.
void RestaurantAddressRow::sync() {
  const QString full = data::textOf(member(member(record_, "pickupAddress"), "fullText"));
  address_->setText(full.isEmpty() ? QStringLiteral("Adres kayıtlı değil") : full);
  form_->setVisible(editing());
  if (fields_) fields_->setEnabledForm(!saving_);
  errorView_->setText(error_.value_or(QString()));
  // An error shows only during an edit. cancel() can therefore leave error_ set; open() clears it
  // before the form appears again.
  errorView_->setVisible(editing() && error_.has_value());
  cancel_->setEnabled(!saving_);
  // Looks at complete() but not at pinRequired(), so a draft that lacks only its pin can still be
  // clicked and save() can explain what is missing.
  save_->setEnabled(!saving_ && draft_ && draft_->complete());
  saveLabel_->setBusy(saving_);
}

// ---- RestaurantIdentity ----------------------------------------------------------------------

RestaurantIdentity::RestaurantIdentity(Workspace& workspace, boost::json::object record, const QString& email,
                                       std::function<void(const boost::json::value&)> onChanged, QWidget* parent)
    : QWidget(parent), record_(std::move(record)), email_(email) {
  setObjectName(QStringLiteral("restaurant-identity"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The address row gets its own copy of the record and the change callback. This widget only
  // displays the rest, so it keeps no callback itself.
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
  // The number is read from record_ at the click, not captured here, so a call uses the latest
  // record given to setRecord().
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
  emailLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  emailLayout->addWidget(emailLabel_, 1);
  column->addWidget(emailRow_);
  sync();
}

// The address row holds a separate copy of the record, so it has to be passed on here or the
// address would stay old.
void RestaurantIdentity::setRecord(boost::json::object record, const QString& email) {
  record_ = std::move(record);
  email_ = email;
  address_->setRecord(record_);
  sync();
}

// The phone has three cases. A callable number shows the button, while a missing one and one that
// cannot be dialled each hide it and show their own note. The number is trimmed, so one made of
// spaces counts as missing. The email row disappears when there is no address.
void RestaurantIdentity::sync() {
  const QString phone = text(record_, "phone").trimmed();
  const bool canCall = !phone.isEmpty() && restaurant_detail::callable(phone);
  phoneButton_->setVisible(canCall);
  phoneButton_->setText(phone);
  phoneNote_->setVisible(!canCall);
  phoneNote_->setText(phone.isEmpty() ? QStringLiteral("Telefon numarası kayıtlı değil")
                                      : QStringLiteral("Aranabilir bir numara değil"));
  emailRow_->setVisible(!email_.isEmpty());
  emailLabel_->setText(email_);
}

// Tries to open the number as a phone link. Without a usable link it shows an error notice and
// stops. If the launcher throws or reports false, both count as not opened and the user is advised
// to copy the number instead.
void RestaurantIdentity::call(QWidget* context, const QString& phone) {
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
  // The context is tested for null and for being visible before this notice, so a panel that has
  // been closed or hidden does not raise it.
  if (!opened && context && context->isVisible())
    components::notice(context, QStringLiteral("Restoran numarasını kopyalayıp telefon uygulamasından arayabilirsiniz."));
}

// ---- RestaurantSettingHelpButton -------------------------------------------------------------

RestaurantSettingHelpButton::RestaurantSettingHelpButton(const QString& title, QStringList lines, const QString& key,
                                                         QWidget* parent)
    : H3DispatchHelpButton(title, {}, parent), title_(title), lines_(std::move(lines)) {
  setObjectName(key);
  connect(this, &QAbstractButton::clicked, this, &RestaurantSettingHelpButton::openHelp);
}

void RestaurantSettingHelpButton::openHelp() {
  // The parent is the top-level window rather than this small button, so the dialog belongs to the
  // whole window.
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("restaurant-help-dialog-") + title_);
  dialog->setWindowTitle(title_);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(6);
  column->addWidget(components::makeLabel(title_, TextStyle::sectionTitle, dialog));
  for (const QString& line : std::as_const(lines_)) {
    auto* label = components::makeLabel(line, TextStyle::body, dialog);
    label->setWordWrap(true);
    // A fixed width gives the wrapped text a definite line length, from which the dialog's height
    // can be worked out.
    label->setFixedWidth(420);
    column->addWidget(label);
  }
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("filled"), dialog);
  close->setObjectName(QStringLiteral("restaurant-help-close"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignRight);
  components::openModal(dialog);
}

// ---- RestaurantMarketplaceStatus -------------------------------------------------------------

RestaurantMarketplaceStatus::RestaurantMarketplaceStatus(Workspace& workspace, const QString& restaurantId,
                                                         int reloadCounter, QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(restaurantId), counter_(reloadCounter) {
  setObjectName(QStringLiteral("restaurant-marketplace"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 12, 0, 0);
  // Stays hidden until present() receives at least one connection, so a restaurant without any
  // shows no empty gap.
  hide();
  poll_ = new Timer(workspace_.clock(), this);
  poll_->setInterval(30'000);
  connect(poll_, &Timer::timeout, this, &RestaurantMarketplaceStatus::load);
  poll_->start();
  // Loads directly as well, so the first connections do not wait for the timer's first interval.
  load();
}

// The counter is a signal, not an amount: any different number causes one extra load at once, and
// the same number does nothing. That lets the owner pass it with each record without causing a
// request each time.
void RestaurantMarketplaceStatus::setReloadCounter(int counter) {
  if (counter == counter_) return;
  counter_ = counter;
  load();
}

void RestaurantMarketplaceStatus::load() {
  Task<boost::json::value> task;
  try {
    task = workspace_.api().request(QStringLiteral("/integrations/restaurants/") + api::segment(id_) +
                                    QStringLiteral("/connections"));
  } catch (...) {
    // A request that cannot even be started leaves the block as it is, just like a failed reply;
    // the timer keeps running.
    return;
  }
  task.then(this, [this](const Task<boost::json::value>& t) {
    if (!t.isOk()) return;  // the connections shown stay; the next poll tries again
    present(t.get());
  });
}

int RestaurantMarketplaceStatus::rowCount() const { return list_ ? static_cast<int>(list_->rows().size()) : 0; }

// Accepts either a bare array or an object with the rows under "items". It first makes sure there
// is one row per connection, then fills in provider and state, so new rows and old ones get their
// text from the same code.
void RestaurantMarketplaceStatus::present(const boost::json::value& reply) {
  const boost::json::array connections = reply.is_array() ? data::rows(reply) : data::rows(member(reply, "items"));
  // The ids are compared as a list, so their order counts: the same connections in another order
  // also make the list anew, which keeps the rows in the order of the reply.
  QStringList ids;
  for (const auto& c : connections) ids << data::textOf(member(c, "id"));
  // The list is made again only for another set of connections; a poll that reads the
  // same ones updates their labels in place.
  if (ids != listIds_) {
    if (list_) {
      list_->hide();
      list_->deleteLater();
      list_ = nullptr;
    }
    // The stored labels belong to the list just given up, so they must be forgotten before the new
    // rows are entered.
    labels_.clear();
    listIds_ = ids;
    if (!connections.empty()) {
      QList<QWidget*> rows;
      for (const QString& id : ids) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("restaurant-marketplace-") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        QLabel* provider = components::makeLabel(QString(), TextStyle::bodyStrong, row);
        line->addWidget(provider, 1);
        QLabel* state = components::makeLabel(QString(), TextStyle::bodyStrong, row);
        state->setObjectName(row->objectName() + QStringLiteral("-state"));
        line->addWidget(state);
        labels_.insert(id, {provider, state});
        rows << row;
      }
      list_ = new SettingsList(rows, this);
      column_->addWidget(list_);
    }
  }
  setVisible(!connections.empty());
  for (const auto& c : connections) {
    const auto it = labels_.constFind(data::textOf(member(c, "id")));
    if (it == labels_.cend()) continue;
    const auto state = restaurant_detail::marketState(c);
    const QString stateText = state == restaurant_detail::MarketState::open     ? QStringLiteral("Açık")
                              : state == restaurant_detail::MarketState::closed ? QStringLiteral("Kapalı")
                                                                                : QStringLiteral("Bağlı Değil");
    it->first->setText(data::label(data::textOf(member(c, "provider"))));
    it->second->setText(stateText);
    // Only an open shop is shown in the success colour; closed and not connected differ in their
    // text but share the danger colour.
    theme::applyTextStyle(it->second, TextStyle::bodyStrong,
                          theme::color(state == restaurant_detail::MarketState::open ? theme::success : theme::danger));
  }
}

// ---- RestaurantOperationSettings -------------------------------------------------------------

namespace {

// SettingParse carries an error or an integer, but these settings are text. The 0 only says that
// the input was accepted; the save callback ignores it and parses the field again to get the text.
all_settings::SettingParse asSettingParse(const restaurant_detail::TextParse& parse) {
  if (parse.error) return {parse.error, std::nullopt};
  return {std::nullopt, 0};
}

// Used for the displayed value only. The field's input is passed separately to setValue(), so
// "Ekle" never becomes the text being edited.
QString orAdd(const QString& value) { return value.isEmpty() ? QStringLiteral("Ekle") : value; }

}  // namespace

RestaurantOperationSettings::RestaurantOperationSettings(Workspace& workspace, boost::json::object record,
                                                         std::function<void(const boost::json::value&)> onSaved,
                                                         int reloadCounter, QWidget* parent)
    : QWidget(parent), workspace_(workspace), record_(std::move(record)), onSaved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("restaurant-operation-settings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The callbacks below are held by child rows and check this guarded pointer before they touch
  // the panel. If it is gone they return a finished task instead.
  QPointer<RestaurantOperationSettings> self(this);

  // A text row hands on the accepted text it parsed again from its field.
  auto textSave = [self](EditableSetting** row, const QString& section, const char* key,
                         restaurant_detail::TextParse (*parse)(const QString&)) {
    // Takes the address of the member, not the row, because the row is still being constructed
    // when this callback is made and the member is not yet set. The address points into this
    // panel, so self has to be checked before *row.
    return [self, row, section, key, parse](std::int64_t) -> Task<void> {
      if (!self || !*row) return resolvedTask();
      boost::json::object changes;
      changes[key] = parse((*row)->fieldText()).value.toStdString();
      return self->patch(section, std::move(changes));
    };
  };
  name_ = new EditableSetting(QStringLiteral("restaurant-setting-name"), QStringLiteral("Restoran Adı"), QString(),
                              QString(),
                              [](const QString& t) { return asSettingParse(restaurant_detail::parseTextSetting(t)); },
                              textSave(&name_, QStringLiteral("profile"), "name", restaurant_detail::parseTextSetting));
  phone_ = new EditableSetting(QStringLiteral("restaurant-setting-phone"), QStringLiteral("Telefon"), QString(),
                               QString(),
                               [](const QString& t) { return asSettingParse(restaurant_detail::parsePhoneSetting(t)); },
                               textSave(&phone_, QStringLiteral("profile"), "phone", restaurant_detail::parsePhoneSetting));
  column->addWidget(new SettingsList({name_, phone_}, this));
  column->addSpacing(12);

  automatic_ = new SwitchSetting(QStringLiteral("restaurant-setting-automatic"), QStringLiteral("Otomatik Gönderim"),
                                 true, [self](bool on) -> Task<void> {
                                   if (!self) return resolvedTask();
                                   const boost::json::value& priority = member(self->record_, "automaticOfferPriority");
                                   boost::json::object changes;
                                   changes["enabled"] = on;
                                   // The request always carries a priority next to the switch. One
                                   // already in the record is sent back unchanged; a null becomes
                                   // 50.
                                   changes["priority"] = priority.is_null() ? boost::json::value(50) : priority;
                                   return self->patch(QStringLiteral("automatic-offer-settings"), std::move(changes));
                                 });
  // Makes the save callback for a switch that is a single boolean in the delivery settings. The
  // key is kept as a bare pointer, so pass string literals, which live as long as the program.
  auto deliverySwitch = [self](const char* key) {
    return [self, key](bool on) -> Task<void> {
      if (!self) return resolvedTask();
      boost::json::object changes;
      changes[key] = on;
      return self->patch(QStringLiteral("delivery-settings"), std::move(changes));
    };
  };
  returns_ = new SwitchSetting(QStringLiteral("restaurant-setting-return"),
                               QStringLiteral("Teslim Edilemeyen Paket Restorana Dönsün"), false,
                               deliverySwitch("returnUndeliverableToRestaurant"));
  const QString posTitle = QStringLiteral("Takip Merkezi Kredi POS'u");
  cardPos_ = new SwitchSetting(
      QStringLiteral("restaurant-setting-center-card-pos"), posTitle, false, deliverySwitch("centerCardPos"),
      new RestaurantSettingHelpButton(
          posTitle,
          {QStringLiteral("Açıksa kuryenin merkezin POS cihazıyla kapıda çektiği kart ödemesi restorana borç olarak "
                          "yazılır."),
           QStringLiteral("Kapalıyken (varsayılan) restoran kendi POS cihazını verdiği için kimseye borç yazılmaz; "
                          "siparişte yalnız 'Kapıda Kredi Kartı (POS)' görünür.")},
          QStringLiteral("restaurant-help-center-card-pos")));
  const QString selfTitle = QStringLiteral("Kendim Götüreceğim");
  selfDelivery_ = new SwitchSetting(
      QStringLiteral("restaurant-setting-self-delivery"), selfTitle, false, deliverySwitch("selfDeliveryEnabled"),
      new RestaurantSettingHelpButton(
          selfTitle,
          {QStringLiteral("Açıksa restoran uygulamasında 'Kendim götüreceğim' düğmesi görünür ve restoran paketi "
                          "kendisi götürebilir.")},
          QStringLiteral("restaurant-help-self-delivery")));
  QList<QWidget*> rows{automatic_, returns_, cardPos_, selfDelivery_};
  // The return fee row exists only for users who may write finance data, judged once when the
  // panel is built. Other code must therefore test returnExtra_ before using it, as sync() does.
  if (workspace_.api().canWriteFinance()) {
    returnExtra_ = new EditableSetting(
        QStringLiteral("restaurant-setting-return-extra"), QStringLiteral("İade Bedeli"), QString(), QString(),
        all_settings::parseMoneySetting, [self](std::int64_t kurus) -> Task<void> {
          if (!self) return resolvedTask();
          boost::json::object changes;
          changes["returnPricing"] = all_settings::returnPricingWithExtra(kurus);
          changes["reason"] = "İade bedeli güncellendi.";
          return self->patch(QStringLiteral("agreement"), std::move(changes));
        });
    rows << returnExtra_;
  }
  extraMinutes_ = new EditableSetting(QStringLiteral("restaurant-setting-extra-minutes"), QStringLiteral("Hazırlığa Ekle"),
                                      QString(), QString(), all_settings::parseMinutesSetting,
                                      [self](std::int64_t minutes) -> Task<void> {
                                        if (!self) return resolvedTask();
                                        boost::json::object changes;
                                        changes["centerPreparationExtraMinutes"] = minutes;
                                        return self->patch(QStringLiteral("delivery-settings"), std::move(changes));
                                      });
  rows << extraMinutes_;
  // Holds the place of the group extra row in the list. The row itself is made by the first
  // sync(), which knows the centre's value it needs for its hint.
  groupExtraHolder_ = new QWidget;
  groupExtraLayout_ = new QVBoxLayout(groupExtraHolder_);
  groupExtraLayout_->setContentsMargins(0, 0, 0, 0);
  groupExtra_ = nullptr;
  rows << groupExtraHolder_;
  EditableSettingOptions noteOptions;
  noteOptions.multiline = true;
  note_ = new EditableSetting(QStringLiteral("restaurant-setting-note"), QStringLiteral("Operasyon Notu"), QString(),
                              QString(),
                              [](const QString& t) { return asSettingParse(restaurant_detail::parseNoteSetting(t)); },
                              textSave(&note_, QStringLiteral("delivery-settings"), "operationNote",
                                       restaurant_detail::parseNoteSetting),
                              noteOptions);
  rows << note_;
  column->addWidget(new SettingsList(rows, this));
  marketplace_ = new RestaurantMarketplaceStatus(workspace_, text(record_, "id"), reloadCounter, this);
  column->addWidget(marketplace_);
  // Must come last: it fills all the rows made above and creates the group extra row inside its
  // holder.
  sync();
}

void RestaurantOperationSettings::setRecord(boost::json::object record, int reloadCounter) {
  record_ = std::move(record);
  // Only the counter is passed on. The marketplace block keeps the id it was built with, so the
  // new record has to be of the same restaurant.
  marketplace_->setReloadCounter(reloadCounter);
  sync();
}

// Rewrites the rows from record_. Editable rows get two texts, the one displayed and the one the
// field starts from: a preparation time of 15 shows as "15 dk" but is edited as "15".
void RestaurantOperationSettings::sync() {
  name_->setValue(text(record_, "name"), text(record_, "name"));
  phone_->setValue(orAdd(text(record_, "phone")), text(record_, "phone"));
  const boost::json::value& automatic = member(record_, "automaticOfferEnabled");
  // Automatic sending counts as on unless the record says false outright, so a missing or null
  // value shows as on. The switches below work the other way round and need an explicit true.
  automatic_->setValue(!(automatic.is_bool() && !automatic.get_bool()));
  auto on = [this](std::string_view key) {
    const auto& v = member(record_, key);
    return v.is_bool() && v.get_bool();
  };
  returns_->setValue(on("returnUndeliverableToRestaurant"));
  cardPos_->setValue(on("centerCardPos"));
  selfDelivery_->setValue(on("selfDeliveryEnabled"));
  if (returnExtra_) {
    const std::int64_t extra = all_settings::returnServiceExtraKurus(member(record_, "returnPricing"));
    // Builds the editable amount from kurus with a comma and two digits: 1205 gives 12 and 5,
    // padded to "12,05". Without the padding it would read "12,5", which is another amount.
    const QString input = QString::number(extra / 100) + QLatin1Char(',') +
                          QStringLiteral("%1").arg(std::abs(extra % 100), 2, 10, QLatin1Char('0'));
    returnExtra_->setValue(data::moneyKurus(extra), input);
  }
  const std::int64_t minutes = data::integer(member(record_, "centerPreparationExtraMinutes"));
  extraMinutes_->setValue(QString::number(minutes) + QStringLiteral(" dk"), QString::number(minutes));
  note_->setValue(orAdd(text(record_, "operationNote")), text(record_, "operationNote"));

  // "Paket Birleştirme Ek Süre": the restaurant's own minutes, or the centre's.
  const auto own = restaurant_detail::ownGroupExtraMinutes(record_);
  const std::int64_t center = restaurant_detail::centerGroupExtraMinutes(workspace_.center());
  const QString centerText = QStringLiteral("Merkez: ") + QString::number(center) + QStringLiteral(" dk");
  QPointer<RestaurantOperationSettings> self(this);
  // Made once and kept, so later syncs only change its hint, reset button and value. Saving parses
  // the field again, since the number given to the callback is just the 0 of an accepted input.
  if (!groupExtra_) {
    EditableSettingOptions options;
    options.hint = centerText;
    groupExtra_ = new EditableSetting(
        QStringLiteral("restaurant-setting-group-extra"), QStringLiteral("Paket Birleştirme Ek Süre"), QString(),
        QString(),
        [](const QString& t) {
          const auto parsed = restaurant_detail::parseRestaurantGroupExtra(t);
          return all_settings::SettingParse{parsed.error, parsed.error ? std::nullopt : std::optional<std::int64_t>(0)};
        },
        [self](std::int64_t) -> Task<void> {
          if (!self || !self->groupExtra_) return resolvedTask();
          return self->saveGroupExtra(restaurant_detail::parseRestaurantGroupExtra(self->groupExtra_->fieldText()).seconds);
        },
        options, groupExtraHolder_);
    groupExtraLayout_->addWidget(groupExtra_);
  }
  // Set on each sync, because the centre's value can change while the row stays in place.
  groupExtra_->setHint(centerText);
  // The reset button ("Merkez Ayarı") comes and goes with the restaurant's own value.
  if (own)
    groupExtra_->setReset(QStringLiteral("Merkez Ayarı"), [self]() -> Task<void> {
      return self ? self->saveGroupExtra(std::nullopt) : resolvedTask();
    });
  else
    groupExtra_->setReset(QString(), nullptr);
  // What is tested is whether a value is present, not its size, so an own value of 0 shows as "0
  // dk". Without one, the centre's minutes are displayed but the input is left empty, so that they
  // are not taken for the restaurant's own.
  if (own)
    groupExtra_->setValue(QString::number(*own) + QStringLiteral(" dk"), QString::number(*own));
  else
    groupExtra_->setValue(centerText, QString());
}

// The common way out for the settings above. It adds the version of the record shown to the
// changes and sends them to the given section of the restaurant's path. The returned task goes
// back to the row that asked for the save.
Task<void> RestaurantOperationSettings::patch(const QString& section, boost::json::object changes) {
  changes["expectedUpdatedAt"] = member(record_, "updatedAt");
  const QString path = restaurant_detail::_restaurantPath(text(record_, "id")) + QLatin1Char('/') + section;
  QPointer<RestaurantOperationSettings> self(this);
  return workspace_.api()
      .mutate(path, changes, QStringLiteral("PATCH"))
      .next(this, [self](const Task<boost::json::value>& t) {
        const boost::json::value reply = t.get();
        // The reply goes to the owner and record_ stays as it is, so the next save uses a new
        // version only once setRecord() has delivered it.
        if (self && self->onSaved_) self->onSaved_(reply);
      });
}

// No value is sent as an explicit null rather than left out, which is how the reset button gives
// up the restaurant's own setting. The value is in seconds although the row displays minutes.
Task<void> RestaurantOperationSettings::saveGroupExtra(std::optional<std::int64_t> seconds) {
  boost::json::object changes;
  changes["groupMaxExtraSeconds"] = seconds ? boost::json::value(*seconds) : boost::json::value(nullptr);
  return patch(QStringLiteral("h3-dispatch-settings"), std::move(changes));
}

// ---- RestaurantLifecycleActions --------------------------------------------------------------

RestaurantLifecycleActions::RestaurantLifecycleActions(Workspace& workspace, boost::json::object record,
                                                       std::function<void()> refreshAll, std::function<void()> close,
                                                       QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      record_(std::move(record)),
      refreshAll_(std::move(refreshAll)),
      close_(std::move(close)) {
  setObjectName(QStringLiteral("restaurant-lifecycle"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  errorView_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::danger));
  errorView_->setObjectName(QStringLiteral("restaurant-lifecycle-error"));
  errorView_->setWordWrap(true);
  column->addWidget(errorView_);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  // Makes a button without text whose caption is a BusyLabel inside it, and hands the label back
  // through the pointer so that sync() can set its title and busy state.
  auto busyButton = [this](const QString& variant, components::BusyLabel** label, QColor ink) {
    auto* button = components::makeButton(QString(), variant, this);
    *label = new components::BusyLabel(QString(), false, ink, 18, button);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(8, 0, 8, 0);
    inner->addWidget(*label, 0, Qt::AlignCenter);
    return button;
  };
  toggle_ = busyButton(QStringLiteral("outlined"), &toggleLabel_, theme::color(theme::ink));
  // The action is worked out at the click from the status in record_, so it fits the latest record
  // and agrees with the title sync() has set. A missing status is read as ACTIVE in both places.
  connect(toggle_, &QPushButton::clicked, this,
          [this] { run(restaurant_detail::toggleAction(data::textOf(member(record_, "status"), QStringLiteral("ACTIVE")))); });
  row->addWidget(toggle_, 1);
  remove_ = busyButton(QStringLiteral("danger"), &removeLabel_, theme::color(theme::white));
  remove_->setObjectName(QStringLiteral("restaurant-remove"));
  removeLabel_->label()->setText(QStringLiteral("Restoranı Sil"));
  connect(remove_, &QPushButton::clicked, this, [this] { run(QStringLiteral("remove")); });
  row->addWidget(remove_, 1);
  column->addLayout(row);
  sync();
}

void RestaurantLifecycleActions::setRecord(boost::json::object record) {
  record_ = std::move(record);
  sync();
}

void RestaurantLifecycleActions::sync() {
  const QString status = data::textOf(member(record_, "status"), QStringLiteral("ACTIVE"));
  // The whole block is hidden from users who may not manage staff, and for an archived restaurant.
  setVisible(workspace_.api().canManageStaff() && status != QStringLiteral("ARCHIVED"));
  const QString toggle = restaurant_detail::toggleAction(status);
  // The object name follows the action, so the same button goes by another name after the status
  // has changed.
  toggle_->setObjectName(QStringLiteral("restaurant-") + toggle);
  toggleLabel_->label()->setText(restaurant_detail::lifecycleEntry(toggle).title);
  // running_ holds the action under way. Only the button of that action looks busy, but below both
  // are disabled for as long as any action runs.
  toggleLabel_->setBusy(running_ == toggle);
  removeLabel_->setBusy(running_ == QStringLiteral("remove"));
  toggle_->setEnabled(!running_);
  remove_->setEnabled(!running_);
  errorView_->setText(error_.value_or(QString()));
  errorView_->setVisible(error_.has_value());
}

// Asks for confirmation, then sends the action with the reason from its entry. The confirmation
// does not block: this method returns at once and the rest happens in the callbacks, each of which
// checks that the widget still exists.
void RestaurantLifecycleActions::run(const QString& action) {
  if (running_) return;
  const auto entry = restaurant_detail::lifecycleEntry(action);
  QPointer<RestaurantLifecycleActions> self(this);
  components::confirm(this, entry.title, entry.message, entry.confirm, entry.danger)
      .then(this, [self, action, entry](const Task<bool>& answer) {
        // running_ is tested a second time because it is not set while the question is open, so
        // another action may have started in the meantime. A refusal changes nothing, and an
        // earlier error stays visible.
        if (!self || !answer.isOk() || !answer.get() || self->running_) return;
        self->running_ = action;
        self->error_.reset();
        self->sync();
        boost::json::object body{{"reason", entry.reason.toStdString()}};
        Task<boost::json::value> task;
        try {
          task = self->workspace_.api().mutate(
              QStringLiteral("/center/accounts/restaurants/") +
                  api::segment(data::textOf(member(self->record_, "id"))) + QLatin1Char('/') + action,
              body);
        } catch (...) {
          // An exception on sending becomes a failed task, so the handler below still clears
          // running_ and the buttons come back.
          task = Task<boost::json::value>::failed(std::current_exception());
        }
        task.then(self, [self, action](const Task<boost::json::value>& t) {
          if (!self) return;
          self->running_.reset();
          if (t.isOk()) {
            // The Workspace is refreshed after any successful action. The owner's callback comes
            // last: a removed restaurant closes the view, since there is nothing left to show, and
            // any other action asks for a full reload, which brings the new status.
            self->workspace_.refresh();
            self->sync();
            if (action == QStringLiteral("remove")) {
              if (self->close_) self->close_();
            } else if (self->refreshAll_) {
              self->refreshAll_();
            }
            return;
          }
          // running_ is already cleared here, so sync() enables the buttons again next to the
          // message and the action can be repeated.
          self->error_ = api::friendlyError(t.error());
          self->sync();
        });
      });
}
