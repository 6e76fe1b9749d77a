#pragma once
// Preparation times of one restaurant's products: the service's view of them, the rows
// and texts shown for it, the multi-product selection, the edit targets, the edit form's
// parsing and the change and reset bodies (pure functions), and the panel and edit dialog
// that show and change them. The panel keeps its own copy of the view; a change never
// refreshes the Workspace.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Api;
class Workspace;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace operation_zone_help {
struct OperationZoneHelp;
}

namespace restaurant_prep_times {

namespace json = boost::json;

// The fixed labels of the preparation-time views.
namespace prepTimeLabels {
inline const QString screen = QStringLiteral("Hazırlık Süreleri");
inline const QString base = QStringLiteral("Hazırlık süresi");
inline const QString extra = QStringLiteral("Ek adet süresi");
inline const QString learned = QStringLiteral("Öğrenilen");
inline const QString loadFactor = QStringLiteral("Yoğunluk katsayısı");
inline const QString samples = QStringLiteral("Ölçüm");
inline const QString lastChange = QStringLiteral("Son değişiklik");
inline const QString categoryDefault = QStringLiteral("Kategori varsayılanı");
inline const QString restaurantDefault = QStringLiteral("Restoranın süresi");
}  // namespace prepTimeLabels

struct PrepTimeProductRow {
  QString productId;
  QString name;
  bool active = true;
  bool usesRestaurantTime = true;
  bool centerEdited = false;
  std::optional<QString> baseText;
  std::optional<QString> extraText;
  std::optional<QString> sourceTag;
  std::optional<QString> learnedText;
  std::optional<QString> loadFactorText;
  std::optional<QString> samplesText;
  std::optional<QString> changedAtText;
};

struct PrepTimeCategoryGroup {
  QString category;  // exactly as sent; identifies the category in the panel
  QString label;     // "Kategorisiz" for a blank category
  int productCount = 0;
  std::optional<QString> centerValueText;
  bool named = false;
  std::vector<PrepTimeProductRow> products;
};

enum class PrepSelection { all, some, none };
enum class PrepTimeTargetKind { product, selection, categoryDefault, categoryAll };

struct PrepTimeEditTarget {
  PrepTimeTargetKind kind = PrepTimeTargetKind::product;
  std::vector<json::object> products;
  std::optional<json::object> category;

  static PrepTimeEditTarget product(const json::object& product);
  static PrepTimeEditTarget categoryAll(const json::object& category);
};

struct PrepTimeFormText {
  QString minutes;
  QString seconds;
  QString extraSeconds;
  QString loadFactor;
  friend bool operator==(const PrepTimeFormText&, const PrepTimeFormText&) = default;
};

struct PrepTimeEditPlan {
  QString title;
  PrepTimeFormText form;
  bool hadLoadFactor = false;
  bool baseRequired = false;
  bool canReset = false;
  bool multiple = false;
};

// The values of a parsed form, or its one error text (never both).
struct PrepTimeFormResult {
  std::optional<json::object> values;
  QString error;
};

QString restaurantPrepTimesPath(const QString& restaurantId);
// PATCHes the change through Api::mutate; the reply's data as an object.
Task<json::object> saveRestaurantPrepTimes(Api& api, const QString& restaurantId, const json::object& body);
json::object prepTimesPatchBody(const json::object& parts, const QString& updatedAt);
bool isPrepTimesVersionConflict(std::exception_ptr error);
// The view to keep of the current one and a reply: only views of the restaurant count,
// and a reply replaces the current view only when its updatedAt is a strictly later
// instant.
std::optional<json::object> newerPrepTimesView(const QString& restaurantId, const std::optional<json::object>& current,
                                               const std::optional<json::object>& reply);

std::vector<PrepTimeCategoryGroup> prepTimeCategoryGroups(const std::optional<json::object>& view);
PrepTimeProductRow prepTimeProductRow(const json::object& product);

QString formatPrepEntry(const json::object& value);
QString formatPrepDuration(double seconds);
QString formatPrepExtra(double seconds);
QString formatLoadFactor(double factor);
QString _loadFactorDigits(double factor);
std::optional<QString> formatPrepTimeChangedAt(const json::value& time);
QString prepTimeSourceTag(const json::object& entered);

std::vector<json::object> selectedPrepTimeProducts(const std::optional<json::object>& view, const QSet<QString>& selectedIds);
QSet<QString> toggledSelection(const QSet<QString>& selectedIds, const QStringList& ids, bool add);
PrepSelection categorySelectionState(const json::object& category, const QSet<QString>& selectedIds);
// The product ids of a category object, in order.
QStringList categoryProductIds(const json::object& category);

std::optional<operation_zone_help::OperationZoneHelp> prepTimesHelp();

PrepTimeEditPlan prepTimeEditPlan(const PrepTimeEditTarget& target);
PrepTimeFormText prepTimeFormFrom(const std::optional<json::object>& value);
std::optional<json::object> _map(const json::value& value);
// A decimal as typed ("× 0,25", ",3"); none when unreadable.
std::optional<double> _decimal(const QString& text);
PrepTimeFormResult parsePrepTimeForm(const PrepTimeFormText& text, bool hadLoadFactor, bool baseRequired);

json::object prepTimeSaveParts(const PrepTimeEditTarget& target, const json::object& values);
json::object prepTimeResetParts(const PrepTimeEditTarget& target);
QStringList _uniqueIds(const std::vector<json::object>& products);

// Opens the panel in a modal dialog; settles when it closes.
Task<void> showRestaurantPrepTimes(QWidget* context, Workspace& workspace, const QString& restaurantId);

}  // namespace restaurant_prep_times

// The form of one edit target. The submit action sends change or reset parts and answers
// an error text, or none on success (the dialog then closes with Accepted).
class PrepTimeEditDialog : public QDialog {
  Q_OBJECT
 public:
  using Submit = std::function<Task<std::optional<QString>>(const boost::json::object& parts)>;
  PrepTimeEditDialog(restaurant_prep_times::PrepTimeEditTarget target, Submit submit, QWidget* parent = nullptr);

  void save();
  void reset();
  const restaurant_prep_times::PrepTimeEditPlan& plan() const { return plan_; }
  QString errorText() const;
  QString busy() const { return busy_; }
  QLineEdit* field(const QString& name) const;

 private:
  void run(const QString& action, const boost::json::object& parts);
  void setBusy(const QString& busy);
  void showError(const QString& error);

  restaurant_prep_times::PrepTimeEditTarget target_;
  restaurant_prep_times::PrepTimeEditPlan plan_;
  Submit submit_;
  QString busy_;
  QLineEdit* minutes_;
  QLineEdit* seconds_;
  QLineEdit* extra_;
  QLineEdit* load_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* reset_ = nullptr;
  QPushButton* save_;
};

// The panel of one restaurant's preparation times.
class RestaurantPrepTimesPanel : public QWidget {
  Q_OBJECT
 public:
  RestaurantPrepTimesPanel(Workspace& workspace, QString restaurantId, std::function<void()> onClose,
                           QWidget* parent = nullptr);
  ~RestaurantPrepTimesPanel() override;

  void load();
  // Sends change or reset parts; answers an error text or none.
  Task<std::optional<QString>> submit(const boost::json::object& parts);
  void setSelecting(bool selecting);
  void toggleCategory(const QString& category);
  void toggleExpanded(const QString& category);
  void pressProduct(const QString& productId);
  void editCategoryDefault(const QString& category);
  void editCategoryAll(const QString& category);
  void applySelection();

  const std::optional<boost::json::object>& view() const { return view_; }
  const QSet<QString>& selectedIds() const { return selected_; }
  const QSet<QString>& expanded() const { return expanded_; }
  bool selecting() const { return selecting_; }
  QString errorText() const { return error_; }

 signals:
  void changed();

 private:
  struct Card;
  void applyView(const std::optional<boost::json::object>& reply);
  void syncCards();
  std::unique_ptr<Card> makeCard(const restaurant_prep_times::PrepTimeCategoryGroup& group);
  void refresh();
  void edit(const restaurant_prep_times::PrepTimeEditTarget& target);
  std::optional<boost::json::object> categoryView(const QString& category) const;
  std::optional<boost::json::object> productView(const QString& productId) const;

  Workspace& workspace_;
  QString restaurantId_;
  std::function<void()> onClose_;
  std::optional<boost::json::object> view_;
  QString builtFor_;
  QString error_;
  QSet<QString> expanded_;
  QSet<QString> selected_;
  bool selecting_ = false;
  bool autoExpanded_ = false;

  QWidget* header_;
  QPushButton* select_;
  QWidget* loader_;
  QWidget* errorLine_;
  QLabel* empty_;
  QWidget* list_;
  QVBoxLayout* cards_;
  QWidget* footer_;
  QLabel* footerText_;
  QPushButton* apply_;
  std::vector<std::unique_ptr<Card>> cardParts_;
};

// The settings row "Hazırlık Süreleri" of a restaurant's detail.
class RestaurantPrepTimesEntry : public QWidget {
  Q_OBJECT
 public:
  RestaurantPrepTimesEntry(Workspace& workspace, QString restaurantId, QWidget* parent = nullptr);
};
