#pragma once

#include "shell/shell.h"

#include <boost/json.hpp>

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>

class Clock;
class QLabel;
class QScrollArea;
class Timer;

namespace rail_detail {
class NavItem;
class NavButton;
class UserButton;
}  // namespace rail_detail

class NavRail : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<qint64(int)> badgeFor;
    std::function<bool(int)> isVisible;
    std::function<void(int)> onNavigate;
    std::function<void()> onToggle;
    std::function<void()> onAccount;
    std::function<void()> onShortcuts;
    std::function<void()> onSignOut;
  };
  NavRail(Clock& clock, bool expanded, Callbacks callbacks, QWidget* parent = nullptr);

  // The shell's rebuild.
  void setState(bool expanded, bool setupRequired, int current, const boost::json::object& user);
  bool expanded() const { return expanded_; }
  bool wideLayout() const { return width() >= shell::kRailWideLayout; }
  // The destination of a screen, or null when it is not listed.
  QWidget* item(int index) const;
  // The scrolling area that holds the destinations.
  QScrollArea* destinations() const { return destinations_; }
  int itemCount() const;
  QString userName() const;
  QString initials() const;
  // The entries of the user menu as (value, label), dividers and the header left out.
  QList<std::pair<QString, QString>> menuEntries() const;
  void choose(const QString& value);

  static QString initialsOf(const QString& name);
  static QString nameOf(const boost::json::object& user);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class rail_detail::UserButton;
  void animateTo(int width);
  void relayout();
  void openMenu();

  Clock& clock_;
  Callbacks callbacks_;
  bool expanded_;
  bool setupRequired_ = false;
  int current_ = 0;
  boost::json::object user_;
  QWidget* header_ = nullptr;
  QLabel* brandWord_ = nullptr;
  QScrollArea* destinations_ = nullptr;  // scrolls the destinations on a short window
  std::array<rail_detail::NavItem*, 8> items_{};
  rail_detail::NavButton* toggle_ = nullptr;
  rail_detail::UserButton* userButton_ = nullptr;
  Timer* animation_ = nullptr;
  int fromWidth_ = 0;
  int toWidth_ = 0;
  qint64 animationStart_ = 0;
};
