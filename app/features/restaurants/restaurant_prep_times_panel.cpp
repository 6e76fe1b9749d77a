/*
 * Shows one restaurant's preparation times as expandable category cards and lets them be changed
 * for a product, a category or a marked set of products. Replies reach view_ through applyView(),
 * from load() as well as from submit(), and refresh() then brings the widgets into line with
 * view_, error_, selected_, expanded_ and selecting_. Handlers therefore change that state first
 * and call refresh() after it. An edit opens a dialog whose save runs through submit(), which
 * sends back the version of the view it started from and then loads the view again.
 */
#include "features/restaurants/restaurant_prep_times_panel.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/h3_dispatch_help_button.h"
#include "features/restaurants/prep_time_edit_dialog.h"
#include "features/restaurants/restaurant_prep_times.h"
#include "features/restaurants/restaurant_prep_times_rules.h"
#include "features/zones/zone_help.h"
#include "kit/chevron.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/scrim_dialog.h"
#include "kit/kept_rows.h"
#include "kit/forms/flow_layout.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace restaurant_prep_times;

// The widgets of one category that refresh() changes in place. The pointers own nothing: the
// widgets belong to the Qt parent tree under root, so freeing a Card leaves them alive and
// syncCards() has to drop root itself. check stays null for a category without products, and
// buttons stays null when the category has no actions, so both are tested before use.
struct RestaurantPrepTimesPanel::Card {
  QString category;
  QString signature;  // what the card shows; a card is made again only when it changes
  QWidget* root = nullptr;
  QCheckBox* check = nullptr;
  components::Chevron* arrow = nullptr;
  QWidget* body = nullptr;
  QWidget* buttons = nullptr;
  // Pairs each product's id with its check box, so refresh() can set the box from selected_
  // without making the row again.
  std::vector<std::pair<QString, QCheckBox*>> productChecks;
  // The arrows at the end of the product rows; they are hidden while selecting, when a press marks
  // the product instead of opening its edit.
  std::vector<QLabel*> chevrons;
};

namespace {

// A row that runs its action when clicked; its height follows its contents.
class PressRow : public QFrame {
 public:
  PressRow(std::function<void()> onPress, QWidget* parent) : QFrame(parent), onPress_(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The action runs on release and only inside the row, so a user who presses and then moves off
    // the row calls it off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPress_) onPress_();
  }

 private:
  std::function<void()> onPress_;
};

QLabel* tag(const QString& text, bool highlighted, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  theme::setRole(l, "tag");
  theme::setStyleProperty(l, "on", highlighted);
  return l;
}

QLabel* valueLabel(const QString& label, const QString& value, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::RichText);
  // The label is rich text to get the bold value, so both parts are escaped first; otherwise a "<"
  // in a value would be read as markup. A label "A" with the value "12" becomes A, two hard spaces
  // and a bold 12.
  l->setText(label.toHtmlEscaped() + QStringLiteral("&nbsp;&nbsp;<b>") + value.toHtmlEscaped() +
             QStringLiteral("</b>"));
  theme::setRole(l, "table-value");
  return l;
}

}  // namespace

RestaurantPrepTimesPanel::RestaurantPrepTimesPanel(Workspace& workspace, QString restaurantId,
                                                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), workspace_(workspace), restaurantId_(std::move(restaurantId)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("restaurant-prep-times-panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  QList<QWidget*> actions;
  select_ = components::makeButton(QStringLiteral("Seç"), QStringLiteral("outlined"), this);
  select_->setObjectName(QStringLiteral("prep-times-select"));
  connect(select_, &QPushButton::clicked, this, [this] { setSelecting(!selecting_); });
  actions << select_;
  actions << new components::AppIconButton(
      QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
      [this] {
        if (onClose_) onClose_();
      },
      QColor(), 32, this);
  auto* titleBox = new QWidget(this);
  auto* titleRow = new QHBoxLayout(titleBox);
  titleRow->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(prepTimeLabels::screen, titleBox);
  QFont f = title->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  title->setFont(f);
  titleRow->addWidget(title);
  // The button is made only if the help can be read now. The handler reads it again at the click
  // and does nothing if it has gone by then, so the dialog is never made from an empty entry.
  if (prepTimesHelp()) {
    auto* help = new H3DispatchHelpButton(
        prepTimeLabels::screen,
        [this] {
          const auto entry = prepTimesHelp();
          if (!entry) return;
          auto* d = new OperationZoneHelpDialog(*entry, this);
          d->setObjectName(QStringLiteral("prep-times-help-dialog"));
          d->setAttribute(Qt::WA_DeleteOnClose);
          components::dimWindowBehind(d);
          d->open();
        },
        titleBox);
    help->setObjectName(QStringLiteral("prep-times-help"));
    titleRow->addWidget(help);
  }
  titleRow->addStretch();
  auto* header = new PanelHeader(titleBox, QStringLiteral("RESTORAN"), nullptr, QString(), actions, this);
  header_ = header;
  layout->addWidget(header);

  loader_ = new velmora_loader::VelmoraLoadingView(64, this);
  // The loader, the error line, the empty note and the list all take stretch 1 in the same column.
  // They are alternatives: refresh() shows exactly one of them, which then fills the space between
  // header and footer.
  layout->addWidget(loader_, 1);
  errorLine_ = new components::ErrorLine(
      QString(), [this] { load(); }, true, this);
  layout->addWidget(errorLine_, 1);
  empty_ = new QLabel(QStringLiteral("Ürün yok."), this);
  empty_->setAlignment(Qt::AlignCenter);
  layout->addWidget(empty_, 1);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  list_ = scroll;
  auto* inner = new QWidget(scroll);
  cards_ = new QVBoxLayout(inner);
  cards_->setContentsMargins(16, 12, 16, 12);
  cards_->setSpacing(10);
  // The stretch stays last and takes the spare height, so a few short cards sit at the top instead
  // of being spread out. syncCards() places cards by index from 0, ahead of it.
  cards_->addStretch();
  scroll->setWidget(inner);
  layout->addWidget(scroll, 1);

  footer_ = new QWidget(this);
  footer_->setObjectName(QStringLiteral("prep-times-footer"));
  auto* fl = new QHBoxLayout(footer_);
  fl->setContentsMargins(16, 8, 16, 8);
  footerText_ = new QLabel(footer_);
  fl->addWidget(footerText_);
  fl->addStretch();
  apply_ = components::makeButton(QStringLiteral("Uygula"), QStringLiteral("filled"), footer_);
  apply_->setObjectName(QStringLiteral("prep-times-apply"));
  connect(apply_, &QPushButton::clicked, this, &RestaurantPrepTimesPanel::applySelection);
  fl->addWidget(apply_);
  layout->addWidget(footer_);

  // This has to follow the making of all the widgets, because refresh() uses them without null
  // checks. Running it before load() puts the loader up and hides the list and footer while the
  // first request is under way.
  refresh();
  load();
}

// Defined here, where Card is a complete type: the panel holds its cards in unique_ptr, and their
// deletion can't be compiled where Card is only declared.
RestaurantPrepTimesPanel::~RestaurantPrepTimesPanel() = default;

void RestaurantPrepTimesPanel::load() {
  QPointer<RestaurantPrepTimesPanel> self(this);
  workspace_.api()
      .request(restaurantPrepTimesPath(restaurantId_))
      .then(this, [this](const Task<boost::json::value>& t) {
        try {
          // A failed request and a reply that can't be read both end in the catch below. view_
          // then keeps its earlier value, so a failed reload does not take away the times already
          // on screen.
          applyView(api::recordOf(t.get()));
          error_.clear();
        } catch (...) {
          error_ = api::friendlyError(std::current_exception());
        }
        refresh();
      });
}

void RestaurantPrepTimesPanel::applyView(const std::optional<boost::json::object>& reply) {
  // The reply does not simply replace the view: the held view goes in beside it, and the result
  // decides what is kept. Replies of load() and submit() can arrive in either order, so both must
  // come through here.
  view_ = newerPrepTimesView(restaurantId_, view_, reply);
  if (view_ && !autoExpanded_) {
    // The flag is set by the first view, whatever its number of categories, so the automatic
    // opening happens at most once. A lone category the user has closed stays closed after a
    // reload, and a list that shrinks from two categories to one later opens nothing.
    autoExpanded_ = true;
    const auto categories = data::member(*view_, "categories");
    std::vector<boost::json::object> list;
    if (categories.is_array())
      for (const auto& c : categories.get_array())
        if (c.is_object()) list.push_back(c.get_object());
    if (list.size() == 1) expanded_ = {data::textOf(data::member(list.front(), "category"))};
  }
}

// Saves an edit for the dialog and answers in its terms: nothing means saved, a text is the
// sentence to show. Problems found before the request, such as having no view yet, come back as an
// already settled task, so the dialog handles them like a failed save.
Task<std::optional<QString>> RestaurantPrepTimesPanel::submit(const boost::json::object& parts) {
  if (!view_) return resolvedTask<std::optional<QString>>(QStringLiteral("Kaydedilemedi."));
  QString updatedAt;
  try {
    // The view's version goes back as read ("" when missing); one that is not a text sends
    // nothing, and the view is read again.
    updatedAt = data::textOf(api::stampAsRead(data::member(*view_, "updatedAt"), api::Stamp::text, ""));
  } catch (...) {
    const QString sentence = api::friendlyError(std::current_exception());
    load();
    return resolvedTask<std::optional<QString>>(sentence);
  }
  // The save may finish after the panel has been closed, so the callback holds a guarded pointer
  // and tests it before touching the panel. The result is still returned in that case.
  QPointer<RestaurantPrepTimesPanel> self(this);
  return saveRestaurantPrepTimes(workspace_.api(), restaurantId_, prepTimesPatchBody(parts, updatedAt))
      .next(nullptr, [self](const Task<std::optional<boost::json::object>>& t) -> std::optional<QString> {
        try {
          const std::optional<boost::json::object>& reply = t.get();
          if (self) {
            // A reply that is not the view is not taken; the load below reads it again.
            if (reply) self->applyView(*reply);
            // The reply is shown at once, and the load after it fetches the view again from the
            // service. refresh() also runs when there was no usable reply, and the save still
            // counts as done.
            self->refresh();
            self->load();
          }
          return std::nullopt;
        } catch (...) {
          const auto error = std::current_exception();
          // A failed save loads the view again too, so that after a version conflict the next try
          // carries the current updatedAt rather than the stale one. The conflict gets its own
          // sentence; for other errors an empty text is replaced, since the dialog needs something
          // to show.
          if (self) self->load();
          if (isPrepTimesVersionConflict(error)) return QStringLiteral("Değerler değişti, güncel hâli yüklendi.");
          const QString text = api::friendlyError(error);
          return text.isEmpty() ? QStringLiteral("Kaydedilemedi.") : text;
        }
      });
}

void RestaurantPrepTimesPanel::setSelecting(bool selecting) {
  selecting_ = selecting;
  // The marks are cleared on entering and on leaving, so ending the mode without applying drops
  // them and the next round starts with none.
  selected_.clear();
  refresh();
}

// Gives a copy of the first matching category in the current view, or none when there is no view,
// no list or no match. Handlers look the category up by name at each click because a card can
// outlive the view it was made from.
std::optional<boost::json::object> RestaurantPrepTimesPanel::categoryView(const QString& category) const {
  if (!view_) return std::nullopt;
  const auto& list = data::member(*view_, "categories");
  if (!list.is_array()) return std::nullopt;
  for (const auto& c : list.get_array())
    if (c.is_object() && data::textOf(data::member(c, "category")) == category) return c.get_object();
  return std::nullopt;
}

// Searches the products of every category, since a row knows only its product id. Categories
// without a product list are passed over.
std::optional<boost::json::object> RestaurantPrepTimesPanel::productView(const QString& productId) const {
  if (!view_) return std::nullopt;
  const auto& list = data::member(*view_, "categories");
  if (!list.is_array()) return std::nullopt;
  for (const auto& c : list.get_array()) {
    const auto& products = data::member(c, "products");
    if (!products.is_array()) continue;
    for (const auto& p : products.get_array())
      if (p.is_object() && data::sameId(data::member(p, "productId"), productId)) return p.get_object();
  }
  return std::nullopt;
}

void RestaurantPrepTimesPanel::toggleCategory(const QString& category) {
  const auto c = categoryView(category);
  if (!c) return;
  // The new state comes from the selection, not from the check box, which has already moved on by
  // itself when clicked. With 1 of 3 products marked the state is some, so all 3 become marked;
  // with 3 of 3 it is all, so the 3 are unmarked. refresh() then sets the box to match.
  selected_ =
      toggledSelection(selected_, categoryProductIds(*c), categorySelectionState(*c, selected_) != PrepSelection::all);
  refresh();
}

void RestaurantPrepTimesPanel::toggleExpanded(const QString& category) {
  if (expanded_.contains(category))
    expanded_.remove(category);
  else
    expanded_.insert(category);
  refresh();
}

void RestaurantPrepTimesPanel::pressProduct(const QString& productId) {
  // One press has two meanings: while selecting it flips the product's mark, otherwise it opens
  // the edit. A product that is no longer in the view opens nothing.
  if (selecting_) {
    selected_ = toggledSelection(selected_, {productId}, !selected_.contains(productId));
    refresh();
    return;
  }
  if (const auto p = productView(productId)) edit(PrepTimeEditTarget::product(*p));
}

void RestaurantPrepTimesPanel::editCategoryDefault(const QString& category) {
  // The product list is left empty on purpose: this target is the category's own default, while
  // editCategoryAll() builds its target from the category for its products.
  if (const auto c = categoryView(category)) edit(PrepTimeEditTarget{PrepTimeTargetKind::categoryDefault, {}, *c});
}

void RestaurantPrepTimesPanel::editCategoryAll(const QString& category) {
  if (const auto c = categoryView(category)) edit(PrepTimeEditTarget::categoryAll(*c));
}

void RestaurantPrepTimesPanel::applySelection() {
  auto products = selectedPrepTimeProducts(view_, selected_);
  // Marks alone are not enough: they are matched against the current view first, and with no
  // product left there is nothing to edit.
  if (products.empty()) return;
  edit(PrepTimeEditTarget{PrepTimeTargetKind::selection, std::move(products), std::nullopt});
}

void RestaurantPrepTimesPanel::edit(const PrepTimeEditTarget& target) {
  // The dialog is a child of the panel and is destroyed with it, which is what lets its save
  // callback hold a plain this.
  auto* dialog = new PrepTimeEditDialog(
      target, [this](const boost::json::object& parts) { return submit(parts); }, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const bool isSelection = target.kind == PrepTimeTargetKind::selection;
  connect(dialog, &QDialog::finished, this, [this, isSelection](int result) {
    // Marks are dropped only after an accepted edit of the selection. A cancelled one keeps them
    // for another try, and editing a single product or a category leaves them alone. The selecting
    // mode itself stays on, with the count back at 0.
    if (result == QDialog::Accepted && isSelection) {
      selected_.clear();
      refresh();
    }
  });
  components::dimWindowBehind(dialog);
  dialog->open();
}

namespace {

// A name in bold, as plain text.
QLabel* boldPlain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// Everything a category's card shows, as one text.
QString cardSignature(const PrepTimeCategoryGroup& g, bool hasCategoryView) {
  // Whatever makeCard() draws from the group must be listed here too. A field left out would let
  // an old card pass as unchanged and go on showing the earlier value. hasCategoryView belongs to
  // it because it decides whether the card has its buttons.
  QStringList parts{g.category,
                    g.label,
                    QString::number(g.productCount),
                    g.centerValueText.value_or(QStringLiteral("-")),
                    QString::number(g.named),
                    QString::number(hasCategoryView)};
  // The leading sign keeps a missing value apart from any text: none gives "-", while a present
  // "-" gives "+-".
  const auto opt = [](const std::optional<QString>& v) { return v ? QStringLiteral("+") + *v : QStringLiteral("-"); };
  for (const auto& r : g.products)
    parts << r.productId << r.name << QString::number(r.active) << QString::number(r.usesRestaurantTime)
          << QString::number(r.centerEdited) << opt(r.baseText) << opt(r.extraText) << opt(r.sourceTag)
          << opt(r.learnedText) << opt(r.loadFactorText) << opt(r.samplesText) << opt(r.changedAtText);
  // A control character joins the parts, so neighbouring fields can't run together: "ab" and "c"
  // differ from "a" and "bc".
  return parts.join(QChar(0x1f));
}

}  // namespace

// The cards are kept by category: a new version of the view (after a save, a reload)
// makes again only the cards whose contents changed, so the others keep their place,
// focus and the list's scroll.
void RestaurantPrepTimesPanel::syncCards() {
  const auto groups = prepTimeCategoryGroups(view_);
  std::vector<std::unique_ptr<Card>> kept;
  kept.reserve(groups.size());
  int index = 0;
  for (const auto& g : groups) {
    const QString signature = cardSignature(g, categoryView(g.category).has_value());
    std::unique_ptr<Card> card;
    // A card is reused only if both its category and its contents match. Moving it out leaves a
    // null behind in cardParts_, hence the test of old before it is read.
    for (auto& old : cardParts_)
      if (old && old->category == g.category && old->signature == signature) card = std::move(old);
    if (!card) {
      card = makeCard(g);
      card->signature = signature;
    }
    // Kept and new cards alike are placed by a running index, so the order on screen follows the
    // groups even when categories have changed places.
    kept_rows::place(cards_, card->root, index++);
    kept.push_back(std::move(card));
  }
  // What is still non-null was not taken over: its category has gone or its contents have changed.
  // This must run before cardParts_ is replaced, as the pointers to the old root widgets are lost
  // with it.
  for (auto& gone : cardParts_)
    if (gone) kept_rows::drop(cards_, gone->root);
  cardParts_ = std::move(kept);
}

// Builds the fixed part of a card from one group. Check states, expansion and the visibility that
// depends on selecting are left to refresh(), which sets them right after syncCards() for new and
// kept cards alike. The handlers copy the category or product id, because the group is gone by the
// time they run.
std::unique_ptr<RestaurantPrepTimesPanel::Card> RestaurantPrepTimesPanel::makeCard(const PrepTimeCategoryGroup& g) {
  auto card = std::make_unique<Card>();
  card->category = g.category;
  auto* root = new QFrame(cards_->parentWidget());
  root->setObjectName(QStringLiteral("prep-category-") + g.category);
  // A rounded card like every other, its chevron at the right edge.
  theme::setRole(root, "card");
  auto* v = new QVBoxLayout(root);
  v->setContentsMargins(12, 10, 12, 10);
  auto* head = new QHBoxLayout;
  if (g.productCount > 0) {
    card->check = new QCheckBox(root);
    card->check->setObjectName(QStringLiteral("prep-category-check-") + g.category);
    card->check->setTristate(true);
    const QString category = g.category;
    // clicked is sent for the user's presses but not for setCheckState(), so refresh() can set the
    // box without starting another toggle. The same holds for the product boxes.
    connect(card->check, &QCheckBox::clicked, this, [this, category] { toggleCategory(category); });
    head->addWidget(card->check);
  }
  const QString toggled = g.category;
  auto* toggle = new PressRow([this, toggled] { toggleExpanded(toggled); }, root);
  toggle->setObjectName(QStringLiteral("prep-category-toggle-") + g.category);
  auto* th = new QHBoxLayout(toggle);
  th->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  auto* name = boldPlain(g.label, toggle);
  texts->addWidget(name);
  QString sub = QString::number(g.productCount) + QStringLiteral(" ürün");
  if (g.centerValueText) sub += QStringLiteral(" · ") + *g.centerValueText;
  auto* subLabel = new QLabel(sub, toggle);
  theme::setRole(subLabel, "table-note");
  texts->addWidget(subLabel);
  th->addLayout(texts, 1);
  card->arrow = new components::Chevron(toggle);
  th->addWidget(card->arrow);
  head->addWidget(toggle, 1);
  v->addLayout(head);

  card->body = new QWidget(root);
  auto* bv = new QVBoxLayout(card->body);
  bv->setContentsMargins(0, 0, 0, 0);
  // Both buttons look the category up in the view when pressed, so they are made only for a named
  // group that has an entry there. The one for all products also needs at least one product.
  if (g.named && categoryView(g.category)) {
    card->buttons = new QWidget(card->body);
    auto* bh = new QHBoxLayout(card->buttons);
    bh->setContentsMargins(0, 4, 0, 4);
    const QString category = g.category;
    auto* def =
        components::makeButton(QStringLiteral("Kategori Varsayılanı"), QStringLiteral("outlined"), card->buttons);
    def->setObjectName(QStringLiteral("prep-category-default-") + g.category);
    connect(def, &QPushButton::clicked, this, [this, category] { editCategoryDefault(category); });
    bh->addWidget(def);
    if (g.productCount > 0) {
      auto* all = components::makeButton(QStringLiteral("Tümüne Uygula"), QStringLiteral("outlined"), card->buttons);
      all->setObjectName(QStringLiteral("prep-category-all-") + g.category);
      connect(all, &QPushButton::clicked, this, [this, category] { editCategoryAll(category); });
      bh->addWidget(all);
    }
    bh->addStretch();
    bv->addWidget(card->buttons);
  }
  for (const auto& row : g.products) {
    auto* divider = new QFrame(card->body);
    divider->setFrameShape(QFrame::HLine);
    theme::setRole(divider, "table-hline");
    bv->addWidget(divider);
    const QString id = row.productId;
    auto* line = new PressRow([this, id] { pressProduct(id); }, card->body);
    line->setObjectName(QStringLiteral("prep-product-") + row.productId);
    auto* lh = new QHBoxLayout(line);
    lh->setContentsMargins(0, 6, 0, 6);
    auto* check = new QCheckBox(line);
    check->setObjectName(QStringLiteral("prep-product-check-") + row.productId);
    // The box takes its own clicks, so the row's action does not run for them and the box has to
    // call pressProduct() itself. It is visible only while selecting, so here a press always means
    // marking.
    connect(check, &QCheckBox::clicked, this, [this, id] { pressProduct(id); });
    lh->addWidget(check);
    card->productChecks.emplace_back(row.productId, check);
    auto* lines = new QVBoxLayout;
    auto* first = new QHBoxLayout;
    auto* pname = boldPlain(row.name, line);
    if (!row.active) theme::setRole(pname, "table-faint");
    first->addWidget(pname);
    if (!row.active) {
      auto* passive = new QLabel(QStringLiteral("Pasif"), line);
      theme::setRole(passive, "table-error-note");
      first->addWidget(passive);
    }
    if (row.sourceTag) first->addWidget(tag(*row.sourceTag, row.centerEdited, line));
    first->addStretch();
    lines->addLayout(first);
    auto* secondBox = new QWidget(line);
    auto* second = new FlowLayout(secondBox, 14, 2);
    second->setContentsMargins(0, 0, 0, 0);
    // A product on the restaurant's time shows that one label in place of its own numbers.
    // Otherwise each value that is present gets a label and missing ones leave no gap. The last
    // change is added in both cases.
    if (row.usesRestaurantTime) {
      auto* l = new QLabel(prepTimeLabels::restaurantDefault, line);
      theme::setRole(l, "table-value");
      second->addWidget(l);
    } else {
      const std::pair<QString, std::optional<QString>> values[] = {{prepTimeLabels::base, row.baseText},
                                                                   {prepTimeLabels::extra, row.extraText},
                                                                   {prepTimeLabels::learned, row.learnedText},
                                                                   {prepTimeLabels::loadFactor, row.loadFactorText},
                                                                   {prepTimeLabels::samples, row.samplesText}};
      for (const auto& [label, value] : values)
        if (value) second->addWidget(valueLabel(label, *value, line));
    }
    if (row.changedAtText) second->addWidget(valueLabel(prepTimeLabels::lastChange, *row.changedAtText, line));
    lines->addWidget(secondBox);
    lh->addLayout(lines, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), line);
    theme::setRole(chevron, "chevron");
    lh->addWidget(chevron);
    card->chevrons.push_back(chevron);
    bv->addWidget(line);
  }
  v->addWidget(card->body);
  card->root = root;
  return card;
}

void RestaurantPrepTimesPanel::refresh() {
  // The cards are made again only for another version of the view; selection, expansion
  // and selecting change them in place.
  const QString version = view_ ? data::textOf(data::member(*view_, "updatedAt")) + QLatin1Char('|') +
                                      QString::number(json::serialize(*view_).size())
                                : QString();
  if (version != builtFor_) {
    // The cards are brought up to date before the loop below, which sets their checks and
    // expansion; the other way round, new cards would stay without them until the next refresh.
    builtFor_ = version;
    syncCards();
  }
  const auto groups = prepTimeCategoryGroups(view_);
  bool anyProducts = false;
  for (const auto& g : groups) anyProducts = anyProducts || g.productCount > 0;
  select_->setVisible(view_ && anyProducts);
  select_->setText(selecting_ ? QStringLiteral("Bitti") : QStringLiteral("Seç"));
  components::setButtonVariant(select_, selecting_ ? QStringLiteral("filled") : QStringLiteral("outlined"));
  if (auto* h = qobject_cast<PanelHeader*>(header_))
    h->setSubtitle(view_ ? data::textOf(data::member(*view_, "restaurantName")) : QString());
  // Without a view the loader or the error line is shown, depending on error_; with a view it is
  // the empty note or the list. An error that comes while a view is held therefore leaves the list
  // up.
  loader_->setVisible(!view_ && error_.isEmpty());
  errorLine_->setVisible(!view_ && !error_.isEmpty());
  static_cast<components::ErrorLine*>(errorLine_)->setMessage(error_);
  const bool noCategories = view_ && groups.empty();
  empty_->setVisible(noCategories);
  list_->setVisible(view_ && !groups.empty());
  for (auto& card : cardParts_) {
    const auto c = categoryView(card->category);
    // A category missing from the view counts as having nothing marked.
    const PrepSelection state = c ? categorySelectionState(*c, selected_) : PrepSelection::none;
    if (card->check) {
      card->check->setVisible(selecting_);
      // Three states come from the marks: with 3 products, none marked is unchecked, 1 or 2 is
      // partly checked and 3 is checked.
      card->check->setCheckState(state == PrepSelection::all    ? Qt::Checked
                                 : state == PrepSelection::some ? Qt::PartiallyChecked
                                                                : Qt::Unchecked);
    }
    const bool open = expanded_.contains(card->category);
    card->arrow->setOpen(open);
    card->body->setVisible(open);
    // The category actions are put away while selecting, so that the footer's button is the one
    // way to start an edit in that mode.
    if (card->buttons) card->buttons->setVisible(!selecting_);
    for (auto& [id, check] : card->productChecks) {
      check->setVisible(selecting_);
      check->setChecked(selected_.contains(id));
    }
    for (auto* chevron : card->chevrons) chevron->setVisible(!selecting_);
  }
  // Counted with the same call applySelection() makes, not from the size of selected_, so the
  // button is enabled exactly when a press would open an edit.
  const int n = static_cast<int>(selectedPrepTimeProducts(view_, selected_).size());
  footer_->setVisible(selecting_ && view_);
  footerText_->setText(QString::number(n) + QStringLiteral(" ürün seçildi"));
  apply_->setEnabled(n > 0);
  // Sent at the end of each refresh, even when nothing looks different. A directly connected slot
  // must not change the panel's state through methods that refresh, or the two would call each
  // other without end.
  emit changed();
}
