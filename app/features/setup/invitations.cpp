/*
 * Builds the invitation with which a courier or a restaurant applies to a centre, and the panel
 * and dialog that hand it out. The steps nest: the role and the centre's code make a link, the
 * message carries that link, and the share address carries the message. InvitePanel reads the code
 * from the workspace once, in its constructor, and its click handlers keep their own copies, while
 * the centre's name is read anew at each share. The dialog adds a scrolling frame and a close
 * button around the panel.
 */
#include "features/setup/invitations.h"

#include "core/data.h"
#include "core/url_launcher.h"
#include "core/workspace.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

#ifndef VELMORA_SITE_URL
// A value supplied by the build must be a plain narrow string literal, because it is pasted into
// QStringLiteral. Any path in it is lost, since inviteLink sets its own.
#define VELMORA_SITE_URL "https://velmora.com.tr"
#endif
#ifndef VELMORA_SHARE_URL
// The "?text=" part is appended to this as it stands, so it must not carry a query of its own.
#define VELMORA_SHARE_URL "https://wa.me/"
#endif

namespace invite {


// This word goes into the link's "rol" parameter as well as the message text, so rewording it
// changes the links too.
QString roleWord(InviteRole role) { return role == InviteRole::courier ? QStringLiteral("kurye") : QStringLiteral("restoran"); }
QString roleName(InviteRole role) { return role == InviteRole::courier ? QStringLiteral("Kurye") : QStringLiteral("Restoran"); }

// Accepts 1000 to 9999 with outer spaces ignored: " 4821 " passes, "0482" and "482" do not. The
// argument itself is not changed, so a caller that needs the bare digits has to trim them.
bool validCenterCode(const QString& code) {
  static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{3}$"));
  return pattern.match(code.trimmed()).hasMatch();
}

// Does not validate the code. A courier with code 4821 gets a link ending in
// "/uye-ol?rol=kurye&kod=4821".
QString inviteLink(InviteRole role, const QString& code) {
  QUrl url(QStringLiteral(VELMORA_SITE_URL));
  url.setPath(QStringLiteral("/uye-ol"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("rol"), roleWord(role));
  query.addQueryItem(QStringLiteral("kod"), code.trimmed());
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

// Expects an already trimmed code, because only the link trims it and the closing "Merkez kodu"
// part prints it as given.
QString inviteMessage(InviteRole role, const QString& code, const QString& centerName) {
  const QString name = centerName.trimmed();
  // The space before the name belongs to this part, so a blank name drops out whole and leaves
  // "Velmora'da kurye" with a single space.
  const QString namePart = name.isEmpty() ? QString() : QStringLiteral(" ") + name + QStringLiteral(" ile");
  return QStringLiteral("Velmora'da") + namePart + QStringLiteral(" ") + roleWord(role) +
         QStringLiteral(" olarak çalışmak için bu bağlantıdan başvurun: ") + inviteLink(role, code) +
         QStringLiteral(" (Merkez kodu: ") + code + QStringLiteral(")");
}

QUrl whatsappShareUri(const QString& message) {
  // Every reserved character and every non-ASCII byte of the UTF-8 form is encoded, so
  // the whole message (its link and code included) stays inside "text".
  const QByteArray encoded = QUrl::toPercentEncoding(message);
  // The text is already percent-encoded, so it is parsed as such: an "&" in a centre name stays
  // "%26" and does not start another parameter.
  return QUrl::fromEncoded(QByteArray(VELMORA_SHARE_URL) + "?text=" + encoded, QUrl::StrictMode);
}

// Without a context the dialog has no parent and the scroll area falls back to a fixed height
// limit.
Task<void> showInviteDialog(QWidget* context, Workspace& workspace) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("invite-dialog"));
  dialog->setWindowTitle(QStringLiteral("Kurye ve Restoran Davet Et"));
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 20, 24, 16);
  v->addWidget(components::makeLabel(QStringLiteral("Kurye ve Restoran Davet Et"), theme::TextStyle::sectionTitle, dialog));
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The panel is made without a parent because setWidget makes the scroll area its owner.
  scroll->setWidget(new InvitePanel(workspace));
  scroll->setFixedWidth(640);
  // As high as the panel while the window has room for it (the centre's code arrives
  // later), scrolling beyond: no empty band above "Kapat".
  const QWidget* window = context ? context->window() : nullptr;
  // A window 800 high gives a limit of 632; one 300 high would give 132 and is raised to 200.
  components::fitScrollToContent(scroll, window ? std::max(200, window->height() - 48 - 120) : 560);
  v->addWidget(scroll, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("muted"), dialog);
  close->setObjectName(QStringLiteral("invite-close"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(close);
  v->addLayout(row);
  components::fitHeightToContent(dialog);
  // The dialog's result number is dropped, as callers only wait for the end of the dialog.
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace invite

using invite::InviteRole;

InvitePanel::InvitePanel(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("invite-panel"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(16);
  v->addWidget(components::makeLabel(QStringLiteral("Merkez Üyelik Kodu"), theme::TextStyle::bodyStrong, this));
  const QString code = data::textOf(data::member(workspace_.center(), "registrationCode")).trimmed();
  // Leaving here means that link() and the handlers below only ever get a trimmed, valid code.
  if (!invite::validCenterCode(code)) {
    auto* missing = components::makeLabel(QStringLiteral("Merkez kodu henüz alınamadı."), theme::TextStyle::body, this,
                                          QColor(theme::mutedInk));
    missing->setObjectName(QStringLiteral("center-code-missing"));
    v->addWidget(missing);
    v->addStretch(1);
    return;
  }
  auto* row = new QHBoxLayout;
  auto* codeLabel = components::makeLabel(code, theme::TextStyle::largeHeading, this, QColor(theme::brand));
  codeLabel->setObjectName(QStringLiteral("center-code"));
  // font() returns a copy, so the wider letter spacing takes effect only through setFont below.
  QFont f = codeLabel->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
  f.setStyleStrategy(QFont::PreferDefault);
  codeLabel->setFont(f);
  codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(codeLabel);
  row->addSpacing(16);
  auto* copyCode = components::makeButton(QStringLiteral("Kopyala"), QStringLiteral("outlined"), this);
  copyCode->setObjectName(QStringLiteral("center-code-copy"));
  copyCode->setFixedHeight(30);
  // Push buttons inside a QDialog are auto-default, so without this Enter could trigger a copy.
  copyCode->setAutoDefault(false);
  connect(copyCode, &QPushButton::clicked, this, [this, code] { copy(code, QStringLiteral("Merkez kodu")); });
  row->addWidget(copyCode);
  row->addStretch(1);
  v->addLayout(row);
  v->addWidget(link(InviteRole::courier, code));
  v->addWidget(link(InviteRole::restaurant, code));
  v->addStretch(1);
}

// Builds the block for one role. The box is a child of the panel, but the caller has to place it
// in a layout.
QWidget* InvitePanel::link(InviteRole role, const QString& code) {
  const auto colours = role == InviteRole::courier ? std::pair{theme::courierAccent, theme::courierAccentDeep}
                                                   : std::pair{theme::restaurantAccent, theme::restaurantAccentDeep};
  // Keeps the object names of the two blocks apart, as in "invite-link-courier" and
  // "invite-link-restaurant".
  const QString key = role == InviteRole::courier ? QStringLiteral("courier") : QStringLiteral("restaurant");
  auto* box = new QWidget(this);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  v->addWidget(components::makeLabel(
      role == InviteRole::courier ? QStringLiteral("Kurye Davet Et") : QStringLiteral("Restoran Davet Et"),
      theme::TextStyle::sectionTitle, box, theme::color(colours.first)));
  const QString url = invite::inviteLink(role, code);
  auto* linkLabel = components::makeLabel(url, theme::TextStyle::small, box, QColor(theme::mutedInk));
  linkLabel->setObjectName(QStringLiteral("invite-link-") + key);
  linkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(linkLabel);
  v->addSpacing(4);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  auto* share = new QPushButton(theme::icon(role == InviteRole::courier ? QStringLiteral("two_wheeler") : QStringLiteral("shop"),
                                            QColor(theme::white), 18),
                                QStringLiteral("WhatsApp'ta paylaş"), box);
  share->setObjectName(QStringLiteral("invite-share-") + key);
  share->setCursor(Qt::PointingHandCursor);
  share->setAutoDefault(false);
  theme::setRole(share, "accent-share");
  theme::setStyleProperty(share, "courier", role == InviteRole::courier);
  // The "this->" is needed because the local button named share hides the method. The role and
  // code are captured instead of a finished message, which share() composes at the click.
  connect(share, &QPushButton::clicked, this, [this, role, code] { this->share(role, code); });
  auto* copyLink = new QPushButton(QStringLiteral("Kopyala"), box);
  copyLink->setObjectName(QStringLiteral("invite-copy-") + key);
  copyLink->setCursor(Qt::PointingHandCursor);
  copyLink->setAutoDefault(false);
  theme::setRole(copyLink, "accent-copy");
  theme::setStyleProperty(copyLink, "courier", role == InviteRole::courier);
  // Captures the same string the label shows, so the copied link and the visible one cannot
  // differ.
  connect(copyLink, &QPushButton::clicked, this, [this, url] { copy(url, QStringLiteral("Bağlantı")); });
  actions->addWidget(share);
  actions->addWidget(copyLink);
  actions->addStretch(1);
  v->addLayout(actions);
  return box;
}

void InvitePanel::copy(const QString& text, const QString& label) {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  components::notice(this, label + QStringLiteral(" kopyalandı."));
}

void InvitePanel::share(InviteRole role, const QString& code) {
  const QString name = data::textOf(data::member(workspace_.center(), "name"));
  const QUrl uri = invite::whatsappShareUri(invite::inviteMessage(role, code, name));
  bool opened = false;
  // A throwing launcher and one that returns false end in the same notice. The catch also keeps
  // the exception from leaving a slot, which Qt does not support.
  try {
    opened = url_launcher::current().openUrl(uri);
  } catch (...) {
    opened = false;
  }
  if (!opened) {
    components::notice(this, QStringLiteral("WhatsApp açılamadı. Bağlantıyı kopyalayıp kendiniz gönderebilirsiniz."), true);
  }
}
