#pragma once
// The drop-off address dialog "Adres Değiştir": the order's drop-off loaded into an
// AddressDraft, the structured form beside a map with the new pin and the order's courier,
// a tap on the map turned into an address by the nearest-address lookup (or kept as a pin
// with a looked-up text), and the change sent with the order's version.

#include "core/async.h"
#include "core/data.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <optional>

class Workspace;
class AddressDraft;
class StructuredAddressFields;
class AddressMap;
class QLabel;
class QPushButton;
class QBoxLayout;
class QScrollArea;
namespace components {
class ErrorLine;
}

class DropoffAddressDialog : public QDialog {
  Q_OBJECT
 public:
  DropoffAddressDialog(Workspace& workspace, const boost::json::object& order, QWidget* parent = nullptr);
  ~DropoffAddressDialog() override;

  // A tap on the map (only while placing).
  void tap(const data::Point& point);
  // "Pini Değiştir": switches placing on or off.
  void togglePlacing();
  Task<void> save();
  // The shared text of a point's reverse lookup.
  Task<QString> lookup(const data::Point& point);
  static QString pointKey(const data::Point& point);

  AddressDraft& draft() const { return *draft_; }
  bool placing() const { return placing_; }
  bool saving() const { return saving_; }
  bool resolving() const { return resolving_; }
  const std::optional<QString>& error() const { return error_; }
  const boost::json::value& version() const { return version_; }
  bool pinOnly() const;
  const QHash<QString, QString>& lookupTexts() const { return lookupTexts_; }
  const std::optional<boost::json::object>& result() const { return result_; }
  QPushButton* saveButton() const { return save_; }
  bool wide() const { return wide_; }
  StructuredAddressFields* form() const { return form_; }
  AddressMap* map() const { return map_; }
  // Fits the camera to the pin and the courier (once the map is ready).
  void fit();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void done(int result) override;

 private:
  void draftChanged();
  void fillFromPin(const data::Point& point);
  void sync();
  void arrange();
  std::optional<data::Point> courierPoint() const;
  QString courierLabel() const;

  Workspace& workspace_;
  boost::json::object order_;
  boost::json::object dropoff_;
  AddressDraft* draft_ = nullptr;
  bool placing_ = false;
  boost::json::value version_;
  bool saving_ = false;
  bool resolving_ = false;
  std::optional<QString> error_;
  int fillSequence_ = 0;
  std::optional<QString> noAddressKey_;
  std::optional<QString> lastPointKey_;
  bool movingPin_ = false;
  QHash<QString, Task<QString>> lookups_;
  QHash<QString, QString> lookupTexts_;
  std::optional<boost::json::object> result_;
  bool closed_ = false;
  bool wide_ = true;

  StructuredAddressFields* form_ = nullptr;
  QScrollArea* formScroll_ = nullptr;
  QWidget* pinOnlyBox_ = nullptr;
  QLabel* pinText_ = nullptr;
  QLabel* pinNote_ = nullptr;
  AddressMap* map_ = nullptr;
  QWidget* mapBox_ = nullptr;
  QWidget* resolvingCard_ = nullptr;
  QLabel* hint_ = nullptr;
  QWidget* legendNew_ = nullptr;
  QWidget* legendCourier_ = nullptr;
  QLabel* legendCourierText_ = nullptr;
  QPushButton* pinButton_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QBoxLayout* body_ = nullptr;
};

namespace dropoff_address {
// Opens the dialog; the service's reply, or none when the user cancelled.
Task<std::optional<boost::json::object>> showDropoffAddressDialog(QWidget* context, Workspace& workspace,
                                                                 const boost::json::object& order);
}  // namespace dropoff_address
