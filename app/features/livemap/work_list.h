#pragma once
// One of the live page's work lists: the order sheet of one order panel.

#include <QString>
#include <QWidget>

class LiveView;
class OrderActionBar;
class OrderListView;
class SheetTabsBar;
class WaitingSortSwitch;
namespace components {
class AppIconButton;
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
