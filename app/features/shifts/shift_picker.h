#pragma once
// Choosing couriers for shifts: the courier picker (one or several, Turkish-aware search,
// real couriers before test ones) and the one-off shift dialog.

#include "core/async.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QDate>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;
class ShiftClockField;
class ShiftNumberField;
namespace components {
class BusyLabel;
class ErrorLine;
}  // namespace components

namespace shifts {

// The couriers the picker offers for a search: not excluded, every folded term in the
// folded name, real before test couriers, then by folded name.
QList<boost::json::object> offeredShiftCouriers(const QList<boost::json::object>& couriers,
                                                const QSet<QString>& exclude, const QString& search);

struct PickOptions {
  QSet<QString> exclude;
  QStringList initial;
  bool multiple = false;
  QString title = QStringLiteral("Kurye Ekle");
};

// Completes with the chosen ids, or none when the picker was closed without an answer.
Task<std::optional<QStringList>> pickShiftCouriers(QWidget* context, const QList<boost::json::object>& couriers,
                                                   PickOptions options = {});

}  // namespace shifts

class ShiftCourierPicker : public QDialog {
  Q_OBJECT
 public:
  ShiftCourierPicker(QList<boost::json::object> couriers, shifts::PickOptions options, QWidget* parent = nullptr);
  void setSearch(const QString& text);
  const QStringList& chosen() const { return chosen_; }
  const std::optional<QStringList>& answer() const { return answer_; }
  QStringList offeredIds() const;

 private:
  void sync();
  QList<boost::json::object> couriers_;
  shifts::PickOptions options_;
  QString search_;
  QStringList chosen_;
  std::optional<QStringList> answer_;
  QVBoxLayout* list_ = nullptr;
  QHash<QString, kept_rows::MadeRow> rows_;
  QPushButton* done_ = nullptr;
};

// "Tek Seferlik Vardiya Ekle": a day between today and the Sunday of the week after next,
// hours, head count and optionally couriers.
class ShiftFormDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ShiftFormDialog(Workspace& workspace, QWidget* parent = nullptr);
  QComboBox* dateBox() const { return date_; }
  ShiftClockField* startField() const { return start_; }
  ShiftClockField* endField() const { return end_; }
  ShiftNumberField* capacityField() const { return capacity_; }
  components::ErrorLine* errorLine() const { return error_; }
  QLabel* couriersLabel() const { return couriersLabel_; }
  const QStringList& courierIds() const { return courierIds_; }
  const std::optional<boost::json::object>& created() const { return created_; }
  bool busy() const { return busy_; }
  components::BusyLabel* saveLabel() const { return saveLabel_; }
  void setCourierIds(const QStringList& ids);
  void pickCouriers();
  void save();

  // What a save ended with: the created slot, or none when the reply was not one (the
  // caller then reads its week again).
  struct Saved {
    std::optional<boost::json::object> slot;
  };
  // Opens the dialog modally; completes after a save, or with nothing when it was closed.
  static Task<std::optional<Saved>> open(QWidget* context, Workspace& workspace);

 private:
  void sync();
  Workspace& workspace_;
  QList<QDate> days_;
  QComboBox* date_;
  ShiftClockField* start_;
  ShiftClockField* end_;
  ShiftNumberField* capacity_;
  QLabel* couriersLabel_;
  QPushButton* pick_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_ = nullptr;
  components::ErrorLine* error_;
  QStringList courierIds_;
  bool busy_ = false;
  std::optional<boost::json::object> created_;
};
