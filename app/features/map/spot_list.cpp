/*
 * Offers the couriers, restaurants and delivery points drawn at one map spot as a modal list of
 * clickable rows. openSpotList builds the dialog, asks describe for each member's icon and text,
 * and returns a task that settles when the dialog closes. A row click stores its member's key in a
 * value shared with the task's continuation and then accepts the dialog. Closing in another way
 * gives no key. The texts are read from the workspace once, while the rows are built.
 */
#include "features/map/spot_list.h"

#include "core/data.h"
#include "core/workspace.h"
#include "domain/order_sheet.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace map {

using map_presentation::MapSpotKind;

// Looks the member up by id in the workspace's records. A courier or order that is no longer there
// still gets an icon and a general text, so its row stays choosable.
SpotEntry describe(const Workspace& workspace, const map_presentation::MapSpotMember& member) {
  auto idOf = [](const boost::json::object& r) { return data::textOf(data::member(r, "id")); };
  switch (member.kind) {
    case MapSpotKind::courier: {
      for (const auto& c : workspace.couriers()) {
        if (!data::sameId(idOf(c), member.id)) continue;
        const QString name = data::textOf(data::member(c, "fullName"));
        return {QStringLiteral("two_wheeler"), name.isEmpty() ? QStringLiteral("Kurye") : name};
      }
      return {QStringLiteral("two_wheeler"), QStringLiteral("Kurye")};
    }
    case MapSpotKind::restaurant:
      return {QStringLiteral("shop"), workspace.restaurantName(member.id)};
    case MapSpotKind::destination:
      for (const auto& o : workspace.orders()) {
        if (!data::sameId(idOf(o), member.id)) continue;
        // For short code X and restaurant Y the text reads "#X · Y".
        return {QStringLiteral("location"), u'#' + order_sheet::orderShortCode(o) + QStringLiteral(" · ") +
                                           workspace.restaurantName(data::textOf(data::member(o, "restaurantId")))};
      }
      return {QStringLiteral("location"), QStringLiteral("Teslimat noktası")};
  }
  return {};
}

Task<std::optional<QString>> openSpotList(QWidget* context, Workspace& workspace,
                                          const std::vector<map_presentation::MapSpotMember>& members) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("map-spot-list"));
  dialog->setWindowTitle(QStringLiteral("Bu Noktada"));
  // Shared by the row handlers and the continuation below, so it lives until both are done with
  // it.
  auto chosen = std::make_shared<std::optional<QString>>();
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(4);
  column->addWidget(components::makeLabel(QStringLiteral("Bu Noktada"), theme::TextStyle::sectionTitle, dialog));
  column->addSpacing(8);
  for (const auto& member : members) {
    const SpotEntry entry = describe(workspace, member);
    auto* row = new QPushButton(dialog);
    row->setObjectName(QStringLiteral("map-spot-") + member.key());
    row->setCursor(Qt::PointingHandCursor);
    row->setFlat(true);
    // Push buttons in a QDialog are auto-default, so without this Enter could choose an entry
    // nobody picked.
    row->setAutoDefault(false);
    row->setDefault(false);
    row->setMinimumHeight(40);
    theme::setRole(row, "list-row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setPixmap(theme::iconPixmap(entry.icon, theme::color(theme::mutedInk), 18));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* text = new QLabel(row);
    // QLabel guesses the format by default; plain text keeps a name holding markup as it is
    // written.
    text->setTextFormat(Qt::PlainText);
    text->setText(entry.text);
    QFont f(QString::fromLatin1(theme::fontFamily));
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    text->setFont(f);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    line->addWidget(text, 1);
    // The button has no text of its own, since the words sit in a child label.
    row->setAccessibleName(entry.text);
    QObject::connect(row, &QPushButton::clicked, dialog, [dialog, chosen, key = member.key()] {
      *chosen = key;
      dialog->accept();
    });
    column->addWidget(row);
  }
  dialog->setMinimumWidth(320);
  return components::openModal(dialog).next(nullptr, [chosen](const Task<int>& t) -> std::optional<QString> {
    if (t.get() != QDialog::Accepted) return std::nullopt;
    return *chosen;
  });
}

}  // namespace map
