// The command palette: one search box for orders, couriers, restaurants and actions.
#include "core/data.h"
#include "domain/order_sheet.h"
#include "kit/empty_state.h"
#include "kit/key_hint.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"
#include "kit/style_role.h"
#include "shell/command_palette.h"
#include "shell/shortcuts.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString text(const boost::json::object& record, std::string_view key) {
  return data::textOf(data::member(record, key));
}

// A restaurant whose pickup address text is null gets the word "Restoran" as its subtitle, so its
// row does not end up without one.
QString pickupText(const boost::json::object& restaurant) {
  const auto& full = data::member(data::member(restaurant, "pickupAddress"), "fullText");
  return full.is_null() ? QStringLiteral("Restoran") : data::textOf(full);
}

QString restaurantNameOf(const Workspace& w, const boost::json::object& order) {
  return w.restaurantName(text(order, "restaurantId"));
}

// The card's shadow: blurred this far, this far down.
constexpr int kShadowBlur = 32;
constexpr int kShadowDrop = 10;

// The shadow under a card of `size` with rounded corners, drawn by the toolkit's drop
// shadow filter (as a drop shadow effect on the card would draw it) into a picture that
// reaches `kShadowBlur` around the card (and the drop further down) from
// (-kShadowBlur, -kShadowBlur) of the card; the card's own place in it is left white, for
// the card to paint over. An
// effect on the card itself would render the whole card into a picture and blur it again
// at every repaint inside it (each key, the caret's blink, the first frame of each open).
QSize shadowSize(QSize card) { return card + QSize(2 * kShadowBlur, 2 * kShadowBlur + kShadowDrop); }

// The picture has the size shadowSize() gives, also for an empty card: placeCard() compares the
// two sizes to decide on a redraw, so a different size here would make it draw again at each call.
// For a card of 620 x 480 it is 620 + 64 = 684 wide and 480 + 64 + 10 = 554 high.
QImage cardShadow(QSize size) {
  QImage picture(shadowSize(size), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // An empty card casts no shadow; the transparent picture still has its margins, so the size test
  // in placeCard() holds.
  if (size.isEmpty()) return picture;
  QGraphicsScene scene;
  QPainterPath shape;
  // Inside the card's border (drawn over it), so no white shows past the card's corners.
  shape.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1), 13, 13);
  // The scene owns the path item, and the item owns the effect set on it below, so both go with
  // the scene at the end of the function. The fill has to be opaque, because the effect builds the
  // shadow from what the item paints.
  auto* card = scene.addPath(shape, Qt::NoPen, Qt::white);
  auto* shadow = new QGraphicsDropShadowEffect;
  shadow->setBlurRadius(kShadowBlur);
  shadow->setOffset(0, kShadowDrop);
  shadow->setColor(theme::withAlpha(theme::ink, 0.22));
  card->setGraphicsEffect(shadow);
  // The part of the scene that is drawn starts at (-32, -32) and is as large as the picture, so
  // rendering neither scales nor shifts: the card's corner (0, 0) lands on picture point (32, 32),
  // which is what paintEvent() counts on.
  const QRectF area(QPointF(-kShadowBlur, -kShadowBlur), QSizeF(picture.size()));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  scene.render(&p, QRectF(QPointF(0, 0), QSizeF(picture.size())), area, Qt::IgnoreAspectRatio);
  return picture;
}

}  // namespace

// ---- PaletteIndex -------------------------------------------------------------------------

PaletteIndex::PaletteIndex(Workspace& workspace, QObject* parent) : QObject(parent), workspace_(workspace) {}

// List addresses alone would not do, since a new list can land at the address of one that was
// freed; the sizes, the workspace generation and the refresh time join them. A workspace that was
// not refreshed yet counts as time 0.
PaletteIndex::Fingerprint PaletteIndex::fingerprint() const {
  Fingerprint f;
  f.orders = workspace_.orders().identity();
  f.couriers = workspace_.couriers().data();
  f.restaurants = workspace_.restaurants().data();
  f.sizes[0] = workspace_.orders().size();
  f.sizes[1] = workspace_.couriers().size();
  f.sizes[2] = workspace_.restaurants().size();
  f.generation = workspace_.generation();
  f.refreshed = workspace_.lastRefreshed() ? workspace_.lastRefreshed()->toMSecsSinceEpoch() : 0;
  return f;
}

// Runs in front of each read of the keys, so the usual call has to end at the comparison below.
// After a build, index i of each key list belongs to index i of the matching workspace list;
// groups() relies on that pairing.
void PaletteIndex::ensure() {
  const Fingerprint now = fingerprint();
  if (built_ && *built_ == now) return;
  built_ = now;
  ++builds_;
  QHash<QString, QString> restaurantNames;
  // The names are looked up once per restaurant here, not once per order below. For a duplicate id
  // the first record settles the name.
  for (const auto& r : workspace_.restaurants()) {
    const QString id = text(r, "id");
    if (!restaurantNames.contains(id)) restaurantNames.insert(id, workspace_.restaurantName(id));
  }
  // An order whose content revision was keyed before keeps its key while the restaurants'
  // names read the same; the others are read from the record itself (no copy of it).
  const auto& orders = workspace_.orders();
  const auto& revisions = workspace_.orderRevisions();
  // Revisions pair with orders by index, so they are used only when both lists are equally long.
  // Otherwise each order gets revision 0, its key is made from the record, and nothing is
  // remembered for the next build.
  const bool byRevision = revisions.size() == orders.size();
  QHash<quint64, QString> known;
  // An order's key contains its restaurant's name, so a changed restaurant list makes the
  // remembered keys useless and `known` stays empty. Moving the table out and filling a new one
  // below also drops the keys of orders that have left the list.
  if (restaurantsKeyed_ == workspace_.restaurantRevisions()) known = std::move(orderKeyAt_);
  orderKeyAt_ = {};
  restaurantsKeyed_ = workspace_.restaurantRevisions();
  orderKeys_.clear();
  orderKeys_.reserve(orders.size());
  for (size_t i = 0; i < orders.size(); ++i) {
    const boost::json::object& o = orders[i];
    const quint64 revision = byRevision ? revisions[i] : 0;
    // Revision 0 stands for "no revision" and is not looked up. A revision that is not in the
    // table yields a null string, which is what the next test looks for.
    QString key = revision ? known.value(revision) : QString();
    if (key.isNull()) {
      const boost::json::value* code = o.if_contains("displayCode");
      // An order without a display code, or with a null one, is found by its id instead.
      const QString label = code && !code->is_null() ? data::textOf(*code) : text(o, "id");
      const boost::json::value& dropoff = data::member(data::member(o, "dropoff"), "fullText");
      const QString restaurant = restaurantNames.value(text(o, "restaurantId"), QStringLiteral("Restoran"));
      // The parts are joined by spaces into one folded string, and groups() looks for the query
      // anywhere in it, so a query may run from the end of one part into the next. An order
      // without an address can be found by the placeholder words.
      key = data::searchKey(order_sheet::orderShortCode(o) + QLatin1Char(' ') + label + QLatin1Char(' ') + restaurant +
                            QLatin1Char(' ') +
                            (dropoff.is_null() ? QStringLiteral("Adres bilgisi yok") : data::textOf(dropoff)));
    }
    // The table takes its copy before the key is moved into the list; the other way round it would
    // store a moved-from string.
    if (revision) orderKeyAt_.insert(revision, key);
    orderKeys_.push_back(std::move(key));
  }
  // Courier and restaurant keys carry no revision and are made again in full at each build.
  courierKeys_.clear();
  courierKeys_.reserve(workspace_.couriers().size());
  for (const auto& c : workspace_.couriers()) {
    courierKeys_.push_back(data::searchKey(text(c, "fullName") + QLatin1Char(' ') + text(c, "phone")));
  }
  restaurantKeys_.clear();
  restaurantKeys_.reserve(workspace_.restaurants().size());
  for (const auto& r : workspace_.restaurants()) restaurantKeys_.push_back(data::searchKey(text(r, "name")));
}

// ---- rows -------------------------------------------------------------------------------

namespace palette_detail {

// One line of the list: a group heading or an entry row, reused as the query changes.
class Slot : public QWidget {
 public:
  // A slot holds an index into the palette's rows, not the entry itself, so it is right only until
  // the rows change. CommandPalette::sync() therefore sets the slots again straight after it
  // refills rows_.
  Slot(CommandPalette& palette, QWidget* parent) : QWidget(parent), palette_(palette) {}

  void setHeading(const QString& title) {
    // Index -1 marks a heading: a click does nothing, painting takes the heading branch and
    // rowWidget() finds no match.
    row_ = -1;
    heading_ = components::turkishCaps(title);
    setFixedHeight(30);
    setCursor(Qt::ArrowCursor);
    update();
  }
  void setRow(int row) {
    row_ = row;
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    // The repaint is asked for even when the index stays the same, since row 3 of the new query
    // may be another entry than row 3 of the last one.
    update();
  }
  int row() const { return row_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The entry runs on release, and only if the pointer is still inside the line, so a press can
    // be taken back by dragging away.
    if (row_ >= 0 && e->button() == Qt::LeftButton && rect().contains(e->pos())) {
      // A copy, because running the entry closes the palette, and what follows may refill the rows
      // this index points into.
      const PaletteItem item = palette_.rows_[size_t(row_)];
      palette_.run(item);
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (row_ < 0) {
      QFont f = theme::font(theme::TextStyle::overline);
      p.setFont(f);
      p.setPen(theme::color(theme::faintInk));
      p.drawText(rect().adjusted(16, 8, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, heading_);
      return;
    }
    const PaletteItem& item = palette_.rows_[size_t(row_)];
    // The selection is read from the palette at paint time; moving it takes no more than a repaint
    // of the lines.
    const bool selected = row_ == palette_.selected_;
    if (selected) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(8, 1, -8, -1), 8, 8);
      p.fillPath(path, theme::color(theme::brandSoft));
    }
    const QColor iconColor = theme::color(selected ? theme::brand : theme::faintInk);
    p.drawPixmap(20, (height() - 17) / 2, theme::iconPixmap(item.icon, iconColor, 17));
    int right = width() - 20;
    if (item.shortcut) {
      QFont kf = theme::font(theme::TextStyle::small, 600);
      p.setFont(kf);
      const int w = p.fontMetrics().horizontalAdvance(*item.shortcut) + 12;
      const QRectF cap(right - w, (height() - 20) / 2.0, w, 20);
      p.setPen(theme::color(theme::line));
      p.setBrush(theme::color(theme::fieldFill));
      p.drawRoundedRect(cap, 5, 5);
      p.setPen(theme::color(theme::mutedInk));
      p.drawText(cap, Qt::AlignCenter, *item.shortcut);
      right -= w + 10;
    }
    const int x = 48;
    QFont tf = theme::font(theme::TextStyle::bodyStrong);
    p.setFont(tf);
    p.setPen(theme::color(theme::ink));
    const int available = std::max(0, right - x);
    const QString title = p.fontMetrics().elidedText(item.title, Qt::ElideRight, available);
    const int titleWidth = p.fontMetrics().horizontalAdvance(title);
    p.drawText(QRect(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    // The subtitle gets what the title leaves, after a gap of 10. With the text ending at 548, a
    // title 495 wide puts this at 48 + 495 + 10 = 553, and the subtitle is left out.
    const int sx = x + titleWidth + 10;
    if (sx < right) {
      QFont sf = theme::font(theme::TextStyle::small);
      p.setFont(sf);
      p.setPen(theme::color(theme::mutedInk));
      p.drawText(QRect(sx, 0, right - sx, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(item.subtitle, Qt::ElideRight, right - sx));
    }
  }

 private:
  CommandPalette& palette_;
  int row_ = -1;
  QString heading_;
};

}  // namespace palette_detail

// ---- CommandPalette ------------------------------------------------------------------------

CommandPalette::CommandPalette(Workspace& workspace, PaletteIndex& index, std::vector<PaletteItem> actions,
                               RecordAction onOrder, RecordAction onCourier, RecordAction onRestaurant, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      workspace_(workspace),
      index_(index),
      actions_(std::move(actions)),
      onOrder_(std::move(onOrder)),
      onCourier_(std::move(onCourier)),
      onRestaurant_(std::move(onRestaurant)) {
  setObjectName(QStringLiteral("command-palette-dialog"));
  setModal(true);
  components::seeThroughWhereComposited(this);

  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("command-palette-card"));
  theme::setRole(card_, "popup-card");
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* fieldRow = new QWidget;
  auto* fieldLayout = new QHBoxLayout(fieldRow);
  fieldLayout->setContentsMargins(18, 12, 18, 12);
  fieldLayout->setSpacing(10);
  auto* searchIcon = new QLabel;
  searchIcon->setPixmap(theme::iconPixmap(QStringLiteral("search"), theme::color(theme::mutedInk), 20));
  fieldLayout->addWidget(searchIcon);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("command-palette-field"));
  field_->setPlaceholderText(QStringLiteral("Sipariş kodu, adres, kurye, restoran veya komut…"));
  field_->setFrame(false);
  theme::setRole(field_, "bare");
  field_->setFont(theme::font(theme::TextStyle::body));
  // Focus stays in the field while the arrow and Enter keys work the list, so those keys have to
  // be caught before the line edit handles them.
  field_->installEventFilter(this);
  // Typing and calls from code both end in setQuery(), which compares the texts so that the two do
  // not chase each other.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) { setQuery(t); });
  fieldLayout->addWidget(field_, 1);
  column->addWidget(fieldRow);
  auto divider = [] {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    theme::setRole(line, "rule");
    return line;
  };
  column->addWidget(divider());

  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  theme::setRole(scroll_, "white");
  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 4, 0, 8);
  listLayout_->setSpacing(0);
  // The empty state and the stretch after it stay at the end of the layout; sync() inserts the
  // lines in front of them by index. The stretch keeps a short list at the top.
  empty_ = new components::EmptyState(QStringLiteral("Sonuç Bulunamadı"), QString(), QStringLiteral("search_off"));
  empty_->setObjectName(QStringLiteral("command-palette-empty"));
  listLayout_->addWidget(empty_);
  listLayout_->addStretch(1);
  scroll_->setWidget(list_);
  column->addWidget(scroll_, 1);
  column->addWidget(divider());

  auto* footer = new QWidget;
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(18, 8, 18, 10);
  footerLayout->setSpacing(6);
  // The arrows and Turkish letters lie outside ASCII, hence the fromUtf8() calls on these plain
  // char strings.
  const std::pair<const char*, const char*> hints[] = {{"↑↓", "seç"}, {"Enter", "aç"}, {"Esc", "kapat"}};
  for (const auto& [keys, word] : hints) {
    footerLayout->addWidget(new components::KeyHint(QString::fromUtf8(keys)));
    footerLayout->addWidget(components::makeLabel(QString::fromUtf8(word), theme::TextStyle::small, nullptr,
                                                  theme::color(theme::mutedInk)));
    footerLayout->addSpacing(10);
  }
  footerLayout->addStretch(1);
  column->addWidget(footer);

  // Comes last because it fills list_ and switches empty_, which have to exist by then.
  sync();
}

CommandPalette::~CommandPalette() = default;

// An empty query lists the actions in two groups; any other searches orders, couriers, restaurants
// and action titles. Groups without a hit are returned too, and sync() leaves them out.
std::vector<PaletteGroup> CommandPalette::groups() const {
  // The query is folded by the same function as the keys; without that the plain substring tests
  // below would miss matches that differ in case.
  const QString q = data::searchKey(query_.trimmed());
  std::vector<PaletteItem> matching;
  for (const auto& a : actions_) {
    if (q.isEmpty() || data::searchKey(a.title).contains(q)) matching.push_back(a);
  }
  std::vector<PaletteGroup> out;
  if (q.isEmpty()) {
    PaletteGroup plain{QStringLiteral("Eylemler"), {}};
    PaletteGroup screens{QStringLiteral("Ekranlar"), {}};
    // The subtitle text decides the group: an action marked "Ekrana git" goes under the screens,
    // the rest under the actions. Whoever builds the actions has to use exactly this text.
    for (const auto& a : matching) (a.subtitle == QLatin1String("Ekrana git") ? screens : plain).items.push_back(a);
    out.push_back(std::move(plain));
    out.push_back(std::move(screens));
    return out;
  }
  // Each of the three getters checks the fingerprint first. The workspace does not change between
  // these calls, so the later ones build nothing and the earlier references stay good.
  const auto& orderKeys = index_.orderKeys();
  const auto& courierKeys = index_.courierKeys();
  const auto& restaurantKeys = index_.restaurantKeys();
  PaletteGroup orders{QStringLiteral("Siparişler"), {}};
  const auto& allOrders = workspace_.orders();
  // The cap counts hits, not records looked at: the first 20 matching orders in workspace order
  // are taken. The bound on the keys keeps the index valid for both lists.
  for (size_t i = 0; i < allOrders.size() && i < orderKeys.size() && orders.items.size() < 20; ++i) {
    if (!orderKeys[i].contains(q)) continue;
    // The entry keeps its own copy of the record, since a refresh may replace the workspace's list
    // before the entry is chosen.
    const boost::json::object order = allOrders[i];
    const boost::json::value value(order);
    orders.items.push_back({order_sheet::orderShortCode(value),
                            restaurantNameOf(workspace_, order) + QStringLiteral(" · ") +
                                data::label(text(order, "status")) + QStringLiteral(" · ") +
                                data::address(value, "dropoff"),
                            QStringLiteral("parcel"),
                            [this, order] {
                              if (onOrder_) onOrder_(order);
                            },
                            std::nullopt});
  }
  PaletteGroup couriers{QStringLiteral("Kuryeler"), {}};
  const auto& allCouriers = workspace_.couriers();
  for (size_t i = 0; i < allCouriers.size() && i < courierKeys.size() && couriers.items.size() < 8; ++i) {
    if (!courierKeys[i].contains(q)) continue;
    const boost::json::object courier = allCouriers[i];
    const auto& availability = data::member(courier, "availability");
    // A courier whose availability is null is shown with the label for OFFLINE.
    const QString state = availability.is_null() ? QStringLiteral("OFFLINE") : data::textOf(availability);
    couriers.items.push_back({text(courier, "fullName"),
                              data::label(state) + QStringLiteral(" · ") + text(courier, "phone"),
                              QStringLiteral("two_wheeler"),
                              [this, courier] {
                                if (onCourier_) onCourier_(courier);
                              },
                              std::nullopt});
  }
  PaletteGroup restaurants{QStringLiteral("Restoranlar"), {}};
  const auto& allRestaurants = workspace_.restaurants();
  for (size_t i = 0; i < allRestaurants.size() && i < restaurantKeys.size() && restaurants.items.size() < 8; ++i) {
    if (!restaurantKeys[i].contains(q)) continue;
    const boost::json::object restaurant = allRestaurants[i];
    restaurants.items.push_back({text(restaurant, "name"), pickupText(restaurant), QStringLiteral("shop"),
                                 [this, restaurant] {
                                   if (onRestaurant_) onRestaurant_(restaurant);
                                 },
                                 std::nullopt});
  }
  out.push_back(std::move(orders));
  out.push_back(std::move(couriers));
  out.push_back(std::move(restaurants));
  out.push_back({QStringLiteral("Eylemler ve Ekranlar"), std::move(matching)});
  return out;
}

void CommandPalette::reset(std::vector<PaletteItem> actions) {
  actions_ = std::move(actions);
  // The actions must be in place before this, because setQuery() builds the rows from them. It
  // does so even when the query was empty already, so new actions show up at each open.
  setQuery(QString());
  scroll_->verticalScrollBar()->setValue(0);
}

void CommandPalette::setQuery(const QString& query) {
  query_ = query;
  selected_ = 0;
  // setText() emits textChanged, which enters setQuery() again with the same text; that inner call
  // finds the field equal and goes no further. When the user types, the field already matches and
  // there is no second call.
  if (field_->text() != query) field_->setText(query);
  sync();
}

QWidget* CommandPalette::rowWidget(int row) const {
  for (auto* slot : slots_) {
    // A hidden slot keeps the row number it last showed and has to be passed over. isHidden() is
    // used because isVisible() would also be false for lines in use while the dialog itself is not
    // shown.
    if (!slot->isHidden() && slot->row() == row) return slot;
  }
  return nullptr;
}

bool CommandPalette::showsEmptyState() const { return !empty_->isHidden(); }

// Flattens the groups into lines and lays them onto the slots. Two groups with 2 entries and 1
// entry give heading 0, row 0, row 1, heading 1, row 2: headings and rows are numbered apart, and
// the selection counts rows only.
void CommandPalette::sync() {
  rows_.clear();
  groupTitles_.clear();
  std::vector<std::pair<bool, int>> lines;  // heading?, group or row index
  const auto shown = groups();
  QStringList headings;
  for (const auto& g : shown) {
    if (g.items.empty()) continue;
    lines.push_back({true, int(headings.size())});
    headings << g.title;
    for (const auto& item : g.items) {
      lines.push_back({false, int(rows_.size())});
      rows_.push_back(item);
    }
  }
  groupTitles_ = headings;
  // Keeps the selection inside the new rows, or at 0 when there are none. moveSelection() and
  // runSelected() test for empty rows and otherwise take the index as valid.
  if (selected_ >= int(rows_.size())) selected_ = rows_.empty() ? 0 : int(rows_.size()) - 1;

  // Painting is held back until the lines are set, so no half-changed list is drawn.
  list_->setUpdatesEnabled(false);
  // Slots are added when a result needs more lines and are otherwise kept; spare ones are hidden
  // below. The insert index equals the number of slots, which puts a new line after the others and
  // before the empty state.
  while (slots_.size() < lines.size()) {
    auto* slot = new palette_detail::Slot(*this, list_);
    listLayout_->insertWidget(int(slots_.size()), slot);
    slots_.push_back(slot);
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    auto* slot = slots_[i];
    if (i < lines.size()) {
      if (lines[i].first) {
        slot->setHeading(headings[lines[i].second]);
      } else {
        slot->setRow(lines[i].second);
      }
      slot->show();
    } else {
      slot->hide();
    }
  }
  empty_->setVisible(rows_.empty());
  list_->setUpdatesEnabled(true);
}

void CommandPalette::moveSelection(int delta) {
  if (rows_.empty()) return;
  const int n = int(rows_.size());
  // The remainder of a negative number is negative in C++, so n is added and the remainder taken
  // again. With 5 rows, going up from 0 gives (-1 + 5) % 5 = 4, and going down from 4 gives 5 % 5
  // = 0.
  selected_ = ((selected_ + delta) % n + n) % n;
  for (auto* slot : slots_) {
    if (slot->isVisible() && slot->row() >= 0) slot->update();
  }
  // The selected row stays in view as the keys walk past the card's edge (or wrap).
  if (QWidget* row = rowWidget(selected_)) scroll_->ensureWidgetVisible(row, 0, 0);
}

void CommandPalette::runSelected() {
  if (rows_.empty()) return;
  const PaletteItem item = rows_[size_t(selected_)];
  run(item);
}

void CommandPalette::run(const PaletteItem& item) {
  // The reference may point into rows_, and accept() emits finished(), where a listener may open
  // and refill the palette. The dialog closes first so that a window or page the action opens does
  // not come up under a modal dialog.
  const PaletteItem copy = item;
  accept();
  if (copy.action) copy.action();
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true keeps these keys from the line edit and from the dialog's own Enter handling.
    // Escape is not taken here, so QDialog's usual reject closes the palette.
    switch (key->key()) {
      case Qt::Key_Down: moveSelection(1); return true;
      case Qt::Key_Up: moveSelection(-1); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: runSelected(); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CommandPalette::hideEvent(QHideEvent* e) {
  // The picture goes with the open it was taken for: the next open takes its own, into the
  // memory this one used.
  backdrop_ = QPixmap();
  QDialog::hideEvent(e);
}

void CommandPalette::showEvent(QShowEvent* e) {
  if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
    setGeometry(QRect(host->mapToGlobal(QPoint(0, 0)), host->size()));
    // Taken before the palette is on screen. Without a parent window there is no picture and the
    // dialog keeps the geometry it had.
    backdrop_ = components::windowPicture(host);
  }
  QDialog::showEvent(e);
  // Needed besides resizeEvent(): a reopen over a window of the same size brings no resize.
  placeCard();
  field_->setFocus(Qt::OtherFocusReason);
}

void CommandPalette::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  placeCard();
}

void CommandPalette::placeCard() {
  // The card keeps 40 free on each side and stops at 620 x 480. In a window of 1280 x 800 it is
  // 620 x 480 at x = 330, with 240 of free height, so y = 40 + 48 = 88. In one of 600 x 400 it
  // shrinks to 520 x 320 at (40, 40).
  const int w = std::min(620, std::max(0, width() - 80));
  const int h = std::min(480, std::max(0, height() - 80));
  const int x = (width() - w) / 2;
  // Vertical alignment -0.6: a fifth of the free height above the card.
  const int y = 40 + int((height() - 80 - h) * 0.2);
  card_->setGeometry(x, y, w, h);
  // Blurring is the costly part, so the shadow is drawn again only when the card's size has
  // changed, not when it just moves.
  if (shadow_.size() != shadowSize(card_->size())) shadow_ = cardShadow(card_->size());
}

void CommandPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  components::paintScrim(p, this, backdrop_);
  // Starts one blur width up and left of the card, where the picture's margin begins: a card at
  // (330, 88) gets its shadow at (298, 56).
  p.drawImage(card_->pos() - QPoint(kShadowBlur, kShadowBlur), shadow_);
}

void CommandPalette::mousePressEvent(QMouseEvent* e) {
  // The dialog covers the whole parent window, so a press beside the card arrives here and closes
  // the palette.
  if (!card_->geometry().contains(e->pos())) {
    reject();
    return;
  }
  QDialog::mousePressEvent(e);
}
