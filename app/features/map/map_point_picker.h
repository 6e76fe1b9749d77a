#pragma once
// The point picker: a modal dialog that fixes one geographic point, by searching an
// address through the service's place search or by clicking on the map.

#include "core/async.h"
#include "core/data.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class OperationsMap;
class Timer;
class Workspace;
namespace velmora_loader {
class VelmoraLoader;
}

class MapPointDialog : public QDialog {
  Q_OBJECT
 public:
  MapPointDialog(Workspace& workspace, std::optional<data::Point> initial, const QString& title,
                 QWidget* parent = nullptr);
  ~MapPointDialog() override;

  // The search field's change handler (typed text only).
  void query(const QString& text);
  void choose(const boost::json::object& suggestion);
  void selectPoint(const data::Point& point);

  const std::optional<data::Point>& selected() const { return selected_; }
  const std::vector<boost::json::object>& suggestions() const { return suggestions_; }
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  int generation() const { return generation_; }
  int mapKey() const { return mapKey_; }
  const QString& sessionToken() const { return sessionToken_; }

  QLineEdit* searchField() const { return search_; }
  QLabel* errorLabel() const { return errorLabel_; }
  QLabel* coordinates() const { return coordinates_; }
  QPushButton* useButton() const { return use_; }
  QPushButton* cancelButton() const { return cancel_; }
  OperationsMap* map() const { return map_; }

  // "41.015137, 28.979531"
  static QString coordinateText(const data::Point& point);
  // The autocomplete path with its query, parameters in the service's order.
  static QString autocompletePath(const QString& query, const QString& sessionToken,
                                  const std::optional<data::Point>& bias);

 protected:
  void done(int result) override;

 private:
  void search();
  void refresh();
  void rebuildMap();
  std::optional<data::Point> biasPoint() const;

  Workspace& workspace_;
  QString title_;
  std::optional<data::Point> selected_;
  QString sessionToken_;
  std::vector<boost::json::object> suggestions_;
  QPointer<Timer> debounce_;
  std::optional<QString> error_;
  bool busy_ = false;
  int generation_ = 0;
  int mapKey_ = 0;
  bool closed_ = false;
  int suggestionSerial_ = 0;
  int shownSuggestions_ = -1;

  QLineEdit* search_ = nullptr;
  velmora_loader::VelmoraLoader* spinner_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QListWidget* list_ = nullptr;
  QVBoxLayout* mapSlot_ = nullptr;
  OperationsMap* map_ = nullptr;
  QLabel* coordinates_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* use_ = nullptr;
};

namespace map {
// Opens the picker; completes with the chosen point, or none when it closes without one.
Task<std::optional<data::Point>> pickMapPoint(QWidget* context, Workspace& workspace,
                                              std::optional<data::Point> initial,
                                              const QString& title = QStringLiteral("Konum Seç"));
}  // namespace map
