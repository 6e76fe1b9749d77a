/*
 * Lists the started couriers, busiest first, and lets the user pick one. activeCourierLoads()
 * counts the open orders per courier, startedCouriers() filters and sorts with these counts, and
 * the dialog's sync() runs both on workspace changes and search edits, writing the result into
 * item data that the delegate paints from. A click goes through choose(), which stores the
 * courier's record and accepts the dialog; the button's open() then hands that record to its
 * callback. The items carry ids, not records, so the record is looked up at the click.
 */
#include "features/dispatch/started_couriers.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/map/map_letter_button.h"
#include "features/map/map_presentation.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace started_couriers {

namespace {

// Lets numbers match however they are spaced: "0532 111-22" becomes "053211122".
QString digitsOf(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c.isDigit()) out += c;
  return out;
}

}  // namespace

QHash<QString, std::int64_t> activeCourierLoads(const std::vector<json::object>& orders) {
  return activeCourierLoads(RecordList::reading(orders));
}

// Counts the orders that are neither DELIVERED nor CANCELLED under their activeCourierId; an order
// whose status is missing or not a string counts as open. Orders without a courier are left out,
// so a courier with no open order has no entry and callers read the count with value(id, 0).
QHash<QString, std::int64_t> activeCourierLoads(const RecordList& orders) {
  QHash<QString, std::int64_t> loads;
  for (const json::object& order : orders) {
    const json::value* status = order.if_contains("status");
    if (status && status->is_string() && (status->get_string() == "DELIVERED" || status->get_string() == "CANCELLED")) continue;
    const json::value& courier = data::member(order, "activeCourierId");
    if (courier.is_null()) continue;
    const QString id = data::textOf(courier);
    if (!id.isEmpty()) ++loads[id];
  }
  return loads;
}

// Another suppression reason does not count as a full bag.
bool bagFull(const json::object& courier) {
  const json::value& suppression = data::member(courier, "offerSuppression");
  return data::textOf(data::member(suppression, "reason")) == QLatin1String("BAG_FULL");
}

// Unlike activeCourierLoads(), this does not look at the status, so delivered and cancelled orders
// that still name a courier are counted too.
QHash<QString, std::int64_t> courierActiveLoads(const std::vector<json::object>& orders) {
  QHash<QString, std::int64_t> loads;
  for (const json::object& order : orders) {
    const json::value& courier = data::member(order, "activeCourierId");
    if (courier.is_null()) continue;
    const QString id = data::textOf(courier);
    if (!id.isEmpty()) ++loads[id];
  }
  return loads;
}

// The result points into `couriers`, so it holds only while that vector stays alive and unchanged.
// An empty query keeps all the couriers that pass the map test.
std::vector<const json::object*> startedCouriers(const std::vector<json::object>& couriers, const QHash<QString, std::int64_t>& loads,
                                                 const QString& query) {
  const QString key = data::searchKey(query.trimmed());
  const QString digits = digitsOf(query);
  struct Entry {
    const json::object* courier;
    std::int64_t load;
    QString name;
    QString id;
  };
  std::vector<Entry> shown;
  for (const json::object& courier : couriers) {
    const QString id = data::textOf(data::member(courier, "id"));
    const std::int64_t load = loads.value(id, 0);
    // This test comes before the search, so a query cannot bring back a courier it leaves out.
    if (!map_presentation::courierOnMap(courier, load)) continue;
    const QString name = data::searchKey(data::textOf(data::member(courier, "fullName")));
    if (!key.isEmpty()) {
      bool match = name.contains(key);
      // The query may be part of the name, part of the phone number or the whole member number:
      // "12" finds the phone "0532 123" and member 12, but not member 112. The check for digits is
      // needed because every phone number contains the empty string.
      if (!match && !digits.isEmpty()) {
        match = digitsOf(data::textOf(data::member(courier, "phone"))).contains(digits) ||
                data::textOf(data::member(courier, "memberNumber")) == digits;
      }
      if (!match) continue;
    }
    shown.push_back({&courier, load, name, id});
  }
  // Loads 1, 3, 3 come out as 3, 3, 1, the two equal ones by name. The id settles namesakes, so
  // their rows do not change places from one sync to the next.
  std::sort(shown.begin(), shown.end(), [](const Entry& a, const Entry& b) {
    if (a.load != b.load) return a.load > b.load;
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  std::vector<const json::object*> out;
  out.reserve(shown.size());
  for (const Entry& e : shown) out.push_back(e.courier);
  return out;
}

// A full bag is mentioned only with a load: 0 gives "Boşta" whatever `bagFull` says, 3 with a full
// bag gives "3 paket · Çanta dolu".
QString startedCourierStatus(std::int64_t load, bool bagFull) {
  if (load < 1) return QStringLiteral("Boşta");
  return QString::number(load) + (bagFull ? QStringLiteral(" paket · Çanta dolu") : QStringLiteral(" paket"));
}

}  // namespace started_couriers

namespace {

// sync() writes these roles and the delegate reads them; they start above Qt::UserRole to stay
// clear of Qt's own roles.
enum Roles { IdRole = Qt::UserRole + 1, StatusRole, LoadRole, SelectedRole };

class StartedCourierDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {340, 44}; }
  void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The view paints the other rows with the same painter, so the font, pen and render hint set
    // here must be undone at the end.
    g->save();
    g->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(2, 2, -2, -2);
    const bool selected = index.data(SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected || hovered) {
      QPainterPath path;
      path.addRoundedRect(box, 8, 8);
      g->fillPath(path, selected ? theme::color(theme::brandSoft) : theme::color(theme::fieldFill));
    }
    const QColor iconColor = selected ? theme::color(theme::brand) : theme::color(theme::faintInk);
    g->drawPixmap(QPointF(box.left() + 10, box.center().y() - 9), theme::iconPixmap(QStringLiteral("two_wheeler"), iconColor, 18));
    const QString status = index.data(StatusRole).toString();
    const std::int64_t load = index.data(LoadRole).toLongLong();
    QFont statusFont = theme::font(theme::TextStyle::label, 700);
    g->setFont(statusFont);
    // Measured before anything is placed, since the status takes the width it needs and the name
    // gets the rest.
    const double statusWidth = QFontMetricsF(statusFont).horizontalAdvance(status);
    g->setPen(load >= 1 ? theme::color(theme::brand) : theme::color(theme::mutedInk));
    g->drawText(QRectF(box.right() - 10 - statusWidth, box.top(), statusWidth, box.height()), Qt::AlignVCenter | Qt::AlignRight, status);
    const QFont nameFont = theme::font(theme::TextStyle::bodyStrong);
    g->setFont(nameFont);
    g->setPen(theme::color(theme::ink));
    // In a row 340 wide the box is 336; a status of 60 leaves 336 - 38 - 60 - 24 = 214 for the
    // name, and a longer name is elided.
    const QRectF nameBox(box.left() + 38, box.top(), box.width() - 38 - statusWidth - 24, box.height());
    g->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetricsF(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameBox.width()));
    g->restore();
  }
};

}  // namespace

StartedCouriersDialog::StartedCouriersDialog(Workspace& workspace, std::optional<QString> selectedCourierId, QWidget* parent)
    : QDialog(parent), workspace_(workspace), selected_(std::move(selectedCourierId)) {
  setObjectName(QStringLiteral("started-couriers"));
  setWindowTitle(QStringLiteral("Başlamış Kuryeler"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(components::makeLabel(QStringLiteral("Başlamış Kuryeler"), theme::TextStyle::sectionTitle, this));
  auto* content = new QWidget(this);
  content->setFixedSize(380, 460);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  search_ = new components::SearchField(QStringLiteral("Kurye ara"), [this](const QString&) { sync(); }, true, content);
  search_->setObjectName(QStringLiteral("started-couriers-search"));
  column->addWidget(search_);
  list_ = new QListWidget(content);
  list_->setObjectName(QStringLiteral("started-couriers-list"));
  list_->setItemDelegate(new StartedCourierDelegate(list_));
  list_->setMouseTracking(true);
  list_->setFrameShape(QFrame::NoFrame);
  // Qt's own selection stays off; the highlighted courier comes from SelectedRole, which sync()
  // sets from selected_.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item->data(IdRole).toString()); });
  column->addWidget(list_, 1);
  empty_ = components::makeLabel(QStringLiteral("Başlamış kurye bulunamadı"), theme::TextStyle::body, content, theme::color(theme::mutedInk));
  empty_->setObjectName(QStringLiteral("started-couriers-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_, 1);
  layout->addWidget(content);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("text"), this);
  close->setObjectName(QStringLiteral("started-couriers-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(close);
  layout->addLayout(actions);
  connect(&workspace_, &Workspace::changed, this, &StartedCouriersDialog::sync);
  // The first fill comes last because sync() uses search_, list_ and empty_.
  sync();
}

void StartedCouriersDialog::setQuery(const QString& text) { search_->setText(text); }

QStringList StartedCouriersDialog::shownIds() const {
  QStringList ids;
  for (int i = 0; i < list_->count(); ++i) ids << list_->item(i)->data(IdRole).toString();
  return ids;
}

void StartedCouriersDialog::sync() {
  const auto loads = started_couriers::activeCourierLoads(workspace_.orders());
  const auto shown = started_couriers::startedCouriers(workspace_.couriers(), loads, search_->text());
  // The items are kept by courier id and updated in place, in the list's order: the
  // current item, the one under the pointer and the scroll stay through every change.
  list_->setUpdatesEnabled(false);
  // Items above `row` are settled. With A, B, C in the list and C, A wanted, C is taken out and
  // put at 0, A already stands at 1, and B, left at the end, is deleted by the loop after this
  // one.
  int row = 0;
  for (const json::object* courier : shown) {
    const QString id = data::textOf(data::member(*courier, "id"));
    QListWidgetItem* item = nullptr;
    for (int i = row; i < list_->count(); ++i)
      if (list_->item(i)->data(IdRole).toString() == id) {
        // takeItem() removes the item without deleting it, so it can be put back at `row` below
        // with its data intact.
        item = i == row ? list_->item(i) : list_->takeItem(i);
        break;
      }
    if (!item) {
      item = new QListWidgetItem;
      item->setData(IdRole, id);
      item->setData(Qt::AccessibleTextRole, QStringLiteral("started-courier-") + id);
    }
    // Past the end item(row) is null, so a new item differs from it and is appended.
    if (list_->item(row) != item) list_->insertItem(row, item);
    QString name = data::textOf(data::member(*courier, "fullName"));
    if (name.isEmpty()) name = QStringLiteral("Kurye");
    const std::int64_t load = loads.value(id, 0);
    item->setText(name);
    item->setData(LoadRole, qlonglong(load));
    item->setData(StatusRole, started_couriers::startedCourierStatus(load, started_couriers::bagFull(*courier)));
    item->setData(SelectedRole, selected_ && data::sameId(*selected_, id));
    ++row;
  }
  while (list_->count() > row) delete list_->takeItem(list_->count() - 1);
  list_->setUpdatesEnabled(true);
  // The list and the empty label share the same space, so exactly one of them is visible.
  list_->setVisible(!shown.empty());
  empty_->setVisible(shown.empty());
}

// Looks the courier up in the workspace as it is now; if the record has gone since the row was
// drawn, the dialog stays open. chosen_ is set before accept(), because open() reads it once the
// dialog has ended.
void StartedCouriersDialog::choose(const QString& courierId) {
  for (const json::object& courier : workspace_.couriers()) {
    if (data::sameId(data::member(courier, "id"), courierId)) {
      chosen_ = courier;
      accept();
      return;
    }
  }
}

StartedCouriersButton::StartedCouriersButton(Workspace& workspace, std::optional<QString> selectedCourierId,
                                             std::function<void(const json::object&)> onSelect, QWidget* parent)
    : QWidget(parent), workspace_(workspace), selected_(std::move(selectedCourierId)), onSelect_(std::move(onSelect)) {
  button_ = new MapLetterButton(
      QStringLiteral("K"), QStringLiteral("Başlamış kuryeler: en çok paket taşıyan üstte"), [this] { open(); }, this);
  button_->setObjectName(QStringLiteral("started-couriers-open"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
}

Task<void> StartedCouriersButton::open() {
  // When a source is set, it replaces the id given at construction each time the dialog opens, and
  // an empty id means that no courier is marked.
  if (selectedSource_) {
    const QString id = selectedSource_();
    selected_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
  }
  QPointer<StartedCouriersDialog> dialog = new StartedCouriersDialog(workspace_, selected_, window());
  // The answer arrives later, when the dialog or this button may already be destroyed; both are
  // watched, and the callback runs only while both still exist.
  QPointer<StartedCouriersButton> self(this);
  return components::openModal(dialog).next(nullptr, [dialog, self](const Task<int>& t) {
    if (t.get() != QDialog::Accepted || !dialog || !self || !dialog->chosen()) return;
    if (self->onSelect_) self->onSelect_(*dialog->chosen());
  });
}
