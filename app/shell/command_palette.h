#pragma once
// The command palette: one search box for orders, couriers, restaurants and actions, and
// the search keys it reads.

#include "core/workspace.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
namespace components {
class EmptyState;
}  // namespace components

struct PaletteItem {
  QString title;
  QString subtitle;
  QString icon;
  std::function<void()> action;
  std::optional<QString> shortcut;
};

struct PaletteGroup {
  QString title;
  std::vector<PaletteItem> items;
};

// The Turkish-folded search keys of the workspace's orders, couriers and restaurants,
// computed once per workspace refresh (not per keystroke).
class PaletteIndex : public QObject {
  Q_OBJECT
 public:
  explicit PaletteIndex(Workspace& workspace, QObject* parent = nullptr);
  // Rebuilds the keys when the record lists changed since the last build.
  void ensure();
  const std::vector<QString>& orderKeys() { return ensure(), orderKeys_; }
  const std::vector<QString>& courierKeys() { return ensure(), courierKeys_; }
  const std::vector<QString>& restaurantKeys() { return ensure(), restaurantKeys_; }
  int builds() const { return builds_; }
  Workspace& workspace() const { return workspace_; }

 private:
  struct Fingerprint {
    const void* orders = nullptr;
    const void* couriers = nullptr;
    const void* restaurants = nullptr;
    size_t sizes[3] = {0, 0, 0};
    int generation = -1;
    qint64 refreshed = 0;
    bool operator==(const Fingerprint&) const = default;
  };
  Fingerprint fingerprint() const;

  Workspace& workspace_;
  std::optional<Fingerprint> built_;
  std::vector<QString> orderKeys_;
  std::vector<QString> courierKeys_;
  std::vector<QString> restaurantKeys_;
  // An order's key by its content revision, kept while the restaurants read the same: a
  // build after a refresh folds only the orders that changed.
  QHash<quint64, QString> orderKeyAt_;
  std::vector<quint64> restaurantsKeyed_;
  int builds_ = 0;
};

namespace palette_detail {
class Slot;
}

class CommandPalette : public QDialog {
  Q_OBJECT
 public:
  using RecordAction = std::function<void(const boost::json::object&)>;
  CommandPalette(Workspace& workspace, PaletteIndex& index, std::vector<PaletteItem> actions, RecordAction onOrder,
                 RecordAction onCourier, RecordAction onRestaurant, QWidget* parent = nullptr);
  ~CommandPalette() override;

  // Readies the palette for an open as a new one would show: these actions, an empty
  // query, the first row chosen, the list scrolled to its top.
  void reset(std::vector<PaletteItem> actions);
  // The groups for the current query.
  std::vector<PaletteGroup> groups() const;
  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  int selected() const { return selected_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<PaletteItem>& rows() const { return rows_; }
  // Titles of the shown groups, in order.
  QStringList shownGroupTitles() const { return groupTitles_; }
  QLineEdit* field() const { return field_; }
  // The line that shows entry `row` of rows(), if one does.
  QWidget* rowWidget(int row) const;
  bool showsEmptyState() const;
  // Closes the dialog, then runs the entry's action.
  void run(const PaletteItem& item);
  void moveSelection(int delta);
  void runSelected();
  QWidget* card() const { return card_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  friend class palette_detail::Slot;
  void sync();
  void placeCard();
  QPixmap backdrop_;  // the window behind, where it is drawn from a picture
  QImage shadow_;     // the card's shadow, drawn for the card's size

  Workspace& workspace_;
  PaletteIndex& index_;
  std::vector<PaletteItem> actions_;
  RecordAction onOrder_, onCourier_, onRestaurant_;
  QString query_;
  int selected_ = 0;
  std::vector<PaletteItem> rows_;
  QStringList groupTitles_;

  QWidget* card_ = nullptr;
  QLineEdit* field_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  std::vector<palette_detail::Slot*> slots_;
  components::EmptyState* empty_ = nullptr;
};
