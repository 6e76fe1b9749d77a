#include "features/couriers/test_couriers_page.h"

#include "core/api.h"
#include "core/workspace.h"
#include "features/zones/test_points.h"
#include "features/zones/test_points_dialog.h"
#include "kit/components.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace test_couriers;

namespace {

QLabel* note(const QString& text, QWidget* parent, const QString& color = QStringLiteral("#6b7280")) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(color));
  return l;
}

QFrame* card(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::StyledPanel);
  f->setStyleSheet(QStringLiteral("QFrame { background: white; }"));
  return f;
}

}  // namespace

TestCouriersSettings::TestCouriersSettings(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("test-couriers-page"));
  setMaximumWidth(920);
  poll_ = new TestScenarioPoll(workspace_.clock(), [this] { load(); }, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(new components::PageHeading(
      QStringLiteral("Simülatör"),
      QStringLiteral("Hesapsız, sunucunun yönettiği kuryeler ve restoranlar. Teslimleri kazanç ve cari hesaplara yazılmaz.")));
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, false, this);
  layout->addWidget(errorLine_);
  unavailable_ = note(QStringLiteral("Bu takip merkezinde test kuryeleri açık değil."), this, QStringLiteral("#1d4ed8"));
  unavailable_->setObjectName(QStringLiteral("test-couriers-unavailable"));
  layout->addWidget(unavailable_);

  content_ = new QWidget(this);
  auto* cl = new QVBoxLayout(content_);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(12);
  actionErrorLabel_ = note(QString(), content_, QStringLiteral("#c62828"));
  actionErrorLabel_->setObjectName(QStringLiteral("test-couriers-error"));
  cl->addWidget(actionErrorLabel_);

  // the scenario card
  auto* scenario = card(content_);
  scenario->setObjectName(QStringLiteral("test-scenario"));
  auto* sl = new QVBoxLayout(scenario);
  sl->setContentsMargins(16, 12, 16, 12);
  auto* title = new QLabel(QStringLiteral("Test Senaryosu"), scenario);
  QFont bf = title->font();
  bf.setBold(true);
  title->setFont(bf);
  sl->addWidget(title);
  auto* grid = new QHBoxLayout;
  for (const auto& f : testScenarioFields()) {
    auto* col = new QVBoxLayout;
    col->addWidget(note(f.label, scenario));
    auto* e = new QLineEdit(f.initial, scenario);
    e->setObjectName(QStringLiteral("test-scenario-") + f.key);
    e->setFixedWidth(160);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    const QString key = f.key;
    connect(e, &QLineEdit::textEdited, this, [this, key](const QString& t) { typeInput(key, t); });
    inputs_[f.key] = e;
    col->addWidget(e);
    grid->addLayout(col);
  }
  start_ = components::makeButton(QStringLiteral("Senaryoyu Başlat"), QStringLiteral("filled"), scenario);
  start_->setObjectName(QStringLiteral("test-scenario-start"));
  connect(start_, &QPushButton::clicked, this, &TestCouriersSettings::startScenario);
  grid->addWidget(start_, 0, Qt::AlignBottom);
  grid->addStretch();
  sl->addLayout(grid);
  auto* pointsRow = new QHBoxLayout;
  dropoffs_ = components::makeButton(QString(), QStringLiteral("text"), scenario);
  dropoffs_->setObjectName(QStringLiteral("test-scenario-dropoffs"));
  connect(dropoffs_, &QPushButton::clicked, this, [this] { editPoints(true); });
  starts_ = components::makeButton(QString(), QStringLiteral("text"), scenario);
  starts_->setObjectName(QStringLiteral("test-scenario-courier-starts"));
  connect(starts_, &QPushButton::clicked, this, [this] { editPoints(false); });
  pointsRow->addWidget(dropoffs_);
  pointsRow->addWidget(starts_);
  pointsRow->addStretch();
  sl->addLayout(pointsRow);
  progress_ = new QLabel(scenario);
  progress_->setObjectName(QStringLiteral("test-scenario-progress"));
  sl->addWidget(progress_);
  limits_ = note(QString(), scenario);
  limits_->setObjectName(QStringLiteral("test-scenario-limits"));
  sl->addWidget(limits_);
  cl->addWidget(scenario);

  auto section = [&](const QString& prefix, QLabel*& heading, QPushButton*& add, const QString& addText, QPushButton*& remove,
                     QLabel*& full, std::function<void()> onAdd, std::function<void()> onRemove) {
    auto* c = card(content_);
    c->setObjectName(prefix + QStringLiteral("-list"));
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 10, 16, 10);
    auto* row = new QHBoxLayout;
    heading = new QLabel(c);
    heading->setFont(bf);
    row->addWidget(heading, 1);
    add = components::makeButton(addText, QStringLiteral("outlined"), c);
    add->setObjectName(prefix + QStringLiteral("-add"));
    connect(add, &QPushButton::clicked, this, onAdd);
    row->addWidget(add);
    remove = components::makeButton(QStringLiteral("Hepsini Kaldır"), QStringLiteral("danger"), c);
    remove->setObjectName(prefix + QStringLiteral("-remove"));
    connect(remove, &QPushButton::clicked, this, onRemove);
    row->addWidget(remove);
    v->addLayout(row);
    full = note(QString(), c);
    full->setObjectName(prefix + QStringLiteral("-full"));
    v->addWidget(full);
    cl->addWidget(c);
  };
  section(QStringLiteral("test-couriers"), couriersHeading_, addCourier_, QStringLiteral("Test Kuryesi Ekle"), removeCouriers_,
          couriersFull_, [this] { place(true); }, [this] { removeAll(); });
  section(QStringLiteral("test-restaurants"), restaurantsHeading_, addRestaurant_, QStringLiteral("Test Restoranı Ekle"),
          removeRestaurants_, restaurantsFull_, [this] { place(false); }, [this] { removeTestRestaurants(); });
  layout->addWidget(content_);
  layout->addStretch();
  refresh();
  load();
  // the main area's coverage comes with the centre's zones; read them when not yet there
  if (workspace_.zones().empty()) workspace_.loadZones().then(this, [this](const Task<void>&) { refresh(); });
}

QLineEdit* TestCouriersSettings::input(const QString& key) const {
  const auto it = inputs_.find(key);
  return it == inputs_.end() ? nullptr : it->second;
}

json::array TestCouriersSettings::coverage() const { return test_points::mainAreaCoverage(workspace_.zones()); }

std::optional<json::object> TestCouriersSettings::body() const {
  std::map<QString, QString> texts;
  for (const auto& [k, e] : inputs_) texts[k] = e->text();
  return scenarioBody(texts, testCourierLimitsOf(view_), points_, view_);
}

void TestCouriersSettings::fit() {
  std::map<QString, QString> texts;
  for (const auto& [k, e] : inputs_) texts[k] = e->text();
  fitPoints(points_, texts, view_, coverage());
}

void TestCouriersSettings::typeInput(const QString& key, const QString& text) {
  QLineEdit* e = input(key);
  if (!e) return;
  const TestLimitFormatter formatter{testScenarioMax(key, testCourierLimitsOf(view_))};
  const auto edit = formatter.formatEditUpdate(e->text(), text, static_cast<int>(text.size()));
  if (e->text() != edit.text) e->setText(edit.text);
  e->setCursorPosition(edit.cursor);
  fit();
  refresh();
}

void TestCouriersSettings::load() {
  const QString centerId = workspace_.centerId();
  QPointer<TestCouriersSettings> self(this);
  workspace_.api().request(testCouriersPath(centerId)).then(this, [this, centerId](const Task<json::value>& t) {
    if (centerId != workspace_.centerId()) return;
    try {
      adopt(data::obj(t.get()));
      loadError_.clear();
    } catch (...) {
      loadError_ = api::friendlyError(std::current_exception());
    }
    poll_->schedule(view_);
    refresh();
  });
}

void TestCouriersSettings::adopt(const json::object& view) {
  view_ = view;
  fit();
}

void TestCouriersSettings::run(const QString& path, const json::object& body) {
  if (busy_) return;
  busy_ = true;
  actionError_.clear();
  refresh();
  workspace_.api().request(path, QStringLiteral("POST"), body).then(this, [this, path](const Task<json::value>& t) {
    try {
      json::object reply = data::obj(t.get());
      // the removals answer {removedCount, view}
      if (data::member(reply, "view").is_object()) reply = data::obj(data::member(reply, "view"));
      adopt(reply);
    } catch (...) {
      actionError_ = api::friendlyError(std::current_exception());
    }
    busy_ = false;
    poll_->schedule(view_);
    refresh();
  });
}

void TestCouriersSettings::startScenario() {
  const auto b = body();
  if (!b || busy_) return;
  const std::int64_t add = couriersToAdd(input(QStringLiteral("couriers"))->text(), view_);
  const std::int64_t existing = view_ ? static_cast<std::int64_t>(data::rows(data::member(*view_, "couriers")).size()) : 0;
  QPointer<TestCouriersSettings> self(this);
  components::confirm(this, QStringLiteral("Senaryo başlatılsın mı?"),
                      test_points::testScenarioConfirmText(static_cast<int>(add), static_cast<int>(existing)), QStringLiteral("Başlat"))
      .then(this, [this, b](const Task<bool>& yes) {
        if (yes.isOk() && yes.get()) run(testScenarioPath(workspace_.centerId()), *b);
      });
}

void TestCouriersSettings::editPoints(bool dropoffs) {
  if (busy_) return;
  const auto area = coverage();
  if (area.empty()) {
    actionError_ = QStringLiteral("Ana çalışma alanı gerekli.");
    refresh();
    return;
  }
  const int count = static_cast<int>(dropoffs ? std::min(100000LL, input(QStringLiteral("orders"))->text().toLongLong())
                                              : couriersToAdd(input(QStringLiteral("couriers"))->text(), view_));
  test_points::TestPointsMapOptions options;
  options.editKind = dropoffs ? test_points::TestPinKind::dropoff : test_points::TestPinKind::courier;
  options.fixed = test_points::testViewPins(view_, !dropoffs);
  const auto& current = dropoffs ? points_.dropoffs : points_.courierStarts;
  options.points = current ? *current : test_points::randomMainAreaPoints(area, count);
  test_points::showTestPointsMap(this, area, dropoffs ? QStringLiteral("Teslim Noktaları") : QStringLiteral("Kurye Başlangıçları"), options)
      .then(this, [this, dropoffs](const Task<std::optional<std::vector<data::Point>>>& t) {
        if (t.isOk() && t.get()) (dropoffs ? points_.dropoffs : points_.courierStarts) = *t.get();
        poll_->schedule(view_);
        refresh();
      });
}

void TestCouriersSettings::place(bool courier) {
  if (busy_ || !view_) return;
  const auto area = coverage();
  if (area.empty()) {
    actionError_ = QStringLiteral("Ana çalışma alanı gerekli.");
    refresh();
    return;
  }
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
  test_points::showTestPointsMap(this, area, courier ? QStringLiteral("Test Kuryesi Ekle") : QStringLiteral("Test Restoranı Ekle"), options)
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

void TestCouriersSettings::removeTestRestaurants() {
  const int n = view_ ? static_cast<int>(data::rows(data::member(*view_, "testRestaurants")).size()) : 0;
  if (busy_ || n == 0) return;
  components::confirm(this, QString::number(n) + QStringLiteral(" test restoranı silinsin mi?"),
                      QStringLiteral("Restoranlar ve siparişleri kalıcı olarak silinir."), QStringLiteral("Sil"), true)
      .then(this, [this](const Task<bool>& yes) {
        if (yes.isOk() && yes.get())
          run(api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("test-restaurants"), QStringLiteral("remove")), {});
      });
}

void TestCouriersSettings::refresh() {
  const auto limits = testCourierLimitsOf(view_);
  errorLine_->setVisible(!view_ && !loadError_.isEmpty());
  static_cast<components::ErrorLine*>(errorLine_)->setMessage(loadError_);
  const auto& available = view_ ? data::member(*view_, "available") : json::value();
  const bool isAvailable = view_ && !(available.is_bool() && !available.get_bool());
  unavailable_->setVisible(view_ && !isAvailable);
  content_->setVisible(isAvailable);
  actionErrorLabel_->setText(actionError_);
  actionErrorLabel_->setVisible(!actionError_.isEmpty());
  if (!view_) return;

  const auto b = body();
  for (const auto& f : testScenarioFields()) {
    QLineEdit* e = inputs_[f.key];
    const QString hint = QStringLiteral("en fazla ") + QString::number(testScenarioMax(f.key, limits));
    e->setPlaceholderText(f.optional ? QStringLiteral("Otomatik · ") + hint : hint);
    e->setEnabled(!busy_);
  }
  start_->setEnabled(!busy_ && b.has_value());
  const std::int64_t orders = b ? data::integer(data::member(*b, "orders")) : 0;
  const std::int64_t add = couriersToAdd(input(QStringLiteral("couriers"))->text(), view_);
  dropoffs_->setText(QStringLiteral("Teslim Noktaları · %1 · Değiştir").arg(orders));
  starts_->setText(QStringLiteral("Kurye Başlangıçları · %1 · Değiştir").arg(add));
  dropoffs_->setEnabled(!busy_ && b.has_value());
  starts_->setEnabled(!busy_ && b.has_value());
  const auto scenario = testScenarioOf(view_);
  progress_->setVisible(scenario.has_value());
  if (scenario) progress_->setText(testScenarioProgressText(*scenario) + QStringLiteral("   ") + testScenarioEndText(*scenario));
  limits_->setText(QStringLiteral("Bu takip merkezinde en fazla %1 kurye, %2 sipariş, %3 dk ve %4 restoran.")
                       .arg(limits.at(QStringLiteral("couriers")))
                       .arg(limits.at(QStringLiteral("orders")))
                       .arg(limits.at(QStringLiteral("durationMinutes")))
                       .arg(limits.at(QStringLiteral("restaurants"))));

  const int couriers = static_cast<int>(data::rows(data::member(*view_, "couriers")).size());
  const std::int64_t room = testCourierAddRoom(view_, limits);
  couriersHeading_->setText(QStringLiteral("Test kuryeleri · %1").arg(couriers));
  addCourier_->setEnabled(!busy_ && room > 0);
  removeCouriers_->setEnabled(!busy_ && couriers > 0);
  couriersFull_->setText(QStringLiteral("Bu takip merkezinde en fazla %1 test kuryesi olabilir.").arg(limits.at(QStringLiteral("activeCouriers"))));
  couriersFull_->setVisible(room == 0);
  const auto& countMember = data::member(*view_, "testRestaurantCount");
  const int listed = static_cast<int>(data::rows(data::member(*view_, "testRestaurants")).size());
  const int restaurants = std::max(listed, countMember.is_number() && data::number(countMember) > 0 ? static_cast<int>(data::number(countMember)) : 0);
  const std::int64_t restaurantRoom = std::max<std::int64_t>(0, limits.at(QStringLiteral("restaurants")) - restaurants);
  restaurantsHeading_->setText(QStringLiteral("Test restoranları · %1").arg(restaurants));
  addRestaurant_->setEnabled(!busy_ && restaurantRoom > 0);
  removeRestaurants_->setEnabled(!busy_ && restaurants > 0);
  restaurantsFull_->setText(QStringLiteral("Bu takip merkezinde en fazla %1 test restoranı olabilir.").arg(limits.at(QStringLiteral("restaurants"))));
  restaurantsFull_->setVisible(restaurantRoom == 0);
}
