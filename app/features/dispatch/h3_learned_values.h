#pragma once
// The section "Öğrenilen Değerler": the travel and service times the service learned from
// the centre's couriers, the approved value of each next to the proposed one, and their
// approval. The value texts (domain/learned_value_texts.h) are shared with the
// restaurants' preparation-time views and the courier operation settings.

#include "core/async.h"
#include "domain/learned_value_texts.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;
namespace components {
class ErrorLine;
class InlineBanner;
}

struct H3LearnedRow {
  QString key;
  QString label;
  QString current;
  std::optional<QString> proposed;
  bool perRestaurant = false;
  friend bool operator==(const H3LearnedRow&, const H3LearnedRow&) = default;
};

namespace h3_learned_values {

std::vector<H3LearnedRow> h3LearnedRows(const boost::json::object& document,
                                        const std::function<QString(const QString&)>& restaurantName);
std::optional<QString> h3LearnedComputedText(const boost::json::object& document);
// POSTs the approval of the row keys with the document's version as read (left out when
// the document has none; one that is not a text fails with api::unreadableReply() and
// nothing is sent), writes the reply's updatedAt into the selected centre record and gives
// the new document; none when the reply is not one (the caller reads the document again).
Task<std::optional<boost::json::object>> approveH3LearnedValues(Workspace& workspace,
                                                                const boost::json::object& document,
                                                                const QStringList& keys);

}  // namespace h3_learned_values

class H3LearnedValuesSection : public QWidget {
  Q_OBJECT
 public:
  explicit H3LearnedValuesSection(Workspace& workspace, QWidget* parent = nullptr);

  void load();
  void approve(const QStringList& keys);
  const std::optional<boost::json::object>& document() const { return document_; }
  bool busy() const { return busy_; }

 private:
  void centerChanged();
  void sync();

  Workspace& workspace_;
  std::optional<boost::json::object> document_;
  std::optional<QString> loadError_;
  std::optional<QString> approveError_;
  bool busy_ = false;
  QString loadedAt_;
  // Each load has a serial; only the reply of the newest load for the same centre lands.
  int loadSerial_ = 0;

  QPushButton* approveAll_;
  components::ErrorLine* errorLine_;
  components::InlineBanner* banner_;
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  QLabel* computed_;
  std::vector<H3LearnedRow> shownRows_;
  QHash<QString, kept_rows::MadeRow> learnedRows_;
};
