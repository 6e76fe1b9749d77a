#pragma once
// One open intervention as a clickable row of the notifications panel: its priority icon,
// title, details and caption with the age, marked while unread.

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// One intervention as a clickable row of the panel.
class InterventionTile : public QWidget {
  Q_OBJECT
 public:
  InterventionTile(const boost::json::object& item, bool unread, const QDateTime& now,
                   std::function<void(const boost::json::object&)> onTap, QWidget* parent = nullptr);
  void set(const boost::json::object& item, bool unread, const QDateTime& now);
  bool unread() const { return unread_; }
  QString titleText() const;
  QString detailsText() const;
  QString captionText() const;
  QString iconName() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  boost::json::object item_;
  bool unread_ = false;
  QString icon_;
  QLabel* iconLabel_;
  QLabel* title_;
  QLabel* details_;
  QLabel* caption_;
  std::function<void(const boost::json::object&)> onTap_;
};
