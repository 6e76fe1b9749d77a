#pragma once
// The one edit dialog through which the staff change a service record that has an input
// schema: the fields come from the schema (kit/forms/schema_fields.h), the input is
// checked by the schema interpreter (core/schema.h), the change goes out through
// Api::mutate with its idempotency key, the Workspace is refreshed with data fetched
// after the change, and the reply goes back to the caller.
//
// The dialog is modal and is left only through its buttons: a click outside it, the
// Escape key and the window's close button do not close it.

#include "core/async.h"
#include "kit/forms/schema_fields.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Workspace;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

namespace forms {

struct ContractOptions {
  // Field path -> builder of a replacement field.
  QHash<QString, ScopeBuilder> custom;
  // Builder of a view above the fields.
  ScopeBuilder header;
  // Members sent without a field; they replace the form's values of the same name.
  json::object hidden;
  // The record's present values.
  json::object initial;
  QString method = QStringLiteral("PATCH");
  // Field paths that get no field.
  QSet<QString> omit;
  // Applied to a copy of the body before it is reduced and validated.
  std::function<json::object(json::object)> prepare;
  // Whole-form check run at submit beside the fields' own checks. A text refuses the
  // submit: nothing is sent and the dialog stays open with every value as typed; a
  // non-empty text is shown in the form's error line, an empty one is for a check that
  // shows its sentence by its own field.
  std::function<std::optional<QString>(const json::object& values)> check;
  QString submitLabel = QStringLiteral("Kaydet");
};

// Opens the dialog over the context's window for the named schema of the contracts
// asset. Result: the reply of the change (true when the reply is null), or none when
// the user left with "Vazgeç".
Task<std::optional<json::value>> editContract(QWidget* context, Workspace& workspace, const QString& path,
                                              const QString& schemaName, const QString& title,
                                              ContractOptions options = {});

class ContractDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 540;

  ContractDialog(Workspace& workspace, const QString& title, const QString& path, const json::object& schema,
                 ContractOptions options, QWidget* parent = nullptr);
  ~ContractDialog() override;

  const json::object& values() const { return values_; }
  json::object& values() { return values_; }
  // The variant being filled in (the configured schema when it has no variants).
  const json::object& schema() const { return schema_; }
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  int revision() const { return fields_->revision(); }
  SchemaFields* fields() const { return fields_; }
  // The reply handed back, once the change succeeded.
  const std::optional<json::value>& result() const { return result_; }

  void submit();
  // Switches the "İşlem" choice to variant `index` of the configured schema.
  void chooseVariant(int index);
  // Leaves without a result, as "Vazgeç" does.
  void cancel();

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setBusy(bool busy);
  void setError(std::optional<QString> error);
  // Scrolls the topmost error sentence that shows into view (with its field when that
  // fits) and puts the focus on its control, so a refused submit is never silent.
  void revealFirstError();
  void buildHeader();
  void syncVariantChoice();

  Workspace& workspace_;
  QString path_;
  json::object configured_;
  ContractOptions options_;
  json::object schema_;
  json::object values_;
  bool busy_ = false;
  bool leaving_ = false;
  std::optional<QString> error_;
  std::optional<json::value> result_;

  QComboBox* variant_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* headerSlot_ = nullptr;
  QPointer<QWidget> header_;
  SchemaFields* fields_ = nullptr;
  components::InlineBanner* banner_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  components::BusyLabel* submitLabel_ = nullptr;
};

}  // namespace forms
