#pragma once
// Invitations of couriers and restaurants to the selected centre: the centre's four-digit
// membership code, one join link per role on the maker's site with copy and WhatsApp
// share actions, and the invitation dialog.

#include "core/async.h"

#include <QString>
#include <QUrl>
#include <QWidget>

class QPushButton;
class Workspace;

namespace invite {

enum class InviteRole { courier, restaurant };

// Four digits, the first not zero (the code is trimmed first).
bool validCenterCode(const QString& code);
// The site's "/uye-ol" with rol (the role's word) and kod (the trimmed code).
QString inviteLink(InviteRole role, const QString& code);
QString inviteMessage(InviteRole role, const QString& code, const QString& centerName);
// WhatsApp's share link with the whole message in "text" (UTF-8, percent-encoded).
QUrl whatsappShareUri(const QString& message);
// "kurye" or "restoran".
QString roleWord(InviteRole role);
QString roleName(InviteRole role);

// Opens the invitation dialog of the selected centre; completes when it closes.
Task<void> showInviteDialog(QWidget* context, Workspace& workspace);

}  // namespace invite

// The centre code and the two roles' join links with their actions.
class InvitePanel : public QWidget {
  Q_OBJECT
 public:
  explicit InvitePanel(Workspace& workspace, QWidget* parent = nullptr);
  void copy(const QString& text, const QString& label);
  void share(invite::InviteRole role, const QString& code);

 private:
  QWidget* link(invite::InviteRole role, const QString& code);
  Workspace& workspace_;
};
