#include "features/dispatch/h3_learned_values.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace json = boost::json;

namespace h3_learned_values {

namespace {

std::optional<double> numberOf(const json::value& v) {
  if (!v.is_number()) return std::nullopt;
  return v.to_number<double>();
}

const QString kMinus = QStringLiteral("\u2212");

}  // namespace

QString h3DurationText(double seconds) {
  const long long whole = std::llabs(std::llround(seconds));
  const long long m = whole / 60;
  const long long s = whole % 60;
  if (m == 0) return s == 0 ? QStringLiteral("0 dk") : QString::number(s) + QStringLiteral(" sn");
  if (s == 0) return QString::number(m) + QStringLiteral(" dk");
  return QString::number(m) + QStringLiteral(" dk ") + QString::number(s) + QStringLiteral(" sn");
}

QString h3PrepDelayText(double seconds) {
  const long long whole = std::llround(seconds);
  const QString sign = whole >= 1 ? QStringLiteral("+") : whole < 0 ? kMinus : QString();
  return sign + h3DurationText(double(whole));
}

QString h3SpeedFactorText(double factor) {
  return QStringLiteral("×") + QString::number(factor, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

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
    const QString name = named.is_null() ? (restaurantName ? restaurantName(id) : QStringLiteral("Restoran")) : data::textOf(named);
    const auto a = numberOf(data::member(approvedDelays, id.toStdString()));
    const auto p = numberOf(data::member(proposedDelays, id.toStdString()));
    restaurants.push_back({QStringLiteral("restaurant:") + id, name, h3PrepDelayText(a.value_or(0.0)),
                           p ? std::optional<QString>(h3PrepDelayText(*p)) : std::nullopt, true});
  }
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

Task<json::object> approveH3LearnedValues(Workspace& workspace, const json::object& document, const QStringList& keys) {
  const QString centreId = workspace.centerId();
  QString path;
  try {
    path = api::path(QStringLiteral("centers"), centreId, QStringLiteral("h3-learned-values"), QStringLiteral("approve"));
  } catch (...) {
    return Task<json::object>::failed(std::current_exception());
  }
  json::array list;
  for (const QString& k : keys) list.push_back(json::string(k.toStdString()));
  json::object body{{"keys", std::move(list)}};
  const json::value& version = data::member(document, "updatedAt");
  if (!version.is_null()) body["expectedUpdatedAt"] = version;
  Workspace* ws = &workspace;
  return workspace.api().mutate(path, body, QStringLiteral("POST")).next(ws, [ws, centreId](const Task<json::value>& t) {
    json::object reply = data::obj(t.get());
    const json::value& updatedAt = data::member(reply, "updatedAt");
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
  banner_ = new components::InlineBanner(QString(), Tone::danger, QString(), nullptr, [this] {
    approveError_.reset();
    sync();
  }, false, body);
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
  sync();
  load();
}

void H3LearnedValuesSection::load() {
  loadedAt_ = data::textOf(data::member(workspace_.center(), "updatedAt"));
  const QString centreId = workspace_.centerId();
  const int serial = ++loadSerial_;
  Task<json::value> request;
  try {
    request = api::expectRecord(
        workspace_.api().request(api::path(QStringLiteral("centers"), centreId, QStringLiteral("h3-learned-values"))));
  } catch (...) {
    request = Task<json::value>::failed(std::current_exception());
  }
  request.then(this, [this, serial, centreId](const Task<json::value>& t) {
    // A reply of an older load or of another centre never lands over the newer one.
    if (serial != loadSerial_ || centreId != workspace_.centerId()) return;
    if (t.isOk()) {
      document_ = data::obj(t.get());
      loadError_.reset();
    } else {
      loadError_ = api::friendlyError(t.error());
    }
    sync();
  });
}

void H3LearnedValuesSection::centerChanged() {
  if (busy_) return;
  if (data::textOf(data::member(workspace_.center(), "updatedAt")) != loadedAt_) load();
}

void H3LearnedValuesSection::approve(const QStringList& keys) {
  if (!document_ || busy_) return;
  busy_ = true;
  approveError_.reset();
  sync();
  QPointer<H3LearnedValuesSection> self(this);
  Workspace* ws = &workspace_;
  approveH3LearnedValues(workspace_, *document_, keys).then(this, [self, ws](const Task<json::object>& t) {
    if (!self) return;
    if (t.isOk()) {
      self->loadedAt_ = data::textOf(data::member(ws->center(), "updatedAt"));
      self->document_ = t.get();
      ++self->loadSerial_;  // a load still running holds the older document
      self->sync();
      ws->refresh().then(self, [self, ws](const Task<void>&) {
        if (!self) return;
        self->loadedAt_ = data::textOf(data::member(ws->center(), "updatedAt"));
        self->busy_ = false;
        self->sync();
      });
      return;
    }
    self->approveError_ = api::friendlyError(t.error());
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
  approveAll_->setVisible(proposals >= 2);
  approveAll_->setEnabled(!busy_);
  const auto computed = document_ ? h3LearnedComputedText(*document_) : std::nullopt;
  computed_->setText(computed.value_or(QString()));
  computed_->setVisible(computed.has_value());

  if (!rowsBuilt_ || rows != shownRows_) {
    rowsBuilt_ = true;
    shownRows_ = rows;
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    bool headed = false;
    bool first = true;
    for (const auto& r : rows) {
      if (r.perRestaurant && !headed) {
        headed = true;
        auto* heading = components::makeLabel(QStringLiteral("Hazırlık gecikmesi"), theme::TextStyle::bodyStrong, rowsBox_);
        heading->setContentsMargins(16, 12, 16, 4);
        rowsLayout_->addWidget(heading);
        first = true;
      }
      if (!first) {
        auto* line = new QFrame(rowsBox_);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::line)));
        rowsLayout_->addWidget(line);
      }
      first = false;
      auto* row = new QWidget(rowsBox_);
      row->setObjectName(QStringLiteral("h3-learned-") + r.key);
      row->setMinimumHeight(36);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(16, 4, 16, 4);
      h->setSpacing(8);
      h->addWidget(components::makeLabel(r.label, r.perRestaurant ? theme::TextStyle::body : theme::TextStyle::bodyStrong, row), 1);
      auto* current = components::makeLabel(r.current, theme::TextStyle::body, row);
      current->setObjectName(QStringLiteral("h3-learned-current"));
      h->addWidget(current);
      if (r.proposed) {
        h->addWidget(components::makeLabel(QStringLiteral("→"), theme::TextStyle::body, row, theme::color(theme::mutedInk)));
        auto* proposed = components::makeLabel(*r.proposed, theme::TextStyle::bodyStrong, row, QColor(0x0B7A57));
        proposed->setObjectName(QStringLiteral("h3-learned-proposed"));
        h->addWidget(proposed);
        auto* ok = components::makeButton(QStringLiteral("Onayla"), QStringLiteral("text"), row);
        ok->setObjectName(QStringLiteral("h3-learned-approve-") + r.key);
        const QString key = r.key;
        connect(ok, &QPushButton::clicked, this, [this, key] { approve({key}); });
        h->addWidget(ok);
      }
      rowsLayout_->addWidget(row);
    }
  }
  for (QPushButton* b : rowsBox_->findChildren<QPushButton*>()) b->setEnabled(!busy_);
}
