#pragma once
// Generic pills that fit their width: one line stretched or scaled down, or wrapped.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
namespace motion {
class Tween;
}

struct PillItem {
  std::optional<int> count;
  QString key;
  QString label;
  int value = 0;
  bool operator==(const PillItem&) const = default;
};

// Pills painted in one line (stretched by natural width, or scaled down to fit) or,
// with fit off, wrapped onto further lines.
class SheetPillTabs : public QWidget {
  Q_OBJECT
 public:
  SheetPillTabs(std::vector<PillItem> items, std::optional<int> selected, std::function<void(int)> onSelect, bool fit,
                QWidget* parent = nullptr);
  void setItems(std::vector<PillItem> items, std::optional<int> selected);
  const std::vector<PillItem>& items() const { return items_; }
  std::optional<int> selected() const { return selected_; }

  // The natural width of an item (one line, unselected styles).
  int naturalWidth(const PillItem& item, bool compact, int inset) const;
  bool compact() const { return compact_; }
  // The scale applied to the single line (1 when it fits, at least kLeastScale while the
  // labels can still be cut).
  double scale() const { return scale_; }
  // The width fitted pills need to show every text whole (compact, at their size), and the
  // least they take at their size: each count whole and each label cut to its first letters.
  int wholeWidth() const;
  int leastTotal() const;
  // The label as the pill at `index` shows it (cut with an ellipsis where it lacks room).
  QString shownLabel(size_t index) const;
  // Where each pill stands, in widget coordinates, in item order.
  const std::vector<QRectF>& pillRects() const { return rects_; }
  // The clock of the change animation (the system clock unless set).
  void setClock(Clock& clock) { clock_ = &clock; }
  // How far the last change of the selected pill has gone, 0..1 (1 at rest).
  double selectionBlend() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return !fit_; }
  int heightForWidth(int width) const override;

  // The least a fitted line is scaled down before its longest labels are cut.
  static constexpr double kLeastScale = 0.9;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();
  int leastWidth(const PillItem& item) const;
  static constexpr int kCompactInset = 6;
  static constexpr int kCompactSpacing = 3;
  static constexpr int kCompactCountGap = 4;
  static constexpr int kLeastLetters = 3;

  std::vector<QRectF> place(int width, bool& compact, double& scale, int& height) const;
  std::vector<PillItem> items_;
  std::optional<int> selected_;
  std::function<void(int)> onSelect_;
  bool fit_;
  bool compact_ = false;
  double scale_ = 1.0;
  std::vector<QRectF> rects_;
  std::optional<int> previous_;
  Clock* clock_ = nullptr;
  QPointer<motion::Tween> blend_;
};
