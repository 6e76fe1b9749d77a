/*
 * Shows a centre's announcements under two tabs, a recent list and an archive read page by page.
 * Announcements swaps the body when a tab is chosen: the recent tab is a ResourceView whose rows
 * are matched by id across reloads, and the archive tab is a BroadcastArchive. The archive asks
 * for its first page when built and appends later pages below the rows it already holds. Both tabs
 * drop records of other centres through ofCentre and draw the rest with _announcementRow.
 */
#include "features/messages/announcements.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

namespace json = boost::json;

namespace {
// A record whose centerId is missing or null belongs to no single centre and is shown in all of
// them. Otherwise the id must equal the given centre's.
bool ofCentre(const json::object& record, const QString& centre) {
  const auto* c = record.if_contains("centerId");
  return !c || c->is_null() || data::textOf(*c) == centre;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  return line;
}
}  // namespace

namespace messages {

QWidget* _announcementRow(const json::object& record, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("announcement-") + data::textOf(data::member(record, "id")));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(16, 12, 16, 12);
  h->setSpacing(12);
  auto* icon = new QLabel(row);
  icon->setPixmap(theme::iconPixmap(QStringLiteral("megaphone"), QColor(theme::brand), 20));
  h->addWidget(icon, 0, Qt::AlignTop);
  auto* v = new QVBoxLayout;
  v->setSpacing(3);
  v->addWidget(components::makeLabel(data::textOf(data::member(record, "title")), theme::TextStyle::bodyStrong, row));
  auto* body = components::makeLabel(data::textOf(data::member(record, "body")), theme::TextStyle::body, row);
  body->setWordWrap(true);
  v->addWidget(body);
  const auto* published = record.if_contains("publishedAt");
  // The publication time is preferred; a record without one, or with null, is dated by its
  // creation.
  const json::value& when = published && !published->is_null() ? *published : data::member(record, "createdAt");
  auto* date = components::makeLabel(data::dateLabel(when), theme::TextStyle::small, row, QColor(theme::faintInk));
  date->setObjectName(QStringLiteral("announcement-date"));
  v->addWidget(date);
  h->addLayout(v, 1);
  return row;
}

namespace {

// Holds the tabs and, below them, one body widget at a time.
class Announcements : public QWidget {
 public:
  Announcements(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("announcements"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 16, 12);
    tabs_ = new components::FilterTabs(
        {{std::nullopt, QStringLiteral("announcements-recent"), QStringLiteral("Son 7 Gün"), 0},
         {std::nullopt, QStringLiteral("announcements-archive"), QStringLiteral("Arşiv"), 1}},
        0, [this](const QVariant& value) { showTab(value.toInt()); });
    top->addWidget(tabs_);
    top->addStretch(1);
    v->addLayout(top);
    v->addWidget(divider(this));
    body_ = new QVBoxLayout;
    v->addLayout(body_, 1);
    // Comes last because showTab needs both tabs_ and body_.
    showTab(0);
  }

 private:
  // Each tab's list is made anew when its tab is chosen, so it loads again.
  void showTab(int tab) {
    tabs_->setValue(tab);
    // Hidden at once because deleteLater() acts only when control returns to the event loop; until
    // then the old body would show beside the new one. Deleting later also lets a handler that is
    // still running finish.
    if (current_) {
      current_->hide();
      current_->deleteLater();
    }
    if (tab == 1) {
      current_ = new BroadcastArchive(workspace_, this);
    } else {
      auto* content = new QScrollArea;
      content->setWidgetResizable(true);
      content->setFrameShape(QFrame::NoFrame);
      auto* list = new QWidget;
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(0);
      content->setWidget(list);
      Workspace* ws = &workspace_;
      auto* view = new ResourceView(
          workspace_.clock(), ResourceView::Reads::list,
          [ws] { return ws->api().request(QStringLiteral("/broadcast-notifications")); }, content,
          [ws, list, rows, kept = std::make_shared<QHash<QString, kept_rows::MadeRow>>()](
              const json::value& data, const std::function<void()>&) {
            // A reload keeps the rows by announcement (and the scroll and the row under the
            // pointer); a divider goes before every row but the first.
            struct Entry {
              QString id;
              const json::object* record;
            };
            // The entries point into `all`, which lives until the rows are placed.
            const json::array all = data::rows(data);
            std::vector<Entry> entries;
            for (const auto& r : all) {
              const auto& record = r.as_object();
              if (!ofCentre(record, ws->centerId())) continue;
              const QString id = data::textOf(data::member(record, "id"));
              // Each divider is named after the row below it. Records a, b and c give row:a,
              // divider:b, row:b, divider:c, row:c, so the names stay unique and a divider keeps
              // its row when the list is matched again.
              if (!entries.empty()) entries.push_back({QStringLiteral("divider:") + id, nullptr});
              entries.push_back({QStringLiteral("row:") + id, &record});
            }
            if (entries.empty()) entries.push_back({QStringLiteral("empty"), nullptr});
            // Added on the first fill only; it takes up the spare height so that the rows are not
            // stretched.
            if (rows->count() == 0) rows->addStretch(1);
            kept_rows::follow(
                rows, *kept, entries, [](const Entry& e) { return e.id; },
                [](const Entry& e) { return e.record ? QString::fromStdString(json::serialize(*e.record)) : QString(); },
                [list](const Entry& e) -> QWidget* {
                  if (e.record) return _announcementRow(*e.record, list);
                  if (e.id.startsWith(QLatin1String("divider:"))) return divider(list);
                  return new components::EmptyState(QStringLiteral("Henüz Duyuru Yok"), QString(), QStringLiteral("megaphone"),
                                                    nullptr, list);
                });
          },
          QVariant(), std::nullopt, this);
      view->setObjectName(QStringLiteral("announcements-recent-list"));
      current_ = view;
    }
    body_->addWidget(current_, 1);
  }

  Workspace& workspace_;
  components::FilterTabs* tabs_;
  QVBoxLayout* body_;
  // A QPointer, so it turns null if the body is destroyed by something else.
  QPointer<QWidget> current_;
};

}  // namespace

QWidget* makeAnnouncements(Workspace& workspace, QWidget* parent) { return new Announcements(workspace, parent); }

}  // namespace messages

BroadcastArchive::BroadcastArchive(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("broadcast-archive"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  // Rows get a layout of their own inside the column, so appended pages land above the loader, the
  // empty state, the error line and the button.
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  column->addLayout(rows_);
  loader_ = new velmora_loader::VelmoraLoadingView(28, list);
  empty_ = new components::EmptyState(QStringLiteral("Arşiv Boş"), QString(), QStringLiteral("parcel"), nullptr, list);
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, true, list);
  more_ = components::makeButton(QStringLiteral("Daha Fazla"), QStringLiteral("outlined"), list);
  more_->setObjectName(QStringLiteral("archive-more"));
  connect(more_, &QPushButton::clicked, this, &BroadcastArchive::load);
  column->addWidget(loader_);
  column->addWidget(empty_);
  column->addWidget(errorLine_);
  column->addWidget(more_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  scroll->setWidget(list);
  v->addWidget(scroll);
  load();
}

// Where the next page starts, counting the records already received. If a page of 30 holds 12 of
// other centres, 18 are held and 12 skipped, so the next offset is 30.
int BroadcastArchive::nextOffset() const { return int(held_.size()) + int(skipped_.size()); }

void BroadcastArchive::load() {
  // The service counts every record it passed, other centres' too: the offset adds the
  // distinct ones it skipped, or the same page of them would come back for ever.
  const int offset = nextOffset();
  loading_ = true;
  error_.reset();
  sync();
  // Numbers this request, so that a reply overtaken by a later load() is dropped below instead of
  // adding its rows or ending the newer load's waiting state.
  const int serial = ++serial_;
  QPointer<BroadcastArchive> self(this);
  workspace_.api()
      .request(QStringLiteral("/broadcast-notifications/archive?limit=%1&offset=%2").arg(kPageSize).arg(offset))
      .then(this, [self, serial](const Task<json::value>& t) {
        if (serial != self->serial_) return;
        self->loading_ = false;
        // Whatever is thrown in here, for example by as_object() on an entry that is no object,
        // ends as error_. Records taken before that stay in held_ and on screen, and count in the
        // offset when the user tries again.
        try {
          const json::object reply = api::recordOf(t.get());
          QSet<QString> ids;
          for (const auto& h : self->held_) ids.insert(data::textOf(data::member(h, "id")));
          const QString centre = self->workspace_.centerId();
          for (const auto& r : data::rows(data::member(reply, "notifications"))) {
            const auto& record = r.as_object();
            const QString id = data::textOf(data::member(record, "id"));
            if (!ofCentre(record, centre)) {
              // A set, so a foreign record that comes twice still moves the offset by one.
              self->skipped_.insert(id);
              continue;
            }
            // Pages can overlap when announcements are added between two requests, as that moves
            // older ones further down. A record already shown is passed over here.
            if (ids.contains(id)) continue;
            ids.insert(id);
            // Checked before the record is added, so the very first row gets no divider and the
            // first row of a later page does.
            if (self->held_.size() > 0) self->rows_->addWidget(divider(self->rows_->parentWidget()));
            self->rows_->addWidget(messages::_announcementRow(record, self->rows_->parentWidget()));
            self->held_.push_back(record);
          }
          const auto& more = data::member(reply, "hasMore");
          // A missing or non-boolean hasMore counts as the end of the archive.
          self->hasMore_ = more.is_bool() && more.get_bool();
        } catch (...) {
          self->error_ = api::friendlyError(std::current_exception());
        }
        self->sync();
      });
}

// Derives what is visible from the state, and must run after each change to it. The loader hides
// the error and the button; an error hides the button and the empty state, leaving retry to the
// error line. Rows already held stay visible throughout.
void BroadcastArchive::sync() {
  const bool any = !held_.empty();
  loader_->setVisible(loading_);
  empty_->setVisible(!any && !loading_ && !error_);
  errorLine_->setVisible(error_.has_value() && !loading_);
  errorLine_->setMessage(error_.value_or(QString()));
  more_->setVisible(any && !loading_ && !error_ && hasMore_);
}
