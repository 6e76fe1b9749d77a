/*
 * Lets the user fix one geographic point by typing an address or tapping a map. Typed text waits
 * for a pause, goes to the service as a search and comes back as suggestion rows; picking a row
 * either uses the point it carries or asks the service for one. Replies arrive late and out of
 * step with the user, so a generation counter and a closed flag decide whether a reply may still
 * change anything. Each handler changes the dialog's state first and then has it copied to the
 * widgets in one place. The caller receives the point as a task that completes when the dialog
 * closes.
 */
#include "features/map/map_point_picker.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/workspace.h"
#include "features/map/operations_map.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

// Writes the fewest digits that read back as the same double, so a coordinate loses nothing on its
// way into the request path.
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Percent-encodes the UTF-8 bytes, so an "&" or a space in typed text cannot break the query
// string: "a & b" becomes "a%20%26%20b". The result is plain ASCII, which makes the Latin-1
// conversion lossless.
QString enc(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

// Each edit restarts this wait, so a request goes out only after 400 ms without typing.
constexpr qint64 kSearchDelayMs = 400;

}  // namespace

// Six decimals are about 0.1 m of latitude. QString::number ignores the user's locale, so the
// decimal mark stays a dot and cannot be confused with the comma between the two values.
QString MapPointDialog::coordinateText(const data::Point& p) {
  return QString::number(p.latitude, 'f', 6) + QStringLiteral(", ") + QString::number(p.longitude, 'f', 6);
}

QString MapPointDialog::autocompletePath(const QString& query, const QString& sessionToken,
                                         const std::optional<data::Point>& bias) {
  QString path = QStringLiteral("/maps/autocomplete?query=") + enc(query) + QStringLiteral("&sessionToken=") +
                 enc(sessionToken);
  if (bias) {
    path += QStringLiteral("&latitude=") + enc(shortest(bias->latitude)) + QStringLiteral("&longitude=") +
            enc(shortest(bias->longitude)) + QStringLiteral("&radiusMeters=15000");
  }
  return path;
}

// The session token is made once per dialog and sent with both the searches and the place lookup,
// which ties them together for the service.
MapPointDialog::MapPointDialog(Workspace& workspace, std::optional<data::Point> initial, const QString& title,
                               QWidget* parent)
    : QDialog(parent),
      workspace_(workspace),
      title_(title),
      selected_(initial),
      sessionToken_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  setWindowTitle(title);
  resize(960, 680);
  setObjectName(QStringLiteral("map-point-dialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 22, 22, 22);
  column->setSpacing(0);
  column->addWidget(new components::PageHeading(title, QString(), {}, nullptr, nullptr, this));
  column->addSpacing(12);

  auto* field = new QWidget(this);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(0, 0, 0, 0);
  search_ = new QLineEdit(field);
  search_->setObjectName(QStringLiteral("map-point-search"));
  search_->setPlaceholderText(QStringLiteral("Adres, cadde veya işletme ara…"));
  search_->addAction(theme::icon(QStringLiteral("search"), QColor::fromRgba(theme::mutedInk)), QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(false);
  fieldRow->addWidget(search_, 1);
  spinner_ = new velmora_loader::VelmoraLoader(20, QStringLiteral("Yükleniyor"), QColor(), field);
  spinner_->hide();
  fieldRow->addWidget(spinner_);
  column->addWidget(field);
  // The search follows typing only: showing a chosen suggestion's label starts none.
  connect(search_, &QLineEdit::textEdited, this, &MapPointDialog::query);

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("map-point-error"));
  errorLabel_->setTextFormat(Qt::PlainText);
  errorLabel_->setWordWrap(true);
  errorLabel_->setFont(theme::font(theme::TextStyle::small));
  theme::setRole(errorLabel_, "field-error");
  column->addWidget(errorLabel_);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("map-point-suggestions"));
  list_->setFixedHeight(150);
  column->addWidget(list_);
  // The clicked row is used as an index into suggestions_, which works because refresh() builds
  // the rows in that order. Clicks are dropped while a request runs.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (busy_) return;
    const int row = list_->row(item);
    if (row >= 0 && row < static_cast<int>(suggestions_.size())) choose(suggestions_[static_cast<size_t>(row)]);
  });

  column->addSpacing(12);
  mapSlot_ = new QVBoxLayout();
  mapSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(mapSlot_, 1);
  column->addSpacing(14);

  auto* footer = new QHBoxLayout();
  coordinates_ = new QLabel(this);
  coordinates_->setObjectName(QStringLiteral("map-point-coordinates"));
  coordinates_->setTextFormat(Qt::PlainText);
  footer->addWidget(coordinates_, 1);
  cancel_ = components::makeCancelButton(this);
  cancel_->setObjectName(QStringLiteral("map-point-cancel"));
  footer->addWidget(cancel_);
  footer->addSpacing(10);
  use_ = components::makeButton(QStringLiteral("Bu konumu kullan"), QStringLiteral("filled"), this);
  use_->setObjectName(QStringLiteral("map-point-use"));
  footer->addWidget(use_);
  column->addLayout(footer);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(use_, &QPushButton::clicked, this, [this] {
    if (selected_ && !busy_) accept();
  });

  // These come last: rebuildMap() needs mapSlot_, and refresh() writes to widgets created
  // throughout the constructor.
  rebuildMap();
  refresh();
}

MapPointDialog::~MapPointDialog() {
  closed_ = true;
  ++generation_;
}

// Accepting and rejecting both pass through here. The state is closed before QDialog::done()
// because that call emits the signals that tell others the dialog has finished.
void MapPointDialog::done(int result) {
  // No late reply is applied once the dialog closes.
  closed_ = true;
  ++generation_;
  if (debounce_) debounce_->stop();
  QDialog::done(result);
}

// Replaces the whole map widget with one pinned at selected_, so callers set selected_ and mapKey_
// first. The old widget is taken out of the layout at once but deleted later, from the event loop.
void MapPointDialog::rebuildMap() {
  OperationsMapParams params;
  params.pin = selected_;
  params.standalone = true;
  params.rounded = true;
  params.markerFilter = MapMarkerFilter::all();
  params.onMapTap = [this](const data::Point& p) { selectPoint(p); };
  if (map_) {
    mapSlot_->removeWidget(map_);
    map_->deleteLater();
  }
  map_ = new OperationsMap(workspace_, std::move(params), workspace_.clock(), this);
  map_->setObjectName(QStringLiteral("map-point-map-") + QString::number(mapKey_));
  mapSlot_->addWidget(map_);
}

// A tap moves the pin by changing only that parameter on the existing map, whereas a chosen
// suggestion gets a newly built map.
void MapPointDialog::selectPoint(const data::Point& point) {
  selected_ = point;
  if (map_) {
    OperationsMapParams params = map_->params();
    params.pin = point;
    map_->setParams(std::move(params));  // the camera stays where it is
  }
  refresh();
}

// Searches lean towards the selected point, else towards the first restaurant whose pickup address
// has a usable point. With neither, the request carries no position.
std::optional<data::Point> MapPointDialog::biasPoint() const {
  if (selected_) return selected_;
  for (const auto& r : workspace_.restaurants()) {
    if (auto p = data::point(data::member(data::member(r, "pickupAddress"), "point"))) return p;
  }
  return std::nullopt;
}

// The generation moves on with every edit, so a reply to the earlier text is already void during
// the pause. Fewer than three characters after trimming start no search: " ab " counts as two and
// empties the list.
void MapPointDialog::query(const QString& typed) {
  if (debounce_) debounce_->stop();
  ++generation_;
  if (typed.trimmed().size() >= 3) {
    if (!debounce_) {
      debounce_ = new Timer(workspace_.clock(), this);
      debounce_->setSingleShot(true);
      connect(debounce_, &Timer::timeout, this, &MapPointDialog::search);
    }
    debounce_->start(kSearchDelayMs);
    return;
  }
  suggestions_.clear();
  ++suggestionSerial_;
  // The running request's reply will now be ignored and so cannot clear this flag itself.
  busy_ = false;
  refresh();
}

void MapPointDialog::search() {
  if (closed_) return;
  busy_ = true;
  error_.reset();
  refresh();
  // Captured by value for comparison on arrival: a search sent at generation 4 is dropped if
  // another edit has made it 5.
  const int generation = generation_;
  const QString path = autocompletePath(search_->text().trimmed(), sessionToken_, biasPoint());
  workspace_.api().request(path).then(this, [this, generation](const Task<json::value>& t) {
    if (closed_ || generation != generation_) return;
    try {
      // Reading the reply comes before the list is cleared, so a failed request leaves the earlier
      // suggestions in place beside the error.
      const json::object reply = api::recordOf(t.get());
      suggestions_.clear();
      ++suggestionSerial_;
      for (const auto& row : data::rows(data::member(reply, "suggestions"))) suggestions_.push_back(row.get_object());
      if (text(reply, "status") == QLatin1String("UNAVAILABLE")) {
        error_ = QStringLiteral("Adres arama şu anda kullanılamıyor. Haritadan konum seçebilirsiniz.");
      }
    } catch (...) {
      error_ = api::friendlyError(std::current_exception());
    }
    busy_ = false;
    refresh();
  });
}

// Moving the generation on and stopping the timer keep a pending search from replacing the list
// while the choice is being resolved.
void MapPointDialog::choose(const json::object& suggestion) {
  ++generation_;
  if (debounce_) debounce_->stop();
  busy_ = true;
  error_.reset();
  refresh();
  // Copied now because `suggestion` may be an element of suggestions_, which `finish` clears;
  // `direct` below is a copy for the same reason.
  const QString label = text(suggestion, "label");
  // The single end of every path through choose(). A failure sets the error and keeps the
  // suggestions so another can be tried; a point replaces the selection, empties the list and
  // rebuilds the map. Both release busy_.
  auto finish = [this, label](const std::optional<data::Point>& point, std::exception_ptr failure) {
    if (closed_) return;
    if (failure) {
      error_ = api::friendlyError(failure);
    } else if (point) {
      selected_ = point;
      suggestions_.clear();
      ++suggestionSerial_;
      search_->setText(label);  // setText does not count as typing
      ++mapKey_;
      rebuildMap();
    }
    busy_ = false;
    refresh();
  };
  const auto direct = data::point(data::member(suggestion, "point"));
  if (direct) {
    finish(direct, nullptr);
    return;
  }
  const QString noPoint = QStringLiteral("Bu adres için konum alınamadı. Haritadan seçebilirsiniz.");
  // Only suggestions from this source are looked up by their id; any other one without a point
  // ends with the error.
  if (text(suggestion, "source") != QLatin1String("GOOGLE_PLACES")) {
    finish(std::nullopt, std::make_exception_ptr(api::failure(noPoint)));
    return;
  }
  json::object body{{"placeId", text(suggestion, "id").toStdString()},
                    {"sessionToken", sessionToken_.toStdString()},
                    {"label", label.toStdString()}};
  workspace_.api().mutate(QStringLiteral("/maps/place"), body).then(this, [finish, noPoint](const Task<json::value>& t) {
    try {
      const auto point = data::point(data::member(data::member(t.get(), "candidate"), "point"));
      // Thrown into the handler just below, so a reply without a point ends the same way as a
      // failed request.
      if (!point) throw api::failure(noPoint);
      finish(point, nullptr);
    } catch (...) {
      finish(std::nullopt, std::current_exception());
    }
  });
}

void MapPointDialog::refresh() {
  spinner_->setVisible(busy_);
  errorLabel_->setVisible(error_.has_value());
  errorLabel_->setText(error_.value_or(QString()));
  list_->setVisible(!suggestions_.empty());
  list_->setEnabled(!busy_);
  // Rows are rebuilt only when the serial has moved, so changes of the busy flag or the pin leave
  // the list alone. Code that alters suggestions_ must therefore also raise suggestionSerial_.
  if (shownSuggestions_ != suggestionSerial_) {
    shownSuggestions_ = suggestionSerial_;
    list_->clear();
    for (const auto& s : suggestions_) {
      // A compact row: the name over the full address line, both plain text.
      auto* item = new QListWidgetItem(list_);
      auto* row = new QWidget(list_);
      auto* lines = new QVBoxLayout(row);
      lines->setContentsMargins(10, 5, 10, 5);
      lines->setSpacing(1);
      lines->addWidget(components::makeLabel(text(s, "label"), theme::TextStyle::bodyStrong, row));
      lines->addWidget(components::makeLabel(text(s, "fullText"), theme::TextStyle::small, row,
                                             QColor::fromRgba(theme::mutedInk)));
      // The list takes row heights from the item and not from the widget placed on it, so the hint
      // is copied over.
      item->setSizeHint(row->sizeHint());
      item->setToolTip(components::plainToolTip(text(s, "fullText")));
      list_->setItemWidget(item, row);
    }
  }
  coordinates_->setText(selected_ ? coordinateText(*selected_) : QStringLiteral("Henüz konum seçilmedi"));
  use_->setEnabled(selected_.has_value() && !busy_);
}

namespace map {

Task<std::optional<data::Point>> pickMapPoint(QWidget* context, Workspace& workspace, std::optional<data::Point> initial,
                                              const QString& title) {
  auto* dialog = new MapPointDialog(workspace, initial, title, context);
  auto chosen = std::make_shared<std::optional<data::Point>>();
  // The selection is copied out when the dialog is accepted, so completing the task below does not
  // need to read the dialog.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->selected(); });
  Promise<std::optional<data::Point>> promise;
  components::openModal(dialog).then(nullptr, [promise, chosen](const Task<int>& t) mutable {
    // Cancelling and a failed modal task both give none.
    promise.resolve(t.isOk() && t.get() == QDialog::Accepted ? *chosen : std::nullopt);
  });
  return promise.task();
}

}  // namespace map
