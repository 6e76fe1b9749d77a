#pragma once
// The rules of a restaurant's preparation times (pure functions): the service's view of
// them, the rows and texts shown for it, the multi-product selection, the edit targets, the
// edit form's parsing and the change and reset bodies.

#include <boost/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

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

std::vector<json::object> selectedPrepTimeProducts(const std::optional<json::object>& view,
                                                   const QSet<QString>& selectedIds);
QSet<QString> toggledSelection(const QSet<QString>& selectedIds, const QStringList& ids, bool add);
PrepSelection categorySelectionState(const json::object& category, const QSet<QString>& selectedIds);
// The product ids of a category object, in order.
QStringList categoryProductIds(const json::object& category);

PrepTimeEditPlan prepTimeEditPlan(const PrepTimeEditTarget& target);
PrepTimeFormText prepTimeFormFrom(const std::optional<json::object>& value);
std::optional<json::object> _map(const json::value& value);
// A decimal as typed ("× 0,25", ",3"); none when unreadable.
std::optional<double> _decimal(const QString& text);
PrepTimeFormResult parsePrepTimeForm(const PrepTimeFormText& text, bool hadLoadFactor, bool baseRequired);

json::object prepTimeSaveParts(const PrepTimeEditTarget& target, const json::object& values);
json::object prepTimeResetParts(const PrepTimeEditTarget& target);
QStringList _uniqueIds(const std::vector<json::object>& products);

}  // namespace restaurant_prep_times
