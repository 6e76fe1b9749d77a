/*
 * Declares the page heading widget, which keeps its two labels so their texts can change later,
 * while actions, trailing widget and tabs are given only at construction.
 */
#pragma once

#include <QLabel>
#include <QWidget>

namespace components {

class FilterTabs;

// The heading row at the top of a page.
class PageHeading : public QWidget {
  Q_OBJECT
 public:
  PageHeading(const QString& title, const QString& subtitle = QString(), QList<QWidget*> actions = {},
              QWidget* titleTrailing = nullptr, FilterTabs* tabs = nullptr, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  bool hasActions() const { return actions_ != nullptr; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
  // Stays null when no actions were given, which is what hasActions() tests.
  QWidget* actions_ = nullptr;
};

}  // namespace components
