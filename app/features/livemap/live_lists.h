#pragma once
// The live page's work lists: one order sheet per order panel, the one-line bar of a hidden
// list and the collapsed rail that stands in for both.

#include <QWidget>

#include <functional>

class LiveView;
class OrderActionBar;
class OrderListView;
class OrderPanel;
class QLabel;
class SheetTabsBar;
class WaitingSortSwitch;
namespace components {
class AppIconButton;
class CountBadge;
class SearchField;
}  // namespace components

class WorkList : public QWidget {
  Q_OBJECT
 public:
  WorkList(LiveView& page, int index, QWidget* parent = nullptr);
  void sync();
  int index() const { return index_; }
  QString prefix() const { return index_ == 0 ? QStringLiteral("work") : QStringLiteral("work2"); }
  OrderListView* list() const { return list_; }
  components::SearchField* search() const { return search_; }
  OrderActionBar* actionBar() const { return bar_; }
  SheetTabsBar* tabs() const { return tabs_; }

 private:
  void queryTyped(const QString& text);

  LiveView& page_;
  int index_;
  QString typed_;        // the field's text not yet followed
  bool typing_ = false;  // the list follows typed_ at the next turn
  SheetTabsBar* tabs_ = nullptr;
  components::SearchField* search_ = nullptr;
  WaitingSortSwitch* sort_ = nullptr;
  components::AppIconButton* size_ = nullptr;
  OrderListView* list_ = nullptr;
  OrderActionBar* bar_ = nullptr;
};

namespace live {

class HiddenListBar : public QWidget {
  Q_OBJECT
 public:
  HiddenListBar(LiveView& page, int index, QWidget* parent = nullptr);
  void sync();
  QString text() const;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  LiveView& page_;
  int index_;
  QLabel* label_ = nullptr;
  QString shown_;  // the text the label was last elided from, at this width
  int shownWidth_ = -1;
};

class CollapsedListRail : public QWidget {
  Q_OBJECT
 public:
  CollapsedListRail(std::function<void()> onTap, QWidget* parent = nullptr);
  void set(int waiting, int assignedAndOnTheWay);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> onTap_;
  components::CountBadge* waiting_ = nullptr;
  QLabel* moving_ = nullptr;
};

}  // namespace live
