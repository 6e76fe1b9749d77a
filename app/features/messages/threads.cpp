/*
 * Reads the courier and order threads, turns them into rows and shows them in a list that can be
 * searched. ThreadRef hides the differences between the two kinds of record. In ThreadList, load()
 * fetches both halves, gather() filters them by centre into threads_, syncRows() makes the rows,
 * and present() filters and sorts them into shown_, lets the model follow and picks the page of
 * the stack. The steps must run in that order, because shown_ holds indexes into rows_ and the
 * model reads both. A click goes to the desk, whose changed signal leads back to present().
 */
#include "features/messages/threads.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/messages/conversation.h"
#include "features/messages/message_desk.h"
#include "domain/order_sheet.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QHash>
#include <QKeyEvent>
#include <QListView>
#include <QSet>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace messages {

std::optional<QDateTime> closesAtOf(const json::object& record) {
  const auto ms = order_sheet::timeOf(data::member(record, "closesAt"));
  if (!ms) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

// Any one sign closes the thread. A canReply of true does not keep it open: the status and the
// closing time are still tested.
bool supportThreadClosed(const json::object& record, const QDateTime& now) {
  const auto& reply = data::member(record, "canReply");
  if (reply.is_bool() && !reply.get_bool()) return true;
  if (data::textOf(data::member(record, "status")) == QLatin1String("CLOSED")) return true;
  const auto closes = closesAtOf(record);
  // The closing moment itself counts as closed: with closing at 12:00:00, a thread is open at
  // 11:59:59 and closed at 12:00:00. Without a closing time this test leaves it open.
  return closes && !(now < *closes);
}

QString shortTime(const QDateTime& time, const QDateTime& now) {
  static const QTimeZone istanbul(QByteArrayLiteral("Europe/Istanbul"));
  // Where the system has no data for the Istanbul zone, a fixed three hours ahead of UTC stands in
  // for it.
  const QDateTime local = istanbul.isValid() ? time.toTimeZone(istanbul) : time.toOffsetFromUtc(3 * 3600);
  const QDateTime today = istanbul.isValid() ? now.toTimeZone(istanbul) : now.toOffsetFromUtc(3 * 3600);
  static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  // Both days are compared in local time. A message from 22:30 UTC is from 01:30 the next day in
  // Istanbul, so during that Istanbul day it shows as "01:30", and later as day and month.
  return turkish.toString(local, local.date() == today.date() ? QStringLiteral("HH:mm") : QStringLiteral("d MMM"));
}

QString messagesPath(const QString& collection, const QString& id) {
  return api::path(collection, id, QStringLiteral("messages"));
}

}  // namespace messages

// ---- ThreadRef -----------------------------------------------------------------------------

QString ThreadRef::id() const {
  // id() and orderId() try the same two fields in opposite order. With id "a" and orderId "b" they
  // give "a" and "b"; with just one of the fields present both give that one.
  if (thread.contains("id") && !thread.at("id").is_null()) return data::textOf(thread.at("id"));
  if (thread.contains("orderId") && !thread.at("orderId").is_null()) return data::textOf(thread.at("orderId"));
  return {};
}

QString ThreadRef::orderId() const {
  if (thread.contains("orderId") && !thread.at("orderId").is_null()) return data::textOf(thread.at("orderId"));
  if (thread.contains("id") && !thread.at("id").is_null()) return data::textOf(thread.at("id"));
  return {};
}

QString ThreadRef::path() const {
  // A courier thread uses its own id field here, without the fallback of id(), because an order's
  // id would make no courier-support path.
  return kind == 0 ? messages::messagesPath(QStringLiteral("courier-support"), data::textOf(data::member(thread, "id")))
                   : messages::messagesPath(QStringLiteral("orders"), orderId());
}

// A courier thread is named after its courier. An order uses its daily number when that is above
// 0, then the first of the listed fields that is present and not null, and finally the order's id.
QString ThreadRef::title(const Workspace& workspace) const {
  if (kind == 0) return workspace.courierName(data::textOf(data::member(thread, "courierId")));
  const std::int64_t n = data::integer(data::member(thread, "dailyNumber"));
  if (n > 0) return QString::number(n);
  for (const char* key : {"displayCode", "orderCode", "restaurantName"}) {
    if (thread.contains(key) && !thread.at(key).is_null()) return data::textOf(thread.at(key));
  }
  return orderId();
}

QString ThreadRef::subtitle(const Workspace& workspace) const {
  if (kind == 0) return QStringLiteral("Kurye");
  // The name carried by the record comes first, flat or inside the restaurant object; the
  // workspace is asked by id when the record has neither.
  if (thread.contains("restaurantName") && !thread.at("restaurantName").is_null()) {
    return data::textOf(thread.at("restaurantName"));
  }
  const json::object restaurant = data::obj(data::member(thread, "restaurant"));
  if (restaurant.contains("name") && !restaurant.at("name").is_null()) return data::textOf(restaurant.at("name"));
  return workspace.restaurantName(data::textOf(data::member(thread, "restaurantId")));
}

// Returns the text as it was sent; threadRow() turns it into a time. Empty when none of the three
// fields is there, and such a thread sorts below the dated ones.
QString ThreadRef::time() const {
  if (thread.contains("lastMessageAt") && !thread.at("lastMessageAt").is_null()) {
    return data::textOf(thread.at("lastMessageAt"));
  }
  const json::object last = data::obj(data::member(thread, "lastMessage"));
  if (last.contains("createdAt") && !last.at("createdAt").is_null()) return data::textOf(last.at("createdAt"));
  if (thread.contains("updatedAt") && !thread.at("updatedAt").is_null()) return data::textOf(thread.at("updatedAt"));
  return {};
}

QString ThreadRef::preview() const {
  if (thread.contains("lastMessagePreview") && !thread.at("lastMessagePreview").is_null()) {
    return data::textOf(thread.at("lastMessagePreview"));
  }
  const json::object last = data::obj(data::member(thread, "lastMessage"));
  if (last.contains("body") && !last.at("body").is_null()) return data::textOf(last.at("body"));
  return QStringLiteral("Konuşmayı aç");
}

qint64 ThreadRef::unread() const { return data::integer(data::member(thread, "unreadMessageCount")); }

// The two kinds have opposite defaults. A courier thread can be written to unless something closes
// it; an order thread needs canSend to be true and closedAt to be missing or null. The time plays
// a part just for courier threads.
bool ThreadRef::canSend(const QDateTime& now) const {
  if (kind == 0) return !messages::supportThreadClosed(thread, now);
  const auto& can = data::member(thread, "canSend");
  const auto* closed = thread.if_contains("closedAt");
  return can.is_bool() && can.get_bool() && !(closed && !closed->is_null());
}

std::optional<QDateTime> ThreadRef::closesAt() const {
  if (kind != 0) return std::nullopt;
  return messages::closesAtOf(thread);
}

// The view is made without a parent, so the caller must give it one.
QWidget* ThreadRef::conversation(Workspace& workspace, MessageDesk& desk) const {
  ConversationOptions options;
  options.path = path();
  if (kind == 1) {
    options.channel = QStringLiteral("RESTAURANT_CENTER");
    options.participantId = data::textOf(data::member(thread, "participantId"));
  }
  // This is the state at the moment of opening. The closing time goes along separately, so the
  // view has it as time passes.
  options.canSend = canSend(workspace.clock().now());
  options.closesAt = closesAt();
  options.contentType = kind == 1 ? QStringLiteral("ORDER_MESSAGE") : QStringLiteral("COURIER_SUPPORT_MESSAGE");
  // A pointer into the desk, not a copy: unsent texts are kept there and outlive this view, and
  // the desk must outlive the view.
  options.drafts = &desk.drafts();
  auto* view = new Conversation(workspace, std::move(options));
  view->setObjectName(QStringLiteral("conversation-%1-%2").arg(kind).arg(id()));
  return view;
}

// ---- ordering and search ---------------------------------------------------------------------

namespace messages {

ThreadRow threadRow(ThreadRef ref, const Workspace& workspace) {
  ThreadRow row;
  row.id = ref.id();
  const QString title = ref.title(workspace);
  const QString subtitle = ref.subtitle(workspace);
  // An order row reads like "12 · " followed by the restaurant's name; a courier row has the name
  // alone.
  row.title = ref.kind == 1 ? title + QStringLiteral(" · ") + subtitle : title;
  row.preview = ref.preview();
  // The search covers title, subtitle and preview. The subtitle of courier rows is not in their
  // title, yet "kurye" finds them through this key.
  row.searchKey = data::searchKey(title + QLatin1Char(' ') + subtitle + QLatin1Char(' ') + row.preview);
  row.timeText = ref.time();
  // Without a value when the text is empty or cannot be read as a time; sorting and drawing both
  // check for that.
  row.timeMs = order_sheet::timeOf(json::value(row.timeText.toStdString()));
  row.unread = ref.unread();
  // The move comes last because the fields above are read from ref.
  row.ref = std::move(ref);
  return row;
}

// Returns indexes into rows, not copies, so the result is valid just as long as rows stays
// unchanged. A blank query keeps all rows. The query goes through the same searchKey() as the
// rows, or the two texts would not compare.
std::vector<int> visibleThreads(const std::vector<ThreadRow>& rows, const QString& query) {
  const QString key = data::searchKey(query.trimmed());
  std::vector<int> out;
  out.reserve(rows.size());
  for (int i = 0; i < int(rows.size()); ++i) {
    if (key.isEmpty() || rows[size_t(i)].searchKey.contains(key)) out.push_back(i);
  }
  // Unread threads come first, then those with a time before those without, then the newer before
  // the older. The number of unread messages does not count: read at 300, two unread at 100, five
  // unread at 200 and read without a time come out as 200, 100, 300, none. Ties keep the order in
  // which the threads were gathered.
  std::stable_sort(out.begin(), out.end(), [&rows](int a, int b) {
    const auto& x = rows[size_t(a)];
    const auto& y = rows[size_t(b)];
    const bool ux = x.unread > 0;
    const bool uy = y.unread > 0;
    if (ux != uy) return ux;
    if (x.timeMs.has_value() != y.timeMs.has_value()) return x.timeMs.has_value();
    // Here both rows have a time or both lack one, so testing x is enough before reading y.
    if (x.timeMs && *x.timeMs != *y.timeMs) return *x.timeMs > *y.timeMs;
    return false;
  });
  return out;
}

}  // namespace messages

// ---- the list view ---------------------------------------------------------------------------

// The rows shown, one per thread key (kind and id), followed in place: rows that stay keep
// their place in the view (and the view's current row), rows that go are removed, new ones
// inserted, moved ones moved, and every row's text is refreshed.
class ThreadList::Model : public QAbstractListModel {
 public:
  explicit Model(ThreadList* list) : QAbstractListModel(list), list_(list) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(keys_.size()); }
  // Gives the view texts for its own use and for accessibility. The painting does not pass through
  // here: the delegate's callback reads the list's rows directly.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto* row = rowOf(index.row());
    if (!row) return {};
    if (role == Qt::DisplayRole) return row->title;
    if (role == Qt::AccessibleTextRole) return row->title + QStringLiteral(", ") + row->preview;
    return {};
  }
  // The kind is part of the key because a courier thread and an order could have the same id:
  // "0:7" and "1:7" are two rows.
  static QString keyOf(const messages::ThreadRow& row) {
    return QString::number(row.ref.kind) + QLatin1Char(':') + row.id;
  }

  // Follows the list's shown rows.
  void follow() {
    std::vector<QString> next;
    next.reserve(list_->shown_.size());
    QSet<QString> wanted;
    for (int i : list_->shown_) {
      next.push_back(keyOf(list_->rows_[size_t(i)]));
      wanted.insert(next.back());
    }
    // Must be rebuilt before the first begin/end pair below, since the view may ask for data in
    // the middle of the changes. A key that is about to go has no entry by then, and rowOf()
    // answers null for it instead of pointing at a wrong row.
    rowFor_.clear();
    for (size_t k = 0; k < next.size(); ++k) rowFor_.insert(next[k], list_->shown_[k]);
    // Rows that went, from the end, a run at a time.
    for (int last = int(keys_.size()) - 1; last >= 0;) {
      if (wanted.contains(keys_[size_t(last)])) {
        --last;
        continue;
      }
      // Extends the run downwards. With rows A, B, C, D of which A and D stay, B and C go in one
      // step as rows 1 to 2. Working from the end keeps the lower row numbers valid.
      int first = last;
      while (first > 0 && !wanted.contains(keys_[size_t(first - 1)])) --first;
      beginRemoveRows({}, first, last);
      keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
      endRemoveRows();
      last = first - 1;
    }
    // Then, place by place, the row that belongs there: moved up from further down, or new.
    for (int at = 0; at < int(next.size()); ++at) {
      // The places before this one already match next. From A, B, C to C, A, N, B: C moves to 0, A
      // fits, N is inserted at 2, and B fits.
      if (at < int(keys_.size()) && keys_[size_t(at)] == next[size_t(at)]) continue;
      const auto from = std::find(keys_.begin() + at, keys_.end(), next[size_t(at)]);
      if (from != keys_.end()) {
        const int source = int(from - keys_.begin());
        // The source is below the target, since the row at the target was just found to differ. A
        // downward move would need another destination number in beginMoveRows().
        beginMoveRows({}, source, source, {}, at);
        // Taken out before the erase, which makes the iterator invalid; the insert therefore finds
        // its place anew from begin().
        QString key = std::move(*from);
        keys_.erase(from);
        keys_.insert(keys_.begin() + at, std::move(key));
        endMoveRows();
      } else {
        beginInsertRows({}, at, at);
        keys_.insert(keys_.begin() + at, next[size_t(at)]);
        endInsertRows();
      }
    }
    if (keys_.size() > next.size()) {  // (a key listed twice before and once now)
      beginRemoveRows({}, int(next.size()), int(keys_.size()) - 1);
      keys_.resize(next.size());
      endRemoveRows();
    }
    // A row can keep its key while its text, time or unread count changes. The desk's selection is
    // not part of the model either, so this signal is also what repaints the row just selected.
    if (!keys_.empty()) emit dataChanged(index(0), index(int(keys_.size()) - 1));
  }

 private:
  // Null for a row out of range or one on its way out during follow(). The pointer is good until
  // rows_ is rebuilt.
  const messages::ThreadRow* rowOf(int row) const {
    if (row < 0 || row >= int(keys_.size())) return nullptr;
    const auto at = rowFor_.constFind(keys_[size_t(row)]);
    return at == rowFor_.cend() ? nullptr : &list_->rows_[size_t(*at)];
  }
  ThreadList* list_;
  std::vector<QString> keys_;   // the key of each row, in order
  QHash<QString, int> rowFor_;  // key to index into the list's rows
};

namespace {

constexpr qreal kFocusRing = 1.5;

// Hands the painting to a callback, so ThreadList can draw from its private rows without passing
// them through model roles.
class ThreadDelegate : public QStyledItemDelegate {
 public:
  using Paint = std::function<void(QPainter*, const QStyleOptionViewItem&, int)>;
  explicit ThreadDelegate(Paint paint, QObject* parent) : QStyledItemDelegate(parent), paint_(std::move(paint)) {}
  // The painting code places things for this height: the icon starts at 14 and is 36 tall, which
  // leaves 14 below it. Change both together.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {260, 64}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    paint_(p, option, index.row());
  }

 private:
  Paint paint_;
};

// The list of rows: Enter or Space opens the current row, as a click on it does.
class ThreadListView : public QListView {
 public:
  ThreadListView(std::function<void(int)> open, QWidget* parent) : QListView(parent), open_(std::move(open)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
      case Qt::Key_Select:
        // Enter on the number pad arrives with the keypad modifier and must still open the row.
        // With Ctrl, Shift or Alt the key goes on to the base class.
        if ((event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier) break;
        if (currentIndex().isValid()) {
          event->accept();
          open_(currentIndex().row());
          return;
        }
        break;
      default: break;
    }
    QListView::keyPressEvent(event);
  }

 private:
  std::function<void(int)> open_;
};

}  // namespace

ThreadList::ThreadList(Workspace& workspace, MessageDesk& desk, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk) {
  stack_ = new QStackedLayout(this);
  loader_ = new velmora_loader::VelmoraLoadingView(32, this);
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, true, this);
  empty_ = new components::EmptyState(QStringLiteral("Henüz Konuşma Yok"), QString(), QStringLiteral("chat"), nullptr, this);
  auto* noMatch = new components::EmptyState(QStringLiteral("Aramaya Uyan Konuşma Yok"), QString(),
                                             QStringLiteral("chat"), nullptr, this);
  noMatch->setObjectName(QStringLiteral("threads-no-match"));
  empty_->setObjectName(QStringLiteral("threads-empty"));
  list_ = new ThreadListView([this](int row) { clickRow(row); }, this);
  list_->setFrameShape(QFrame::NoFrame);
  // Lets the view measure one row and use that size for the rest, which holds as long as
  // sizeHint() is the same for every row.
  list_->setUniformItemSizes(true);
  // The selected thread belongs to the desk, and rowSelected() decides which row is drawn as
  // selected. A selection kept by the view would be a second one that could differ.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  model_ = new Model(this);
  list_->setModel(model_);
  list_->setItemDelegate(new ThreadDelegate(
      [this](QPainter* p, const QStyleOptionViewItem& option, int index) {
        // After follow() the model has the same rows in the same order as shown_, so the view's
        // row number can be used as an index into it.
        const auto& row = rows_[size_t(shown_[size_t(index)])];
        const bool selected = rowSelected(index);
        // The open conversation is drawn as read even while its record still has an unread count.
        const bool unread = !selected && row.unread > 0;
        // The keyboard's current row while the list has the focus (the view marks it so).
        const bool current = option.state & QStyle::State_HasFocus;
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, selected ? QColor(theme::brandSoft)
                                : (option.state & QStyle::State_MouseOver || current ? QColor(theme::fieldFill)
                                                                                     : QColor(Qt::white)));
        p->setPen(QColor(theme::line));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        const QRect icon(r.left() + 12, r.top() + 14, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(row.ref.kind == 0 ? theme::brandSoft : theme::infoSoft));
        p->drawEllipse(icon);
        // Taking 9 from each side of the 36 wide circle leaves 18, the size of the pixmap, so it
        // is not scaled.
        p->drawPixmap(icon.adjusted(9, 9, -9, -9),
                      theme::iconPixmap(row.ref.kind == 0 ? QStringLiteral("two_wheeler") : QStringLiteral("shop"),
                                        QColor(row.ref.kind == 0 ? theme::brand : theme::info), 18));
        const int left = icon.right() + 12;
        QFont strong = theme::font(theme::TextStyle::body, unread ? 800 : 600);
        QFont small = theme::font(theme::TextStyle::small);
        QString time;
        if (row.timeMs) time = messages::shortTime(QDateTime::fromMSecsSinceEpoch(*row.timeMs, Qt::UTC), workspace_.clock().now());
        p->setFont(small);
        // The time is measured first, with its own font already set, since the metrics follow the
        // painter's font. The title gets the rest: in a row 300 wide starting at 0, text begins at
        // 59, and a time of 30 plus its gap of 8 leaves 299 - 12 - 38 - 59 = 190.
        const int timeWidth = time.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(time) + 8;
        p->setPen(QColor(theme::faintInk));
        p->drawText(QRect(r.right() - 12 - timeWidth, r.top() + 12, timeWidth, 20), Qt::AlignRight | Qt::AlignVCenter, time);
        p->setFont(strong);
        p->setPen(QColor(theme::ink));
        const QRect titleBox(left, r.top() + 12, r.right() - 12 - timeWidth - left, 20);
        p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(row.title, Qt::ElideRight, titleBox.width()));
        QString badge;
        int badgeWidth = 0;
        if (unread) {
          badge = components::badgeText(row.unread);
          p->setFont(theme::font(theme::TextStyle::small, 700));
          // At least 20 wide, so a single digit still sits in a rounded pill.
          badgeWidth = std::max(20, p->fontMetrics().horizontalAdvance(badge) + 12);
          const QRect b(r.right() - 12 - badgeWidth, r.top() + 35, badgeWidth, 18);
          p->setBrush(QColor(theme::danger));
          p->setPen(Qt::NoPen);
          p->drawRoundedRect(b, 9, 9);
          p->setPen(Qt::white);
          p->drawText(b, Qt::AlignCenter, badge);
          // The gap between preview and badge. Without a badge the width stays 0 and the preview
          // runs to the row's margin.
          badgeWidth += 8;
        }
        p->setFont(theme::font(theme::TextStyle::small));
        p->setPen(QColor(unread ? theme::ink : theme::mutedInk));
        const QRect previewBox(left, r.top() + 34, r.right() - 12 - badgeWidth - left, 20);
        p->drawText(previewBox, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(row.preview, Qt::ElideRight, previewBox.width()));
        if (current) {
          // The focus ring of the theme's fields, inside the row.
          p->setPen(QPen(QColor(theme::brand), kFocusRing));
          p->setBrush(Qt::NoBrush);
          p->drawRoundedRect(QRectF(r).adjusted(kFocusRing, kFocusRing, -kFocusRing, -kFocusRing), 6, 6);
        }
        p->restore();
      },
      this));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { clickRow(index.row()); });
  // present() picks the two empty pages by number, 2 and 3, so the order of these calls matters.
  stack_->addWidget(loader_);
  stack_->addWidget(errorLine_);
  stack_->addWidget(empty_);
  stack_->addWidget(noMatch);
  stack_->addWidget(list_);
  timer_ = new Timer(workspace_.clock(), this);
  timer_->setInterval(kPollMs);
  connect(timer_, &Timer::timeout, this, &ThreadList::load);
  connect(&desk_, &MessageDesk::changed, this, &ThreadList::present);
  connect(&workspace_, &Workspace::changed, this, &ThreadList::onWorkspace);
  present();
}

// Until the base destructor runs, a QPointer to this still reads as set. The raised serial makes a
// reply that settles in between count as outdated.
ThreadList::~ThreadList() { ++loads_; }

void ThreadList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Loading and polling begin when the list is first shown. Later shows return here, so they
  // neither load again nor restart the timer.
  if (started_) return;
  started_ = true;
  timer_->start();
  load();
}

void ThreadList::onWorkspace() {
  if (!started_) return;
  // A change in either total means the threads have changed, so they are read at once without
  // waiting for the timer. The totals stay apart in the key: going from "3-1" to "2-2" is noticed
  // although the sum is the same.
  const QString key = QString::number(workspace_.courierUnreadTotal()) + QLatin1Char('-') +
                      QString::number(workspace_.orderMessageUnread());
  if (key != unreadKey_) {
    unreadKey_ = key;
    load();
    return;
  }
  if (!threads_) return;
  // Names and restaurants may have changed with the refresh; the threads are gathered
  // again only when the centre they were filtered to changed.
  if (workspace_.centerId() != gatheredFor_) gather();
  syncRows();
}

void ThreadList::load() {
  // Numbers this load. A reply compares its number with the latest one, so a slow older load
  // cannot overwrite a newer one.
  const int serial = ++loads_;
  Api& api = workspace_.api();
  struct Pair {
    Task<json::value> support;
    Task<json::value> orders;
  };
  // Shared by both callbacks, so whichever runs last can read the two results.
  auto both = std::make_shared<Pair>(Pair{api.request(QStringLiteral("/courier-support")),
                                          api.request(QStringLiteral("/orders/conversations"))});
  QPointer<ThreadList> self(this);
  auto settle = [self, serial, both](const Task<json::value>&) {
    // Runs after each request; the first to settle finds the other still open and leaves the work
    // to the second.
    if (!self || !both->support.isSettled() || !both->orders.isSettled()) return;
    if (serial != self->loads_) return;
    // A half reads when its request succeeds with a list. One that fails, or answers with
    // anything else, keeps the threads it last read: a passing failure never takes its
    // threads (and their unread counts) off the list.
    std::exception_ptr supportFailure;
    bool anyRead = false;
    int kind = 0;
    // The order of this list must match the kinds, 0 for courier support and 1 for orders, because
    // the counter is the index into halves_ and later becomes ThreadRef::kind.
    for (const auto* task : {&both->support, &both->orders}) {
      if (task->isOk() && task->get().is_array()) {
        self->halves_[kind] = task->get().get_array();
        anyRead = true;
      } else if (kind == 0) {
        supportFailure = task->isFailed() ? task->error() : std::make_exception_ptr(api::unreadableReply());
      }
      ++kind;
    }
    // The error is set just when neither half could be read, and present() shows it only if there
    // are no threads yet; an existing list stays on screen. If one half was read, the list is
    // built from it and from what the other gave last.
    if (!anyRead) {
      self->error_ =
          api::friendlyError(supportFailure ? supportFailure : std::make_exception_ptr(api::unreadableReply()));
      self->present();
      return;
    }
    self->error_.reset();
    self->gather();
    self->syncRows();
  };
  both->support.then(this, settle);
  both->orders.then(this, settle);
}

// halves_ keeps the replies unfiltered, so a change of centre needs this step again but no new
// request.
void ThreadList::gather() {
  if (!halves_[0] && !halves_[1]) return;
  std::vector<ThreadRef> threads;
  const QString centre = workspace_.centerId();
  for (int kind = 0; kind < 2; ++kind) {
    if (!halves_[kind]) continue;
    for (const auto& element : *halves_[kind]) {
      if (!element.is_object()) continue;
      const auto& record = element.get_object();
      const auto* c = record.if_contains("centerId");
      // A record that names another centre is left out; one with a missing or null centerId is
      // kept.
      if (c && !c->is_null() && data::textOf(*c) != centre) continue;
      threads.push_back(ThreadRef{kind, record});
    }
  }
  // From here on threads_ has a value, even if the list is empty. That is how present() tells
  // "nothing there" from "not read yet".
  threads_ = std::move(threads);
  gatheredFor_ = centre;
}

// Clearing rows_ leaves the indexes in shown_ stale, so present() must follow directly and compute
// them again.
void ThreadList::syncRows() {
  rows_.clear();
  if (threads_) {
    rows_.reserve(threads_->size());
    for (const auto& t : *threads_) rows_.push_back(messages::threadRow(t, workspace_));
  }
  present();
}

void ThreadList::present() {
  // Nothing has been read so far: the error shows if the last load failed, otherwise the loader.
  if (!threads_) {
    if (error_) {
      errorLine_->setMessage(*error_);
      stack_->setCurrentWidget(errorLine_);
    } else {
      stack_->setCurrentWidget(loader_);
    }
    return;
  }
  // shown_ has to be set before follow(), which builds its keys from it.
  shown_ = messages::visibleThreads(rows_, desk_.query());
  model_->follow();
  if (shown_.empty()) {
    // Page 2 says there are no conversations, page 3 that none fits the search. A query of blanks
    // counts as no search, as it does in visibleThreads().
    stack_->setCurrentIndex(desk_.query().trimmed().isEmpty() ? 2 : 3);
    return;
  }
  stack_->setCurrentWidget(list_);
}

QStringList ThreadList::shownIds() const {
  QStringList out;
  for (int i : shown_) out << rows_[size_t(i)].id;
  return out;
}

// Joins title, preview and unread count, for example "12 · Restoran | Merhaba | 2". The selected
// row gives 0, matching how it is drawn. The index must lie within shown_.
QString ThreadList::rowText(int index) const {
  const auto& row = rows_[size_t(shown_[size_t(index)])];
  const qint64 unread = rowSelected(index) ? 0 : row.unread;
  return row.title + QStringLiteral(" | ") + row.preview + QStringLiteral(" | ") + QString::number(unread);
}

bool ThreadList::rowSelected(int index) const {
  const auto& selected = desk_.selected();
  if (!selected) return false;
  const auto& row = rows_[size_t(shown_[size_t(index)])];
  // Wrapping the selected record in a ThreadRef gives its id by the same fallback that row.id went
  // through. The kind is compared too, since ids may coincide between kinds.
  return desk_.selectedKind() == row.ref.kind && ThreadRef{row.ref.kind, *selected}.id() == row.id;
}

void ThreadList::clickRow(int index) {
  if (index < 0 || index >= int(shown_.size())) return;
  const auto& row = rows_[size_t(shown_[size_t(index)])];
  // Just tells the desk. The row's new look comes from present(), which runs on the desk's changed
  // signal, as it does when the selection is made elsewhere.
  desk_.select(row.ref.thread, row.ref.kind);
}
