#pragma once
// The balance sentence of one restaurant's account, coloured by its tone, with the due text
// under it.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

class QLabel;

// The balance sentence of one restaurant with its due text.
class RestaurantAccountSentence : public QWidget {
  Q_OBJECT
 public:
  RestaurantAccountSentence(const boost::json::object& account, const QString& restaurantId, QWidget* parent = nullptr);
  QLabel* sentence() const { return sentence_; }
  QLabel* due() const { return due_; }

 private:
  QLabel* sentence_;
  QLabel* due_;
};
