#pragma once
// The fields of the schema-driven edit form. For each member of the active input schema
// the builder picks a control from the member's name and schema (variant choices, map
// points, dates and times, fixed values, nested sections, switches and three-way
// switches, dropdowns of codes or of the centre's couriers, restaurants and zones, chips,
// list editors, text, number and money fields) and the controls edit the form's
// `values` object in place. Owned by ContractDialog (kit/forms/contract_dialog.h).
//
// Controls that keep their own text or choice (text fields, list items, dropdowns,
// three-way switches, variant dropdowns) are identified by their path and the form's
// revision: a layout keeps such a control as the user left it and makes it afresh from
// `values` only when the revision changed (a variant or list change), never on an
// ordinary edit. Controls reach their member through its path from the root of
// `values`, never through a pointer into it, since edits move nested members around.
//
// Everything runs on the UI thread.

#include <boost/json.hpp>

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QLabel;
class QVBoxLayout;
class Workspace;

namespace forms {

namespace json = boost::json;

// What the header and custom builders of a form see: the values the fields edit and
// whether the change is being sent (custom fields disable themselves meanwhile).
struct ContractFormScope {
  json::object& values;
  bool busy = false;
};
using ScopeBuilder = std::function<QWidget*(QWidget* context, const ContractFormScope& scope)>;

// One choice of a dropdown or chip group: the value as the record or schema holds it
// (with its JSON type) and its text.
struct FieldChoice {
  json::value value;
  QString text;
};

// Names never shown at any depth whose starting values pass through unchanged.
bool passThroughName(const QString& name);
// Version stamps and ids that travel unseen ("expected…", centerId, userId, …).
bool unseenName(const QString& name);
// Names edited in a text box of two to four lines.
bool multilineName(const QString& name);
// The workspace's couriers, restaurants or zones for the names that choose among them,
// or none for any other name.
std::optional<std::vector<FieldChoice>> choicesFor(const QString& name, const Workspace* workspace);
// Marks `sentence` as an error sentence of a form (the fields' own sentences are marked
// already; a custom field marks its own). After a refused submit the dialog brings the
// topmost one that shows into view and puts the focus on its `control`, when given.
void markFormError(QWidget* sentence, QWidget* control = nullptr);
// True for a sentence marked by markFormError; its control, or null.
bool isFormError(const QWidget* widget);
QWidget* formErrorControl(const QWidget* sentence);
// The ISO-8601 UTC text of a day and time read in Europe/Istanbul.
QString istanbulToUtcText(QDate day, QTime time);

class SchemaFields : public QWidget {
  Q_OBJECT
 public:
  // `values` must outlive the fields (the dialog owns both).
  SchemaFields(Workspace* workspace, json::object& values, QWidget* parent = nullptr);
  ~SchemaFields() override;

  void setOmit(QSet<QString> omit) { omit_ = std::move(omit); }
  void setCustom(QHash<QString, ScopeBuilder> custom) { custom_ = std::move(custom); }
  // Top-level members without a field (the dialog's hidden members).
  void setSkipped(QSet<QString> names) { skipped_ = std::move(names); }
  // The active schema; lays the fields out (with a new revision when asked).
  void setSchema(const json::object& schema, bool newRevision = false);

  int revision() const { return revision_; }
  // Lays the fields out again from `values`, keeping controls whose identity holds.
  void relayout();

  bool busy() const { return busy_; }
  void setBusy(bool busy);

  // Runs every field's validator and shows its text under the field; true when none
  // refused.
  bool validate();
  // The texts shown under the fields, in layout order.
  QStringList errors() const;

 signals:
  // A control wrote into `values`.
  void edited();

 private:
  using Segment = std::variant<std::string, std::size_t>;
  using Address = std::vector<Segment>;
  using Validator = std::function<std::optional<QString>()>;
  struct Kept {
    QPointer<QWidget> widget;
    Validator validate;
    QPointer<QLabel> error;
  };

  json::value* resolve(const Address& address);
  json::object* container(const Address& address);
  const json::value* read(const Address& container, const QString& key);
  void write(const Address& container, const QString& key, json::value value);
  void erase(const Address& container, const QString& key);
  void changed();
  static void showError(QLabel* label, const std::optional<QString>& error);
  void scheduleRelayout();

  void buildMembers(QVBoxLayout* into, const json::object& schema, const Address& container, const QString& prefix,
                    const QSet<QString>& skip);
  void buildField(QVBoxLayout* into, const QString& key, const json::object& schema, const Address& container,
                  const QString& path);
  // A kept control of this identity from the last layout, or null.
  Kept* keep(const QString& identity);
  Kept& remember(const QString& identity, QWidget* widget, Validator validate, QLabel* error);
  QLabel* errorLabel(const QString& path, QWidget* parent, QWidget* control);

  QWidget* constChoice(const QString& key, const json::object& schema, const Address& c, const QString& path);
  QWidget* variantChoice(QVBoxLayout* into, const QString& key, const json::object& schema, const Address& c,
                         const QString& path);
  QWidget* pointButton(const QString& key, const Address& c, const QString& path);
  QWidget* dateTimeButton(const QString& key, const json::object& schema, const Address& c, const QString& path);
  QWidget* objectSection(const QString& key, const json::object& schema, const Address& c, const QString& path);
  QWidget* triState(const QString& key, const json::object& schema, const Address& c, const QString& path);
  QWidget* switchField(const QString& key, const Address& c, const QString& path, bool constTrue);
  QWidget* dropdown(const QString& key, const json::object& schema, const std::vector<FieldChoice>& choices,
                    const Address& c, const QString& path);
  QWidget* chips(const QString& key, const std::vector<FieldChoice>& choices, const Address& c, const QString& path);
  QWidget* listEditor(const QString& key, const json::object& schema, const Address& c, const QString& path);
  QWidget* textField(const QString& key, const json::object& schema, const Address& c, const QString& path,
                     const QString& suffix);

  Workspace* workspace_;
  json::object& values_;
  json::object schema_;
  QSet<QString> omit_;
  QHash<QString, ScopeBuilder> custom_;
  QSet<QString> skipped_;
  int revision_ = 0;
  bool busy_ = false;
  bool relayoutPending_ = false;
  QVBoxLayout* outer_;
  QPointer<QWidget> body_;
  QHash<QString, Kept> kept_;
  QHash<QString, Kept> previous_;
  std::vector<std::pair<Validator, QPointer<QLabel>>> validators_;
  QHash<QString, bool> collapsed_;
};

}  // namespace forms
