#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace components {

// Segmented filter tabs; the control keeps no selection of its own.
struct FilterTabItem {
  std::optional<qint64> count;
  QString key;
  QString label;
  QVariant value;
};

class FilterTab;

class FilterTabs : public QWidget {
  Q_OBJECT
 public:
  FilterTabs(QList<FilterTabItem> items, QVariant value, std::function<void(const QVariant&)> onChanged,
             bool expand = false, QWidget* parent = nullptr);
  void setItems(QList<FilterTabItem> items);
  void setValue(const QVariant& value);
  QVariant value() const { return value_; }
  const QList<FilterTabItem>& items() const { return items_; }
  // The tab view of item i (its object name is the item's key).
  QWidget* tab(int index) const;
  bool isSelected(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 signals:
  void tabPressed(const QVariant& value);

 private:
  friend class FilterTab;
  void pressed(int index);
  void sync();

  QList<FilterTabItem> items_;
  QVariant value_;
  std::function<void(const QVariant&)> onChanged_;
  bool expand_;
  QList<FilterTab*> tabs_;
  QWidget* row_ = nullptr;
  QHBoxLayout* rowLayout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace components
