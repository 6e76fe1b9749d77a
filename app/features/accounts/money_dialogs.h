#pragma once
// The two money dialogs: a payment received from or made to a restaurant, and a cash
// hand-over from or a payout to a courier. Each shows the account before and after the
// entry, warns when the amount is more than what is owed in that direction, and sends
// the entry through Api::mutate, whose payment outbox stores it before it is sent.
// While an entry is on its way the dialog cannot be closed, so its opener always learns
// whether the entry was recorded. A figure of the account that is no value (beyond the
// 64-bit range) is written "—" or left out of the sentences, and gives no warning.

#include "core/async.h"
#include "core/kurus.h"
#include "domain/account_rules.h"
#include "kit/busy_label.h"
#include "kit/inline_banner.h"
#include "kit/scrim_dialog.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Api;
class QLabel;
class QLineEdit;
class QPushButton;
class Workspace;

// What makes one money dialog: its texts, keys and the rules of its direction.
struct MoneyDialogSpec {
  QString keyPrefix;  // "restaurant-payment" or "courier-money"
  QString title;
  QString nowText;
  QString amountLabel;
  QString noteHint;
  int width = 380;
  QString confirmTitle;
  QString accountId;
  // The warning for an amount, empty for none.
  std::function<QString(std::int64_t)> warning;
  // The after line for an amount: its text and colour; none when the account after the
  // entry cannot be worked out (beyond the 64-bit range), which leaves the line out.
  std::function<std::optional<std::pair<QString, QColor>>(std::int64_t)> after;
  std::function<money_entries::Entry(std::int64_t, const QString&)> entry;
  std::function<QString(const QString&)> path;
};

// Shown on a card over its window's scrim: a press beside the card, Escape or "Vazgeç"
// closes it without an entry.
class MoneyEntryDialog : public components::ScrimDialog {
  Q_OBJECT
 public:
  MoneyEntryDialog(Api& api, MoneyDialogSpec spec, QWidget* parent = nullptr);

  std::optional<std::int64_t> amount() const;
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  QLineEdit* amountField() const { return amount_; }
  QLineEdit* noteField() const { return note_; }
  QPushButton* saveButton() const { return save_; }
  // "Kaydet" or Enter in the amount field.
  void save();

  // Escape, the window's close and a click outside go through here: refused while busy.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void send();
  void sync();

  Api& api_;
  MoneyDialogSpec spec_;
  bool busy_ = false;
  bool asking_ = false;
  std::optional<QString> error_;
  QLineEdit* amount_;
  QLineEdit* note_;
  components::InlineBanner* warning_;
  QLabel* next_;
  QLabel* errorView_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
};

namespace restaurant_accounts {
// Opens the payment dialog; true when it closed after a recorded entry.
Task<bool> recordRestaurantPayment(QWidget* context, Workspace& workspace, kurus::Amount balanceKurus, bool received,
                                   const QString& restaurantId);
// The dialog itself, for a caller that opens it on its own.
MoneyEntryDialog* _restaurantPaymentDialog(QWidget* parent, Api& api, kurus::Amount balanceKurus, bool received,
                                           const QString& restaurantId);
}  // namespace restaurant_accounts

namespace courier_accounts {
Task<bool> recordCourierMoney(QWidget* context, Workspace& workspace, const QString& courierId, kurus::Amount cashKurus,
                              kurus::Amount payKurus, bool cashHandover);
MoneyEntryDialog* _courierMoneyDialog(QWidget* parent, Api& api, const QString& courierId, kurus::Amount cashKurus,
                                      kurus::Amount payKurus, bool cashHandover);
}  // namespace courier_accounts
