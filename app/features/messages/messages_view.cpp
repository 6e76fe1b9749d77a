#include "features/messages/messages_view.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/interventions/interventions_feed.h"
#include "features/messages/announcements.h"
#include "features/messages/content_reports.h"
#include "features/messages/message_desk.h"
#include "features/messages/threads.h"
#include "domain/order_sheet.h"
#include "features/setup/membership_requests.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/filter_tabs.h"
#include "kit/info_line.h"
#include "kit/overline.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/status_pill.h"
#include "kit/forms/contract_dialog.h"
#include "kit/side_panel.h"
#include "kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

QFrame* rule(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  if (orientation == Qt::Vertical) line->setFixedWidth(1);
  return line;
}

QString selectionKey(const MessageDesk& desk) {
  if (!desk.selected()) return {};
  return QString::number(desk.selectedKind()) + QLatin1Char('-') + ThreadRef{desk.selectedKind(), *desk.selected()}.id();
}

// The conversations mode: threads, the selected conversation and, for an order, its
// summary. Laid out by its own width.
class ConversationsBody : public QWidget {
 public:
  ConversationsBody(Workspace& workspace, MessageDesk& desk, std::function<void(const json::object&)> onSelectOrder,
                    QWidget* parent)
      : QWidget(parent), workspace_(workspace), desk_(desk), onSelectOrder_(std::move(onSelectOrder)) {
    setObjectName(QStringLiteral("messages-conversations"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    column_ = new QWidget(this);
    auto* c = new QVBoxLayout(column_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(new DeskSearch(desk_, column_));
    c->addWidget(rule(Qt::Horizontal, column_));
    auto* threads = new ThreadList(workspace_, desk_, column_);
    threads->setObjectName(QStringLiteral("page-threads"));
    c->addWidget(threads, 1);
    h->addWidget(column_);
    h->addWidget(rule(Qt::Vertical, this));
    area_ = new QVBoxLayout;
    area_->setSpacing(0);
    empty_ = new components::EmptyState(QStringLiteral("Bir Konuşma Seçin"), QString(), QStringLiteral("forum"), nullptr, this);
    area_->addWidget(empty_);
    h->addLayout(area_, 1);
    orderRule_ = rule(Qt::Vertical, this);
    h->addWidget(orderRule_);
    orderColumn_ = new QVBoxLayout;
    h->addLayout(orderColumn_);
    connect(&desk_, &MessageDesk::changed, this, [this] { sync(); });
    sync();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    layoutByWidth();
  }

 private:
  void sync() {
    const QString key = selectionKey(desk_);
    if (key != shownKey_) {
      shownKey_ = key;
      for (QWidget* w : {static_cast<QWidget*>(header_), conversation_.data(), static_cast<QWidget*>(summary_)}) {
        if (w) {
          w->hide();
          w->deleteLater();
        }
      }
      header_ = nullptr;
      summary_ = nullptr;
      conversation_ = nullptr;
      if (desk_.selected()) {
        const ThreadRef ref{desk_.selectedKind(), *desk_.selected()};
        header_ = new PanelHeader(ref.title(workspace_), QString(), nullptr, ref.subtitle(workspace_), {}, this);
        conversation_ = ref.conversation(workspace_, desk_);
        conversation_->setParent(this);
        area_->addWidget(header_);
        area_->addWidget(conversation_, 1);
        if (ref.kind == 1) {
          summary_ = new OrderSummary(workspace_, ref.orderId(), onSelectOrder_, this);
          summary_->setFixedWidth(280);
          orderColumn_->addWidget(summary_);
        }
      }
      empty_->setVisible(!desk_.selected());
    }
    layoutByWidth();
  }

  void layoutByWidth() {
    const int w = width();
    column_->setFixedWidth(w < 760 ? 240 : 300);
    const bool order = summary_ && w >= 1000;
    orderRule_->setVisible(order);
    if (summary_) summary_->setVisible(order);
  }

  Workspace& workspace_;
  MessageDesk& desk_;
  std::function<void(const json::object&)> onSelectOrder_;
  QWidget* column_;
  QVBoxLayout* area_;
  QWidget* empty_;
  QFrame* orderRule_;
  QVBoxLayout* orderColumn_;
  QString shownKey_;
  QWidget* header_ = nullptr;
  QPointer<QWidget> conversation_;
  QWidget* summary_ = nullptr;
};

}  // namespace

// ---- DeskSearch ------------------------------------------------------------------------------

DeskSearch::DeskSearch(MessageDesk& desk, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  QPointer<MessageDesk> guard(&desk);
  field_ = new components::SearchField(QStringLiteral("Konuşma ara"), [guard](const QString& text) {
    if (guard) guard->search(text);
  }, false, this);
  field_->setObjectName(QStringLiteral("desk-search"));
  {
    const QSignalBlocker block(field_);
    field_->setText(desk.query());
  }
  v->addWidget(field_);
}

// ---- OrderSummary ----------------------------------------------------------------------------

class OrderSummary::Lines : public QWidget {
 public:
  explicit Lines(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    v->addWidget(new components::Overline(QStringLiteral("Sipariş")));
    auto* row = new QHBoxLayout;
    code = components::makeLabel(QString(), theme::TextStyle::sectionTitle, this);
    code->setObjectName(QStringLiteral("order-summary-code"));
    pill = new components::StatusPill(QString(), QString(), Tone::neutral, this);
    row->addWidget(code);
    row->addWidget(pill);
    row->addStretch(1);
    v->addLayout(row);
    restaurant = new components::InfoLine(QStringLiteral("Restoran"), QString(), this);
    dropoff = new components::InfoLine(QStringLiteral("Teslimat"), QString(), this);
    courier = new components::InfoLine(QStringLiteral("Kurye"), QString(), this);
    amount = new components::InfoLine(QStringLiteral("Tutar"), QString(), this);
    for (auto* line : {restaurant, dropoff, courier, amount}) v->addWidget(line);
    open = components::makeButton(QStringLiteral("Siparişi aç"), QStringLiteral("outlined"), this);
    open->setObjectName(QStringLiteral("order-summary-open"));
    v->addWidget(open);
    v->addStretch(1);
  }
  QLabel* code;
  components::StatusPill* pill;
  components::InfoLine* restaurant;
  components::InfoLine* dropoff;
  components::InfoLine* courier;
  components::InfoLine* amount;
  QPushButton* open;
};

OrderSummary::OrderSummary(Workspace& workspace, QString orderId, std::function<void(const json::object&)> onSelectOrder,
                           QWidget* parent)
    : QWidget(parent), workspace_(workspace), orderId_(std::move(orderId)), onSelectOrder_(std::move(onSelectOrder)) {
  setObjectName(QStringLiteral("order-summary"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  empty_ = new components::EmptyState(QStringLiteral("Sipariş Özeti Yok"),
                                      QStringLiteral("Sipariş tamamlanmış ya da bu listede değil."),
                                      QStringLiteral("parcel"), nullptr, this);
  lines_ = new Lines(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(lines_);
  body_ = scroll;
  stack->addWidget(empty_);
  stack->addWidget(body_);
  connect(lines_->open, &QPushButton::clicked, this, [this] {
    if (const json::object* order = activeOrder(); order && onSelectOrder_) {
      // choosing may replace the records: the order is kept on the stack
      const json::object chosen(*order, json::storage_ptr());
      onSelectOrder_(chosen);
    }
  });
  connect(&workspace_, &Workspace::changed, this, &OrderSummary::sync);
  sync();
}

const json::object* OrderSummary::activeOrder() const {
  const json::object* order = orderId_.isEmpty() ? nullptr : workspace_.order(orderId_);
  if (!order) return nullptr;
  const QString status = data::textOf(data::member(*order, "status"));
  return status == QLatin1String("DELIVERED") || status == QLatin1String("CANCELLED") ? nullptr : order;
}

void OrderSummary::sync() {
  // (read in place: a copy of an order is made in the storage of the refresh that read it,
  // which frees nothing until the next refresh)
  const json::object* order = activeOrder();
  empty_->setVisible(!order);
  body_->setVisible(order != nullptr);
  if (!order) return;
  lines_->code->setText(order_sheet::orderShortCode(json::value(*order, json::storage_ptr())));
  lines_->pill->set(data::textOf(data::member(*order, "status")));
  lines_->restaurant->setValue(workspace_.restaurantName(data::textOf(data::member(*order, "restaurantId"))));
  lines_->dropoff->setValue(data::address(*order, "dropoff"));
  lines_->courier->setValue(workspace_.courierName(data::textOf(data::member(*order, "activeCourierId"))));
  lines_->amount->setValue(data::money(data::member(*order, "orderAmountKurus")));
}

// ---- MessagesView ----------------------------------------------------------------------------

MessagesView::MessagesView(Workspace& workspace, MessageDesk& desk,
                           std::function<void(const json::object&)> onSelectOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk), onSelectOrder_(std::move(onSelectOrder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* top = new QHBoxLayout;
  QPointer<MessageDesk> guard(&desk_);
  tabs_ = new components::FilterTabs({}, desk_.mode(), [guard](const QVariant& v) {
    if (guard) guard->setMode(v.toInt());
  });
  tabs_->setObjectName(QStringLiteral("messages-modes"));
  top->addWidget(tabs_, 1, Qt::AlignLeft);
  auto* broadcast = components::makeButton(QStringLiteral("Yeni Bildirim"), QStringLiteral("filled"), this);
  broadcast->setObjectName(QStringLiteral("messages-new-broadcast"));
  broadcast->setIcon(theme::icon(QStringLiteral("megaphone"), QColor(theme::white), 18));
  connect(broadcast, &QPushButton::clicked, this, [this] { messages::sendBroadcast(this, workspace_); });
  top->addWidget(broadcast, 0, Qt::AlignTop);
  layout->addLayout(top);
  auto* holder = new QWidget(this);
  panel_ = new QVBoxLayout(holder);
  panel_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new components::Panel(holder), 1);
  connect(&desk_, &MessageDesk::changed, this, &MessagesView::sync);
  connect(&workspace_, &Workspace::changed, this, &MessagesView::syncTabs);
  sync();
}

void MessagesView::syncTabs() {
  QList<components::FilterTabItem> items{
      {std::nullopt, QStringLiteral("messages-mode-4"), QStringLiteral("Müdahale Gerekenler"), 4},
      {workspace_.pendingCourierRequests() + workspace_.pendingRestaurantRequests(), QStringLiteral("messages-mode-1"),
       QStringLiteral("Üyelik Talepleri"), 1},
      {std::nullopt, QStringLiteral("messages-mode-2"), QStringLiteral("Bildirim Yayınla"), 2},
      // The unread messages, the same figure as the messages button of the top bar.
      {workspace_.messageBadge(), QStringLiteral("messages-mode-0"), QStringLiteral("Mesajlar"), 0},
  };
  if (workspace_.canReviewReports()) {
    items.push_back({workspace_.openReports(), QStringLiteral("messages-mode-3"), QStringLiteral("Şikâyetler"), 3});
  }
  tabs_->setItems(items);
  tabs_->setValue(shownMode_);
}

void MessagesView::sync() {
  int mode = desk_.mode();
  if (mode == MessageDesk::kReports && !workspace_.canReviewReports()) mode = MessageDesk::kInterventions;
  if (mode != shownMode_) {
    shownMode_ = mode;
    if (body_) {
      panel_->removeWidget(body_);
      body_->hide();
      body_->deleteLater();
    }
    feed_ = nullptr;
    switch (mode) {
      case MessageDesk::kInterventions:
        feed_ = new InterventionsFeed(workspace_, onSelectOrder_, this);
        body_ = feed_;
        break;
      case MessageDesk::kMemberships:
        body_ = invite::makeMembershipRequests(workspace_, {QStringLiteral("COURIER"), QStringLiteral("RESTAURANT")}, this);
        break;
      case MessageDesk::kAnnouncements:
        body_ = messages::makeAnnouncements(workspace_, this);
        break;
      case MessageDesk::kReports:
        body_ = makeContentReportsView(workspace_, this);
        break;
      default:
        body_ = new ConversationsBody(workspace_, desk_, onSelectOrder_, this);
        break;
    }
    panel_->addWidget(body_, 1);
  }
  syncTabs();
}

// ---- MessagesPanel ---------------------------------------------------------------------------

MessagesPanel::MessagesPanel(Workspace& workspace, MessageDesk& desk, std::function<void()> onClose,
                             std::function<void()> onExpand, QWidget* parent)
    : QWidget(parent), workspace_(workspace), desk_(desk), onClose_(std::move(onClose)), onExpand_(std::move(onExpand)) {
  setObjectName(QStringLiteral("messages-panel"));
  stack_ = new QStackedLayout(this);
  threadPage_ = new QWidget(this);
  auto* v = new QVBoxLayout(threadPage_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* start = new components::AppIconButton(QStringLiteral("edit"), QStringLiteral("Kurye ile konuşma başlat"),
                                               std::nullopt, [this] {
                                                 messages::startCourierConversation(this, workspace_, desk_);
                                               });
  start->setObjectName(QStringLiteral("messages-panel-start"));
  auto* expand = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Tam ekranda aç"),
                                                std::nullopt, [this] {
                                                  if (onExpand_) onExpand_();
                                                });
  expand->setObjectName(QStringLiteral("messages-panel-expand"));
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                               [this] {
                                                 if (onClose_) onClose_();
                                               });
  close->setObjectName(QStringLiteral("messages-panel-close"));
  v->addWidget(new PanelHeader(QStringLiteral("Mesajlar"), QString(), nullptr, QString(), {start, expand, close}));
  v->addWidget(new DeskSearch(desk_, threadPage_));
  v->addWidget(rule(Qt::Horizontal, threadPage_));
  auto* threads = new ThreadList(workspace_, desk_, threadPage_);
  threads->setObjectName(QStringLiteral("panel-threads"));
  v->addWidget(threads, 1);
  stack_->addWidget(threadPage_);
  connect(&desk_, &MessageDesk::changed, this, &MessagesPanel::sync);
  sync();
}

void MessagesPanel::sync() {
  const QString key = selectionKey(desk_);
  if (key == shownKey_ && (key.isEmpty() || conversationPage_)) return;
  shownKey_ = key;
  if (conversationPage_) {
    stack_->removeWidget(conversationPage_);
    conversationPage_->hide();
    conversationPage_->deleteLater();
    conversationPage_ = nullptr;
  }
  if (!desk_.selected()) {
    stack_->setCurrentWidget(threadPage_);
    return;
  }
  const ThreadRef ref{desk_.selectedKind(), *desk_.selected()};
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  QPointer<MessageDesk> guard(&desk_);
  auto* back = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Konuşmalara dön"),
                                              std::nullopt, [guard] {
                                                if (guard) guard->select(std::nullopt);
                                              });
  back->setObjectName(QStringLiteral("messages-panel-back"));
  auto* expand = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Tam ekranda aç"),
                                                std::nullopt, [this] {
                                                  if (onExpand_) onExpand_();
                                                });
  expand->setObjectName(QStringLiteral("messages-panel-expand"));
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                               [this] {
                                                 if (onClose_) onClose_();
                                               });
  close->setObjectName(QStringLiteral("messages-panel-close"));
  v->addWidget(new PanelHeader(ref.title(workspace_), QString(), back, ref.subtitle(workspace_), {expand, close}));
  QWidget* conversation = ref.conversation(workspace_, desk_);
  v->addWidget(conversation, 1);
  conversationPage_ = page;
  stack_->addWidget(page);
  stack_->setCurrentWidget(page);
}

namespace messages {
Task<bool> startCourierConversation(QWidget* context, Workspace& workspace, MessageDesk& desk) {
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  QPointer<MessageDesk> guard(&desk);
  return forms::editContract(context, workspace, QStringLiteral("/courier-support"),
                             QStringLiteral("CreateCourierSupportThreadInputSchema"),
                             QStringLiteral("Kurye ile Konuşma Başlat"), options)
      .next(nullptr, [guard](const Task<std::optional<boost::json::value>>& t) {
        const auto& reply = t.get();
        if (!reply || !reply->is_object()) return false;
        const boost::json::object thread = reply->get_object();
        if (data::textOf(data::member(thread, "id")).isEmpty() || !guard) return false;
        guard->select(thread, 0);
        return true;
      });
}

Task<void> sendBroadcast(QWidget* context, Workspace& workspace) {
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  options.submitLabel = QStringLiteral("Bildirimi yayınla");
  return forms::editContract(context, workspace, QStringLiteral("/broadcast-notifications"),
                             QStringLiteral("CreateBroadcastNotificationInputSchema"), QStringLiteral("Yeni Bildirim"),
                             options)
      .next(nullptr, [](const Task<std::optional<boost::json::value>>&) {});
}
}  // namespace messages
