#pragma once
// The search field of the messages views, bound to the desk's search text ("Konuşma ara").

#include <QWidget>

class MessageDesk;
namespace components {
class SearchField;
}

// The search field bound to a desk ("Konuşma ara").
class DeskSearch : public QWidget {
  Q_OBJECT
 public:
  DeskSearch(MessageDesk& desk, QWidget* parent = nullptr);
  components::SearchField* field() const { return field_; }

 private:
  components::SearchField* field_;
};
