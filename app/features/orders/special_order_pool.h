#pragma once
// The centre's special order pool: couriers who, while they work, see every unassigned
// order of the centre and may take any of them. The dialog reads the list, lets the
// operator add active couriers and remove members, and writes the whole list back with
// the version it read.

#include "core/async.h"
#include "kit/busy_label.h"
#include "kit/error_line.h"
#include "kit/kept_rows.h"
#include "kit/scrim_dialog.h"
#include "kit/search_field.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class Workspace;
namespace components {
class BusyLabel;
class ErrorLine;
class SearchField;
}  // namespace components
namespace velmora_loader {
class VelmoraLoadingView;
}

namespace special_order_pool {

// Active couriers of the workspace (status "ACTIVE" or none), by full name.
std::vector<boost::json::object> offeredCouriers(const std::vector<boost::json::object>& couriers);
// Offered couriers that are not members and match the query (plain lower-case name, or
// the phone as typed).
std::vector<boost::json::object> candidates(const std::vector<boost::json::object>& offered, const QStringList& members,
                                            const QString& query);
Task<void> openSpecialOrderPool(QWidget* context, Workspace& workspace);

// The pool's members as a change rewrites them: the dialog and a courier's "Özel Havuz"
// switch both read and write `courierIds` through these, so neither sends a member it
// could not read.
//
// The members of a pool record: missing or null is the empty list; a list of texts is
// those texts; the list of another kind, a member that is not a text, or a record that is
// not an object fails with api::unreadableReply().
QStringList storedMembers(const boost::json::value& pool);
// The body of a write of the pool: `courierIds` (refused with api::invalidId() when an id
// is "", "." or "..") and, when there is one, `expectedUpdatedAt` with the stamp.
boost::json::object writeBody(const QStringList& members, const std::optional<boost::json::value>& stamp);

}  // namespace special_order_pool

// Over its window's scrim; a press beside the card closes it without saving.
class SpecialOrderPoolDialog : public components::ScrimDialog {
  Q_OBJECT
 public:
  explicit SpecialOrderPoolDialog(Workspace& workspace, QWidget* window = nullptr);

  // Reads the pool; `note`, when given, stays shown under the list once it has been read.
  void read(std::optional<QString> note = std::nullopt);
  void toggle(const QString& courierId);
  void save();
  void setAdding(bool adding);
  void setQuery(const QString& text);

  const QStringList& courierIds() const { return courierIds_; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  bool dirty() const { return dirty_; }
  bool adding() const { return adding_; }
  // A read succeeded: only then may the list be changed and written.
  bool readOk() const { return readOk_; }
  const std::optional<QString>& error() const { return error_; }

 private:
  void sync();
  Workspace& workspace_;
  QStringList courierIds_;
  // The pool's `updatedAt` exactly as last read (null when missing); checked for its kind
  // when a write is built from it.
  boost::json::value storedStamp_;
  std::optional<QString> error_;
  bool loading_ = true;
  bool saving_ = false;
  bool adding_ = false;
  bool dirty_ = false;
  bool readOk_ = false;
  QString query_;
  int readSerial_ = 0;

  velmora_loader::VelmoraLoadingView* loader_;
  QWidget* body_;
  QLabel* count_;
  QPushButton* add_;
  components::SearchField* search_;
  QWidget* listBox_;
  QVBoxLayout* list_;
  QHash<QString, kept_rows::MadeRow> lines_;
  components::ErrorLine* errorLine_;
  QPushButton* cancel_;
  QPushButton* saveButton_;
  components::BusyLabel* saveLabel_;
};
