#pragma once
// The groups of the settings screen, the shared setting row, and the table of group
// pages that other subsystems supply (one factory per group key).

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class DesktopUpdates;
class Preferences;
class QLabel;
class QMouseEvent;
class QPushButton;
class QScrollArea;
class Workspace;

struct SettingsGroup {
  QString key;
  QString title;
  QString subtitle;
  QString icon;
};

namespace settings {

// The twelve listed groups, in order; only the subtitle of "accounts" follows the right.
QList<SettingsGroup> settingsGroups(bool canManageStaff);
// The two groups reached only by key.
const SettingsGroup& balanceGroup();
const SettingsGroup& addressChangesGroup();
// The text itself when not blank, else "—".
QString _orDash(const QString& text);
// "/centers/<id>/<suffix>" with the centre id as one encoded path segment (a refused path
// for an id that cannot be one, see api::segment).
QString centerSettingPath(const QString& centerId, const QString& suffix);
// "1–8", or "1–6, 8" without the finance screen.
QString screenSwitchDigits(bool financeScreen);

// What a group page may use of the screen.
struct PageContext {
  Workspace& workspace;
  QWidget* screen;
  // Sets the shown group of the screen (e.g. "balance" from the credit cards).
  std::function<void(const QString&)> setSection;
  std::function<void()> onOpenReports;
  std::function<void(const boost::json::object&)> onOpenOrder;
};
using PageFactory = std::function<QWidget*(const PageContext&)>;

// A page taller than its place scrolls instead of squeezing its cards and their fields: the
// page in a frameless scroll area that keeps it as wide as the place.
QScrollArea* scrollingPage(QWidget* page);

// Pages of groups built by other subsystems: "all-restaurants", "all-couriers",
// "test-couriers", "balance", and "credit-cards" (the cards above the chooser; without a
// factory there are none).
const QHash<QString, PageFactory>& externalPages();

// The licence page of the program (set by the frame that owns it).
void setLicencePageOpener(std::function<void(QWidget*)> opener);
void openLicencePage(QWidget* context);

}  // namespace settings

// A title, optional description and value, and an action at the right. The whole row runs
// the action.
class SettingRow : public QWidget {
  Q_OBJECT
 public:
  SettingRow(const QString& title, const QString& description, const QString& value, const QString& actionLabel,
             std::function<void()> onTap, QWidget* trailing = nullptr, bool danger = false, const QString& key = QString(),
             QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString value() const;
  QPushButton* button() const { return button_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  QLabel* value_ = nullptr;
  QPushButton* button_ = nullptr;
};
