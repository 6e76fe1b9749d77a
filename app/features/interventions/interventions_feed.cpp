#include "features/interventions/interventions_feed.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace json = boost::json;
using theme::TextStyle;

namespace {

QString text(const json::object& item, std::string_view key) { return data::textOf(data::member(item, key)); }

std::vector<json::object> itemsOf(const json::value& reply) {
  std::vector<json::object> out;
  for (const auto& row : data::rows(data::member(data::obj(reply), "items"))) out.push_back(row.get_object());
  return out;
}

std::optional<QString> cursorOf(const json::value& reply) {
  const json::object object = data::obj(reply);
  const json::value& cursor = data::member(object, "nextCursor");
  if (cursor.is_null()) return std::nullopt;
  return data::textOf(cursor);
}

}  // namespace

namespace interventions {

std::vector<json::object> mergeInterventionPages(const std::vector<json::object>& first,
                                                 const std::vector<json::object>& older) {
  std::map<QString, json::object> byId;
  for (const auto& record : older) byId[text(record, "id")] = record;
  for (const auto& record : first) byId[text(record, "id")] = record;
  std::vector<json::object> out;
  out.reserve(byId.size());
  for (auto& [id, record] : byId) out.push_back(std::move(record));
  auto key = [](const json::object& r) { return text(r, "detectedAt") + QLatin1Char('|') + text(r, "id"); };
  std::stable_sort(out.begin(), out.end(), [&](const json::object& a, const json::object& b) { return key(a) > key(b); });
  return out;
}

}  // namespace interventions

// ---- InterventionsFeed -----------------------------------------------------------------------

InterventionsFeed::InterventionsFeed(Workspace& workspace, std::function<void(const json::object&)> onOpenOrder,
                                     QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOpenOrder_(std::move(onOpenOrder)) {
  setObjectName(QStringLiteral("interventions-feed-view"));
  stack_ = new QStackedLayout(this);
  error_ = new components::ErrorLine(QString(), [this] { load(); }, true);
  error_->setObjectName(QStringLiteral("interventions-error"));
  stack_->addWidget(error_);
  empty_ = new components::EmptyState(
      QStringLiteral("Müdahale Gereken Yok"),
      QStringLiteral("Kurye bulunamayan, geciken veya iade gerektiren bir olay oluştuğunda burada görünür."),
      QStringLiteral("task_done"));
  empty_->setObjectName(QStringLiteral("interventions-empty"));
  stack_->addWidget(empty_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("interventions-feed"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  listPage_ = new QWidget;
  list_ = new QVBoxLayout(listPage_);
  list_->setContentsMargins(12, 12, 12, 12);
  list_->setSpacing(8);
  moreErrorLine_ = new components::ErrorLine(QString(), {}, false, listPage_);
  moreErrorLine_->setObjectName(QStringLiteral("interventions-more-error"));
  moreErrorLine_->hide();
  list_->addWidget(moreErrorLine_);
  more_ = components::makeButton(QString(), QStringLiteral("outlined"), listPage_);
  more_->setObjectName(QStringLiteral("interventions-more"));
  auto* moreLayout = new QHBoxLayout(more_);
  moreLayout->setContentsMargins(16, 0, 16, 0);
  moreLabel_ = new components::BusyLabel(QStringLiteral("Daha Fazla"), false, QColor(theme::brand), 18, more_);
  theme::applyTextStyle(moreLabel_->label(), TextStyle::button, theme::color(theme::ink));
  moreLayout->addWidget(moreLabel_, 0, Qt::AlignCenter);
  more_->setMinimumWidth(moreLabel_->sizeHint().width() + 40);
  more_->hide();
  connect(more_, &QPushButton::clicked, this, [this] { loadMore(); });
  list_->addWidget(more_, 0, Qt::AlignHCenter);
  list_->addStretch();
  scroll->setWidget(listPage_);
  stack_->addWidget(scroll);
  stack_->setCurrentWidget(scroll);

  pollTimer_ = new Timer(workspace_.clock(), this);
  pollTimer_->setInterval(kPollMs);
  connect(pollTimer_, &Timer::timeout, this, [this] { load(); });
  pollTimer_->start();
  sync();
  load();
}

InterventionsFeed::~InterventionsFeed() { pollTimer_->stop(); }

std::optional<QString> InterventionsFeed::cursor() const { return olderCursor_ ? olderCursor_ : firstCursor_; }

std::vector<json::object> InterventionsFeed::merged() const {
  return interventions::mergeInterventionPages(firstPage_, older_);
}

Task<void> InterventionsFeed::load() {
  Promise<void> done;
  workspace_.api()
      .request(QStringLiteral("/dispatch-interventions?limit=%1").arg(kPageSize))
      .then(this, [this, done](const Task<json::value>& reply) mutable {
        if (reply.isOk()) {
          firstPage_ = itemsOf(reply.get());
          firstCursor_ = cursorOf(reply.get());
          loaded_ = true;
          loadError_.clear();
        } else {
          loadError_ = api::friendlyError(reply.error());
        }
        sync();
        done.resolve();
      });
  return done.task();
}

Task<void> InterventionsFeed::loadMore() {
  const std::optional<QString> from = cursor();
  if (!from || from->isEmpty() || loadingMore_) return resolvedTask();
  loadingMore_ = true;
  moreError_.clear();
  sync();
  Promise<void> done;
  const QString path = QStringLiteral("/dispatch-interventions?limit=%1&before=%2")
                           .arg(kPageSize)
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(*from)));
  workspace_.api().request(path).then(this, [this, done](const Task<json::value>& reply) mutable {
    if (reply.isOk()) {
      std::vector<json::object> next = older_;
      next.insert(next.end(), firstPage_.begin(), firstPage_.end());
      const auto page = itemsOf(reply.get());
      next.insert(next.end(), page.begin(), page.end());
      older_ = std::move(next);
      olderCursor_ = cursorOf(reply.get()).value_or(QString());
    } else {
      moreError_ = api::friendlyError(reply.error());
    }
    loadingMore_ = false;
    sync();
    done.resolve();
  });
  return done.task();
}

void InterventionsFeed::sync() {
  const std::vector<json::object> shown = merged();
  if (!loaded_ && !loadError_.isEmpty()) {
    error_->setMessage(loadError_);
    stack_->setCurrentWidget(error_);
    return;
  }
  if (loaded_ && shown.empty()) {
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentIndex(2);
  // Cards follow the merged list in place, kept by id.
  QHash<QString, InterventionCard*> next;
  QList<InterventionCard*> order;
  for (const auto& record : shown) {
    const QString id = text(record, "id");
    InterventionCard* card = cards_.take(id);
    if (!card) card = new InterventionCard(onOpenOrder_, listPage_);
    std::optional<json::object> active;
    const QString orderId = text(record, "orderId");
    if (!orderId.isEmpty()) {
      for (const auto& o : workspace_.orders()) {
        if (data::sameId(text(o, "id"), orderId)) {
          active = o;
          break;
        }
      }
    }
    card->set(record, active);
    next.insert(id, card);
    order.append(card);
  }
  for (InterventionCard* gone : std::as_const(cards_)) {
    list_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  cards_ = next;
  for (int i = 0; i < order.size(); ++i) {
    list_->removeWidget(order[i]);
    list_->insertWidget(i, order[i]);
    order[i]->show();
  }
  order_ = order;
  moreErrorLine_->setMessage(moreError_);
  moreErrorLine_->setVisible(!moreError_.isEmpty());
  const std::optional<QString> c = cursor();
  more_->setVisible(c && !c->isEmpty());
  more_->setEnabled(!loadingMore_);
  moreLabel_->setBusy(loadingMore_);
}

// ---- InterventionCard ------------------------------------------------------------------------

InterventionCard::InterventionCard(std::function<void(const json::object&)> onOpenOrder, QWidget* parent)
    : QWidget(parent), onOpenOrder_(std::move(onOpenOrder)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  bar_ = new QWidget(this);
  bar_->setFixedSize(4, 44);
  row->addWidget(bar_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  kind_ = components::makeLabel(QString(), TextStyle::overline, this, theme::color(theme::faintInk));
  kind_->setObjectName(QStringLiteral("intervention-kind"));
  title_ = components::makeLabel(QString(), TextStyle::bodyStrong, this);
  title_->setObjectName(QStringLiteral("intervention-title"));
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  title_->setWordWrap(true);
  details_ = components::makeLabel(QString(), TextStyle::body, this, theme::color(theme::mutedInk));
  details_->setObjectName(QStringLiteral("intervention-details"));
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details_->setWordWrap(true);
  time_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::faintInk));
  time_->setObjectName(QStringLiteral("intervention-time"));
  column->addWidget(kind_);
  column->addWidget(title_);
  column->addWidget(details_);
  column->addWidget(time_);
  row->addLayout(column, 1);
  open_ = components::makeButton(QStringLiteral("Sipariş Detayını Aç"), QStringLiteral("tonal"), this);
  theme::setRole(open_, "soft");
  open_->setIcon(theme::icon(QStringLiteral("parcel"), theme::color(theme::brand)));
  connect(open_, &QPushButton::clicked, this, [this] {
    if (order_ && onOpenOrder_) {
      const json::object order = *order_;
      onOpenOrder_(order);
    }
  });
  row->addWidget(open_, 0, Qt::AlignVCenter);
}

void InterventionCard::set(const json::object& item, const std::optional<json::object>& order) {
  item_ = item;
  order_ = order;
  const QString id = text(item, "id");
  setObjectName(QStringLiteral("intervention-") + id);
  open_->setObjectName(QStringLiteral("intervention-order-") + id);
  theme::setRole(bar_, "priority-bar");
  theme::setStyleProperty(bar_, "priority", text(item, "priority"));
  kind_->setText(components::turkishCaps(data::label(text(item, "kind"))));
  kind_->setProperty("plainText", data::label(text(item, "kind")));
  title_->setText(text(item, "title"));
  const QString details = text(item, "details");
  details_->setText(details);
  details_->setVisible(!details.isEmpty() && details != text(item, "title"));
  time_->setText(data::dateLabel(data::member(item, "detectedAt")));
  open_->setVisible(order.has_value());
  update();
}

QString InterventionCard::kindText() const { return kind_->property("plainText").toString(); }
QString InterventionCard::titleText() const { return title_->text(); }
QString InterventionCard::detailsText() const { return details_->isHidden() ? QString() : details_->text(); }
bool InterventionCard::hasOrderButton() const { return !open_->isHidden(); }

void InterventionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(path, theme::color(theme::white));
  p.setPen(theme::color(theme::line));
  p.drawPath(path);
}
