/*
 * Turns the learned-values document into display rows and lets the user approve proposed values,
 * singly or together. load() fetches the document, sync() brings the widgets in line with
 * document_, the error texts and busy_, and approve() posts row keys and takes over the document
 * in the reply. busy_ bars a second approval and holds back reloads on workspace changes while one
 * runs. loadSerial_ drops replies overtaken by a newer load, and loadedAt_ keeps the centre's
 * updatedAt, so a workspace change reloads only when that stamp differs.
 */
#include "features/dispatch/h3_learned_values.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/inline_banner.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace json = boost::json;

namespace h3_learned_values {

namespace {

// A value of another kind, null included, gives none, which stays apart from a real 0: for an
// approved value it selects the default, for a proposed one it means there is nothing to approve.
std::optional<double> numberOf(const json::value& v) {
  if (!v.is_number()) return std::nullopt;
  return v.to_number<double>();
}

}  // namespace

// The row order is fixed: speed factor, pickup time, dropoff time, then the restaurants by name.
// The first three exist even for an empty document, showing the defaults 1.0, 120 and 180 seconds
// as current values. Each row's key is also what the approval sends, so changing a key changes the
// request.
std::vector<H3LearnedRow> h3LearnedRows(const json::object& document, const std::function<QString(const QString&)>& restaurantName) {
  const json::object approved = data::obj(data::member(document, "approved"));
  const json::object proposal = data::obj(data::member(document, "proposal"));
  const json::object proposed = data::obj(data::member(proposal, "values"));
  std::vector<H3LearnedRow> rows;
  {
    const auto a = numberOf(data::member(approved, "speedFactor"));
    const auto p = numberOf(data::member(proposed, "speedFactor"));
    rows.push_back({QStringLiteral("speedFactor"), QStringLiteral("Araç süresi katsayısı"), h3SpeedFactorText(a.value_or(1.0)),
                    p ? std::optional<QString>(h3SpeedFactorText(*p)) : std::nullopt, false});
  }
  for (const auto& [key, label, fallback] : {std::tuple{"pickupServiceSeconds", "Restoranda alım süresi", 120.0},
                                              std::tuple{"dropoffServiceSeconds", "Teslim süresi", 180.0}}) {
    const auto a = numberOf(data::member(approved, key));
    const auto p = numberOf(data::member(proposed, key));
    rows.push_back({QString::fromLatin1(key), QString::fromUtf8(label), h3DurationText(a.value_or(fallback)),
                    p ? std::optional<QString>(h3DurationText(*p)) : std::nullopt, false});
  }
  const json::object approvedDelays = data::obj(data::member(approved, "restaurantPrepDelaySeconds"));
  const json::object proposedDelays = data::obj(data::member(proposed, "restaurantPrepDelaySeconds"));
  const json::object names = data::obj(data::member(document, "restaurantNames"));
  std::vector<QString> ids;
  std::set<QString> seen;
  // Takes each restaurant once, whether it has an approved delay, a proposed one or both: approved
  // {A, B} and proposed {B, C} give A, B, C. A restaurant with only a proposal thus gets a row
  // too, with 0 as its current delay.
  for (const json::object* delays : {&approvedDelays, &proposedDelays}) {
    for (const auto& [key, unused] : *delays) {
      (void)unused;
      const QString id = QString::fromUtf8(key.data(), int(key.size()));
      if (seen.insert(id).second) ids.push_back(id);
    }
  }
  std::vector<H3LearnedRow> restaurants;
  for (const QString& id : ids) {
    const json::value& named = data::member(names, id.toStdString());
    // The document's own name goes first; the callback is asked only when that is missing, and
    // without a callback the general word stands in.
    const QString name = named.is_null() ? (restaurantName ? restaurantName(id) : QStringLiteral("Restoran")) : data::textOf(named);
    const auto a = numberOf(data::member(approvedDelays, id.toStdString()));
    const auto p = numberOf(data::member(proposedDelays, id.toStdString()));
    restaurants.push_back({QStringLiteral("restaurant:") + id, name, h3PrepDelayText(a.value_or(0.0)),
                           p ? std::optional<QString>(h3PrepDelayText(*p)) : std::nullopt, true});
  }
  // Restaurants whose names have equal search keys stay in the order collected above, those with
  // an approved delay first.
  std::stable_sort(restaurants.begin(), restaurants.end(),
                   [](const H3LearnedRow& x, const H3LearnedRow& y) { return data::searchKey(x.label) < data::searchKey(y.label); });
  rows.insert(rows.end(), restaurants.begin(), restaurants.end());
  return rows;
}

std::optional<QString> h3LearnedComputedText(const json::object& document) {
  const json::value& at = data::member(data::member(document, "proposal"), "computedAt");
  if (at.is_null()) return std::nullopt;
  return QStringLiteral("Son hesap: ") + data::dateLabel(at);
}

// Reads all it needs from `document` before the request starts. That matters because approve()
// passes *document_, which the reply of a load still running may replace in the meantime.
Task<std::optional<json::object>> approveH3LearnedValues(Workspace& workspace, const json::object& document,
                                                         const QStringList& keys) {
  const QString centreId = workspace.centerId();
  const QString path =
      api::path(QStringLiteral("centers"), centreId, QStringLiteral("h3-learned-values"), QStringLiteral("approve"));
  json::array list;
  for (const QString& k : keys) list.push_back(json::string(k.toStdString()));
  json::object body{{"keys", std::move(list)}};
  try {
    // An unreadable stamp throws here; passing the exception on as a failed task lets approve()
    // show it in the banner like a refused request.
    json::value version = api::stampAsRead(data::member(document, "updatedAt"), api::Stamp::text);
    if (!version.is_null()) body["expectedUpdatedAt"] = std::move(version);
  } catch (...) {
    return Task<std::optional<json::object>>::failed(std::current_exception());
  }
  Workspace* ws = &workspace;
  return workspace.api()
      .mutate(path, body, QStringLiteral("POST"))
      .next(ws, [ws, centreId](const Task<json::value>& t) {
        // A reply that is not the document is never taken for an empty one.
        std::optional<json::object> reply = api::changedRecord(t.get());
        if (!reply) return reply;
        const json::value& updatedAt = data::member(*reply, "updatedAt");
        // centreId was taken before the request, so the stamp is addressed to the centre the
        // approval was for, even if another one is selected by now.
        if (!updatedAt.is_null()) ws->writeCenterMembers(centreId, json::object{{"updatedAt", updatedAt}});
        return reply;
      });
}

}  // namespace h3_learned_values

using namespace h3_learned_values;

H3LearnedValuesSection::H3LearnedValuesSection(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(4);
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, false, body);
  errorLine_->setObjectName(QStringLiteral("h3-learned-load-error"));
  errorLine_->hide();
  layout->addWidget(errorLine_);
  auto closeError = [this] {
    approveError_.reset();
    sync();
  };
  banner_ = new components::InlineBanner(QString(), Tone::danger, {.onClose = closeError}, body);
  banner_->setObjectName(QStringLiteral("h3-learned-error"));
  banner_->hide();
  layout->addWidget(banner_);
  rowsBox_ = new QWidget(body);
  rowsLayout_ = new QVBoxLayout(rowsBox_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  layout->addWidget(rowsBox_);
  computed_ = components::makeLabel(QString(), theme::TextStyle::small, body, theme::color(theme::faintInk));
  computed_->setObjectName(QStringLiteral("h3-learned-computed"));
  computed_->setContentsMargins(16, 6, 16, 0);
  computed_->hide();
  layout->addWidget(computed_);

  approveAll_ = components::makeButton(QStringLiteral("Tümünü Onayla"), QStringLiteral("outlined"));
  approveAll_->setObjectName(QStringLiteral("h3-learned-approve-all"));
  // The keys are gathered at the click from shownRows_, so they match the proposals of the last
  // sync().
  connect(approveAll_, &QPushButton::clicked, this, [this] {
    QStringList keys;
    for (const auto& r : shownRows_)
      if (r.proposed) keys << r.key;
    approve(keys);
  });
  auto* card = new components::SectionCard(QStringLiteral("Öğrenilen Değerler"), body, QString(), {approveAll_}, 0);
  card->setObjectName(QStringLiteral("settings-h3-learned"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);

  connect(&workspace_, &Workspace::changed, this, &H3LearnedValuesSection::centerChanged);
  // sync() writes through the widget pointers, so it can run only once they are all made. With no
  // document yet it leaves the section without rows until the reply of load() arrives.
  sync();
  load();
}

void H3LearnedValuesSection::load() {
  // The stamp is noted before the request goes out: if the centre changes while the request runs,
  // its updatedAt differs from loadedAt_ and centerChanged() loads again.
  loadedAt_ = data::textOf(data::member(workspace_.center(), "updatedAt"));
  const QString centreId = workspace_.centerId();
  // With loads 1 and 2 running, loadSerial_ is 2, so the reply of load 1 is dropped whichever of
  // them arrives first.
  const int serial = ++loadSerial_;
  const Task<json::value> request = api::expectRecord(
      workspace_.api().request(api::path(QStringLiteral("centers"), centreId, QStringLiteral("h3-learned-values"))));
  request.then(this, [this, serial, centreId](const Task<json::value>& t) {
    // A reply of an older load or of another centre never lands over the newer one.
    if (serial != loadSerial_ || centreId != workspace_.centerId()) return;
    if (t.isOk()) {
      document_ = data::obj(t.get());
      loadError_.reset();
    } else {
      // document_ is left alone, so a failed reload keeps the last rows on screen; sync() shows
      // this error only while there is no document.
      loadError_ = api::friendlyError(t.error());
    }
    sync();
  });
}

void H3LearnedValuesSection::centerChanged() {
  // An approval moves the centre's updatedAt itself, and approve() takes the new stamp into
  // loadedAt_, so no reload is started on its account.
  if (busy_) return;
  if (data::textOf(data::member(workspace_.center(), "updatedAt")) != loadedAt_) load();
}

// Does nothing without a document or while another approval runs. On success busy_ lasts until the
// workspace refresh has ended as well; on failure it is cleared at once and the document is loaded
// again.
void H3LearnedValuesSection::approve(const QStringList& keys) {
  if (!document_ || busy_) return;
  busy_ = true;
  approveError_.reset();
  sync();
  QPointer<H3LearnedValuesSection> self(this);
  Workspace* ws = &workspace_;
  approveH3LearnedValues(workspace_, *document_, keys)
      .then(this, [self, ws](const Task<std::optional<json::object>>& t) {
        if (!self) return;
        if (t.isOk()) {
          // Takes over the stamp the approval left in the centre, so that load() is not triggered
          // later by the section's own change.
          self->loadedAt_ = data::textOf(data::member(ws->center(), "updatedAt"));
          if (t.get()) {
            self->document_ = *t.get();
            ++self->loadSerial_;  // a load still running holds the older document
          } else {
            self->load();  // the approval went through; its reply was no document
          }
          self->sync();
          // busy_ stays set during the refresh, which keeps the buttons off and centerChanged()
          // quiet. The stamp is read again afterwards because the refresh may have brought a newer
          // one. The result is not looked at, so a failed refresh ends the busy state too.
          ws->refresh().then(self, [self, ws](const Task<void>&) {
            if (!self) return;
            self->loadedAt_ = data::textOf(data::member(ws->center(), "updatedAt"));
            self->busy_ = false;
            self->sync();
          });
          return;
        }
        self->approveError_ = api::friendlyError(t.error());
        // Cleared before sync(), which would otherwise leave the buttons disabled. The load that
        // follows fetches the current document, since the refusal may come from an updatedAt that
        // is no longer the latest.
        self->busy_ = false;
        self->sync();
        self->load();
      });
}

void H3LearnedValuesSection::sync() {
  const auto rows = document_ ? h3LearnedRows(*document_, [this](const QString& id) { return workspace_.restaurantName(id); })
                              : std::vector<H3LearnedRow>{};
  errorLine_->setMessage(loadError_.value_or(QString()));
  errorLine_->setVisible(loadError_.has_value() && !document_);
  banner_->setText(approveError_.value_or(QString()));
  banner_->setVisible(approveError_.has_value());
  const auto proposals = std::count_if(rows.begin(), rows.end(), [](const H3LearnedRow& r) { return r.proposed.has_value(); });
  // With a single proposal the row's own button does the same, so the common button appears from
  // two on.
  approveAll_->setVisible(proposals >= 2);
  approveAll_->setEnabled(!busy_);
  const auto computed = document_ ? h3LearnedComputedText(*document_) : std::nullopt;
  computed_->setText(computed.value_or(QString()));
  computed_->setVisible(computed.has_value());

  // The rows are kept by key (a reload or another row's approval keeps the focus and the
  // row under the pointer); a row is made again only when what it shows changed. The
  // restaurants' heading is an entry of its own, and a row draws the line above it.
  shownRows_ = rows;
  // `row` points into the local `rows`, so an entry is good only within this call; a null `row`
  // marks the heading.
  struct Entry {
    QString id;
    const H3LearnedRow* row;
  };
  std::vector<Entry> entries;
  bool headed = false;
  for (const auto& r : rows) {
    // h3LearnedRows() puts the restaurants last, so one heading before the first of them covers
    // them all.
    if (r.perRestaurant && !headed) {
      headed = true;
      entries.push_back({QString(), nullptr});
    }
    entries.push_back({r.key, &r});
  }
  kept_rows::follow(
      rowsLayout_, learnedRows_, entries, [](const Entry& e) { return e.row ? QStringLiteral("row:") + e.id : QStringLiteral("heading"); },
      [](const Entry& e) {
        if (!e.row) return QString();
        const H3LearnedRow& r = *e.row;
        // This text decides whether a kept row is made again, so it has to hold every value the
        // maker below draws; one left out would stay stale on screen. The "\x01" keeps a row
        // without a proposal apart from one whose proposed text is empty.
        return r.label + u'\n' + r.current + u'\n' + r.proposed.value_or(QStringLiteral("\x01")) + u'\n' +
               (r.perRestaurant ? u'1' : u'0');
      },
      [this](const Entry& e) -> QWidget* {
        if (!e.row) {
          auto* heading = components::makeLabel(QStringLiteral("Hazırlık gecikmesi"), theme::TextStyle::bodyStrong, rowsBox_);
          heading->setContentsMargins(16, 12, 16, 4);
          return heading;
        }
        const H3LearnedRow& r = *e.row;
        auto* row = new QWidget(rowsBox_);
        row->setObjectName(QStringLiteral("h3-learned-") + r.key);
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* line = new QFrame(row);
        line->setObjectName(QStringLiteral("h3-learned-rule"));
        line->setFixedHeight(1);
        theme::setRole(line, "rule");
        v->addWidget(line);
        auto* content = new QWidget(row);
        content->setMinimumHeight(36);
        v->addWidget(content);
        auto* h = new QHBoxLayout(content);
        h->setContentsMargins(16, 4, 16, 4);
        h->setSpacing(8);
        h->addWidget(components::makeLabel(r.label, r.perRestaurant ? theme::TextStyle::body : theme::TextStyle::bodyStrong, content), 1);
        auto* current = components::makeLabel(r.current, theme::TextStyle::body, content);
        current->setObjectName(QStringLiteral("h3-learned-current"));
        h->addWidget(current);
        if (r.proposed) {
          h->addWidget(components::makeLabel(QStringLiteral("→"), theme::TextStyle::body, content, theme::color(theme::mutedInk)));
          auto* proposed =
              components::makeLabel(*r.proposed, theme::TextStyle::bodyStrong, content, theme::color(theme::brand));
          proposed->setObjectName(QStringLiteral("h3-learned-proposed"));
          h->addWidget(proposed);
          auto* ok = components::makeButton(QStringLiteral("Onayla"), QStringLiteral("text"), content);
          ok->setObjectName(QStringLiteral("h3-learned-approve-") + r.key);
          // The click handler outlives this call while `r` refers to the local rows, so it takes
          // its own copy of the key.
          const QString key = r.key;
          connect(ok, &QPushButton::clicked, this, [this, key] { approve({key}); });
          h->addWidget(ok);
        }
        return row;
      });
  // A row under another row of its group has the line above it; the first of a group not.
  bool first = true;
  for (const Entry& e : entries) {
    if (!e.row) {
      first = true;
      continue;
    }
    // Set on kept rows too, since a row can become the first of its group when those before it go.
    // The speed factor and the first restaurant have no line; the pickup and dropoff rows do.
    if (auto* line = learnedRows_.value(QStringLiteral("row:") + e.id).widget->findChild<QFrame*>(QStringLiteral("h3-learned-rule")))
      line->setVisible(!first);
    first = false;
  }
  // busy_ is not part of the compared text, so kept rows would otherwise hold buttons in the state
  // of an earlier sync().
  for (QPushButton* b : rowsBox_->findChildren<QPushButton*>()) b->setEnabled(!busy_);
}
