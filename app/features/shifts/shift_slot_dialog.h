#pragma once
// One shift slot with its couriers and every command on it. Each command carries the
// slot's version; the service's answer is shown at once and handed to the page, and a
// stale version reads the week again and shows the slot as the service now has it.

#include "core/async.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;
namespace components {
class ErrorLine;
}
namespace velmora_loader {
class VelmoraLoader;
}
class PanelHeader;

namespace shifts {
// The slot's end has passed and no courier's own (extended) end lies ahead.
bool shiftSlotOver(const boost::json::value& slot, const QDateTime& now);
}  // namespace shifts

class ShiftSlotDialog : public QDialog {
  Q_OBJECT
 public:
  using OnChanged = std::function<void(const boost::json::object&)>;
  using Reload = std::function<Task<std::optional<boost::json::object>>()>;

  ShiftSlotDialog(Workspace& workspace, boost::json::object slot, OnChanged onChanged, Reload reload,
                  QWidget* parent = nullptr);

  const boost::json::object& slot() const { return slot_; }
  bool busy() const { return busy_; }
  bool cancelled() const;
  bool over() const;
  bool editable() const;
  components::ErrorLine* errorLine() const { return error_; }

  // The commands (each asks first where it must).
  void addCourier();
  void replaceCourier(const QString& courierId);
  void removeCourier(const QString& courierId);
  void extendCourier(const QString& courierId);
  void decide(const QString& courierId, bool approve);
  void editHours();
  void cancelSlot();
  // Sends one command; the body gets the shown slot's version.
  void run(const QString& path, boost::json::object body, const QString& method = QStringLiteral("POST"));
  // Ends a command: with readAgain the slot is read again first (after a conflict, a
  // stamp that could not be read, or a reply that is not the slot), then the failure's
  // sentence, if any, shows.
  void finishWith(std::exception_ptr error, bool readAgain);

  static void open(QWidget* context, Workspace& workspace, const boost::json::object& slot, OnChanged onChanged,
                   Reload reload);

 private:
  void sync();
  QSet<QString> onSlot() const;
  QString fullNameOf(const QString& courierId) const;
  Workspace& workspace_;
  boost::json::object slot_;
  OnChanged onChanged_;
  Reload reload_;
  bool busy_ = false;
  PanelHeader* header_;
  velmora_loader::VelmoraLoader* loader_;
  QVBoxLayout* rows_;
  QHash<QString, kept_rows::MadeRow> courierRows_;
  QPushButton* addCourier_ = nullptr;
  components::ErrorLine* error_;
  QPushButton* cancel_;
  QPushButton* hours_;
};

// "Vardiyayı Uzat": 30, 60, 90 or 120 minutes, or none.
Task<std::optional<int>> askShiftExtension(QWidget* context);
