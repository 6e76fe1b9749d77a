/*
 * Shows the commands that the panel's selected orders allow, under the panel's message, and starts
 * the one pressed. A change of the panel leads to sync(), which derives the wanted buttons from
 * the selection, matches the kept buttons to them and then sets their enabled and loading state. A
 * click goes to press(), which calls the panel or a picker helper by key and syncs again. shown_
 * and shownKeys_ run in parallel: the same index means the same button.
 */
#include "features/orders/order_action_bar.h"

#include "domain/order_sheet.h"
#include "features/orders/order_list.h"
#include "features/orders/order_panel.h"
#include "kit/floating_place.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace json = boost::json;

namespace {

// Copies the pointed-to records, so that a command keeps its orders even if the selection changes
// while it runs. The pointers must not be null.
std::vector<json::object> copies(const order_sheet::OrderList& list) {
  std::vector<json::object> out;
  out.reserve(list.size());
  for (const auto* o : list) out.push_back(*o);
  return out;
}

}  // namespace

OrderActionBar::OrderActionBar(OrderPanel& panel, std::optional<json::object> preselected, QWidget* parent)
    : QWidget(parent), panel_(&panel), preselected_(std::move(preselected)) {
  floating_place::markCommandBar(this);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 8, 12, 12);
  v->setSpacing(8);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("order-panel-message"));
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  theme::setRole(message_, "alert-message");
  v->addWidget(message_);
  buttons_ = new QWidget(this);
  buttonLayout_ = new QHBoxLayout(buttons_);
  buttonLayout_->setContentsMargins(0, 0, 0, 0);
  buttonLayout_->setSpacing(8);
  v->addWidget(buttons_);
  connect(&panel, &OrderPanel::changed, this, &OrderActionBar::sync);
  sync();
}

void OrderActionBar::setPreselected(std::optional<json::object> courier) {
  preselected_ = std::move(courier);
  sync();
}

QStringList OrderActionBar::buttonLabels() const {
  QStringList out;
  for (auto* b : shown_) out << b->property("label").toString();
  return out;
}

QPushButton* OrderActionBar::button(const QString& keyPart) const {
  const int i = shownKeys_.indexOf(keyPart);
  return i < 0 ? nullptr : shown_.at(i);
}

void OrderActionBar::sync() {
  if (!panel_) return;
  struct Spec {
    QString key;
    QString label;
    int style;  // 0 primary, 1 neutral, 2 danger
  };
  std::vector<Spec> specs;
  const auto selected = panel_->selectedOrders();
  if (!selected.empty()) {
    const SelectionActions a = order_sheet::selectionActions(selected);
    // Delivered wins over reopen, and reopen over assign, so at most one of these cases adds
    // buttons; change and unassign are tested on their own. With assign and unassign set and a
    // courier preselected, the keys are "force" and "unassign".
    if (a.delivered) {
      specs.push_back({QStringLiteral("delivered-reopen"), QStringLiteral("Geri al"), 1});
      specs.push_back({QStringLiteral("delivered-assign"), QStringLiteral("Kurye ata"), 0});
    } else if (a.reopen) {
      specs.push_back({QStringLiteral("reopen-assign"), QStringLiteral("Kurye ata"), 0});
    } else if (a.assign) {
      if (preselected_)
        specs.push_back({QStringLiteral("force"), QStringLiteral("Kuryeye ata"), 0});
      else
        specs.push_back({QStringLiteral("assign"), QStringLiteral("Kurye ata"), 0});
    }
    if (a.change) specs.push_back({QStringLiteral("change"), QStringLiteral("Kurye değiştir"), 1});
    if (a.unassign) specs.push_back({QStringLiteral("unassign"), QStringLiteral("Kuryeden al"), 2});
  }
  QStringList keys;
  for (const auto& s : specs) keys << s.key;
  const bool busy = panel_->busy().has_value();
  // The buttons are kept by key: one that stays keeps its place, focus and hover; one the
  // selection no longer allows is hidden until it does again.
  if (keys != shownKeys_) {
    // Going from "assign" to "change" and "unassign", the two new buttons go in at 0 and 1, while
    // "assign" slides to 2 in the layout and is hidden after the loop.
    shown_.clear();
    int index = 0;
    for (const auto& s : specs) {
      // A reference into the map: a new key starts as null, and the button made below is stored
      // through it.
      QPushButton*& b = buttonsByKey_[s.key];
      if (!b) {
        b = new QPushButton(s.label, buttons_);
        b->setObjectName(QStringLiteral("order-action-") + s.key);
        b->setProperty("label", s.label);
        b->setProperty("primary", s.style == 0);
        if (s.style == 0)
          order_list::sheetPrimaryButton(b);
        else
          order_list::sheetNeutralButton(b, s.style == 2);
        // Copied for the click handler, since s is gone once this pass ends.
        const QString key = s.key;
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
      }
      if (buttonLayout_->indexOf(b) != index) {  // equal widths: every button stretches alike
        buttonLayout_->removeWidget(b);
        buttonLayout_->insertWidget(index, b, 1);
      }
      ++index;
      b->show();
      shown_ << b;
    }
    for (auto it = buttonsByKey_.cbegin(); it != buttonsByKey_.cend(); ++it)
      if (!keys.contains(it.key())) it.value()->hide();
    shownKeys_ = keys;
  }
  for (int i = 0; i < shown_.size(); ++i) {
    QPushButton* b = shown_[i];
    b->setEnabled(!busy);
    // While the panel is busy every shown button is disabled, but only the one pressed last shows
    // the loading state, if it is still shown.
    const bool loading = busy && shownKeys_[i] == lastPressed_;
    order_list::setButtonLoading(b, loading, b->property("label").toString(), b->property("primary").toBool());
  }
  const QString message = panel_->message();
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
  buttons_->setVisible(!shown_.isEmpty());
  // With no buttons to offer, the bar stays up as long as there is a message to read.
  setVisible(!shown_.isEmpty() || !message.isEmpty());
}

void OrderActionBar::press(const QString& key) {
  if (!panel_ || panel_->busy()) return;
  // Set before the command starts, so that a sync() caused by the panel's change already knows
  // which button to mark as loading.
  lastPressed_ = key;
  OrderPanel& panel = *panel_;
  const auto orders = copies(panel.selectedOrders());
  // An unknown key, or "force" with no preselected courier, matches no branch, and only the sync()
  // at the end runs.
  if (key == QLatin1String("delivered-reopen"))
    order_list::reopenDelivered(this, panel, orders);
  else if (key == QLatin1String("delivered-assign"))
    order_list::assignWithPicker(this, panel, orders, true);
  else if (key == QLatin1String("reopen-assign"))
    order_list::reopenThenAssign(this, panel, orders);
  else if (key == QLatin1String("assign"))
    order_list::assignWithPicker(this, panel, orders);
  else if (key == QLatin1String("force") && preselected_)
    panel.assign(*preselected_, orders, order_list::askOperator(this));
  else if (key == QLatin1String("change"))
    order_list::changeWithPicker(this, panel, orders);
  else if (key == QLatin1String("unassign"))
    panel.unassign(orders);
  sync();
}
