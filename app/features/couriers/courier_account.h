#pragma once
// The courier's login account ("Detay"): name, telephone, sign-in e-mail and a new (or
// first) password, read from the centre's account service and sent back with the
// versions read. courier_account::showCourierAccount answers true when it was saved.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class PasswordField;
class QLineEdit;
class QPushButton;
class QWidget;
class Workspace;

namespace courier_account {

// The rules "Kaydet" waits for: a 2-character name, 10 telephone digits, an e-mail
// address, and a policy password unless the courier already has a login user and the
// field is left empty.
bool accountReady(const QString& name, const QString& phone, const QString& email, const QString& password,
                  bool hasUser);

Task<bool> showCourierAccount(QWidget* context, Workspace& workspace, const QString& courierId);

class CourierAccountDialog : public QDialog {
  Q_OBJECT
 public:
  CourierAccountDialog(Workspace& workspace, const QString& courierId, QWidget* parent = nullptr);
  void save();
  bool ready() const;
  bool hasUser() const;
  const std::optional<boost::json::object>& account() const { return account_; }

 private:
  void reject() override;
  // Reads the account: at the start into the inputs, and again after a save refused for a
  // stamp it could not send back as read (`fillInputs` false: what was typed stays).
  void load(bool fillInputs);
  void sync();
  Workspace& workspace_;
  QString id_;
  std::optional<boost::json::object> account_;
  bool busy_ = false;
  std::optional<QString> error_;
  QWidget* fields_;
  QLineEdit* name_;
  QLineEdit* phone_;
  QLineEdit* email_;
  PasswordField* password_;
  QLabel* error_label_;
  QPushButton* cancel_;
  QPushButton* save_;
};

}  // namespace courier_account
