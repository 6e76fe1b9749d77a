/*
 * Builds a directory page for either restaurants or couriers: a searchable table, for couriers
 * also a zones view, and beside it the detail of the selected account. User actions change a few
 * fields (query, selection, offline switch, mode) and then call sync(), which brings the heading,
 * tabs, rows, footer and detail into line with the Workspace. Behind sync(), refold() notices new
 * records by their revision and shown() caches the filtered, ordered list as pointers into the
 * Workspace's own records, so those pointers hold only until the records change. Replies from the
 * server arrive later and check the shared alive_ flag before they touch the view. The same code
 * also supplies the account forms, the dialog for one account and the cell painting.
 */
#include "features/directory/accounts_view.h"

#include "core/api.h"
#include "core/kurus.h"
#include "core/cell_areas.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/directory/account_detail.h"
#include "features/directory/directory_loads.h"
#include "domain/account_rules.h"
#include "features/directory/zone_courier_list.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/structured_address.h"
#include "kit/count_badge.h"
#include "kit/frame_gate.h"
#include "kit/navigator.h"
#include "features/couriers/courier_detail.h"
#include "domain/sheet_rows.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/filter_tabs.h"
#include "kit/floating_place.h"
#include "kit/modal.h"
#include "kit/page_heading.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/search_field.h"
#include "kit/status_pill.h"
#include "kit/table_footer.h"
#include "kit/data_table.h"
#include "kit/forms/contract_dialog.h"
#include "core/async.h"
#include "core/record_changes.h"
#include "domain/statement_period.h"
#include "kit/forms/statement_parts.h"
#include "domain/statement_words.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace json = boost::json;

namespace accounts {

// Only a JSON boolean true counts. A missing member, a null or a text such as "true" leaves the
// restaurant an ordinary one, so it sorts and paints without the test mark.
bool isTestRestaurant(const json::object& restaurant) {
  const json::value* simulated = restaurant.if_contains("simulated");
  return simulated && simulated->is_bool() && simulated->as_bool();
}

// Strict order for std::sort: ordinary restaurants before test ones, then the folded name, then
// the id. The id decides between equal names, so two branches called the same keep their places
// from one sync to the next instead of swapping.
bool compareRestaurantDirectory(const json::object& a, const json::object& b) {
  if (isTestRestaurant(a) != isTestRestaurant(b)) return !isTestRestaurant(a);
  const QString ka = data::searchKey(data::textOf(data::member(a, "name")));
  const QString kb = data::searchKey(data::textOf(data::member(b, "name")));
  if (ka != kb) return ka < kb;
  return data::textOf(data::member(a, "id")) < data::textOf(data::member(b, "id"));
}

int courierCapacity(const Workspace& workspace) {
  return static_cast<int>(data::automaticCourierCapacity(json::value(workspace.center())));
}

// The dash stands for two cases, balances not loaded yet and a restaurant the reply had no row
// for. The default-made iterator is never compared, because !balances is tested first.
BalanceCell balanceCell(const std::optional<QHash<QString, json::object>>& balances, const QString& restaurantId) {
  BalanceCell cell;
  const auto it = balances ? balances->constFind(restaurantId) : QHash<QString, json::object>::const_iterator();
  if (!balances || it == balances->cend()) {
    cell.sentence = QStringLiteral("—");
    return cell;
  }
  const json::value row(*it);
  const kurus::Amount read = restaurant_accounts::statedBalance(row);
  cell.sentence = statement_words::restaurantRowSentence(read);
  if (!read) return cell;  // a balance that cannot be read has no side, tone or due date
  const std::int64_t balance = *read;
  const json::value& overdue = data::member(row, "overdue");
  cell.overdue = overdue.is_bool() && overdue.get_bool();
  switch (restaurant_accounts::balanceTone(balance, cell.overdue)) {
    case restaurant_accounts::BalanceTone::danger: cell.tone = Tone::danger; break;
    case restaurant_accounts::BalanceTone::success: cell.tone = Tone::success; break;
    case restaurant_accounts::BalanceTone::warning: cell.tone = Tone::warning; break;
    case restaurant_accounts::BalanceTone::neutral: cell.tone = Tone::neutral; break;
  }
  // A zero balance is painted in muted ink whatever tone was chosen above; paintBalanceCell()
  // looks at grey before tone.
  cell.grey = balance == 0;
  cell.due = statement_period::statementDueText(row);
  return cell;
}

// The presence of a fullName member, not its content, decides which name is used: a record with an
// empty fullName does not fall back to name. The joined text is folded by the same searchKey() as
// the query, so shown() can compare the two with a plain contains().
QString directorySearchText(const json::object& record) {
  QString name = record.contains("fullName") ? data::textOf(data::member(record, "fullName"))
                                             : data::textOf(data::member(record, "name"));
  return data::searchKey(name + ' ' + data::textOf(data::member(record, "phone")) + ' ' +
                         data::textOf(data::member(record, "vehiclePlate")) + ' ' +
                         data::textOf(data::member(data::member(record, "pickupAddress"), "fullText")));
}

// The address draft is shared by three hooks of the form: the custom field edits it, check refuses
// a submit while it still needs a pin, and prepare writes it into the values to send. The hooks
// hold it by shared_ptr because the form outlives this call, which returns as soon as the task
// exists.
Task<std::optional<json::value>> editRestaurantAccount(QWidget* context, Workspace& workspace,
                                                       const json::object& hidden, const QString& path,
                                                       const QString& schemaName, const QString& title,
                                                       const json::object& initial, const QString& method,
                                                       const json::object& saved) {
  auto draft = std::make_shared<AddressDraft>(workspace.api());
  // An empty saved record means a new account, as create() asks for it; the draft then starts
  // blank.
  if (!saved.empty()) draft->load(saved);
  forms::ContractOptions options;
  options.hidden = hidden;
  options.initial = initial;
  options.method = method;
  // The pin sentence shows after a refused submit and goes as soon as no pin is needed;
  // a pin that becomes required again waits for the next submit.
  struct PinCheck {
    bool refused = false;
    QPointer<QLabel> label;
    void show(const AddressDraft& d) {
      if (!d.pinRequired()) refused = false;
      if (label) label->setVisible(refused && d.pinRequired());
    }
  };
  auto pin = std::make_shared<PinCheck>();
  options.custom.insert(
      QStringLiteral("pickupAddress"), [draft, pin](QWidget*, const forms::ContractFormScope& scope) -> QWidget* {
        auto* box = new QWidget();
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(components::makeLabel(QStringLiteral("Restoran Adresi"), theme::TextStyle::bodyStrong));
        column->addWidget(
            components::makeLabel(QStringLiteral("Kuryeler paketleri bu adresten alır. Seçimleri sırayla yapın."),
                                  theme::TextStyle::small, nullptr, theme::color(theme::mutedInk)));
        column->addWidget(new StructuredAddressFields(*draft, !scope.busy));
        auto* pinError = components::makeLabel(QStringLiteral("Restoranın girişini haritada işaretleyin."),
                                               theme::TextStyle::small, nullptr, theme::color(theme::danger));
        pinError->setObjectName(QStringLiteral("pickup-pin-error"));
        forms::markFormError(pinError);
        // The builder may run again when the form is remade, so the pointer is moved to the newest
        // label and show() is applied at once. A refusal that was already standing is then visible
        // in the new label too, since refused lives in the shared PinCheck and not in the widget.
        pin->label = pinError;
        pin->show(*draft);
        // With pinError as the context object, Qt drops the connection when the label is
        // destroyed, and with it the lambda's hold on the draft and the pin state.
        QObject::connect(draft.get(), &AddressDraft::changed, pinError, [pin, draft] { pin->show(*draft); });
        column->addWidget(pinError);
        return box;
      });
  // Returning nullopt lets the submit go on. An empty but present text refuses it without a
  // sentence of its own, because the reason is already visible in the label that show() has just
  // revealed.
  options.check = [draft, pin](const json::object&) -> std::optional<QString> {
    if (!draft->pinRequired()) return std::nullopt;
    pin->refused = true;
    pin->show(*draft);
    return QString();  // shown under the address fields
  };
  options.prepare = [draft, saved](json::object values) {
    // Replaces whatever the form gathered under this key: the address comes from the draft alone,
    // with the saved record passed along.
    values["pickupAddress"] = draft->pickupAddress(saved);
    return values;
  };
  Task<std::optional<json::value>> task = forms::editContract(context, workspace, path, schemaName, title, options);
  // The callback looks at no result, so a save, a cancel and a failure are handled alike. Its copy
  // of the shared_ptr keeps the draft alive until then, even when the form's hooks are already
  // gone.
  task.then(nullptr, [draft](const auto&) { draft->dispose(); });
  return task;
}

// A courier is handed on to the courier detail's own dialog; the rest of the function builds the
// restaurant's. The returned task ends when the dialog does.
Task<void> showAccount(QWidget* context, Workspace& workspace, Navigator& navigator, const json::object& record,
                       bool courier) {
  if (courier) {
    return courier_detail::showCourierDetail(context, workspace, navigator, record);
  }
  // over the window's scrim, as the courier's; a press beside it closes it
  auto* dialog = new components::ScrimDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("restaurant-account-dialog"));
  const int windowHeight = context && context->window() ? context->window()->height() : 800;
  // The card is 64 px shorter than the window but stays within 200 to 720 px. A window 900 high
  // gives 836, cut to 720; one of 600 gives 536; one of 240 gives 176, raised to 200. Without a
  // window the height is taken as 800, which gives 720.
  dialog->card()->setFixedSize(600, std::min(720, std::max(200, windowHeight - 64)));
  auto* layout = new QVBoxLayout(dialog->card());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AccountDetail(workspace, navigator, record, {}, dialog->card()));
  // Turns the dialog's integer result into a task without a value: callers learn that it closed,
  // not how.
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace accounts

namespace {

// The "Hesap" cell: the balance sentence in bold in its tone, the due text below it.
void paintBalanceCell(QPainter& p, const QRect& box, const accounts::BalanceCell& cell) {
  const QFont bold = theme::font(theme::TextStyle::bodyStrong);
  const QFont small = theme::font(theme::TextStyle::small);
  // With a due text the cell needs 7 + 20 + 18 = 45 px from its top; without one the sentence is
  // centred in the whole box. Being overdue colours only the lower line here, while the sentence
  // keeps the tone that balanceCell() chose.
  const bool twoLines = !cell.due.isEmpty();
  const int top = twoLines ? box.top() + 7 : box.top();
  const int height = twoLines ? 20 : box.height();
  p.setFont(bold);
  p.setPen(cell.grey ? theme::color(theme::mutedInk) : statement_parts::toneInk(cell.tone));
  p.drawText(QRect(box.left(), top, box.width(), height), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(bold).elidedText(cell.sentence, Qt::ElideRight, box.width()));
  if (!twoLines) return;
  p.setFont(small);
  p.setPen(theme::color(cell.overdue ? theme::danger : theme::mutedInk));
  p.drawText(QRect(box.left(), top + height, box.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(small).elidedText(cell.due, Qt::ElideRight, box.width()));
}

// Paints from left to right in order of importance: the title is cut so that the badge still fits,
// and the pill gets only what is left. Without a subtitle the title line takes the full height of
// the box.
void paintTwoLine(QPainter& p, const QRect& box, const QString& title, const QString& subtitle,
                  const QString& pill = {}, Tone pillTone = Tone::neutral, qint64 badge = 0) {
  QFont bold = theme::font(theme::TextStyle::bodyStrong);
  QFont small = theme::font(theme::TextStyle::small);
  const int titleY = subtitle.isEmpty() ? box.top() : box.top() + 8;
  const int titleH = subtitle.isEmpty() ? box.height() : 20;
  p.setFont(bold);
  p.setPen(theme::color(theme::ink));
  const QFontMetrics fm(bold);
  // The unread count keeps its room beside the name, which is cut before it; the pill goes
  // between them in the room left, never under the count.
  const QSize badgeSize = badge > 0 ? components::CountBadge::sizeFor(badge) : QSize();
  const int badgeRoom = badge > 0 ? badgeSize.width() + 6 : 0;
  QString text = fm.elidedText(title, Qt::ElideRight, box.width() - badgeRoom);
  p.drawText(QRect(box.left(), titleY, box.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter, text);
  int x = box.left() + fm.horizontalAdvance(text) + 6;
  // QRect::right() is left + width - 1, hence the + 1. In a box 200 wide from 0 with a badge 20
  // wide, badgeRoom is 26. A title 100 wide puts x at 106 and leaves 200 - 26 - 106 = 68 for the
  // pill; a title 140 wide leaves 28, and the pill is dropped rather than squeezed.
  const int pillRoom = box.right() + 1 - badgeRoom - x;
  if (!pill.isEmpty() && pillRoom > 40) {
    const QRectF taken =
        components::StatusPill::paint(p, QRectF(x, titleY, std::min(110, pillRoom), titleH), pill, pillTone);
    x = int(std::ceil(taken.right())) + 6;
  }
  if (badge > 0) {
    // The badge follows the title or the pill, but never starts later than its own width before
    // the right edge. In a box 200 wide, a badge of 20 starts at 180 at the latest.
    const QPoint at(std::min(x, box.right() + 1 - badgeSize.width()), titleY + (titleH - badgeSize.height()) / 2);
    components::CountBadge::paint(p, QRect(at, badgeSize), badge);
  }
  if (!subtitle.isEmpty()) {
    p.setFont(small);
    p.setPen(theme::color(theme::mutedInk));
    p.drawText(QRect(box.left(), titleY + 20, box.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, box.width()));
  }
}

// The empty object is static because a reference is returned; a local one would be gone before the
// caller could read it. For an object row the reference points into the row and lives as long as
// the row does.
const json::object& asObject(const json::value& row) {
  static const json::object none;
  return row.is_object() ? row.as_object() : none;
}

// What a courier row's place cell reads: the place follows the live location, which moves
// the workspace's record and not the row's copy.
QString placeText(Workspace& workspace, const json::value& row) {
  // A courier the Workspace no longer has is read from the row's own copy. A record without a cell
  // and a cell whose label comes back empty read the same to the user.
  const json::object* now = workspace.courier(data::textOf(data::member(row, "id")));
  const QString cell = now ? CellAreas::cellOf(*now) : CellAreas::cellOf(row);
  if (cell.isEmpty()) return QStringLiteral("Konum yok");
  const QString label = workspace.cellAreas().label(cell);
  return label.isEmpty() ? QStringLiteral("Konum yok") : label;
}

// The record reads as the row but for its location, which it has (a courier that moved).
bool movedOnly(const json::object& row, const json::object& record) {
  // Equal sizes, together with every member of the record being found in the row, mean both have
  // the same keys. Without the size check a member that was dropped from the record would go
  // unnoticed and stay in the row.
  if (row.size() != record.size()) return false;
  bool moved = false;
  auto at = row.begin();
  for (const auto& member : record) {
    // the members mostly come in the order the row has them; else each is looked up
    const json::value* was =
        at != row.end() && at->key() == member.key() ? &at->value() : row.if_contains(member.key());
    if (at != row.end()) ++at;
    if (!was) return false;
    if (*was == member.value()) continue;
    if (member.key() != "currentLocation") return false;
    moved = true;
  }
  // False when nothing differs at all, as well as when something besides the location does. The
  // caller then makes a full copy, which is right in both cases, only slower.
  return moved;
}

// The stored text of a courier's cell, as its record holds it (none when it is no text).
std::optional<std::string_view> rawCell(const json::object& courier) {
  const json::value* at = courier.if_contains("currentLocation");
  const json::object* location = at ? at->if_object() : nullptr;
  const json::value* cell = location ? location->if_contains("h3R10") : nullptr;
  // A missing location or cell reads as an empty text, which equals the blank entry loadPlaces()
  // starts with, so such a courier is passed over there. A cell that is no text gives nullopt
  // instead and is looked at on each call. The view borrows from the record and must not outlive
  // it.
  if (!cell) return std::string_view();
  if (const json::string* text = cell->if_string()) return std::string_view(text->data(), text->size());
  return std::nullopt;
}

}  // namespace

// Makes the whole page once; later changes go through sync(). The load counter is held by
// shared_ptr because the column lambdas made in columns() keep it too and read it while painting.
AccountsView::AccountsView(Workspace& workspace, Navigator& navigator, bool courier, const QString&,
                           Preferences& preferences, std::function<void()> onAllSettings,
                           std::function<void()> onShifts, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      navigator_(navigator),
      courier_(courier),
      prefs_(preferences),
      onAllSettings_(std::move(onAllSettings)),
      onShifts_(std::move(onShifts)),
      loads_(
          std::make_shared<DirectoryLoads>(courier ? DirectoryLoads::Key::courier : DirectoryLoads::Key::restaurant)) {
  setObjectName(courier ? QStringLiteral("couriers") : QStringLiteral("restaurants"));
  auto* page = new QWidget();
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);  // the shell gives every page its margins
  column->setSpacing(0);

  QList<QWidget*> actions;
  // The finance right is read here once for the button and again below for the balance timer,
  // while fitColumns() asks for it anew each time it runs.
  if (!courier_ && workspace_.api().canWriteFinance()) {
    auto* bulk = components::makeButton(QStringLiteral("Toplu fiyat"), QStringLiteral("outlined"));
    bulk->setObjectName(QStringLiteral("accounts-bulk-price"));
    connect(bulk, &QPushButton::clicked, this, [this] { bulkPrice(); });
    actions << bulk;
  }
  if (courier_ && onShifts_) {
    auto* shifts = components::makeButton(QStringLiteral("Vardiyalar"), QStringLiteral("outlined"));
    shifts->setObjectName(QStringLiteral("accounts-shifts"));
    shifts->setIcon(theme::icon(QStringLiteral("calendar"), theme::color(theme::brand)));
    connect(shifts, &QPushButton::clicked, this, [this] { onShifts_(); });
    actions << shifts;
  }
  auto* invite = components::makeButton(QStringLiteral("Davet et"), QStringLiteral("outlined"));
  invite->setObjectName(QStringLiteral("invite-button"));
  invite->setIcon(theme::icon(QStringLiteral("person_add"), theme::color(theme::brand)));
  connect(invite, &QPushButton::clicked, this, [this] { navigator_.openInvite(this); });
  actions << invite;
  auto* create = components::makeButton(courier_ ? QStringLiteral("Yeni kurye") : QStringLiteral("Yeni restoran"));
  create->setIcon(theme::icon(QStringLiteral("plus"), Qt::white));
  connect(create, &QPushButton::clicked, this, [this] { this->create(); });
  actions << create;
  // This button is made whether or not a callback was given, so its lambda has to test for an
  // empty function. The shifts button above is simply left out in that case.
  auto* all = new components::AppIconButton(
      QStringLiteral("sliders"),
      courier_ ? QStringLiteral("Tüm Kuryeler ayarları") : QStringLiteral("Tüm Restoranlar ayarları"), std::nullopt,
      [this] {
        if (onAllSettings_) onAllSettings_();
      },
      Qt::white, 36);
  all->setObjectName(QStringLiteral("accounts-all-settings"));
  theme::setRole(all, "accent-button");
  theme::setStyleProperty(all, "courier", courier_);
  actions << all;
  heading_ = new components::PageHeading(courier_ ? QStringLiteral("Kuryeler") : QStringLiteral("Restoranlar"),
                                         QString(), actions);
  column->addWidget(heading_);
  column->addSpacing(12);

  auto* bar = new QWidget();
  bar->setFixedHeight(36);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->setSpacing(12);
  if (courier_) {
    modeTabs_ = new components::FilterTabs({}, false, [this](const QVariant& v) {
      if (v.toBool()) {
        openZones();
      } else {
        zonesMode_ = false;
        sync();
      }
    });
    barRow->addWidget(modeTabs_);
  }
  search_ = new components::SearchField(
      courier_ ? QStringLiteral("İsim, telefon, plaka ara") : QStringLiteral("İsim, telefon, adres ara"),
      [this](const QString& text) { setQuery(text); });
  search_->setObjectName(QStringLiteral("accounts-search"));
  search_->setFixedWidth(280);
  barRow->addWidget(search_);
  barRow->addStretch(1);
  column->addWidget(bar);
  floating_place::markHeading(bar);
  column->addSpacing(12);

  stack_ = new QStackedWidget();
  tableArea_ = new QWidget();
  auto* tableColumn = new QVBoxLayout(tableArea_);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  tableColumn->setSpacing(0);
  // The table starts without columns; the first sync() that shows it sets them through
  // fitColumns(). The lambda names each row after its account's id.
  table_ = new DataTableLite(
      {}, [](const json::value& row) { return QStringLiteral("account-row-") + data::textOf(data::member(row, "id")); },
      52);
  // Rows are copies of the records, so only the id is taken from them. The record itself is looked
  // up again in selectedRecord().
  table_->setOnOpen([this](const json::value& row) { select(data::textOf(data::member(row, "id"))); });
  table_->setIsSelected([this](const json::value& row) {
    // Goes through selectedRecord() instead of comparing with selectedId_, so the highlight
    // disappears together with the detail when the account is archived or gone, although the id is
    // still remembered.
    const auto* selected = selectedRecord();
    return selected && data::sameId(data::member(row, "id"), data::textOf(data::member(*selected, "id")));
  });
  emptyHolder_ = new QWidget();
  new QVBoxLayout(emptyHolder_);
  tableColumn->addWidget(table_, 1);
  tableColumn->addWidget(emptyHolder_, 1);
  // The view's own child, so it goes with the view where no footer takes it (restaurants).
  offlineToggle_ = components::makeButton(QString(), QStringLiteral("text"), this);
  offlineToggle_->setObjectName(QStringLiteral("couriers-offline-toggle"));
  connect(offlineToggle_, &QPushButton::clicked, this, [this] { setShowOffline(!showOffline_); });
  footer_ = new components::TableFooter(QString(), courier_ ? QList<QWidget*>{offlineToggle_} : QList<QWidget*>{});
  if (!courier_) offlineToggle_->hide();
  tableColumn->addWidget(footer_);
  stack_->addWidget(tableArea_);
  zones_ = new ZoneCourierList();
  stack_->addWidget(zones_);
  column->addWidget(new components::Panel(stack_), 1);

  host_ = new InlineDetailLayout(
      page, prefs_, [this] { select(std::nullopt); }, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(host_);

  // behind another page the list is made again once it shows
  changes_ = whenShown(workspace_.clock(), this, [this] { workspaceChanged(); });
  // Changes go through the gate and not straight to workspaceChanged(), so those arriving while
  // another page is in front are held until this one shows. startVisit() settles the gate for that
  // reason.
  connect(&workspace_, &Workspace::changed, changes_, &FrameGate::request);
  installEventFilter(this);
  table_->installEventFilter(this);
  if (courier_) {
    // Locations have a gate and a pace of their own: they lead to locationsMoved(), which repaints
    // single rows, and not to the full comparison that record changes go through.
    locationGate_ = new FrameGate(
        workspace_.clock(), [this] { locationsMoved(); }, this, FrameGate::kLocationsMs);
    connect(&workspace_.locations(), &ChangeNotifier::changed, locationGate_, &FrameGate::request);
  }
  // Names of places only show in the couriers' place column, read as it paints: an answer
  // about places repaints the rows in view and makes nothing again (while the couriers
  // move, answers come several times a second). Behind another page, the show repaints.
  if (courier_) {
    connect(&workspace_.cellAreas(), &CellAreas::changed, this, [this] {
      if (table_->isVisible()) table_->viewport()->update();
    });
  }

  if (!courier_ && workspace_.api().canWriteFinance()) {
    balanceTimer_ = new Timer(workspace_.clock(), this);
    // Balances are asked for every 15 s, and once right away, since the first timeout would
    // otherwise leave the column on dashes for that long.
    balanceTimer_->setInterval(15'000);
    connect(balanceTimer_, &Timer::timeout, this, [this] { loadBalances(); });
    balanceTimer_->start();
    loadBalances();
  }
  // Has to come last: it uses the heading, search field, stack, footer and host made above.
  sync();
}

// The flag is shared with callbacks of requests still under way. They keep their own copy of the
// pointer, so they can read it after the view is gone and return before touching any member.
AccountsView::~AccountsView() { *alive_ = false; }

// Brings everything derived from the records up to date, and returns at once while revision and
// centre are unchanged. The const getters call it before they read, so the counts they return
// belong to the present records whoever asks first; that is why it is const and writes through
// self.
void AccountsView::refold() const {
  const quint64 revision = workspace_.recordsRevision();
  if (foldedRevision_ == revision && foldedCenter_ == workspace_.centerId()) return;
  auto* self = const_cast<AccountsView*>(this);
  // Both are read before the next lines overwrite them. They tell whether the change list leads
  // from the records the search texts were made of to the present ones.
  const std::optional<quint64> was = foldedRevision_;
  const bool sameCenter = foldedCenter_ == workspace_.centerId();
  self->foldedRevision_ = revision;
  self->foldedCenter_ = workspace_.centerId();
  // the records listed are the new lists' own, wherever they read the same (and another
  // list's records may lie where these lay: the places asked are told by these no more)
  ++self->foldGeneration_;
  self->askedList_.clear();
  self->loads_->follow(workspace_);
  self->listed_ = 0;
  self->online_ = 0;
  if (courier_) {
    for (const auto& record : workspace_.couriers()) self->online_ += online(record);
  } else {
    for (const auto& record : workspace_.restaurants())
      self->listed_ += record_fields::code(record, "status") != "ARCHIVED";
  }
  // While a search is on, the folded search texts follow the list's changes; otherwise, or
  // when the changes do not lead from the texts' records to these, they are made anew at
  // the next search.
  const Workspace::RecordChanges& changes = courier_ ? workspace_.courierChanges() : workspace_.restaurantChanges();
  // The texts are patched only when that is sure to give what a rebuild would. Two records sharing
  // an id have one entry between them, so a change named by id could not be applied to the right
  // one. With no search on, the work is put off until shown() needs it.
  if (!foldedMade_ || foldedTwice_ || !sameCenter || !record_changes::leadsFrom(changes, was, revision) ||
      data::searchKey(query_).isEmpty()) {
    foldedMade_ = false;
    folded_.clear();
    return;
  }
  // Removals go first, so an id that was removed and also appears as added ends up present.
  for (const QString& id : changes.removed) folded_.remove(id);
  for (const QStringList* ids : {&changes.changed, &changes.added}) {
    for (const QString& id : *ids) {
      const json::object* record = courier_ ? workspace_.courier(id) : workspace_.restaurant(id);
      // The change list names a record the Workspace does not find. The texts can no longer be
      // trusted to match, so they are dropped and shown() makes them all again.
      if (!record) {
        foldedMade_ = false;
        folded_.clear();
        return;
      }
      folded_.insert(id, accounts::directorySearchText(*record));
    }
  }
}

// BUSY is online as well: a courier who is carrying packages still counts in the heading's online
// number.
bool AccountsView::online(const json::object& courier) const {
  const std::string_view a = record_fields::code(courier, "availability");
  return a == "ONLINE" || a == "BUSY";
}

const QHash<QString, int>& AccountsView::loads() const {
  refold();
  return loads_->counts();
}

// Finds each record's revision from its position: the revisions run parallel to the records, so a
// pointer to first + 3 reads revisions[3]. A pointer outside the array, or arrays of different
// sizes, gives 0, which sync() takes as unknown and answers with a fresh look at that row.
std::vector<quint64> AccountsView::revisionsOf(const std::vector<const json::object*>& list) const {
  const auto& records = courier_ ? workspace_.couriers() : workspace_.restaurants();
  const auto& revisions = courier_ ? workspace_.courierRevisions() : workspace_.restaurantRevisions();
  std::vector<quint64> out(list.size(), 0);
  if (revisions.size() != records.size()) return out;
  const json::object* first = records.data();
  const json::object* end = first + records.size();
  for (size_t k = 0; k < list.size(); ++k) {
    // std::less orders pointers even when they belong to different arrays, where a plain <
    // promises nothing. The subtraction is made only once the pointer is known to lie inside.
    if (!std::less<>{}(list[k], first) && std::less<>{}(list[k], end)) out[k] = revisions[size_t(list[k] - first)];
  }
  return out;
}

// Returns the listed records and, for couriers, fills matched_ and others_ on the way. Those two
// belong to the latest call, so code that reads them, such as footerFor() and the zones part of
// sync(), has to run after it.
std::vector<const json::object*> AccountsView::shown() const {
  refold();
  const QString key = data::searchKey(query_);
  // The key holds everything the result depends on: the generation that refold() raises with each
  // change of records, the folded query and the offline switch. A new input to the filter has to
  // be added here too, or an old list will be returned.
  const ShownKey wanted{foldGeneration_, key, showOffline_};
  if (shownFor_ == wanted) return shown_;
  if (!key.isEmpty() && !foldedMade_) {
    const auto& records = courier_ ? workspace_.couriers() : workspace_.restaurants();
    for (const auto& record : records)
      folded_.insert(data::textOf(data::member(record, "id")), accounts::directorySearchText(record));
    foldedMade_ = true;
    // Fewer entries than records means that some share an id. For 10 records of which two have the
    // same id, the hash holds 9 and refold() will rebuild instead of patching.
    foldedTwice_ = folded_.size() != qsizetype(records.size());
  }
  auto matches = [&](const json::object& r) {
    return key.isEmpty() || folded_.value(data::textOf(data::member(r, "id"))).contains(key);
  };
  std::vector<const json::object*> out;
  if (!courier_) {
    for (const auto& r : workspace_.restaurants()) {
      if (data::textOf(data::member(r, "status")) != QLatin1String("ARCHIVED") && matches(r)) out.push_back(&r);
    }
    std::sort(out.begin(), out.end(), [](const json::object* a, const json::object* b) {
      return accounts::compareRestaurantDirectory(*a, *b);
    });
  } else {
    matched_.clear();
    for (const auto& c : workspace_.couriers()) {
      if (matches(c)) matched_.push_back(&c);
    }
    const DirectoryLoads& counts = *loads_;
    // The first group holds the couriers left out unless offline ones are asked for, the second
    // those normally listed. The first is kept in others_ even while hidden, because the toggle
    // shows its size.
    auto groups = order_sheet::courierDirectoryGroups(matched_, [&counts](const QString& id) { return counts.of(id); });
    others_ = groups.first;
    out = groups.second;
    if (showOffline_) out.insert(out.end(), groups.first.begin(), groups.first.end());
  }
  shownFor_ = wanted;
  shown_ = out;
  return out;
}

// An archived restaurant counts as absent, which makes sync() close its detail. The loop runs only
// when the index finds nothing or finds an archived record.
const json::object* AccountsView::selectedRecord() const {
  if (!selectedId_) return nullptr;
  if (courier_) return workspace_.courier(*selectedId_);
  const json::object* r = workspace_.restaurant(*selectedId_);
  if (r && data::textOf(data::member(*r, "status")) != QLatin1String("ARCHIVED")) return r;
  // The indexed record (the first of its id) is archived: a later one of that id may not be.
  for (const auto& other : workspace_.restaurants()) {
    if (data::textOf(data::member(other, "status")) == QLatin1String("ARCHIVED")) continue;
    if (data::sameId(data::member(other, "id"), *selectedId_)) return &other;
  }
  return nullptr;
}

// The lambdas run later, as cells paint, so they must not hold references to locals. Those that
// hold counts or the workspace pointer read the state of that moment and stay valid when records
// change; only width, right and balances need new columns, which is what the key in fitColumns()
// lists.
std::vector<TableColumn> AccountsView::columns(int width) const {
  std::vector<TableColumn> out;
  const bool finance = workspace_.api().canWriteFinance();
  refold();
  std::shared_ptr<const DirectoryLoads> counts = loads_;
  if (!courier_) {
    TableColumn name{QStringLiteral("Restoran"), 3};
    name.paint = [](QPainter& p, const QRect& box, const json::value& row, bool) {
      const auto& r = asObject(row);
      paintTwoLine(p, box, data::textOf(data::member(r, "name")), data::textOf(data::member(r, "phone")),
                   accounts::isTestRestaurant(r) ? QStringLiteral("Test") : QString());
    };
    out.push_back(name);
    if (width >= 760) {
      TableColumn address{QStringLiteral("Alım Adresi"), 4};
      address.text = [](const json::value& row) {
        const QString text = data::textOf(data::member(data::member(row, "pickupAddress"), "fullText"));
        return text.isEmpty() ? QStringLiteral("—") : text;
      };
      out.push_back(address);
    }
    TableColumn status{QStringLiteral("Durum"), 2};
    status.paint = [](QPainter& p, const QRect& box, const json::value& row, bool) {
      QString code = data::textOf(data::member(row, "status"));
      // A restaurant without a status is shown as active, in line with shown(), which leaves out
      // only those marked ARCHIVED.
      if (code.isEmpty()) code = QStringLiteral("ACTIVE");
      components::StatusPill::paint(p, box, data::label(code),
                                    code == QLatin1String("ACTIVE") ? Tone::success : Tone::neutral);
    };
    out.push_back(status);
    TableColumn active{QStringLiteral("Aktif Paket"), 1, 92};
    active.numeric = true;
    active.text = [counts](const json::value& row) {
      return QString::number(counts->of(data::textOf(data::member(row, "id"))));
    };
    out.push_back(active);
    if (finance) {
      TableColumn account{QStringLiteral("Hesap"), 1, 200};
      // The lambdas take this by value and so keep the balances of the moment the columns were
      // made. A new reply shows up only because balancesSerial_ changes and fitColumns() builds
      // the columns again. QHash shares its data, so the copies are cheap.
      auto balances = balances_;
      account.text = [balances](const json::value& row) {
        const auto cell = accounts::balanceCell(balances, data::textOf(data::member(row, "id")));
        return cell.due.isEmpty() ? cell.sentence : cell.sentence + QLatin1Char('\n') + cell.due;
      };
      account.paint = [balances](QPainter& p, const QRect& box, const json::value& row, bool) {
        paintBalanceCell(p, box, accounts::balanceCell(balances, data::textOf(data::member(row, "id"))));
      };
      out.push_back(account);
      if (width >= 620) {
        TableColumn fee{QStringLiteral("Hizmet bedeli"), 1, 110};
        fee.numeric = true;
        fee.text = [](const json::value& row) {
          const json::value& v = data::member(row, "deliveryFeeKurus");
          return v.is_null() ? QStringLiteral("—") : statement_words::statementMoney(kurus::of(v));
        };
        out.push_back(fee);
      }
    }
    return out;
  }
  Workspace* workspace = &workspace_;
  TableColumn name{QStringLiteral("Kurye"), 3};
  name.paint = [workspace, counts](QPainter& p, const QRect& box, const json::value& row, bool) {
    const auto& c = asObject(row);
    const QString id = data::textOf(data::member(c, "id"));
    paintTwoLine(p, box, data::textOf(data::member(c, "fullName")),
                 order_sheet::courierListStatusLabel(c, counts->of(id)),
                 data::courierBagFull(row) ? QStringLiteral("Çanta dolu") : QString(), Tone::warning,
                 workspace->unreadByCourier().value(id));
  };
  out.push_back(name);
  TableColumn place{QStringLiteral("Bulunduğu Yer"), 2};
  place.text = [workspace, painted = placesPainted_](const json::value& row) {
    QString text = placeText(*workspace, row);
    // Records the text given for this row, so that locationsMoved() can tell which rows now read
    // differently. The map is shared and survives a rebuild of the columns.
    painted->insert(data::textOf(data::member(row, "id")), text);
    return text;
  };
  out.push_back(place);
  if (width >= 620) {
    TableColumn areas{QStringLiteral("Paket Bölgeleri"), 3};
    // The courier's orders as the workspace lists them when the cell paints.
    areas.text = [workspace, counts](const json::value& row) {
      const QString label =
          order_sheet::courierPackageAreasLabel(counts->ordersOf(*workspace, data::textOf(data::member(row, "id"))));
      return label.isEmpty() ? QStringLiteral("—") : label;
    };
    out.push_back(areas);
  }
  return out;
}

// The restaurant number leaves out archived ones, whereas the courier number counts all of them,
// online or not. Neither follows the search; the footer does.
QString AccountsView::subtitle() const {
  refold();
  if (!courier_) return QStringLiteral("%1 restoran · %2 aktif paket").arg(listed_).arg(loads_->active());
  return QStringLiteral("%1 kurye · %2 çevrimiçi").arg(workspace_.couriers().size()).arg(online_);
}

QString AccountsView::footerText() const { return footerFor(shown()); }

QString AccountsView::footerFor(const std::vector<const json::object*>& list) const {
  if (courier_) {
    // With offline couriers shown, shown() has appended others_ to the list, so they are taken off
    // again: 12 listed with 5 offline gives 7. The list passed in must therefore come from the
    // latest shown() call.
    const qsizetype onlineCount =
        static_cast<qsizetype>(list.size()) - (showOffline_ ? static_cast<qsizetype>(others_.size()) : 0);
    return QStringLiteral("%1 çevrimiçi kurye").arg(onlineCount);
  }
  return QStringLiteral("%1 restoran").arg(list.size());
}

std::optional<QString> AccountsView::emptyTitle() const { return emptyTitleFor(shown()); }

// Having no accounts at all is tested first, so a search typed into an empty directory still gets
// the invitation. With accounts but an empty list, the query decides the title. Without a query
// only couriers can get there, when none is online, since every unarchived restaurant is then
// listed.
std::optional<QString> AccountsView::emptyTitleFor(const std::vector<const json::object*>& list) const {
  refold();
  const bool any = courier_ ? !workspace_.couriers().empty() : listed_ > 0;
  if (!any) return courier_ ? QStringLiteral("Henüz Kurye Yok") : QStringLiteral("Henüz Restoran Yok");
  if (!list.empty()) return std::nullopt;
  return query_.isEmpty() ? QStringLiteral("Çevrimiçi Kurye Yok") : QStringLiteral("Aramaya Uyan Kayıt Yok");
}

qint64 AccountsView::activeZones() const {
  qint64 active = 0;
  for (const auto& z : workspace_.zones()) active += record_fields::code(z, "status") == "ACTIVE";
  return active;
}

// For restaurants the zone count and the unread badges are left at 0 and empty, as that list shows
// neither. Changes to them then never cause a sync there.
AccountsView::SyncedFrom AccountsView::syncedFromNow() const {
  return {workspace_.recordsRevision(), workspace_.centerId(), courier_ ? activeZones() : 0,
          courier_ ? workspace_.unreadByCourier() : QHash<QString, qint64>()};
}

void AccountsView::workspaceChanged() {
  // The list and the counts come from the records, the tabs from the zones, the unread
  // badges are read as the rows paint: a notification that moved none of them (the
  // refresh's start, the badges of other pages) costs these checks alone.
  if (!zonesMode_ && syncedFrom_) {
    SyncedFrom now = syncedFromNow();
    if (now.records == syncedFrom_->records && now.center == syncedFrom_->center &&
        now.activeZones == syncedFrom_->activeZones) {
      // Badges change no row and no count, so a repaint is enough. The new values are stored
      // first, or the next notification would find the same difference again.
      if (now.unread != syncedFrom_->unread) {
        syncedFrom_->unread = std::move(now.unread);
        table_->viewport()->update();
      }
      return;
    }
  }
  sync();
}

// The key keeps which width limits are passed, not the width itself, so dragging a restaurant
// table from 900 to 800 px changes nothing, while going on to 700 crosses 760 and drops the
// address column. Before the first layout the width is 0 and 900 is assumed. The result tells
// sync() whether a repaint is still needed.
bool AccountsView::fitColumns() {
  const int width = table_->width() > 0 ? table_->width() : 900;
  const ColumnsKey key{courier_ && width >= 620, !courier_ && width >= 760, !courier_ && width >= 620,
                       workspace_.api().canWriteFinance(), balancesSerial_};
  if (columnsFor_ == key) return false;
  columnsFor_ = key;
  table_->setColumns(columns(width));
  return true;
}

bool AccountsView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == this) search_->setFixedWidth(width() >= 760 ? 280 : 200);
    // Until sync() has set the first columns there is nothing to refit, hence the test of
    // columnsFor_.
    if (watched == table_ && columnsFor_) fitColumns();
  }
  return QWidget::eventFilter(watched, event);
}

// Can be called at any time and as often as wanted: each part compares what it would show with
// what it last showed and leaves the widgets alone when they agree. A new part should do the same,
// because every keystroke in the search comes through here.
void AccountsView::sync() {
  if (locationGate_) locationGate_->ran();
  // Stored before anything is drawn, as the state workspaceChanged() compares the next
  // notification with.
  syncedFrom_ = syncedFromNow();
  heading_->setSubtitle(subtitle());
  if (modeTabs_ && tabsFor_ != std::pair(syncedFrom_->activeZones, zonesMode_)) {
    const qint64 active = syncedFrom_->activeZones;
    tabsFor_ = std::pair(active, zonesMode_);
    modeTabs_->setItems({{std::nullopt, QStringLiteral("accounts-filter-LIST"), QStringLiteral("Kuryeler"), false},
                         {active > 0 ? std::optional<qint64>(active) : std::nullopt,
                          QStringLiteral("accounts-filter-ZONES"), QStringLiteral("Bölgeler"), true}});
    modeTabs_->setValue(zonesMode_);
  }
  search_->setFixedWidth(width() >= 760 ? 280 : 200);
  // Called before the zones inputs, the footer and the toggle are filled, since it sets the
  // matched_ and others_ they read.
  const auto list = shown();
  if (courier_) loadPlaces(list);
  if (courier_ && zonesMode_) {
    ZoneCourierList::Inputs in;
    for (const auto& z : workspace_.zones()) {
      if (data::textOf(data::member(z, "status")) == QLatin1String("ACTIVE")) in.zones.push_back(z);
    }
    // The zones view gets the couriers that match the search, offline ones included, while total
    // counts all of them.
    in.couriers = matched_;
    in.total = static_cast<int>(workspace_.couriers().size());
    in.loads = loads();
    in.capacity = accounts::courierCapacity(workspace_);
    in.zonesLoading = zonesLoading_;
    in.zonesError = zonesError_;
    in.selectedId = selectedId_;
    in.onRetry = [this] { openZones(); };
    in.onSelect = [this](const json::object& c) { select(data::textOf(data::member(c, "id"))); };
    in.clock = &workspace_.clock();
    zones_->setInputs(std::move(in));
    stack_->setCurrentWidget(zones_);
  } else {
    stack_->setCurrentWidget(tableArea_);
    const auto title = emptyTitleFor(list);
    if (title && !empties_.contains(*title)) {
      // Each empty state is made once, at its first title, and kept (with its button).
      // No account at all (rather than none shown): the invitation.
      const bool none = courier_ ? workspace_.couriers().empty() : listed_ == 0;
      QPushButton* button = nullptr;
      if (none) {
        button = components::makeButton(QStringLiteral("Davet et"));
        button->setObjectName(QStringLiteral("accounts-empty-invite"));
        button->setIcon(theme::icon(QStringLiteral("person_add"), Qt::white));
        connect(button, &QPushButton::clicked, this, [this] { navigator_.openInvite(this); });
      }
      auto* empty = new components::EmptyState(
          *title,
          none ? (courier_ ? QStringLiteral("Kuryeleriniz") : QStringLiteral("Restoranlarınız")) +
                     QStringLiteral(
                         " davet bağlantısıyla ya da merkez kodunuzla başvurur; siz onaylayınca burada görünür.")
               : QString(),
          none ? (courier_ ? QStringLiteral("scooter") : QStringLiteral("shop")) : QStringLiteral("search_off"),
          button);
      empties_.insert(*title, empty);
      emptyHolder_->layout()->addWidget(empty);
    }
    // At most one of the kept empty states is visible. With no title every one is hidden, and the
    // table takes their place.
    for (auto it = empties_.cbegin(); it != empties_.cend(); ++it) it.value()->setVisible(title && it.key() == *title);
    if (title) {
      table_->hide();
      emptyHolder_->show();
    } else {
      emptyHolder_->hide();
      table_->show();
      // The cells read the counts, the places and the badges as they paint: the columns
      // are made again only for another width, right or balances, else repainted.
      if (!fitColumns()) table_->viewport()->update();
      // The rows are copies of the records: made again only when the list or the
      // records change, and then only those of records whose contents changed.
      if (!rowsFor_ || rowsFor_->first != foldGeneration_ || rowsFor_->second != list) {
        std::vector<quint64> revisions = revisionsOf(list);
        // Equal revisions without a 0 mean that the rows already hold these very contents in this
        // order, as after a refresh that brought nothing new for the list. Then only rowsFor_ is
        // renewed. A single 0 is an unknown revision and forces the rows through the loop below.
        if (revisions != rowRevisions_ || std::find(revisions.begin(), revisions.end(), 0) != revisions.end()) {
          // Rows are reused by revision first, then by courier id. With old revisions 5, 6, 7 and
          // new ones 6, 5, 9, the first two rows are moved over from places 1 and 0. The third is
          // patched if it is the courier of 7 with only a new location, and is otherwise copied.
          QHash<quint64, size_t> kept;
          for (size_t k = 0; k < rowRevisions_.size(); ++k) {
            if (rowRevisions_[k]) kept.insert(rowRevisions_[k], k);
          }
          // takeRows() hands the table's rows over, so from here to setRows() the table has none
          // and nothing in between may return early. Restaurants with no revision to reuse skip
          // it, as they have no match by id either.
          std::vector<json::value> previous =
              kept.isEmpty() && !courier_ ? std::vector<json::value>() : table_->takeRows();
          // A courier's record that moved and changed in nothing else (each refresh of a
          // busy day brings most couriers so) has its location written into its row.
          // The ids are kept as texts of their own, not as views into the rows' members,
          // which move whenever a row makes room for a member.
          std::unordered_map<std::string, size_t> byId;
          if (courier_) {
            byId.reserve(previous.size());
            for (size_t k = 0; k < previous.size(); ++k) {
              // emplace() keeps the first row of an id that occurs twice; the second record then
              // finds that row already taken and is copied.
              if (const json::object* row = previous[k].if_object())
                byId.emplace(std::string(record_fields::code(*row, "id")), k);
            }
          }
          std::vector<json::value> rows;
          rows.reserve(list.size());
          for (size_t k = 0; k < list.size(); ++k) {
            const auto at = revisions[k] ? kept.constFind(revisions[k]) : kept.cend();
            // A null marks a row already moved into the new list. The bound is checked because the
            // indices come from rowRevisions_ and not from the rows taken back.
            if (at != kept.cend() && *at < previous.size() && !previous[*at].is_null()) {
              rows.push_back(std::move(previous[*at]));
              previous[*at] = nullptr;  // (a revision listed twice is copied the second time)
              continue;
            }
            const auto same = courier_ ? byId.find(std::string(record_fields::code(*list[k], "id"))) : byId.end();
            // A row already taken is null, so if_object() gives no pointer and the record is
            // copied instead.
            json::object* moved = same != byId.end() ? previous[same->second].if_object() : nullptr;
            if (moved && movedOnly(*moved, *list[k])) {
              // written where it lies: operator[] would make room first, moving the row's members
              *moved->if_contains("currentLocation") = list[k]->at("currentLocation");
              rows.push_back(std::move(previous[same->second]));
              previous[same->second] = nullptr;
            } else {
              rows.emplace_back(*list[k]);
            }
          }
          table_->setRows(std::move(rows));
          // Set together with the rows: each index in rowRevisions_ has to name the row at the
          // same index, or the next run would reuse the wrong contents.
          rowRevisions_ = std::move(revisions);
        }
        rowsFor_.emplace(foldGeneration_, list);
      }
    }
    footer_->setText(footerFor(list));
    // The toggle is touched only when its number or direction changes. It is hidden when no
    // offline courier matches, even if showOffline_ is still on.
    if (courier_ && toggleFor_ != std::pair(qsizetype(others_.size()), showOffline_)) {
      toggleFor_ = std::pair(qsizetype(others_.size()), showOffline_);
      offlineToggle_->setVisible(!others_.empty());
      offlineToggle_->setText(showOffline_ ? QStringLiteral("Çevrimdışı kuryeleri gizle")
                                           : QStringLiteral("Çevrimdışı kuryeler (%1)").arg(others_.size()));
      offlineToggle_->setIcon(theme::icon(showOffline_ ? QStringLiteral("arrow_upward") : QStringLiteral("expand_more"),
                                          theme::color(theme::brand)));
    }
  }
  // The detail: a new one for each selected account; gone while the record is gone.
  const json::object* selected = selectedRecord();
  // selectedId_ itself is kept when the record is missing, so the detail closes now and is made
  // again if the record comes back in a later refresh.
  const std::optional<QString> detailFor = selected ? selectedId_ : std::nullopt;
  if (detailFor != detailFor_) {
    detailFor_ = detailFor;
    QWidget* detail = nullptr;
    if (selected) {
      auto close = [this] { select(std::nullopt); };
      if (courier_) {
        detail = new CourierDetail(workspace_, navigator_, *selected, close);
      } else {
        detail = new AccountDetail(workspace_, navigator_, *selected, close);
      }
      // selectedId_ has a value here, since selectedRecord() returns a record only for one.
      detail->setObjectName(QStringLiteral("account-detail-") + *selectedId_);
    }
    host_->setDetail(detail);
  }
}

// Asks for the names of the cells the listed couriers are in, once per courier and cell.
// askedCells_ runs parallel to the list, so another list starts it again with blanks; refold()
// clears askedList_ because new records may lie at the addresses of old ones.
void AccountsView::loadPlaces(const std::vector<const json::object*>& list) {
  if (list != askedList_) {
    askedList_ = list;
    askedCells_.assign(list.size(), std::string());
  }
  QStringList cells;
  for (size_t k = 0; k < list.size(); ++k) {
    // a courier whose cell reads as when it was last asked is not looked at again
    const std::optional<std::string_view> raw = rawCell(*list[k]);
    // The raw text is compared first, which avoids building a QString for couriers who stayed in
    // their cell. When locations arrive several times a second, that is the usual case.
    if (raw && *raw == askedCells_[k]) continue;
    if (raw) askedCells_[k].assign(raw->data(), raw->size());
    const QString cell = CellAreas::cellOf(*list[k]);
    if (!cell.isEmpty()) cells << cell;
  }
  if (!cells.isEmpty()) workspace_.cellAreas().load(cells);
}

void AccountsView::locationsMoved() {
  locationGate_->ran();
  // Only the table paints place names from the rows. Once it shows again, sync() asks for the
  // places and repaints it, so nothing has to be remembered here.
  if (zonesMode_ || !table_->isVisible()) return;
  // The listed records are the workspace's own, so they carry the new locations.
  loadPlaces(shown());
  // Only the rows in view whose place reads otherwise than it was painted are repainted.
  const auto& rows = table_->rows();
  const int extent = table_->rowExtent();
  const int scroll = table_->verticalScrollBar()->value();
  const int height = table_->viewport()->height();
  QRegion moved;
  // Starts at the first row that is at least partly in view. With rows 52 high and a scroll of 130
  // that is 130 / 52 = 2, whose top lies 26 px above the lower edge of the header. The loop ends
  // at the first row below the viewport.
  for (int i = std::max(0, scroll / extent); i < int(rows.size()); ++i) {
    const int y = DataTableLite::headerHeight + i * extent - scroll;
    if (y >= height) break;
    const auto painted = placesPainted_->constFind(data::textOf(data::member(rows[size_t(i)], "id")));
    // A row whose place was never painted counts as changed. Painting it stores the text, so it is
    // compared properly from the next move on.
    if (painted == placesPainted_->cend() || *painted != placeText(workspace_, rows[size_t(i)]))
      moved += QRect(0, y, table_->viewport()->width(), extent);
  }
  if (!moved.isEmpty()) table_->viewport()->update(moved);
}

// Puts the page to rest while another is in front: no more balance requests and no detail.
// detailFor_ is cleared together with the detail, otherwise a later sync() with the same account
// selected would take it for still open.
void AccountsView::endVisit() {
  if (balanceTimer_) balanceTimer_->stop();
  selectedId_.reset();
  if (detailFor_) {
    // (the press that ends the visit may run inside the detail: it goes on a later turn)
    detailFor_.reset();
    host_->setDetail(nullptr);
  }
}

void AccountsView::startVisit() {
  {
    // as a new field: no undo history of the last visit
    const QSignalBlocker quiet(search_);
    search_->setText(QString());
  }
  // The field's signals were blocked while it was emptied, so setQuery() has not run; the query is
  // cleared by hand. This also avoids a sync in the middle of the reset.
  query_.clear();
  selectedId_.reset();
  showOffline_ = false;
  zonesMode_ = false;
  zonesLoading_ = false;
  zonesError_.reset();
  table_->setCursor(-1);
  // findChildren() searches all descendants, so scroll areas nested deep inside the page return to
  // the start as well.
  for (auto* area : findChildren<QAbstractScrollArea*>()) {
    area->verticalScrollBar()->setValue(0);
    area->horizontalScrollBar()->setValue(0);
  }
  if (balanceTimer_) {
    // The amounts of the last visit are dropped, so the column shows dashes until the new reply
    // arrives. The serial has to move with them, because the present columns hold a copy of the
    // old balances.
    if (balances_) {
      balances_.reset();
      ++balancesSerial_;
    }
    balanceTimer_->start();
    loadBalances();
  }
  // Drawn as it shows with the records of now: what was held while the page was away is
  // done here, and the run its show would queue is not needed.
  sync();
  // Comes after sync(), which has already drawn all that the gates were holding back.
  changes_->settle();
  if (locationGate_) locationGate_->settle();
}

void AccountsView::setQuery(const QString& query) {
  query_ = query;
  sync();
}

// Passing nullopt closes the detail, and the close callbacks do just that. Selecting the account
// already open keeps its detail as it is, since sync() makes one only when the id changes.
void AccountsView::select(const std::optional<QString>& id) {
  selectedId_ = id;
  sync();
  table_->viewport()->update();
}

void AccountsView::setShowOffline(bool show) {
  showOffline_ = show;
  sync();
}

// Serves both the tab and the retry button. The first sync() shows the loading state and clears an
// earlier error before the request goes out. The reply leaves zonesMode_ alone, so a user who went
// back to the list in the meantime stays there.
void AccountsView::openZones() {
  zonesMode_ = true;
  zonesLoading_ = true;
  zonesError_.reset();
  sync();
  auto alive = alive_;
  workspace_.loadZones().then(this, [this, alive](const Task<void>& task) {
    if (!*alive) return;
    if (task.isFailed()) zonesError_ = api::friendlyError(task.error());
    zonesLoading_ = false;
    sync();
  });
}

// Replaces the balances as a whole, so a restaurant missing from the reply goes back to a dash. A
// failed request returns early and keeps the last known amounts until the next poll.
void AccountsView::loadBalances() {
  auto alive = alive_;
  workspace_.api()
      .request(QStringLiteral("/restaurant-balances"))
      .then(this, [this, alive](const Task<json::value>& task) {
        if (!*alive || !task.isOk()) return;
        const json::value reply = task.get();
        // Takes the rows from a bare array as well as from an object that carries them under
        // items.
        const json::array rows = reply.is_array() ? data::rows(reply) : data::rows(data::member(reply, "items"));
        QHash<QString, json::object> next;
        for (const auto& row : rows) {
          // a balance the row does not state or that cannot be read is none: its cell shows "—"
          if (!restaurant_accounts::statedBalance(row)) continue;
          // a row without a restaurant id is no restaurant's balance (never one listed without an id)
          const QString restaurant = data::textOf(data::member(row, "restaurantId"));
          if (restaurant.isEmpty()) continue;
          next.insert(restaurant, row.as_object());
        }
        balances_ = std::move(next);
        // Raised with every answer, even one with the same amounts: the serial stands for the hash
        // the columns copied, not for its contents, and makes the sync() below build them anew.
        ++balancesSerial_;
        sync();
      });
}

// The centre goes along as a hidden value in both forms. A restaurant needs the address fields and
// the pin check, so it takes the way through editRestaurantAccount(), with no initial values and
// no saved record; a courier's form is the plain contract.
void AccountsView::create() {
  json::object hidden{{"centerId", workspace_.centerId().toStdString()}};
  if (courier_) {
    forms::ContractOptions options;
    options.hidden = hidden;
    options.method = QStringLiteral("POST");
    forms::editContract(this, workspace_, QStringLiteral("/center/accounts/couriers"),
                        QStringLiteral("CreateCourierAccountInputSchema"), QStringLiteral("Kurye Hesabı Oluştur"),
                        options);
    return;
  }
  accounts::editRestaurantAccount(this, workspace_, hidden, QStringLiteral("/center/accounts/restaurants"),
                                  QStringLiteral("CreateResolvedRestaurantAccountInputSchema"),
                                  QStringLiteral("Restoran Hesabı Oluştur"), {}, QStringLiteral("POST"));
}

// One form for the whole centre: the hidden centerId is the only scope it sends, so neither the
// search nor the selection narrows which restaurants get the price.
void AccountsView::bulkPrice() {
  forms::ContractOptions options;
  options.hidden = json::object{{"centerId", workspace_.centerId().toStdString()}};
  options.submitLabel = QStringLiteral("Tümüne uygula");
  forms::editContract(this, workspace_, QStringLiteral("/restaurants/agreements"),
                      QStringLiteral("UpdateAllRestaurantAgreementsInputSchema"),
                      QStringLiteral("Tüm Restoranların Teslimat Fiyatı"), options);
}
