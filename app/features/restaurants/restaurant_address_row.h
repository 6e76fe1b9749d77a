#pragma once
// The pick-up address line of a restaurant's detail, edited in place: a tap opens the
// structured address form with its pin, and a save patches the restaurant's profile.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AddressDraft;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StructuredAddressFields;
class Workspace;
namespace components {
class BusyLabel;
}

class RestaurantAddressRow : public QWidget {
  Q_OBJECT
 public:
  RestaurantAddressRow(Workspace& workspace, boost::json::object record,
                       std::function<void(const boost::json::value&)> onChanged, QWidget* parent = nullptr);
  ~RestaurantAddressRow() override;
  void setRecord(boost::json::object record);
  void open();
  void cancel();
  void save();
  bool editing() const { return draft_ != nullptr; }
  bool saving() const { return saving_; }
  const std::optional<QString>& error() const { return error_; }
  AddressDraft* draft() const { return draft_; }

 private:
  void sync();
  void dropDraft();

  Workspace& workspace_;
  boost::json::object record_;
  std::function<void(const boost::json::value&)> onChanged_;
  AddressDraft* draft_ = nullptr;
  bool saving_ = false;
  std::optional<QString> error_;

  QPushButton* address_;
  QWidget* form_;
  QVBoxLayout* formColumn_;
  StructuredAddressFields* fields_ = nullptr;
  QLabel* errorView_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
};
