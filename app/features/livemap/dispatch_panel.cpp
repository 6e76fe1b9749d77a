/*
 * Builds the side panel that hands packages to a courier, seen either from one courier or from one
 * restaurant, and the dialog that picks a courier. The controller holds the focus, the selection,
 * the candidates and the errors; both widgets read them afresh in sync(), which runs on the
 * controller's change signal, and clicks call back into the controller. The panel itself decides
 * only which tab and which face, chat or packages, is shown. Shortcut cells, suggestion tiles and
 * dialog rows are kept by key and updated in place. Work that waits for an answer holds a QPointer
 * and checks the panel and controller again afterwards.
 */
#include "features/livemap/dispatch_panel.h"

#include "core/api.h"
#include "core/data.h"
#include "core/geodesy.h"
#include "core/record_fields.h"
#include "core/url_launcher.h"
#include "core/workspace.h"
#include "domain/dispatch_rules.h"
#include "features/messages/courier_chat.h"
#include "features/orders/order_list.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"
#include "features/orders/orders_view.h"
#include "features/orders/sheet_pill_tabs.h"
#include "kit/one_line_label.h"
#include "kit/count_badge.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/search_field.h"
#include "kit/courier_photo.h"
#include "kit/kept_rows.h"
#include "kit/navigator.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <algorithm>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace record_fields;

namespace {

// A shortcut cell's count stands on the top right corner of its glyph's ink, over no more of
// the glyph than that corner, whole inside the cell.
// Places a shortcut's count on the top right corner of its glyph's ink. A count too wide
// for the room right of the glyph ("99+" in a narrow cell) moves the glyph left by what it
// lacks, so that the count still stands on the corner and not over the glyph.
void placeCellBadge(QWidget* cell, QLabel* glyph, QWidget* badge) {
  const QFontMetrics metrics(glyph->font());
  const QString text = glyph->text();
  // the label draws its one line centred in its box (less the room it gives up on the right)
  const QRect box = glyph->rect();
  // The glyph's place is worked out from the label's whole rectangle, leaving out any margin given
  // on an earlier call. Repeated calls therefore start from the same unshifted position, and the
  // glyph does not creep left each time.
  const int left = box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2;
  const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  const QRect ink = metrics.tightBoundingRect(text).translated(glyph->mapTo(cell, QPoint(left, baseline)));
  constexpr int kOverCorner = 2;
  constexpr int kInset = 2;
  const int wanted = ink.right() + 1 - kOverCorner;
  // In a cell 60 wide with the ink ending at 35, `wanted` is 34. A badge 28 wide would end at 62,
  // past the limit of 58, so 4 is lacking. The upper bound keeps the glyph's ink from being pushed
  // out at the left, and a hidden badge takes no room at all.
  const int lacking = badge->isHidden() ? 0
                                        : std::clamp(wanted + badge->width() - (cell->width() - kInset), 0,
                                                     std::max(0, ink.left() - kInset));
  // The margin is twice the shift because centred text moves by half of a margin added on one
  // side: a margin of 8 moves the glyph by 4.
  if (glyph->contentsMargins() != QMargins(0, 0, 2 * lacking, 0)) glyph->setContentsMargins(0, 0, 2 * lacking, 0);
  // The inner max keeps the upper bound from falling below the lower one in a cell smaller than
  // its badge, which std::clamp does not allow.
  const int x = std::clamp(wanted - lacking, kInset, std::max(kInset, cell->width() - badge->width() - kInset));
  const int y =
      std::clamp(ink.top() - badge->height() / 2, kInset, std::max(kInset, cell->height() - badge->height() - kInset));
  badge->move(x, y);
}

const QColor kBlue = theme::color(theme::indigo);
const QColor kGrey = theme::color(theme::listMutedInk);
const QColor kAmber = theme::color(theme::amber);
const QColor kLight = theme::color(theme::listDisabledInk);

QLabel* plain(const QString& text, QWidget* parent, int px = 13, int weight = QFont::Normal,
              QColor color = theme::color(theme::listInk)) {
  auto* l = new QLabel(text, parent);
  // Names and notes from the records pass through these labels; as plain text, a "<" in one of
  // them is shown and not read as markup.
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
  return l;
}

QLabel* rankBadge(int rank, QWidget* parent) {
  auto* b = plain(QString::number(rank), parent, 11, QFont::Bold, Qt::white);
  b->setObjectName(QStringLiteral("courier-rank-%1").arg(rank));
  b->setAlignment(Qt::AlignCenter);
  b->setMinimumWidth(22);
  b->setFixedHeight(18);
  theme::setRole(b, "rank");
  return b;
}

// The controller hands out pointers to records. Copying them gives the caller orders that stay
// usable through a dialog or another wait, whatever happens to the records meanwhile.
std::vector<json::object> copies(const DispatchController::Records& list) {
  std::vector<json::object> out;
  out.reserve(list.size());
  for (const auto* o : list) out.push_back(*o);
  return out;
}

}  // namespace

DispatchPanel::DispatchPanel(DispatchController& controller, OrderAction openOrder, QHash<QString, QString>& drafts,
                             Navigator& navigator, NameAction restaurantNameAction, QWidget* parent)
    : QWidget(parent),
      controller_(&controller),
      openOrder_(std::move(openOrder)),
      drafts_(drafts),
      navigator_(navigator),
      restaurantNameAction_(std::move(restaurantNameAction)) {
  setObjectName(QStringLiteral("dispatch-panel"));
  actions_ = new OrderPanel(controller.workspace(), false, nullptr, this);
  actions_->setActive(true);
  connect(actions_, &OrderPanel::changed, this, &DispatchPanel::actionsChanged);
  // The selection and focus change through the controller and the records through the workspace,
  // so both signals lead to the same full sync().
  connect(&controller, &DispatchController::changed, this, &DispatchPanel::sync);
  connect(&controller.workspace(), &Workspace::changed, this, &DispatchPanel::sync);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header: the courier's photo or a shop tile, the name (a link to the courier's account)
  // and the close button.
  auto* leading = new QWidget(this);
  auto* lh = new QHBoxLayout(leading);
  lh->setContentsMargins(0, 0, 0, 0);
  photo_ = new CourierPhoto(json::value(json::object{}), controller.workspace().api().baseUrl(), 40, leading);
  photo_->setObjectName(QStringLiteral("dispatch-courier-photo"));
  lh->addWidget(photo_);
  shopTile_ = new QLabel(leading);
  shopTile_->setObjectName(QStringLiteral("dispatch-restaurant-tile"));
  shopTile_->setFixedSize(40, 40);
  shopTile_->setAlignment(Qt::AlignCenter);
  shopTile_->setPixmap(theme::icon(QStringLiteral("shop"), kBlue).pixmap(22, 22));
  theme::setRole(shopTile_, "indigo-tile");
  lh->addWidget(shopTile_);
  // A long restaurant or courier name ends in an ellipsis inside the header's width.
  title_ = new components::OneLineLabel(QString(), theme::TextStyle::sectionTitle, this, theme::color(theme::listInk));
  {
    QFont f = title_->font();
    f.setPixelSize(17);
    f.setWeight(QFont::Bold);
    title_->setFont(f);
  }
  close_ = new components::AppIconButton(
      QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
      [this] {
        // The panel stays open while a submission runs; sync() also disables the button then.
        if (controller_ && !controller_->busy()) controller_->close();
      },
      QColor(), 32, this);
  close_->setObjectName(QStringLiteral("dispatch-close"));
  header_ = new PanelHeader(title_, QStringLiteral("KURYE"), leading, QString(), {close_}, this);
  header_->setObjectName(QStringLiteral("dispatch-header"));
  outer->addWidget(header_);

  auto* rest = new QWidget(this);
  auto* v = new QVBoxLayout(rest);
  v->setContentsMargins(16, 10, 16, 14);
  v->setSpacing(10);
  outer->addWidget(rest, 1);
  title_->setObjectName(QStringLiteral("dispatch-courier-name"));
  // A label has no click signal, so eventFilter() watches the title for the mouse release that
  // opens the courier's account.
  title_->installEventFilter(this);

  shortcuts_ = new QWidget(this);
  shortcutLayout_ = new QHBoxLayout(shortcuts_);
  shortcutLayout_->setContentsMargins(0, 0, 0, 0);
  shortcutLayout_->setSpacing(6);
  v->addWidget(shortcuts_);

  // The chat face.
  chatBox_ = new QWidget(this);
  chatLayout_ = new QVBoxLayout(chatBox_);
  chatLayout_->setContentsMargins(0, 0, 0, 0);
  auto* back = components::makeButton(QStringLiteral("Paketlere dön"), QStringLiteral("text"), chatBox_);
  back->setObjectName(QStringLiteral("dispatch-chat-back"));
  back->setIcon(theme::icon(QStringLiteral("chevron_left"), theme::color(theme::brand)));
  connect(back, &QPushButton::clicked, this, [this] { showChat(false); });
  chatLayout_->addWidget(back, 0, Qt::AlignLeft);
  v->addWidget(chatBox_, 1);

  // The packages face.
  body_ = new QWidget(this);
  auto* b = new QVBoxLayout(body_);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(8);
  // The tabs start without items, because their titles, counts and even their meaning depend on
  // the focus; sync() supplies them.
  tabs_ = new SheetPillTabs(
      {}, 0, [this](int value) { selectTab(value); }, false, body_);
  b->addWidget(tabs_);
  chip_ = new QFrame(body_);
  chip_->setObjectName(QStringLiteral("dispatch-restaurant-chip"));
  theme::setRole(chip_, "map-chip");
  auto* chipRow = new QHBoxLayout(chip_);
  chipRow->setContentsMargins(10, 4, 4, 4);
  chipText_ = plain(QString(), chip_, 12, QFont::DemiBold);
  chipRow->addWidget(chipText_, 1);
  // The close of a chip, as the settings lists' filter chips have it.
  chipDelete_ = new components::AppIconButton(
      QStringLiteral("close"), QStringLiteral("Kaldır"), std::nullopt,
      [this] {
        if (controller_) controller_->clearRestaurant();
      },
      theme::color(theme::mutedInk), 22, chip_);
  chipDelete_->setObjectName(QStringLiteral("dispatch-restaurant-chip-remove"));
  chipRow->addWidget(chipDelete_);
  b->addWidget(chip_, 0, Qt::AlignLeft);
  selectionLine_ = new QWidget(body_);
  auto* sel = new QHBoxLayout(selectionLine_);
  sel->setContentsMargins(0, 0, 0, 0);
  selectionCount_ = plain(QString(), selectionLine_, 12, QFont::DemiBold, kGrey);
  selectAll_ = new QPushButton(QStringLiteral("Tümünü seç"), selectionLine_);
  selectAll_->setFlat(true);
  selectAll_->setObjectName(QStringLiteral("dispatch-select-all"));
  connect(selectAll_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->selectAll();
  });
  sel->addWidget(selectionCount_, 1);
  sel->addWidget(selectAll_);
  b->addWidget(selectionLine_);
  list_ = new OrderListView(
      [this](const SheetRow& row) -> std::optional<OrderRowSpec> {
        // The list calls this for a row's contents, and it reads the tab, the selection and the
        // arrivals at that moment. With the controller gone there is nothing to describe.
        if (!controller_) return std::nullopt;
        DispatchController& dc = *controller_;
        Workspace& ws = dc.workspace();
        // This is a copy, and the callbacks below capture it by value, so a click acts on the
        // order as the row showed it even when the records have been replaced since.
        const json::object order = *row.order;
        const QString id = text(order, "id");
        const bool assigning = assigningTab();
        OrderRowSpec spec;
        spec.row = row;
        spec.key = QStringLiteral("dispatch-order-") + id;
        spec.detailKey = QStringLiteral("dispatch-detail-") + id;
        spec.restaurantName = ws.restaurantName(text(order, "restaurantId"));
        // A courier the workspace does not list has no name here: the row shows the
        // package state instead ("Atanmadı" is a name only where a name must be shown).
        const QString courierId = text(order, "activeCourierId");
        spec.courierName = OrdersView::courierOf(ws, order);
        spec.selected = assigning && dc.selectedIds().contains(id);
        // A row is busy while either the dispatch controller or the panel's own order actions are
        // at work, as both can change the same order.
        spec.busy = dc.busy() || actions_->busy().has_value();
        // An arrival known to the panel's own actions comes before the controller's. The
        // controller's entry is used only when it holds a non-empty delivery time, so an empty one
        // leaves arrivalAt unset.
        if (actions_->arrivals().contains(id))
          spec.arrivalAt = actions_->arrivals().value(id);
        else if (dc.arrivals().contains(id)) {
          const QString eta = text(dc.arrivals().value(id), "deliveryEtaAt");
          if (!eta.isEmpty()) spec.arrivalAt = eta;
        }
        QPointer<DispatchController> c(controller_);
        QPointer<DispatchPanel> self(this);
        // A tap selects or deselects the order, and only on the assigning tab. On the other tab
        // onTap is left unset, and the commands below are offered there instead.
        if (assigning)
          spec.onTap = [c, order] {
            if (c) c->toggle(order);
          };
        spec.onDetail = [self, order] {
          if (self && self->openOrder_) self->openOrder_(order);
        };
        if (order_sheet::orderCanBeCancelled(order))
          spec.onCancel = [self, order] {
            // The flow's dialogs and actions belong to the panel, so it is reached through the
            // guarded pointer and nothing happens once the panel is gone.
            if (self) order_list::cancelOrderFlow(self, *self->actions_, order);
          };
        if (restaurantNameAction_) spec.onRestaurantName = restaurantNameAction_(order);
        if (!assigning) {
          if (order_sheet::courierChangeAllowed(order))
            spec.commands.push_back({QStringLiteral("Kuryeyi değiştir"), [self, order] {
                                       if (self) order_list::changeWithPicker(self, *self->actions_, {order});
                                     }});
          if (order_sheet::unassignAvailable(order))
            spec.commands.push_back({QStringLiteral("Kuryeden al"), [self, order] {
                                       if (self) self->actions_->unassign({order});
                                     }});
        }
        // The arrival clock is given only to an order a courier already carries, seen on the
        // non-assigning tab with a restaurant in play. The arrival record may still be missing
        // then, and the clock is passed all the same.
        if (!assigning && !dc.restaurantId().isEmpty() && !courierId.isEmpty()) {
          spec.arrivalClock = &ws.clock();
          if (dc.arrivals().contains(id)) spec.arrival = dc.arrivals().value(id);
        }
        return spec;
      },
      {}, QString(), body_);
  list_->setObjectName(QStringLiteral("dispatch-orders"));
  list_->setRowHeight(104);
  b->addWidget(list_, 1);
  emptyAssigning_ = new components::EmptyState(QStringLiteral("Atanacak Paket Yok"), QString(),
                                               QStringLiteral("parcel"), nullptr, body_);
  emptyAssigning_->setObjectName(QStringLiteral("dispatch-empty-assigning"));
  b->addWidget(emptyAssigning_, 1);
  emptyOther_ =
      new components::EmptyState(QStringLiteral("Paket Yok"), QString(), QStringLiteral("parcel"), nullptr, body_);
  emptyOther_->setObjectName(QStringLiteral("dispatch-empty"));
  b->addWidget(emptyOther_, 1);
  error_ = new components::InlineBanner(QString(), Tone::danger, {.flat = true}, body_);
  error_->setObjectName(QStringLiteral("dispatch-error"));
  b->addWidget(error_);
  fitLoader_ = new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"), QColor(), body_);
  fitLoader_->setObjectName(QStringLiteral("dispatch-fit-loader"));
  b->addWidget(fitLoader_, 0, Qt::AlignLeft);
  fitLine_ = plain(QString(), body_, 12, QFont::DemiBold, theme::color(theme::teal));
  fitLine_->setObjectName(QStringLiteral("dispatch-fit"));
  b->addWidget(fitLine_);

  footer_ = new QWidget(body_);
  auto* f = new QVBoxLayout(footer_);
  f->setContentsMargins(0, 0, 0, 0);
  f->setSpacing(8);
  suggestions_ = new QWidget(footer_);
  suggestionLayout_ = new QVBoxLayout(suggestions_);
  suggestionLayout_->setContentsMargins(0, 0, 0, 0);
  suggestionLayout_->setSpacing(4);
  f->addWidget(suggestions_);
  chooser_ = new QPushButton(footer_);
  chooser_->setObjectName(QStringLiteral("dispatch-choose-courier"));
  order_list::sheetNeutralButton(chooser_);
  connect(chooser_, &QPushButton::clicked, this, &DispatchPanel::chooseCourier);
  f->addWidget(chooser_);
  assign_ = new QPushButton(QStringLiteral("Ata"), footer_);
  assign_->setObjectName(QStringLiteral("dispatch-assign"));
  order_list::sheetPrimaryButton(assign_);
  connect(assign_, &QPushButton::clicked, this, [this] { run(DispatchAction::assign); });
  f->addWidget(assign_);
  pool_ = new QPushButton(QStringLiteral("Havuza bırak"), footer_);
  pool_->setObjectName(QStringLiteral("dispatch-pool"));
  components::setButtonVariant(pool_, QStringLiteral("text"));
  pool_->setIcon(theme::icon(QStringLiteral("group"), theme::color(theme::brand)));
  connect(pool_, &QPushButton::clicked, this, [this] { run(DispatchAction::pool); });
  f->addWidget(pool_);
  b->addWidget(footer_);
  v->addWidget(body_, 1);
  // This first fill does nothing when the controller has no focus yet; the panel is then filled by
  // a later change signal.
  sync();
}

// The signal is cut before dispose(), so that a change signalled while the actions shut down
// cannot run actionsChanged() on a panel that is being destroyed.
DispatchPanel::~DispatchPanel() {
  if (actions_) {
    disconnect(actions_, nullptr, this, nullptr);
    actions_->dispose();
  }
}

// The assigning tab sits at opposite ends in the two focuses: second for a courier, whose own
// packages come first, and first for a restaurant, whose waiting packages lead. Code that asks for
// the meaning of a tab should call this and not compare tab_.
bool DispatchPanel::assigningTab() const {
  if (!controller_) return false;
  return controller_->focus() == DispatchFocus::courier ? tab_ == 1 : tab_ == 0;
}

void DispatchPanel::actionsChanged() {
  if (!actions_->message().isEmpty()) {
    components::notice(this, actions_->message(), true);
    // The message is dropped once shown; otherwise the next change of the actions would put the
    // same notice up again.
    actions_->dropMessage();
  }
  sync();
}

void DispatchPanel::selectTab(int tab) {
  // The tab stays where it is while a submission runs. Switching it leaves the controller's
  // selection alone, so the selected orders are still selected on coming back.
  if (!controller_ || controller_->busy()) return;
  tab_ = tab;
  sync();
}

void DispatchPanel::showChat(bool on) {
  chatShown_ = on;
  sync();
}

QStringList DispatchPanel::shortcutLabels() const { return shortcutKeys_; }

QString DispatchPanel::shortcutBadge(const QString& label) const {
  components::CountBadge* b = badges_.value(label);
  // isHidden() asks about the badge's own state. isVisible() would also be false whenever the
  // panel or a parent is not on screen, and the count would then read as empty.
  return b && !b->isHidden() ? b->text() : QString();
}

int DispatchPanel::suggestionLimit() const {
  const int h = window()->height();
  // The height is that of the whole window: 820 or more leaves room for three suggestions, 700 for
  // two, and below 640 there are none, so that the order list keeps its space.
  return h >= 820 ? 3 : h >= 640 ? 2 : 0;
}

bool DispatchPanel::eventFilter(QObject* watched, QEvent* event) {
  // The courier's name in the header opens its account.
  if (watched == title_ && event->type() == QEvent::MouseButtonRelease && controller_ && !controller_->busy() &&
      controller_->focus() == DispatchFocus::courier) {
    // The release is consumed even when the controller has no record of the courier; the click
    // then opens nothing.
    if (const auto* c = controller_->courier()) navigator_.openCourier(this, *c);
    return true;
  }
  // A shortcut's badge takes its place by where its glyph stands and its size now: the
  // glyph moves when cells come or go and when the panel is resized, a badge grows when its
  // count widens it, and the glyph gives way to a wide badge only while it shows.
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter is also installed on the title, so the cell is recognised by its direct children:
    // only a parent with both a glyph and a count badge is handled. Searching direct children
    // keeps one cell from finding another's badge.
    QWidget* cell = w ? w->parentWidget() : nullptr;
    auto* badge = cell ? cell->findChild<components::CountBadge*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    auto* glyph = cell ? cell->findChild<QLabel*>(QStringLiteral("dispatch-shortcut-glyph"), Qt::FindDirectChildrenOnly)
                       : nullptr;
    if (badge && glyph && (w == badge || w == glyph)) placeCellBadge(cell, glyph, badge);
  }
  return QWidget::eventFilter(watched, event);
}

void DispatchPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The number of suggestions depends on the window's height, so they are counted again here; the
  // rest of the panel is fitted by the layouts.
  syncSuggestions();
}

// The caller must have checked controller_, which is used here without a test; sync() does so.
void DispatchPanel::syncShortcuts() {
  DispatchController& dc = *controller_;
  const bool courierFocus = dc.focus() == DispatchFocus::courier;
  const json::object* record = courierFocus ? dc.courier() : dc.restaurant();
  // With no record for the focus an empty object stands in, so the phone reads as empty and the
  // call shortcut is left out.
  const json::object empty;
  const json::object& rec = record ? *record : empty;
  // The order of this list is the order of the cells. A courier with a phone, seen by a user who
  // may write finance, gets all five; a restaurant without a phone gets the first one, and "Hesap"
  // if finance is allowed.
  QStringList keys{QStringLiteral("Bilgiler")};
  if (courierFocus) keys << QStringLiteral("Mesaj");
  if (dc.workspace().api().canWriteFinance()) keys << QStringLiteral("Hesap");
  if (courierFocus) keys << QStringLiteral("Durak");
  if (!text(rec, "phone").isEmpty()) keys << QStringLiteral("Ara");
  // The cells are kept by key: a refresh that brings a phone number or takes it away, or
  // a switch of focus, shows and hides cells; the others keep their place, hover and focus.
  if (keys != shortcutKeys_) {
    int index = 0;
    for (const QString& key : keys) {
      if (QWidget* kept = cells_.value(key)) {
        // A kept cell moves only when it stands at the wrong place. Going from "Bilgiler, Hesap"
        // to a courier, the new "Mesaj" goes in at 1 and pushes "Hesap" to 2, which is where the
        // loop then expects it, so it is not touched.
        if (shortcutLayout_->indexOf(kept) != index) {
          shortcutLayout_->removeWidget(kept);
          shortcutLayout_->insertWidget(index, kept, 1);
        }
        kept->show();
        ++index;
        continue;
      }
      auto* cell = new QPushButton(shortcuts_);
      cell->setObjectName(QStringLiteral("dispatch-shortcut-") + key);
      cell->setToolTip(key);
      cell->setMinimumHeight(48);
      auto* col = new QVBoxLayout(cell);
      col->setContentsMargins(2, 4, 2, 4);
      col->setSpacing(0);
      static const QHash<QString, QString> glyphs{
          {"Bilgiler", "ⓘ"}, {"Mesaj", "✉"}, {"Hesap", "₺"}, {"Durak", "⚑"}, {"Ara", "☎"}};
      auto* glyph = plain(glyphs.value(key), cell, 15, QFont::Bold);
      glyph->setObjectName(QStringLiteral("dispatch-shortcut-glyph"));
      glyph->setAlignment(Qt::AlignCenter);
      glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* label = plain(key, cell, 11, QFont::DemiBold, kGrey);
      label->setAlignment(Qt::AlignCenter);
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      col->addWidget(glyph);
      col->addWidget(label);
      auto* badge = new components::CountBadge(0, Tone::danger, /*showZero=*/false, /*muted=*/false, cell);
      badge->setObjectName(QStringLiteral("dispatch-shortcut-badge-") + key);
      badge->setAttribute(Qt::WA_TransparentForMouseEvents);
      badge->hide();
      glyph->installEventFilter(this);
      badge->installEventFilter(this);
      badges_.insert(key, badge);
      // A cell outlives a switch between courier and restaurant, so the handler captures only its
      // key and reads the focus and the record at the time of the click.
      connect(cell, &QPushButton::clicked, this, [this, key] {
        if (!controller_ || controller_->busy()) return;
        DispatchController& c = *controller_;
        const bool courier = c.focus() == DispatchFocus::courier;
        const json::object* r = courier ? c.courier() : c.restaurant();
        if (key == QLatin1String("Bilgiler")) {
          // the courier's detail or the restaurant's account dialog, as the shell opens them
          if (r && courier)
            navigator_.openCourier(this, *r);
          else if (r)
            navigator_.openRestaurantAccount(this, *r);
        } else if (key == QLatin1String("Mesaj")) {
          showChat(true);
        } else if (key == QLatin1String("Hesap")) {
          balance();
        } else if (key == QLatin1String("Durak")) {
          // The stops are opened only for a courier who carries packages, the same condition that
          // enables the cell at the end of this method.
          if (!c.courierOrders().empty()) route();
        } else if (key == QLatin1String("Ara") && r) {
          const QString phone = text(*r, "phone");
          QUrl url;
          url.setScheme(QStringLiteral("tel"));
          url.setPath(phone);
          bool opened = false;
          // Opening the link may fail by returning false or by throwing. Both end in a notice with
          // the number, so that it can still be dialled by hand.
          try {
            opened = url_launcher::current().openUrl(url);
          } catch (...) {
            opened = false;
          }
          if (!opened) components::notice(this, phone);
        }
      });
      shortcutLayout_->insertWidget(index++, cell, 1);
      cell->show();
      cells_.insert(key, cell);
    }
    // Unneeded cells are hidden and stay in the layout and in cells_, where a later sync finds
    // them again; a hidden widget takes no room in the row.
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
      if (!keys.contains(it.key())) it.value()->hide();
    shortcutKeys_ = keys;
  }
  if (components::CountBadge* badge = badges_.value(QStringLiteral("Mesaj"))) {
    // The badge is found through its key even while its cell is hidden, and it is hidden at zero,
    // so no empty bubble is left on the glyph.
    const qint64 unread = dc.workspace().unreadByCourier().value(dc.courierId());
    badge->setCount(unread);
    badge->setVisible(unread > 0);
  }
  for (auto it = cells_.begin(); it != cells_.end(); ++it) {
    const bool enabled = it.key() != QLatin1String("Durak") || !dc.courierOrders().empty();
    it.value()->setEnabled(!dc.busy() && enabled);
  }
}

void DispatchPanel::syncSuggestions() {
  if (!controller_) return;
  DispatchController& dc = *controller_;
  QStringList ids;
  std::vector<std::pair<const json::object*, const json::object*>> pairs;
  const int limit = suggestionLimit();
  // Suggestions are made only while a restaurant is in focus and no courier is chosen yet. In the
  // other cases `pairs` stays empty, which hides the block and leaves no tile in `seen`.
  if (dc.focus() == DispatchFocus::restaurant && dc.courierId().isEmpty() && limit > 0) {
    QHash<QString, const json::object*> byId;
    for (const auto* c : dc.candidateCouriers()) byId.insert(text(*c, "id"), c);
    // The ranking gives the order and the candidates give the records. An entry whose courier is
    // no candidate is passed over without using up the limit, so with a limit of 2 and the first
    // entry missing, the second and third are shown.
    for (const auto* entry : dc.rankedCouriers()) {
      if (int(pairs.size()) >= limit) break;
      const auto* c = byId.value(text(*entry, "courierId"));
      if (!c) continue;
      pairs.emplace_back(entry, c);
      ids << text(*c, "id");
    }
  }
  suggestionIds_ = ids;
  suggestions_->setVisible(!pairs.empty());
  if (!suggestionTitle_) {
    suggestionTitle_ = new components::Overline(QStringLiteral("Önerilen kuryeler"), QMargins(), suggestions_);
    suggestionLayout_->addWidget(suggestionTitle_);
    suggestionLayout_->addSpacing(4);
  }
  // The tiles are kept by courier id and updated in place.
  const int capacity = dc.automaticCapacity();
  QSet<QString> seen;
  int index = 1;  // after the title
  for (const auto& [entry, c] : pairs) {
    const QString id = text(*c, "id");
    // A courier ranked twice keeps the tile of the first, better place; a second pass would
    // overwrite its texts and move it.
    if (seen.contains(id)) continue;
    seen.insert(id);
    auto it = tiles_.find(id);
    if (it == tiles_.end()) it = tiles_.insert(id, makeTile(id, *c));
    SuggestionTile& t = *it;
    // A tile with a note has three lines of text and needs 72 pixels, one without needs 56. The
    // style is touched only when this changes, not on every sync.
    const int tileHeight = text(*entry, "note").isEmpty() ? 56 : 72;
    if (t.height != tileHeight) {
      t.height = tileHeight;
      t.button->setMinimumHeight(tileHeight);
      theme::setRole(t.button, "suggestion");
      theme::setStyleProperty(t.button, "tall", tileHeight > 56);
    }
    t.button->setEnabled(!dc.busy());
    t.rank->setText(text(*entry, "rank"));
    // The tile stays with its courier while the rank can change between syncs, so the badge's
    // object name has to follow the text.
    t.rank->setObjectName(QStringLiteral("courier-rank-") + text(*entry, "rank"));
    t.photo->setCourier(json::value(*c));
    t.name->setText(text(*c, "fullName"));
    t.line->setText(text(*entry, "line"));
    t.note->setText(text(*entry, "note"));
    t.note->setVisible(!text(*entry, "note").isEmpty());
    const int load = dc.activeLoad(id);
    t.load->setText(QStringLiteral("%1/%2").arg(load).arg(capacity));
    // The load turns amber on reaching the capacity, not only beyond it: with a capacity of 5, 4/5
    // is grey and 5/5 amber.
    t.load->setStyleSheet(QStringLiteral("color:%1;").arg((load >= capacity ? kAmber : kGrey).name()));
    // The record is renewed on each sync, so a click selects the courier as last read and not as
    // it was when the tile was made.
    t.courier = *c;
    kept_rows::place(suggestionLayout_, t.button, index++);
  }
  kept_rows::dropNotSeen(tiles_, seen, suggestionLayout_, [](const SuggestionTile& t) { return t.button; });
}

// Makes the fixed parts of a tile only. The texts are empty and the rank is 0 until
// syncSuggestions(), which calls this, fills them in the same pass.
DispatchPanel::SuggestionTile DispatchPanel::makeTile(const QString& id, const json::object& courier) {
  DispatchController& dc = *controller_;
  SuggestionTile t;
  t.button = new QPushButton(suggestions_);
  t.button->setObjectName(QStringLiteral("suggest-courier-") + id);
  auto* h = new QHBoxLayout(t.button);
  h->setContentsMargins(8, 4, 10, 4);
  t.rank = rankBadge(0, t.button);
  h->addWidget(t.rank);
  t.photo = new CourierPhoto(json::value(courier), dc.workspace().api().baseUrl(), 32, t.button);
  t.photo->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(t.photo);
  auto* col = new QVBoxLayout;
  col->setSpacing(1);
  t.name = plain(QString(), t.button, 13, QFont::DemiBold);
  col->addWidget(t.name);
  t.line = plain(QString(), t.button, 11, QFont::Normal, kGrey);
  t.line->setObjectName(QStringLiteral("suggest-courier-line-") + id);
  col->addWidget(t.line);
  t.note = plain(QString(), t.button, 11, QFont::Normal, kLight);
  col->addWidget(t.note);
  h->addLayout(col, 1);
  t.load = plain(QString(), t.button, 12, QFont::Bold, kGrey);
  h->addWidget(t.load);
  // The labels cover most of the button; letting the mouse through them keeps hover and clicks
  // with the button.
  for (auto* child : t.button->findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(t.button, &QPushButton::clicked, this, [this, id] {
    if (!controller_ || controller_->busy()) return;
    // The tile is looked up by id at the click, since references into the hash do not survive its
    // growth and the tile may have been dropped.
    const auto it = tiles_.constFind(id);
    if (it != tiles_.constEnd()) controller_->selectCourier(it->courier);
  });
  return t;
}

// Brings the whole panel to the controller's state, and may be called at any time and repeatedly.
// The header and shortcuts come first, then either the chat or the packages. Without a focus it
// leaves everything as it was.
void DispatchPanel::sync() {
  if (!controller_ || !controller_->hasFocus()) return;
  DispatchController& dc = *controller_;
  const bool courierFocus = dc.focus() == DispatchFocus::courier;
  // The prefix keeps a courier and a restaurant with the same id apart. Only a change of this
  // identity resets the face and the tab, so a refresh leaves the operator where they were.
  const QString identity = (courierFocus ? QStringLiteral("courier:") : QStringLiteral("restaurant:")) +
                           (courierFocus ? dc.courierId() : dc.restaurantId());
  if (identity != identity_) {
    identity_ = identity;
    chatShown_ = false;
    // A courier who carries packages opens on them. One who carries none, or for whom orders are
    // already selected, opens on the assigning tab. A restaurant opens on tab 0, which is its
    // assigning tab.
    tab_ = courierFocus && (dc.courierOrders().empty() || !dc.selectedIds().isEmpty()) ? 1 : 0;
  }
  const std::optional<QString> restaurant =
      dc.restaurantId().isEmpty() ? std::nullopt : std::optional<QString>(dc.restaurantId());
  if (restaurant != restaurantSeen_) {
    // Picking a restaurant while a courier is in focus leads to the assigning tab, overriding the
    // choice above. As this runs only when the restaurant changes, the operator can go back to the
    // first tab afterwards.
    if (restaurant && courierFocus) tab_ = 1;
    restaurantSeen_ = restaurant;
  }
  const bool busy = dc.busy();

  // Header.
  const json::object empty;
  const json::object* record = courierFocus ? dc.courier() : dc.restaurant();
  const json::object& rec = record ? *record : empty;
  if (auto* overline = header_->findChild<components::Overline*>())
    overline->setOverline(courierFocus ? QStringLiteral("KURYE") : QStringLiteral("RESTORAN"));
  photo_->setVisible(courierFocus);
  shopTile_->setVisible(!courierFocus);
  // The photo is set again only when the courier's id changes, not on every refresh of the same
  // courier.
  if (courierFocus && text(rec, "id") != photoCourier_) {
    photoCourier_ = text(rec, "id");
    photo_->setCourier(json::value(rec));
  }
  title_->setText(text(rec, courierFocus ? "fullName" : "name"));
  QFont tf = title_->font();
  // The underline and the hand mark the name as a link only for a courier, matching eventFilter(),
  // which ignores clicks on a restaurant's name.
  tf.setUnderline(courierFocus);
  title_->setFont(tf);
  title_->setCursor(courierFocus ? Qt::PointingHandCursor : Qt::ArrowCursor);
  header_->setSubtitle(courierFocus ? QString() : order_sheet::addressAreaLabel(data::member(rec, "pickupAddress")));
  close_->setEnabled(!busy);

  shortcuts_->setVisible(!chatShown_);
  if (!chatShown_) syncShortcuts();

  const bool chat = chatShown_ && !dc.courierId().isEmpty();
  chatBox_->setVisible(chat);
  body_->setVisible(!chat);
  if (chat) {
    // The chat widget is kept through refreshes as long as its draft key belongs to this courier.
    // For another courier the old one is hidden at once but deleted later, so that a sync()
    // started from inside it does not destroy it in the middle of its own call.
    if (!chat_ || chat_->draftKey() != QStringLiteral("courier:") + dc.courierId()) {
      if (chat_) {
        chat_->hide();
        chat_->deleteLater();
      }
      chat_ = new CourierChat(dc.workspace(), rec, drafts_, chatBox_);
      chatLayout_->addWidget(chat_, 1);
    }
    // The widgets of the packages face keep their last contents behind the chat; going back calls
    // sync() again, which fills them.
    return;
  }

  // Tabs.
  const auto candidates = dc.candidates();
  const auto other = courierFocus ? dc.courierOrders() : dc.restaurantOrders();
  std::vector<PillItem> items;
  // The same two lists change places with the focus, so that the item at position tab_ agrees with
  // assigningTab().
  if (courierFocus) {
    items.push_back({int(other.size()), QStringLiteral("dispatch-tab-0"), QStringLiteral("Kuryedeki Paketler"), 0});
    items.push_back({int(candidates.size()), QStringLiteral("dispatch-tab-1"), QStringLiteral("Kuryeye Paket Ver"), 1});
  } else {
    items.push_back({int(candidates.size()), QStringLiteral("dispatch-tab-0"), QStringLiteral("Bekleyen"), 0});
    items.push_back({int(other.size()), QStringLiteral("dispatch-tab-1"), QStringLiteral("Tüm Paketler"), 1});
  }
  tabs_->setItems(std::move(items), tab_);

  const bool assigning = assigningTab();
  chip_->setVisible(courierFocus && !dc.restaurantId().isEmpty());
  // isVisibleTo() tells whether the chip would show with the panel, so its text is set even before
  // the panel is first on screen. It depends on body_ having been made visible above.
  if (chip_->isVisibleTo(this)) {
    chipText_->setText(dc.workspace().restaurantName(dc.restaurantId()));
    chipDelete_->setVisible(!busy);
  }
  selectionLine_->setVisible(assigning);
  const auto& shown = assigning ? candidates : other;
  selectionCount_->setText(QStringLiteral("%1 seçili").arg(dc.selectedIds().size()));
  selectAll_->setEnabled(!busy && !shown.empty());

  // Rows.
  std::vector<SheetRow> rows;
  const QDateTime now = dc.workspace().clock().now();
  const json::object* courier = dc.courier();
  // Without a chosen courier, or without a known location for one, `from` stays empty and the rows
  // carry no distance.
  const auto from = courier ? data::point(data::member(*courier, "currentLocation")) : std::nullopt;
  for (const auto* o : shown) {
    SheetRow row;
    row.order = o;
    // For a courier the tone only tells carried packages from offered ones. For a restaurant,
    // waiting orders are split into late and on time, measured at one `now` for all rows, and the
    // rest count as assigned.
    if (courierFocus) {
      row.tone = assigning ? RowTone::other : RowTone::own;
    } else if (order_sheet::sheetTabOf(*o) == SheetTab::waiting) {
      row.tone = order_sheet::orderIsLate(*o, now) ? RowTone::late : RowTone::waiting;
    } else {
      row.tone = RowTone::assigned;
    }
    // The distance runs from the courier to the pickup point, and is worked out only where it
    // helps to choose: on the courier's assigning tab. An order without a pickup point simply has
    // none.
    if (assigning && courierFocus && from) {
      if (const auto p = data::point(data::member(data::member(*o, "pickup"), "point")))
        row.distance = double(geodesy::vincentyRoundedMeters(*from, *p));
    }
    rows.push_back(row);
  }
  // The visibility of the list and of the two empty states is settled first, because setRows()
  // below takes the rows by move and leaves nothing to ask.
  list_->setVisible(!rows.empty());
  emptyAssigning_->setVisible(rows.empty() && assigning);
  emptyOther_->setVisible(rows.empty() && !assigning);
  // The key stays the same through refreshes and changes with the focus or the tab: courier 7 on
  // tab 1 gives "courier:71".
  list_->setRows(std::move(rows), identity_ + QString::number(tab_), false);

  error_->setText(dc.error());
  error_->setVisible(!dc.error().isEmpty());

  const bool fitShown = assigning && !dc.courierId().isEmpty() && !dc.selectedIds().isEmpty();
  const json::object* fit = fitShown ? dc.courierFit(dc.courierId()) : nullptr;
  // The loader shows only while there is no fit to show; a fit already known stays readable while
  // fits are loading. When nothing is loading and none is known, fitLabel() gets a null pointer
  // and chooses the text for that case.
  const bool fitLoading = fitShown && dc.fitsLoading() && !fit;
  fitLoader_->setVisible(fitLoading);
  fitLine_->setVisible(fitShown && !fitLoading);
  if (fitShown && !fitLoading) fitLine_->setText(dispatch_fit::fitLabel(fit, int(dc.courierOrders().size())));

  footer_->setVisible(assigning);
  const bool restaurantFocus = !courierFocus;
  // In courier focus the courier is already given, so the button for choosing one, like the pool
  // button below, belongs to the restaurant focus.
  chooser_->setVisible(restaurantFocus);
  if (restaurantFocus) {
    const json::object* chosen = dc.courier();
    chooser_->setText(chosen ? text(*chosen, "fullName") : QStringLiteral("Kurye seç"));
    chooser_->setIcon(
        theme::icon(chosen ? QStringLiteral("scooter") : QStringLiteral("search"), theme::color(theme::listInk)));
    chooser_->setEnabled(!busy);
  }
  syncSuggestions();
  const auto reason = dc.unavailable(DispatchAction::assign);
  order_list::setButtonLoading(assign_, busy, QStringLiteral("Ata"));
  // This follows setButtonLoading() so that it has the last word on whether the button can be
  // pressed. The reason that blocks the assignment becomes the tooltip, and no reason clears it.
  assign_->setEnabled(!busy && !reason);
  assign_->setToolTip(reason.value_or(QString()));
  const bool poolShown = restaurantFocus && dc.enabled(DispatchAction::pool);
  pool_->setVisible(poolShown);
  if (poolShown) {
    const auto poolReason = dc.unavailable(DispatchAction::pool);
    pool_->setEnabled(!busy && !poolReason);
    pool_->setToolTip(poolReason.value_or(QString()));
  }
}

void DispatchPanel::chooseCourier() {
  if (!controller_ || controller_->busy()) return;
  auto* dialog = new CourierChooserDialog(*controller_, window());
  QPointer<DispatchPanel> self(this);
  QPointer<CourierChooserDialog> d(dialog);
  // The choice is copied out when the dialog is accepted, into a holder that both callbacks share,
  // so the later step need not touch the dialog. A cancelled dialog leaves the holder empty and
  // the present courier stays selected.
  auto chosen = std::make_shared<std::optional<json::object>>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
  components::openModal(dialog).then(this, [self, chosen](const Task<int>&) {
    if (self && *chosen && self->controller_) self->controller_->selectCourier(**chosen);
  });
}

// Submits after up to two questions, asked one after the other: about closed restaurants, then
// about payment methods the courier's settings refuse. A "no" or a failed task at either point
// ends it with nothing submitted.
void DispatchPanel::run(DispatchAction action) {
  if (!controller_ || controller_->busy()) return;
  QPointer<DispatchPanel> self(this);
  DispatchController& dc = *controller_;
  // Starting from a task that is already answered with true lets the pool action, and an
  // assignment without a courier record, go through the same continuation without a question.
  Task<bool> closed = resolvedTask(true);
  if (action == DispatchAction::assign && dc.courier())
    closed = order_panel::confirmClosedRestaurants(dc.workspace(), *dc.courier(), copies(dc.selectedOrders()),
                                                   order_list::askOperator(this), this);
  closed.then(this, [self, action](const Task<bool>& t) {
    // The operator may have closed the panel or lost the controller while the question was open,
    // so both are checked again before use.
    if (!self || !self->controller_ || !t.isOk() || !t.get()) return;
    DispatchController& c = *self->controller_;
    // The restrictions are read only now, after the first answer, so they reflect the selection as
    // it stands then. They concern only an assignment; leaving orders to the pool asks nothing
    // more.
    const QStringList refused = action == DispatchAction::assign ? c.collectionRestrictions() : QStringList();
    if (refused.isEmpty()) {
      c.submit(action, false);
      return;
    }
    QStringList labels;
    for (const QString& m : refused) labels << data::label(m);
    components::confirm(
        self, QStringLiteral("Tahsilat Ayarı Kapalı"),
        labels.join(QStringLiteral(" / ")) + QStringLiteral(" paketleri bu kuryeye yine de atansın mı?"),
        QStringLiteral("Yine de ata"))
        .then(self, [self, action](const Task<bool>& answer) {
          if (!self || !self->controller_ || !answer.isOk() || !answer.get()) return;
          // The second argument is true only on this path, after the operator has agreed to assign
          // despite the restrictions.
          self->controller_->submit(action, true);
        });
  });
}

void DispatchPanel::route() {
  if (!controller_ || !controller_->courier()) return;
  DispatchController& dc = *controller_;
  // No value and an empty list are different here: the selected orders are passed on, even if
  // there are none, only in courier focus without a restaurant filter. Otherwise the stops are
  // opened with no value.
  std::optional<std::vector<json::object>> newOrders;
  if (dc.focus() == DispatchFocus::courier && dc.restaurantId().isEmpty()) newOrders = copies(dc.selectedOrders());
  const bool hadNew = newOrders && !newOrders->empty();
  QPointer<DispatchPanel> self(this);
  navigator_.openCourierStops(this, *dc.courier(), newOrders).then(this, [self, hadNew](const Task<bool>& t) {
    if (!self || !self->controller_) return;
    // The selection is cleared only when the stops were confirmed and selected orders had been
    // passed along. The refresh below runs after a cancel or a failure too.
    if (t.isOk() && t.get() && hadNew) self->controller_->clearSelection();
    self->controller_->workspace().refresh();
  });
}

void DispatchPanel::balance() {
  if (!controller_) return;
  DispatchController& dc = *controller_;
  if (dc.focus() == DispatchFocus::courier) {
    if (const auto* c = dc.courier()) navigator_.openCourierMoney(this, text(*c, "id"), text(*c, "fullName"));
  } else if (const auto* r = dc.restaurant()) {
    navigator_.openRestaurantMoney(this, text(*r, "name"), text(*r, "id"));
  }
}

// ---- CourierChooserDialog ---------------------------------------------------------------------------

CourierChooserDialog::CourierChooserDialog(DispatchController& controller, QWidget* parent)
    : QDialog(parent), controller_(&controller) {
  setObjectName(QStringLiteral("courier-chooser"));
  setWindowTitle(QStringLiteral("Kurye Seç"));
  // The dialog leaves 64 pixels of the parent window free: a window 500 high gives 436, one of 700
  // gives the full 580, and a very low one still gets 240.
  const int height = parent ? std::min(580, parent->window()->height() - 64) : 580;
  resize(470, std::max(240, height));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 16, 20, 16);
  v->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* title = plain(QStringLiteral("Kurye Seç"), this, 18, QFont::Bold);
  head->addWidget(title, 1);
  auto* close = new components::AppIconButton(
      QStringLiteral("close"), QStringLiteral("Kapat"), std::nullopt, [this] { reject(); }, QColor(), 32, this);
  close->setObjectName(QStringLiteral("choose-courier-close"));
  head->addWidget(close);
  v->addLayout(head);
  auto* search = new components::SearchField(
      QStringLiteral("Kurye ara"), [this](const QString& t) { setQuery(t); }, true, this);
  search->setObjectName(QStringLiteral("choose-courier-search"));
  v->addWidget(search);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget(scroll);
  list_ = new QVBoxLayout(host);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  scroll->setWidget(host);
  v->addWidget(scroll, 1);
  connect(&controller, &DispatchController::changed, this, &CourierChooserDialog::sync);
  sync();
}

void CourierChooserDialog::setQuery(const QString& text) {
  // The query goes through the same searchKey() as the names in sync(), so both sides are compared
  // in one form.
  query_ = data::searchKey(text);
  sync();
}

void CourierChooserDialog::choose(const QString& courierId) {
  if (!controller_) return;
  // The courier is looked up among the present candidates. If it has dropped out since the row was
  // drawn, nothing is chosen and the dialog stays open.
  for (const auto* c : controller_->candidateCouriers())
    if (data::sameId(text(*c, "id"), courierId)) {
      // The record must be stored before accept(), because the panel reads chosen() in its handler
      // of the accepted signal.
      chosen_ = *c;
      accept();
      return;
    }
}

QPushButton* CourierChooserDialog::row(const QString& courierId) const {
  const auto it = rows_.constFind(courierId);
  return it == rows_.constEnd() ? nullptr : it->button;
}

// Makes the empty row; sync(), its caller, fills in the texts, the rank and the height straight
// afterwards. The click handler keeps the id alone, and choose() finds the current record by it.
CourierChooserDialog::Row CourierChooserDialog::makeRow(const json::object& courier) {
  const QString id = text(courier, "id");
  QWidget* host = list_->parentWidget();
  Row r;
  r.button = new QPushButton(host);
  r.button->setObjectName(QStringLiteral("choose-courier-") + id);
  auto* h = new QHBoxLayout(r.button);
  h->setContentsMargins(8, 8, 8, 8);
  r.photo = new CourierPhoto(json::value(courier), controller_->workspace().api().baseUrl(), 36, r.button);
  r.photo->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(r.photo, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(3);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  r.rank = rankBadge(0, r.button);
  titleRow->addWidget(r.rank);
  r.name = plain(QString(), r.button, 13, QFont::DemiBold);
  titleRow->addWidget(r.name, 1);
  col->addLayout(titleRow);
  r.detail = plain(QString(), r.button, 11, QFont::Normal, kGrey);
  r.detail->setObjectName(QStringLiteral("choose-courier-detail-") + id);
  col->addWidget(r.detail);
  h->addLayout(col, 1);
  for (auto* child : r.button->findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(r.button, &QPushButton::clicked, this, [this, id] { choose(id); });
  return r;
}

void CourierChooserDialog::sync() {
  if (!controller_) return;
  DispatchController& dc = *controller_;
  QWidget* host = list_->parentWidget();
  // The empty state and the stretch are made once. The rows are placed in front of them, so the
  // stretch stays last and keeps a short list at the top.
  if (!none_) {
    none_ = new components::EmptyState(QStringLiteral("Uygun Kurye Yok"), QString(), QStringLiteral("inbox"), nullptr,
                                       host);
    list_->addWidget(none_);
    list_->addStretch(1);
  }
  ids_.clear();
  const int capacity = dc.automaticCapacity();
  QSet<QString> seen;
  int index = 0;
  for (const auto* c : dc.candidateCouriers()) {
    const QString name = text(*c, "fullName");
    // An empty query is contained in every name, so a cleared search lists all candidates.
    if (!data::searchKey(name).contains(query_)) continue;
    const QString id = text(*c, "id");
    if (seen.contains(id)) continue;
    seen.insert(id);
    ids_ << id;
    auto it = rows_.find(id);
    if (it == rows_.end()) it = rows_.insert(id, makeRow(*c));
    Row& r = *it;
    const auto rank = dc.rankOf(id);
    const QString reason = dc.rejectionReason(id);
    // A rank outweighs a rejection reason: a ranked courier is drawn in full colour even when a
    // reason is given, though the reason still appears in the details.
    const bool dimmed = !rank && !reason.isEmpty();
    QStringList detail;
    if (const auto* entry = dc.rankingEntry(id)) detail << text(*entry, "line") << text(*entry, "note");
    detail << reason << QStringLiteral("%1/%2 paket").arg(dc.activeLoad(id)).arg(capacity);
    // Empty parts are taken out before the lines are joined and counted, so they leave neither a
    // blank line nor extra height.
    detail.removeAll(QString());
    r.photo->setCourier(json::value(*c));
    r.rank->setVisible(rank.has_value());
    if (rank) {
      r.rank->setText(QString::number(*rank));
      r.rank->setObjectName(QStringLiteral("courier-rank-%1").arg(*rank));
    }
    r.name->setText(name);
    r.detail->setText(detail.join(QLatin1Char('\n')));
    // The theme gives buttons a minimum height of their own: the row states its own.
    const int rowHeight = std::max(58, 38 + 16 * int(detail.size()));
    // The dimming and the height are all that the styling depends on. A dimmed row with three
    // lines of detail is 38 + 48 = 86 high and gives "1|86"; with one line the sum is 54, so the
    // minimum of 58 applies. While the string stays the same, the costly style sheets are not set
    // again.
    const QString look = QStringLiteral("%1|%2").arg(dimmed).arg(rowHeight);
    if (look != r.look) {
      r.look = look;
      r.name->setStyleSheet(QStringLiteral("color:%1;").arg((dimmed ? kLight : theme::color(theme::listInk)).name()));
      r.detail->setStyleSheet(QStringLiteral("color:%1;").arg((dimmed ? kLight : kGrey).name()));
      if (dimmed) {
        auto* faded = new QGraphicsOpacityEffect(r.photo);
        faded->setOpacity(0.55);
        r.photo->setGraphicsEffect(faded);
      } else {
        // Passing null removes the fading and deletes the old effect, which the photo owns.
        r.photo->setGraphicsEffect(nullptr);
      }
      r.button->setStyleSheet(QStringLiteral("QPushButton{background:white;border:none;border-bottom:1px solid %2;"
                                             "text-align:left;min-height:%1px;padding:0px;}"
                                             "QPushButton:hover{background:%3;}")
                                  .arg(rowHeight)
                                  .arg(theme::hex(theme::listRule), theme::hex(theme::listHover)));
      r.button->setMinimumHeight(rowHeight);
    }
    kept_rows::place(list_, r.button, index++);
  }
  // A courier left out by the search is not in `seen` either, so its row goes the same way as that
  // of one who is no longer a candidate.
  kept_rows::dropNotSeen(rows_, seen, list_, [](const Row& r) { return r.button; });
  // `index` is now the number of rows, so the empty state comes right after them, and it shows
  // only when no courier is listed.
  kept_rows::place(list_, none_, index);
  none_->setVisible(ids_.isEmpty());
}
