/*
 * Draws the simulator settings from one server view and turns the page's buttons into server
 * calls. Replies and placements reach adopt(), which stores the view and fits the scenario points
 * to it; refresh() then rewrites visibility, texts and enabled states from view_, busy_ and the
 * two error texts. Handlers therefore change state first and call refresh() last. Starting and
 * removing go through run(), which admits one change at a time. The two fleet lists keep only
 * their open flag and row widgets, and take everything else from setState(), so repeated polls
 * update labels instead of rebuilding rows.
 */
#include "features/couriers/test_couriers_page.h"

#include "core/api.h"
#include "core/workspace.h"
#include "features/zones/test_points.h"
#include "features/zones/test_points_dialog.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/page_heading.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <set>

namespace json = boost::json;
using namespace test_couriers;

namespace {

// Wraps by default; the input hints and the row trailers, which must stay on one line, turn
// wrapping off afterwards.
QLabel* note(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  theme::setRole(l, "table-muted");
  return l;
}

QFrame* card(QWidget* parent) {
  auto* f = new QFrame(parent);
  theme::setRole(f, "card");
  return f;
}

// Works on a copy, so the caller has to hand the result back to setFont().
QFont bold(QFont f) {
  f.setBold(true);
  return f;
}

}  // namespace

// Builds the fixed widgets once; setState() later changes only their contents. Object names derive
// from the prefix, so "test-couriers" yields "test-couriers-list", "test-couriers-toggle",
// "test-couriers-add" and so on, while rows use rowPrefix. Changing a prefix renames them all.
TestFleetSection::TestFleetSection(const QString& prefix, const QString& rowPrefix, const QString& addText,
                                   std::function<void()> onAdd, std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent), prefix_(prefix), rowPrefix_(rowPrefix) {
  setObjectName(prefix + QStringLiteral("-list"));
  theme::setRole(this, "card");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 10, 16, 10);
  v->setSpacing(6);
  auto* head = new QHBoxLayout;
  toggle_ = components::makeButton(QString(), QStringLiteral("text"), this);
  toggle_->setObjectName(prefix + QStringLiteral("-toggle"));
  toggle_->setFont(bold(toggle_->font()));
  // the mark follows the text
  toggle_->setLayoutDirection(Qt::RightToLeft);
  connect(toggle_, &QPushButton::clicked, this, [this] { setOpen(!open_); });
  head->addWidget(toggle_, 0, Qt::AlignLeft);
  title_ = new QLabel(this);
  title_->setObjectName(prefix + QStringLiteral("-title"));
  title_->setFont(bold(title_->font()));
  head->addWidget(title_);
  head->addStretch(1);
  add_ = components::makeButton(addText, QStringLiteral("outlined"), this);
  add_->setObjectName(prefix + QStringLiteral("-add"));
  // The callback is copied into the connection, so it lives as long as the button's connection
  // does; an empty function makes the click do nothing.
  connect(add_, &QPushButton::clicked, this, [onAdd] {
    if (onAdd) onAdd();
  });
  head->addWidget(add_);
  // outlined in red: it removes every record of the list
  remove_ = components::makeButton(QStringLiteral("Hepsini Kaldır"), QStringLiteral("outlined"), this);
  remove_->setObjectName(prefix + QStringLiteral("-remove"));
  theme::setRole(remove_, "danger-outline");
  connect(remove_, &QPushButton::clicked, this, [onRemove] {
    if (onRemove) onRemove();
  });
  head->addWidget(remove_);
  v->addLayout(head);
  full_ = note(QString(), this);
  full_->setObjectName(prefix + QStringLiteral("-full"));
  v->addWidget(full_);
  rowsBox_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rowsBox_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  v->addWidget(rowsBox_);
  // Has to stay last: it writes to every widget created above, and gives the section a consistent
  // look before the page sends its first state.
  setState({});
}

// Looks up by the key setState() made, not strictly by the record's id: a row without an id is
// found under its position, such as "#1". Gives null for an unknown key.
QWidget* TestFleetSection::rowWidget(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second.row;
}

// The flag is kept even while the list is empty, so a section left open shows its rows again as
// soon as some arrive.
void TestFleetSection::setOpen(bool open) {
  open_ = open;
  syncHeading();
}

// Reads heading_, open_ and order_, so it must run after any of them changes. With rows, the
// toggle carries the heading: "Test kuryeleri · 3" becomes "Test kuryeleri · 3 · Göster" when
// closed. Without rows there is nothing to unfold, and the plain title takes its place.
void TestFleetSection::syncHeading() {
  const bool hasRows = !order_.empty();
  toggle_->setVisible(hasRows);
  title_->setVisible(!hasRows);
  title_->setText(heading_);
  toggle_->setText(heading_ + QStringLiteral(" · ") + (open_ ? QStringLiteral("Gizle") : QStringLiteral("Göster")));
  toggle_->setIcon(QIcon(theme::chevronPixmap(open_, theme::color(theme::brand), 18)));
  rowsBox_->setVisible(open_ && hasRows);
}

// Brings the list in line with the given state in four steps: make a unique key per row, drop
// widgets whose key is gone, create or update the rest, then restore the order. Widgets are
// matched by key, so a row whose id stays the same keeps its widget when its name or load changes.
void TestFleetSection::setState(const State& state) {
  // Binds by position, so these names must follow the order in which State declares its fields.
  const auto& [heading, rows, canAdd, canRemove, fullNote] = state;
  heading_ = heading;
  add_->setEnabled(canAdd);
  remove_->setEnabled(canRemove);
  full_->setText(fullNote);
  full_->setVisible(!fullNote.isEmpty());

  // rows by id: the ones gone are dropped, new ones made, the others keep their widgets
  std::vector<QString> order;
  std::set<QString> seen;
  // Keys must be unique because they index rows_. Ids "a", empty, "a" give the keys "a", "#1" and
  // "a+": an empty id takes its position, and a repeated one grows a plus sign until it is free.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QString key = rows[i].id.isEmpty() ? QStringLiteral("#%1").arg(i) : rows[i].id;
    while (seen.count(key)) key += QLatin1Char('+');
    seen.insert(key);
    order.push_back(key);
  }
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (!seen.count(it->first)) {
      // Taken out of the layout at once, because deleteLater() only deletes the widget when
      // control returns to the event loop. erase() then supplies the next valid iterator.
      rowsLayout_->removeWidget(it->second.row);
      it->second.row->deleteLater();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  // order[i] is the key of rows[i]; the two lists run in parallel here.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto it = rows_.find(order[i]);
    if (it == rows_.end()) {
      // A new row is not put into the layout here. Its key makes the order differ from the old
      // one, so the reordering step below adds it.
      RowWidgets w;
      w.row = new QWidget(rowsBox_);
      w.row->setObjectName(rowPrefix_ + order[i]);
      w.row->setMinimumHeight(36);
      auto* column = new QVBoxLayout(w.row);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      w.line = new QFrame(w.row);
      w.line->setFrameShape(QFrame::HLine);
      column->addWidget(w.line);
      auto* line = new QHBoxLayout;
      line->setContentsMargins(0, 8, 0, 8);
      w.name = new QLabel(w.row);
      w.name->setObjectName(rowPrefix_ + order[i] + QStringLiteral("-name"));
      line->addWidget(w.name, 1);
      w.trailing = note(QString(), w.row);
      w.trailing->setWordWrap(false);
      w.trailing->setObjectName(rowPrefix_ + order[i] + QStringLiteral("-load"));
      line->addWidget(w.trailing);
      column->addLayout(line);
      it = rows_.emplace(order[i], w).first;
    }
    it->second.name->setText(rows[i].name);
    it->second.trailing->setText(rows[i].trailing);
    it->second.trailing->setVisible(!rows[i].trailing.isEmpty());
    // Set again on every pass, since a row can move to or from the first place, which has no line
    // above it.
    it->second.line->setVisible(i > 0);
  }
  // keep the layout in the view's order (widgets are moved, not made again)
  bool inOrder = order_ == order;
  // A row added, dropped or moved makes the key lists differ, so this one test covers all three.
  // Every row is taken out before any is added because addWidget() appends: going from a, b to c,
  // a, b needs c in front. An unchanged order leaves the layout alone.
  if (!inOrder) {
    for (const auto& key : order) rowsLayout_->removeWidget(rows_.at(key).row);
    for (const auto& key : order) rowsLayout_->addWidget(rows_.at(key).row);
  }
  // Stored before syncHeading(), which decides from order_ whether there are rows to show.
  order_ = std::move(order);
  syncHeading();
}

// Builds all widgets once, then calls refresh() for the state without a view and load() for the
// first view. The inputs, labels and fleet sections must exist before either call, since refresh()
// writes to them without checking.
TestCouriersSettings::TestCouriersSettings(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("test-couriers-page"));
  setMaximumWidth(920);
  // Created before the first load() because the reply handler schedules it. The page is its
  // parent, so the poll goes away with the page its callback points to.
  poll_ = new TestScenarioPoll(workspace_.clock(), [this] { load(); }, this);
  auto* layout = new QVBoxLayout(this);
  // Where every page of the settings starts, its scroll bar 12 px to the right of it.
  layout->setContentsMargins(0, 0, 12, 24);
  layout->setSpacing(12);
  layout->addWidget(new components::PageHeading(
      QStringLiteral("Simülatör"),
      QStringLiteral("Hesapsız, sunucunun yönettiği kuryeler ve restoranlar. Teslimleri kazanç ve cari hesaplara yazılmaz.")));
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, false, this);
  layout->addWidget(errorLine_);
  unavailable_ =
      new components::InlineBanner(QStringLiteral("Bu takip merkezinde test kuryeleri açık değil."), Tone::info, this);
  unavailable_->setObjectName(QStringLiteral("test-couriers-unavailable"));
  layout->addWidget(unavailable_);

  content_ = new QWidget(this);
  auto* cl = new QVBoxLayout(content_);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(12);
  auto closeError = [this] {
    actionError_.clear();
    refresh();
  };
  actionErrorBanner_ = new components::InlineBanner(QString(), Tone::danger, {.onClose = closeError}, content_);
  actionErrorBanner_->setObjectName(QStringLiteral("test-couriers-error"));
  cl->addWidget(actionErrorBanner_);

  // the scenario card
  auto* scenario = card(content_);
  scenario->setObjectName(QStringLiteral("test-scenario"));
  auto* sl = new QVBoxLayout(scenario);
  sl->setContentsMargins(16, 12, 16, 12);
  auto* title = new QLabel(QStringLiteral("Test Senaryosu"), scenario);
  title->setFont(bold(title->font()));
  sl->addWidget(title);
  auto* grid = new QHBoxLayout;
  for (const auto& f : testScenarioFields()) {
    auto* col = new QVBoxLayout;
    col->addWidget(note(f.label, scenario));
    auto* e = new QLineEdit(f.initial, scenario);
    e->setObjectName(QStringLiteral("test-scenario-") + f.key);
    e->setFixedWidth(160);
    e->setInputMethodHints(Qt::ImhDigitsOnly);
    // Admits digits only, and also an empty field. It does not cap the value; typeInput() does
    // that against the current limits.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    const QString key = f.key;
    // textEdited reports edits by the user, not setText(), so the correction typeInput() writes
    // back does not call it again. The key is captured by copy.
    connect(e, &QLineEdit::textEdited, this, [this, key](const QString& t) { typeInput(key, t); });
    inputs_[f.key] = e;
    col->addWidget(e);
    auto* hint = note(QString(), scenario);
    hint->setObjectName(QStringLiteral("test-scenario-") + f.key + QStringLiteral("-hint"));
    hint->setWordWrap(false);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    hints_[f.key] = hint;
    col->addWidget(hint);
    grid->addLayout(col);
  }
  start_ = components::makeButton(QStringLiteral("Senaryoyu Başlat"), QStringLiteral("filled"), scenario);
  start_->setObjectName(QStringLiteral("test-scenario-start"));
  connect(start_, &QPushButton::clicked, this, &TestCouriersSettings::startScenario);
  grid->addWidget(start_, 0, Qt::AlignVCenter);
  grid->addStretch();
  sl->addLayout(grid);
  auto* pointsRow = new QHBoxLayout;
  const QIcon placeIcon = theme::icon(QStringLiteral("place"), QColor(theme::brand));
  dropoffs_ = components::makeButton(QString(), QStringLiteral("text"), scenario);
  dropoffs_->setObjectName(QStringLiteral("test-scenario-dropoffs"));
  dropoffs_->setIcon(placeIcon);
  connect(dropoffs_, &QPushButton::clicked, this, [this] { editPoints(true); });
  starts_ = components::makeButton(QString(), QStringLiteral("text"), scenario);
  starts_->setObjectName(QStringLiteral("test-scenario-courier-starts"));
  starts_->setIcon(placeIcon);
  connect(starts_, &QPushButton::clicked, this, [this] { editPoints(false); });
  pointsRow->addWidget(dropoffs_);
  pointsRow->addWidget(starts_);
  pointsRow->addStretch();
  sl->addLayout(pointsRow);
  limits_ = note(QString(), scenario);
  limits_->setObjectName(QStringLiteral("test-scenario-limits"));
  sl->addWidget(limits_);
  progress_ = new QLabel(scenario);
  progress_->setObjectName(QStringLiteral("test-scenario-progress"));
  sl->addWidget(progress_);
  end_ = new QLabel(scenario);
  end_->setObjectName(QStringLiteral("test-scenario-end"));
  sl->addWidget(end_);
  cl->addWidget(scenario);

  couriers_ = new TestFleetSection(QStringLiteral("test-couriers"), QStringLiteral("test-courier-"), QStringLiteral("Test Kuryesi Ekle"),
                                   [this] { place(true); }, [this] { removeAll(); }, content_);
  cl->addWidget(couriers_);
  restaurants_ = new TestFleetSection(QStringLiteral("test-restaurants"), QStringLiteral("test-restaurant-"),
                                      QStringLiteral("Test Restoranı Ekle"), [this] { place(false); },
                                      [this] { removeTestRestaurants(); }, content_);
  cl->addWidget(restaurants_);
  layout->addWidget(content_);
  layout->addStretch();
  // Settles the page before any reply: without a view, the content and the unavailable banner are
  // both hidden.
  refresh();
  // the main area's coverage comes with the centre's zones; read them when not yet there
  if (workspace_.zones().empty()) workspace_.loadZones().then(this, [this](const Task<void>&) { refresh(); });
  load();
}

// Null for an unknown key. Callers that ask for "couriers" and "orders" use the result unchecked,
// so testScenarioFields() has to keep both keys.
QLineEdit* TestCouriersSettings::input(const QString& key) const {
  const auto it = inputs_.find(key);
  return it == inputs_.end() ? nullptr : it->second;
}

// Worked out from the workspace's zones on every call, so zones that arrive later count without
// any copy to update. An empty result means there is no main area to place points in.
json::array TestCouriersSettings::coverage() const { return test_points::mainAreaCoverage(workspace_.zones()); }

// Collects the texts, limits, points and view as they are now. None means the inputs do not make a
// valid scenario; refresh() uses that to disable the start and point buttons.
std::optional<json::object> TestCouriersSettings::body() const {
  std::map<QString, QString> texts;
  for (const auto& [k, e] : inputs_) texts[k] = e->text();
  return scenarioBody(texts, testCourierLimitsOf(view_), points_, view_);
}

// Needed after an input or the view changes, since the number of courier starts depends on both:
// the couriers typed less those that already exist.
void TestCouriersSettings::fit() {
  std::map<QString, QString> texts;
  for (const auto& [k, e] : inputs_) texts[k] = e->text();
  fitPoints(points_, texts, view_, coverage());
}

// Runs fit() on the given points, so their numbers still follow the inputs rather than the caller.
void TestCouriersSettings::setScenarioPoints(ScenarioPoints points) {
  points_ = std::move(points);
  fit();
  refresh();
}

// Caps the field at its current maximum, then refits the points and redraws. With a maximum of 20,
// typing 250 leaves "20" with the cursor at 2. After a real edit the field already holds the text,
// so its own cursor counts; for a text it does not hold yet, the cursor starts at the end.
void TestCouriersSettings::typeInput(const QString& key, const QString& text) {
  QLineEdit* e = input(key);
  if (!e) return;
  const TestLimitFormatter formatter{testScenarioMax(key, testCourierLimitsOf(view_))};
  const int cursor = e->text() == text ? e->cursorPosition() : static_cast<int>(text.size());
  const auto edit = formatter.formatEditUpdate(e->text(), text, cursor);
  // Written only when it differs, because setText() moves the cursor and clears the undo history.
  // The cursor is set afterwards for the same reason.
  if (e->text() != edit.text) e->setText(edit.text);
  e->setCursorPosition(edit.cursor);
  fit();
  refresh();
}

// Reads the view for the current centre. The path is built inside a try because a failure there
// has to end as a message on the page, and only when no view is on screen.
void TestCouriersSettings::load() {
  const QString centerId = workspace_.centerId();
  QString path;
  try {
    path = testCouriersPath(centerId);
  } catch (...) {
    if (!view_) loadError_ = api::friendlyError(std::current_exception());
    refresh();
    return;
  }
  workspace_.api().request(path).then(this, [this, centerId](const Task<json::value>& t) {
    // A reply for a centre that has since been left is dropped whole: it touches neither the view,
    // the errors nor the poll.
    if (centerId != workspace_.centerId()) return;
    try {
      adopt(api::recordOf(t.get()));
      loadError_.clear();
    } catch (...) {
      // a failed reload keeps the view on screen without a word
      if (!view_) loadError_ = api::friendlyError(std::current_exception());
    }
    // Also runs after a failed reload, with the last good view still in view_, so one failure does
    // not end the polling of a running scenario.
    poll_->schedule(view_);
    refresh();
  });
}

// Stores the view before fit(), which reads it. Does not redraw, so the caller has to follow with
// refresh().
void TestCouriersSettings::adopt(const json::object& view) {
  view_ = view;
  fit();
}

// More than a query: without an area it sets the error text and redraws. Callers test it last, so
// a busy page does not show this message.
bool TestCouriersSettings::areaReady() {
  if (!coverage().empty()) return true;
  actionError_ = QStringLiteral("Ana çalışma alanı gerekli.");
  refresh();
  return false;
}

// Sends one change and takes over the view it returns. With replyHoldsView the view is read from
// the reply's "view" member, otherwise the reply itself is taken as the view. A call made while
// another is under way is dropped, not queued.
void TestCouriersSettings::run(const QString& path, const json::object& body, bool replyHoldsView) {
  // Checked again here because the callers looked at busy_ before asking for confirmation, and the
  // answer comes later.
  if (busy_) return;
  busy_ = true;
  actionError_.clear();
  refresh();
  workspace_.api().mutate(path, body).then(this, [this, replyHoldsView](const Task<json::value>& t) {
    try {
      const json::value reply = t.get();
      // The view the change gives back is taken only when it is one; otherwise the change
      // went through, and the view is read again rather than taken as empty.
      if (const auto view = api::changedRecord(replyHoldsView ? data::member(reply, "view") : reply))
        adopt(*view);
      else
        load();
    } catch (...) {
      actionError_ = api::friendlyError(std::current_exception());
    }
    // Reached after success and failure alike, and before refresh(), which would otherwise keep
    // the inputs and buttons disabled.
    busy_ = false;
    poll_->schedule(view_);
    refresh();
  });
}

// The body is built at the click and captured by copy, so what is sent is what was confirmed, even
// if a poll replaces the view while the question is open.
void TestCouriersSettings::startScenario() {
  const auto b = body();
  if (!b || busy_) return;
  // The input states the total wanted, not the number to add: 10 typed with 4 existing test
  // couriers means 6 are added.
  const std::int64_t add = couriersToAdd(input(QStringLiteral("couriers"))->text(), view_);
  const std::int64_t existing = static_cast<std::int64_t>(testCouriersOf(view_).size());
  components::confirm(this, QStringLiteral("Senaryo başlatılsın mı?"),
                      test_points::testScenarioConfirmText(static_cast<int>(add), static_cast<int>(existing)), QStringLiteral("Başlat"))
      .then(this, [this, b](const Task<bool>& yes) {
        if (yes.isOk() && yes.get()) run(testScenarioPath(workspace_.centerId()), *b);
      });
}

// Opens the map for the drop-offs or the courier starts. The points are handed over as a copy, so
// leaving the map without a result keeps the earlier ones.
void TestCouriersSettings::editPoints(bool dropoffs) {
  if (busy_ || !areaReady()) return;
  const auto area = coverage();
  // Both counts are held to at most 100000 in 64 bits before narrowing to int. Text that is not a
  // number reads as 0, and 250000 becomes 100000. The count matters only when no points are kept
  // yet and random ones are made.
  const int count = static_cast<int>(dropoffs ? std::min<std::int64_t>(100000, std::max<std::int64_t>(0, input(QStringLiteral("orders"))->text().toLongLong()))
                                              : std::min<std::int64_t>(100000, couriersToAdd(input(QStringLiteral("couriers"))->text(), view_)));
  test_points::TestPointsMapOptions options;
  options.editKind = dropoffs ? test_points::TestPinKind::dropoff : test_points::TestPinKind::courier;
  options.fixed = test_points::testViewPins(view_, !dropoffs);
  const auto& current = dropoffs ? points_.dropoffs : points_.courierStarts;
  options.points = current ? *current : test_points::randomMainAreaPoints(area, count);
  test_points::showTestPointsMap(this, area, dropoffs ? QStringLiteral("Teslim Noktaları") : QStringLiteral("Kurye Başlangıçları"), options)
      .then(this, [this, dropoffs](const Task<std::optional<std::vector<data::Point>>>& t) {
        // An empty optional means there is nothing to take over. A result holding an empty list
        // still counts and replaces the points.
        if (t.isOk() && t.get()) (dropoffs ? points_.dropoffs : points_.courierStarts) = *t.get();
        poll_->schedule(view_);
        refresh();
      });
}

// Adds couriers or restaurants through the map's own place mode instead of run(), so busy_ stays
// untouched. It needs a view, because the place mode starts from it.
void TestCouriersSettings::place(bool courier) {
  if (busy_ || !view_ || !areaReady()) return;
  actionError_.clear();
  refresh();
  // The callback is handed to the place mode and may be called after the page is gone; the pointer
  // then reads null and the view is ignored.
  QPointer<TestCouriersSettings> self(this);
  test_points::TestPointsMapOptions options;
  options.editKind = courier ? test_points::TestPinKind::courier : test_points::TestPinKind::restaurant;
  options.fixed = test_points::testViewPins(view_, true);
  options.place = test_points::simulatorPlaceMode(options.editKind, *view_, workspace_.api(), workspace_.centerId(),
                                                  [self](const json::object& v) {
                                                    if (self) {
                                                      self->adopt(v);
                                                      self->refresh();
                                                    }
                                                  });
  test_points::showTestPointsMap(this, coverage(), courier ? QStringLiteral("Test Kuryesi Ekle") : QStringLiteral("Test Restoranı Ekle"),
                                 options)
      .then(this, [this](const Task<std::optional<std::vector<data::Point>>>&) { poll_->schedule(view_); });
}

void TestCouriersSettings::removeAll() {
  if (busy_) return;
  components::confirm(this, QStringLiteral("Test kuryeleri silinsin mi?"), QStringLiteral("Test kuryeleri ve test siparişleri kalıcı olarak silinir."),
                      QStringLiteral("Hepsini Kaldır"), true)
      .then(this, [this](const Task<bool>& yes) {
        if (yes.isOk() && yes.get()) run(testCouriersPath(workspace_.centerId()) + QStringLiteral("/remove"), {});
      });
}

// Asks with the total, the larger of the stated count and the listed rows: 5 stated with 3 listed
// asks about 5. With none, no question appears.
void TestCouriersSettings::removeTestRestaurants() {
  const std::int64_t n = testRestaurantTotal(view_);
  if (busy_ || n == 0) return;
  components::confirm(this, testRestaurantsConfirmTitle(n), QStringLiteral("Restoranlar ve siparişleri kalıcı olarak silinir."),
                      QStringLiteral("Sil"), true)
      .then(this, [this](const Task<bool>& yes) {
        // The last argument tells run() to look for the new view inside the reply's "view" member.
        if (yes.isOk() && yes.get()) run(testRestaurantsRemovePath(workspace_.centerId()), {}, true);
      });
}

// Rewrites the page from the current state and can be called at any time. It changes no state
// itself, which is why each handler can end with it.
void TestCouriersSettings::refresh() {
  const auto limits = testCourierLimitsOf(view_);
  errorLine_->setVisible(!view_ && !loadError_.isEmpty());
  errorLine_->setMessage(loadError_);
  const bool isAvailable = testViewAvailable(view_);
  // Separates three cases: no view shows at most the load error, a view that keeps the simulator
  // closed shows this banner, and an open one shows the content.
  unavailable_->setVisible(view_ && !isAvailable);
  content_->setVisible(isAvailable);
  actionErrorBanner_->setText(actionError_);
  actionErrorBanner_->setVisible(!actionError_.isEmpty());
  // Everything below sits in content_, which is hidden without a view, so its old texts can stay.
  if (!view_) return;

  const auto b = body();
  for (const auto& f : testScenarioFields()) {
    // The index finds an existing entry because the constructor filled inputs_ and hints_ from the
    // same field list; an unknown key would insert a null pointer.
    QLineEdit* e = inputs_[f.key];
    const QString hint = QStringLiteral("en fazla ") + QString::number(testScenarioMax(f.key, limits));
    hints_[f.key]->setText(f.optional ? QStringLiteral("Otomatik · ") + hint : hint);
    e->setEnabled(!busy_);
  }
  start_->setEnabled(!busy_ && b.has_value());
  // Shows 0 orders while any input is invalid, since the number comes from the validated body and
  // not from the text.
  const std::int64_t orders = b ? data::integer(data::member(*b, "orders")) : 0;
  const std::int64_t add = couriersToAdd(input(QStringLiteral("couriers"))->text(), view_);
  dropoffs_->setText(test_points::testPointsRowText(QStringLiteral("Teslim Noktaları"), static_cast<int>(orders)) +
                     QStringLiteral(" · Değiştir"));
  // Capped before the cast to int, so 5000000000 couriers would show as 2147483647 rather than
  // wrap.
  starts_->setText(test_points::testPointsRowText(QStringLiteral("Kurye Başlangıçları"), static_cast<int>(std::min<std::int64_t>(add, INT32_MAX))) +
                   QStringLiteral(" · Değiştir"));
  dropoffs_->setEnabled(!busy_ && b.has_value());
  starts_->setEnabled(!busy_ && b.has_value());
  const auto scenario = testScenarioOf(view_);
  progress_->setVisible(scenario.has_value());
  end_->setVisible(scenario.has_value());
  if (scenario) {
    progress_->setText(testScenarioProgressText(*scenario));
    end_->setText(testScenarioEndText(*scenario));
  }
  // at() throws on a missing key, so the limits must hold all four names. The values fill %1 to %4
  // in the order of the calls.
  limits_->setText(QStringLiteral("Bu takip merkezinde en fazla %1 kurye, %2 sipariş, %3 dk ve %4 restoran.")
                       .arg(limits.at(QStringLiteral("couriers")))
                       .arg(limits.at(QStringLiteral("orders")))
                       .arg(limits.at(QStringLiteral("durationMinutes")))
                       .arg(limits.at(QStringLiteral("restaurants"))));

  const json::array couriers = testCouriersOf(view_);
  std::vector<TestFleetSection::Row> courierRows;
  for (const auto& c : couriers) {
    // Expects an object, so testCouriersOf() may hand out only rows that are objects; the same
    // holds for the restaurants below.
    const auto& o = c.get_object();
    courierRows.push_back({data::textOf(data::member(o, "id")), data::textOf(data::member(o, "fullName")), testCourierLoadText(o)});
  }
  // Never below 0, so comparing with 0 is enough to show the note. With room for 20 active
  // couriers, 18 existing and up to 5 to add, the room is 2.
  const std::int64_t room = testCourierAddRoom(view_, limits);
  couriers_->setState({.heading = QStringLiteral("Test kuryeleri · %1").arg(couriers.size()),
                       .rows = std::move(courierRows),
                       .canAdd = !busy_ && room > 0,
                       .canRemove = !busy_ && !couriers.empty(),
                       .fullNote = room == 0 ? QStringLiteral("Bu takip merkezinde en fazla %1 test kuryesi olabilir.")
                                                   .arg(limits.at(QStringLiteral("activeCouriers")))
                                             : QString()});

  std::vector<TestFleetSection::Row> restaurantRows;
  for (const auto& r : testRestaurantsOf(view_)) {
    const auto& o = r.get_object();
    restaurantRows.push_back({data::textOf(data::member(o, "id")), data::textOf(data::member(o, "name")), QString()});
  }
  // The heading and the remove button follow this total, not the listed rows: 12 stated with 10
  // listed shows 12, and removal stays possible even when no row is listed.
  const std::int64_t restaurants = testRestaurantTotal(view_);
  const std::int64_t restaurantRoom = testRestaurantRoom(view_, limits);
  restaurants_->setState({.heading = QStringLiteral("Test restoranları · %1").arg(restaurants),
                          .rows = std::move(restaurantRows),
                          .canAdd = !busy_ && restaurantRoom > 0,
                          .canRemove = !busy_ && restaurants > 0,
                          .fullNote = restaurantRoom == 0
                                          ? QStringLiteral("Bu takip merkezinde en fazla %1 test restoranı olabilir.")
                                                .arg(limits.at(QStringLiteral("restaurants")))
                                          : QString()});
}
