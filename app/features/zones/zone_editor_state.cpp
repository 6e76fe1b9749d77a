/*
 * Keeps the working copy of one zone while it is edited, and turns user actions into service
 * requests and the replies into new state. Most area edits go through run(), which marks the
 * editor busy and starts a chain of tasks: a request, often a clip() to the main area, then
 * snapshot() and setGeometry(). A step that throws skips the steps after it, and run() turns the
 * failure into the error text. The area search works beside this with its own number and timer, so
 * it is not held up by busy_. State changes are announced through notify(), and finish() hands the
 * result to the owner.
 */
#include "features/zones/zone_editor_state.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/workspace.h"
#include "features/map/zone_overlay.h"
#include "domain/zone_records.h"

#include <QUrl>

#include <algorithm>

namespace json = boost::json;

namespace {

const QString kMain = QStringLiteral("MAIN_SERVICE_AREA");
const QString kSub = QStringLiteral("SUBZONE");
// Starts with a space because it is appended to a sentence that already ends with a full stop.
const QString kClippedNote = QStringLiteral(" Ana çalışma alanının dışında kalan kısımlar çıkarıldı.");

// The failure of a step whose run is no longer current: dropped without a word.
struct Stale : std::exception {
  const char* what() const noexcept override { return "stale"; }
};

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

// The size is passed explicitly, and the JSON string copies the bytes, so the temporary UTF-8
// buffer may go away on return.
json::string jsonText(const QString& s) {
  const QByteArray u = s.toUtf8();
  return json::string(json::string_view(u.constData(), static_cast<std::size_t>(u.size())));
}

bool isEmptyGeometry(const json::object& g) { return g.empty() || !operation_zones::zoneHasArea(g); }

// Anything but an array gives an empty list, and entries without text are skipped. Order and
// duplicates are kept, so callers remove repeats themselves.
std::vector<QString> textList(const json::value& list) {
  std::vector<QString> out;
  if (!list.is_array()) return out;
  for (const auto& v : list.get_array()) {
    QString t = data::textOf(v);
    if (!t.isEmpty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Builds the form from the stored zone, or from an empty object for a new one. The order matters:
// kind_ has to be settled before the name and the overflow switch are read, because both ask
// isMain().
ZoneEditorState::ZoneEditorState(Workspace& workspace, std::optional<Object> zone, bool returnGeometry,
                                 QObject* parent)
    : QObject(parent), workspace_(workspace), zone_(std::move(zone)), returnGeometry_(returnGeometry) {
  const Object z = zone_.value_or(Object());
  const QString zoneId = text(z, "id");
  std::optional<Object> other;
  // Finds the first active main area that is not the zone being edited. It decides the kind below
  // and is the default parent.
  for (const auto& m : mains()) {
    if (!data::sameId(text(m, "id"), zoneId)) {
      other = m;
      break;
    }
  }
  // Set-up mode is about the main area whatever the zone says. Otherwise the stored kind wins. A
  // new zone becomes a subzone if another main area exists, else the main one. A stored zone
  // without a kind becomes a subzone only beside another main area; failing that, kind_ stays
  // unset and isMain() is false.
  if (returnGeometry_) {
    kind_ = kMain;
  } else if (!text(z, "kind").isEmpty()) {
    kind_ = text(z, "kind");
  } else if (!zone_) {
    kind_ = other ? kSub : kMain;
  } else if (other) {
    kind_ = kSub;
  }
  const auto& nameValue = data::member(z, "name");
  // Only a null name takes the default; a stored name that is an empty string stays empty.
  name_ = !nameValue.is_null() ? data::textOf(nameValue) : (isMain() ? QStringLiteral("Ana çalışma alanı") : QString());
  const auto& parent_ = data::member(z, "parentZoneId");
  // A stored parent is kept even if it is no longer an active main area; parentZone() then finds
  // nothing.
  parentZoneId_ = !parent_.is_null() ? data::textOf(parent_) : (other ? text(*other, "id") : QString());
  for (auto& id : textList(data::member(z, "courierIds"))) {
    if (!courierIds_.contains(id)) courierIds_.push_back(id);
  }
  const auto& overflow = data::member(z, "overflowEnabled");
  // Needs an explicit true, and is off for a main area whatever was stored.
  overflowEnabled_ = !isMain() && overflow.is_bool() && overflow.get_bool();
  const auto& offers = data::member(z, "automaticOfferEnabled");
  // On by default: a missing or non-boolean value counts as true, and only an explicit false
  // switches it off.
  automaticOfferEnabled_ = !(offers.is_bool() && !offers.get_bool());
  // A limit below 1, such as 0, shows the default minutes instead of the stored number.
  overflowText_ = data::integer(data::member(z, "overflowLimit")) < 1
                      ? QString::number(operation_zones::kDefaultOverflowMinutes)
                      : QString::number(operation_zones::overflowMinutesOf(z));
  // Stored areas are reduced to the same shape as those addArea() appends, so areas_ holds one
  // form throughout.
  for (const auto& a : freehand::areasOf(z)) areas_.push_back(plainArea(a));
  int polygonPoints = 0;
  for (const auto& v : data::rows(data::member(z, "polygon"))) polygonPoints += data::point(v) ? 1 : 0;
  // An outline of three or more readable points is kept even if zoneHasArea() finds no area in it,
  // though hasArea() still answers false then. From here on geometry_ always points to an object,
  // possibly an empty one, which is why other methods dereference it without a check.
  geometry_ = std::make_shared<const Object>(operation_zones::zoneHasArea(z) || polygonPoints >= 3 ? z : Object());
}

// Marks the editor closed first, so that a callback arriving during teardown sees closed_ and
// leaves the state alone.
ZoneEditorState::~ZoneEditorState() {
  closed_ = true;
  if (searchTimer_) searchTimer_->stop();
}

// ---- derived ------------------------------------------------------------------------------

bool ZoneEditorState::isMain() const { return kind_ && *kind_ == kMain; }

bool ZoneEditorState::hasArea() const { return operation_zones::zoneHasArea(*geometry_); }

std::vector<ZoneEditorState::Object> ZoneEditorState::mains() const {
  std::vector<Object> out;
  for (const auto& z : workspace_.zones()) {
    if (operation_zones::isActiveMainArea(z)) out.push_back(z);
  }
  return out;
}

// Searches the workspace's current zones on every call and returns a copy, so a reloaded list is
// picked up. A parent that is missing or not an active main area gives no value.
std::optional<ZoneEditorState::Object> ZoneEditorState::parentZone() const {
  for (const auto& z : workspace_.zones()) {
    if (operation_zones::isActiveMainArea(z) && data::sameId(data::member(z, "id"), parentZoneId_)) return z;
  }
  return std::nullopt;
}

// An empty result means "no limit" to clip() and changeCell(). That is the case for a main area,
// and also for a subzone whose parent is not found or has no cells.
freehand::CellIds ZoneEditorState::mainCellIds() const {
  if (isMain()) return {};
  const auto parent = parentZone();
  return parent ? freehand::zoneCellIds(*parent) : freehand::CellIds();
}

// A zone with an id gets its colour from its place among the workspace's zones. A new one takes
// the palette entry after the active subzones: with 7 of them and a palette of 5 colours it is
// index 7 % 5 = 2. The palette must not be empty, as its size is the divisor.
std::optional<QColor> ZoneEditorState::editedSubzoneColor() const {
  if (isMain()) return std::nullopt;
  if (zone_ && !text(*zone_, "id").isEmpty()) return map::subzoneColor(*zone_, workspace_.zones());
  int active = 0;
  for (const auto& z : workspace_.zones()) active += operation_zones::isActiveSubzone(z) ? 1 : 0;
  const auto& palette = map::subzonePalette();
  return palette[static_cast<std::size_t>(active) % palette.size()];
}

QString ZoneEditorState::toolHelpKey() const {
  if (tool_ == QLatin1String("draw")) return QStringLiteral("draw");
  if (tool_ == QLatin1String("add") || tool_ == QLatin1String("remove")) return QStringLiteral("cells");
  return hasArea() ? QStringLiteral("cells") : QStringLiteral("draw");
}

// The query and the name pass through the same searchKey(), so they are compared in one form. A
// blank query shows every courier.
std::vector<ZoneEditorState::Object> ZoneEditorState::shownCouriers() const {
  const QString query = data::searchKey(courierQuery_.trimmed());
  std::vector<Object> out;
  for (const auto& c : workspace_.couriers()) {
    if (query.isEmpty() || data::searchKey(text(c, "fullName")).contains(query)) out.push_back(c);
  }
  return out;
}

// Province and district are written even when empty. The neighbourhood is trimmed before the test,
// so one made of spaces alone is left out.
ZoneEditorState::Object ZoneEditorState::plainArea(const json::value& area) {
  const Object a = data::obj(area);
  Object out;
  out["province"] = jsonText(text(a, "province").trimmed());
  out["district"] = jsonText(text(a, "district").trimmed());
  const QString hood = text(a, "neighborhood").trimmed();
  if (!hood.isEmpty()) out["neighborhood"] = jsonText(hood);
  return out;
}

// "Moda, Kadıköy" gives "Moda"; a label without a comma comes back whole.
QString ZoneEditorState::shortName(const QString& label) { return label.section(u',', 0, 0); }

// ---- form ---------------------------------------------------------------------------------

void ZoneEditorState::notify() {
  if (!closed_) emit changed();
}

// Not blocked by busy_, so the name can be typed while a request runs. addArea() therefore looks
// at the name only when its reply has arrived.
void ZoneEditorState::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  notify();
}

void ZoneEditorState::setOverflowText(const QString& text) {
  if (overflowText_ == text) return;
  overflowText_ = text;
  notify();
}

void ZoneEditorState::setOverflowEnabled(bool on) {
  if (busy_ || overflowEnabled_ == on) return;
  overflowEnabled_ = on;
  notify();
}

void ZoneEditorState::setAutomaticOfferEnabled(bool on) {
  if (busy_ || automaticOfferEnabled_ == on) return;
  automaticOfferEnabled_ = on;
  notify();
}

// An id is held at most once, since choosing it again adds nothing.
void ZoneEditorState::setCourierChosen(const QString& id, bool chosen) {
  if (busy_) return;
  if (chosen && !courierIds_.contains(id)) courierIds_.push_back(id);
  if (!chosen) courierIds_.removeAll(id);
  notify();
}

// Adds to the selection: couriers hidden by the query keep the state they had.
void ZoneEditorState::chooseAllShownCouriers() {
  if (busy_) return;
  for (const auto& c : shownCouriers()) {
    const QString id = text(c, "id");
    if (!id.isEmpty() && !courierIds_.contains(id)) courierIds_.push_back(id);
  }
  notify();
}

// Clears the whole selection, including couriers the current query hides.
void ZoneEditorState::clearCouriers() {
  if (busy_ || courierIds_.isEmpty()) return;
  courierIds_.clear();
  notify();
}

void ZoneEditorState::setCourierQuery(const QString& query) {
  if (courierQuery_ == query) return;
  courierQuery_ = query;
  notify();
}

// Has no early return for an unchanged tool, so picking the same tool again still clears the info
// message.
void ZoneEditorState::setTool(const QString& tool) {
  if (busy_) return;
  tool_ = tool;
  info_.reset();
  notify();
}

void ZoneEditorState::setDrawMethod(ZoneDrawMethod method) {
  if (busy_ || drawMethod_ == method) return;
  drawMethod_ = method;
  notify();
}

void ZoneEditorState::drawMessage(const QString& text) {
  error_.reset();
  info_ = text;
  notify();
}

// ---- runs ---------------------------------------------------------------------------------

void ZoneEditorState::ensureLive(int sequence) const {
  // Throwing makes the task fail, so the later steps of the chain do not run. The closing handler
  // in run() finds the same number out of date and returns before it reads the error, so Stale is
  // not shown to the user.
  if (!live(sequence)) throw Stale();
}

// Starts one operation under a new number. It does not test busy_ itself, so callers must do that
// first. `always` is clean-up that has to happen on success, on failure and for an outdated run,
// but not once the editor is closed.
void ZoneEditorState::run(Action action, std::function<void()> always) {
  const int sequence = ++runSequence_;
  busy_ = true;
  error_.reset();
  info_.reset();
  notify();
  Task<void> work;
  // An action may throw before it returns a task. Turning that into a failed task leaves one place
  // that reports errors and clears busy_; otherwise the editor would stay busy.
  try {
    work = action(sequence);
  } catch (...) {
    work = Task<void>::failed(std::current_exception());
  }
  work.then(this, [this, sequence, always = std::move(always)](const Task<void>& t) {
    // The clean-up comes before the check of the number. An outdated run must leave busy_ and
    // error_ alone, as they may belong to a newer run, but it still announces what the clean-up
    // changed.
    if (!closed_ && always) always();
    if (!live(sequence)) {
      if (!closed_ && always) notify();
      return;
    }
    if (t.isFailed()) error_ = freehand::friendlyZoneError(api::friendlyError(t.error()));
    busy_ = false;
    notify();
  });
}

// Does not check the run number itself; the step that receives the result calls ensureLive().
Task<ZoneEditorState::Object> ZoneEditorState::preview(const Object& body) {
  return workspace_.api()
      .mutate(QStringLiteral("/operation-zones/preview"), body)
      .next(this, [](const Task<json::value>& t) {
        // A preview that is not an area is a failed read: the area stays as it was.
        std::optional<Object> area = api::changedRecord(t.get());
        if (!area) throw api::unreadableReply();
        return std::move(*area);
      });
}

// Limits a candidate to the cells of the main area. With main cells {a, b, c} and a candidate {b,
// c, d}, the overlap {b, c} is smaller than the candidate, so a second preview is asked for those
// two and the result is marked as clipped. The candidate {b, c} comes back unchanged without a
// request.
Task<ZoneEditorState::Clipped> ZoneEditorState::clip(Object candidate, int sequence) {
  const freehand::CellIds main = mainCellIds();
  if (main.empty()) return resolvedTask(Clipped{std::move(candidate), false});
  const freehand::CellIds cells = freehand::zoneCellIds(candidate);
  freehand::CellIds inside;
  // set_intersection needs both lists in the same sorted order, so zoneCellIds() has to deliver
  // them sorted.
  std::set_intersection(cells.begin(), cells.end(), main.begin(), main.end(), std::back_inserter(inside));
  // The overlap is part of the candidate, so equal sizes mean nothing lies outside. A candidate
  // without cells also ends here (0 == 0), before the test below could report it as lying outside
  // the main area.
  if (inside.size() == cells.size()) return resolvedTask(Clipped{std::move(candidate), false});
  if (inside.empty()) {
    return Task<Clipped>::failedWith(api::failure(
        QStringLiteral("Seçtiğiniz yer ana çalışma alanının tamamen dışında. Alt bölgeyi gri çizginin içinde seçin.")));
  }
  // The polygon stays the candidate's own, while baseCells names the cells that may remain. The
  // candidate's added and removed cells are sent as empty lists, not repeated.
  Object body;
  body["polygon"] = data::member(candidate, "polygon");
  body["baseCells"] = freehand::cellsJson(inside);
  json::array areas = freehand::areasOf(candidate);
  if (!areas.empty()) body["administrativeAreas"] = std::move(areas);
  body["addedCells"] = json::array();
  body["removedCells"] = json::array();
  return preview(body).next(this, [this, sequence](const Task<Object>& t) {
    ensureLive(sequence);
    return Clipped{t.get(), true};
  });
}

// Must be called before geometry_ or areas_ changes, and only once the new area is certain, so
// that a failed operation leaves no undo step. Storing the pointer is cheap, as the geometry
// itself is not copied. A 21st entry pushes out the oldest.
void ZoneEditorState::snapshot() {
  history_.push_back(Snapshot{geometry_, areas_});
  if (history_.size() > static_cast<std::size_t>(kHistoryLimit)) history_.erase(history_.begin());
}

// Replaces the object instead of editing it, because snapshots and running operations may still
// share the old one.
void ZoneEditorState::setGeometry(Object geometry) { geometry_ = std::make_shared<const Object>(std::move(geometry)); }

// ---- drawn outline ------------------------------------------------------------------------

void ZoneEditorState::addDrawnArea(const std::vector<data::Point>& points) {
  if (busy_ || closed_ || points.size() < 3) return;
  // Kept while the request is under way, so the outline can stay visible, and cleared by the
  // clean-up passed to run() whether the drawing is accepted or refused.
  pendingOutline_ = points;
  // Holds the geometry the drawing started from, for building the request and for the comparison
  // at the end.
  const Geometry before = geometry_;
  run(
      [this, points, before](int sequence) -> Task<void> {
        Task<Object> reply;
        // If the piece can be described together with the existing geometry, one preview is
        // enough. Otherwise the outline is previewed alone first, and a second preview joins that
        // piece to the earlier geometry.
        if (auto body = freehand::drawnPieceInput(*before, points)) {
          reply = preview(*body);
        } else {
          Object alone;
          alone["polygon"] = freehand::pointsJson(points);
          alone["addedCells"] = json::array();
          alone["removedCells"] = json::array();
          reply = preview(alone).next(this, [this, sequence, before](const Task<Object>& piece) {
            ensureLive(sequence);
            return preview(freehand::drawnPieceUnionInput(*before, piece.get()));
          });
        }
        return reply
            .next(this,
                  [this, sequence](const Task<Object>& t) {
                    ensureLive(sequence);
                    Object result = t.get();
                    // Checked before clip(), which would let a result without cells pass
                    // unchanged.
                    if (operation_zones::zoneCellCount(result) == 0) {
                      throw api::failure(QStringLiteral("Çizdiğiniz alan çok küçük. Biraz daha geniş çizin."));
                    }
                    return clip(std::move(result), sequence);
                  })
            .next(this, [this, sequence, before](const Task<Clipped>& t) {
              ensureLive(sequence);
              Clipped c = t.get();
              const auto now = freehand::zoneCellIds(*before);
              // Same cells as before means there is nothing to store, so no snapshot is taken and
              // undo does not gain a step without effect. The text depends on whether the drawing
              // was cut off at the main area or was already covered. With no cells before, this
              // test is skipped.
              if (!now.empty() && freehand::zoneCellIds(c.geometry) == now) {
                info_ = c.clipped ? QStringLiteral("Çizdiğiniz yer ana çalışma alanının dışında kaldı; alt bölge değişmedi.")
                                  : QStringLiteral("Çizdiğiniz yer zaten seçili; alan değişmedi.");
                return;
              }
              snapshot();
              setGeometry(std::move(c.geometry));
              info_ = QStringLiteral("Çizdiğiniz alan eklendi. Toplam ") + operation_zones::zoneSizeLabel(*geometry_) +
                      u'.' + (c.clipped ? kClippedNote : QString());
            });
      },
      [this] { pendingOutline_.clear(); });
}

// ---- one cell -----------------------------------------------------------------------------

void ZoneEditorState::changeCell(const data::Point& point) {
  // Clicks count only with the add or remove tool and an existing area; the first area has to come
  // from a drawing or an administrative area.
  if (busy_ || closed_ || !hasArea() || (tool_ != QLatin1String("add") && tool_ != QLatin1String("remove"))) return;
  const bool adding = tool_ == QLatin1String("add");
  run([this, point, adding](int sequence) -> Task<void> {
    return workspace_.api()
        .mutate(QStringLiteral("/h3/index"), data::pointJson(point))
        .next(this, [this, sequence, adding](const Task<json::value>& t) {
          ensureLive(sequence);
          const Object reply = api::recordOf(t.get());
          QString cell = text(reply, "zoneCell");
          // zoneCell is preferred; h3R10 is used only when it is empty.
          if (cell.isEmpty()) cell = text(reply, "h3R10");
          if (cell.isEmpty() || text(reply, "status") == QLatin1String("UNAVAILABLE")) {
            throw api::failure(QStringLiteral("Bu nokta alana eklenemedi. Biraz yakınlaştırıp tekrar deneyin."));
          }
          const auto current = freehand::zoneCellIds(*geometry_);
          // Relies on zoneCellIds() being sorted, as does the search in the main area's cells
          // below.
          const bool inside = std::binary_search(current.begin(), current.end(), cell);
          // A geometry that lists no cells cannot answer whether the point is inside, so both
          // refusals are skipped.
          if (!current.empty()) {
            if (!adding && !inside) throw api::failure(QStringLiteral("Çıkarmak için yeşil alanın içine tıklayın."));
            if (adding && inside) throw api::failure(QStringLiteral("Bu nokta zaten alanın içinde."));
          }
          const auto main = mainCellIds();
          // Takes the place of clip() here: a single cell is added, so testing it beforehand is
          // enough. Removing needs no such test.
          if (adding && !main.empty() && !std::binary_search(main.begin(), main.end(), cell)) {
            throw api::failure(QStringLiteral("Alt bölge ana çalışma alanının içinde olmalı."));
          }
          auto added = textList(data::member(*geometry_, "addedCells"));
          auto removed = textList(data::member(*geometry_, "removedCells"));
          auto drop = [](std::vector<QString>& list, const QString& c) {
            list.erase(std::remove(list.begin(), list.end(), c), list.end());
          };
          // A cell must not stand in both lists. If X was removed earlier, adding it takes X out
          // of `removed` and puts it into `added`; removing it again does the reverse and enters
          // it only once.
          if (adding) {
            drop(removed, cell);
            added.push_back(cell);
          } else {
            drop(added, cell);
            if (std::find(removed.begin(), removed.end(), cell) == removed.end()) removed.push_back(cell);
          }
          Object body = operation_zones::zoneGeometry(*geometry_);
          body["addedCells"] = freehand::cellsJson(freehand::sortedCells(added));
          json::array removedJson;
          for (const auto& r : removed) removedJson.emplace_back(jsonText(r));
          body["removedCells"] = std::move(removedJson);
          return preview(body);
        })
        .next(this, [this, sequence](const Task<Object>& t) {
          ensureLive(sequence);
          Object result = t.get();
          // Taking away the last cell is refused and the old geometry stays; removeAll() is the
          // way to an empty area.
          if (operation_zones::zoneCellCount(result) == 0) throw api::failure(QStringLiteral("Alanın tamamı çıkarılamaz."));
          snapshot();
          setGeometry(std::move(result));
        });
  });
}

// ---- grow and shrink ----------------------------------------------------------------------

void ZoneEditorState::transform(const QString& kind) {
  // `kind` goes to the service as it is. The reply passes through clip(), because a grown subzone
  // may reach over the edge of its main area.
  if (busy_ || closed_ || !hasArea()) return;
  run([this, kind](int sequence) -> Task<void> {
    Object body = operation_zones::zoneGeometry(*geometry_);
    body["transform"] = jsonText(kind);
    return preview(body)
        .next(this,
              [this, sequence](const Task<Object>& t) {
                ensureLive(sequence);
                Object result = t.get();
                if (operation_zones::zoneCellCount(result) == 0) {
                  throw api::failure(QStringLiteral("Alan daha fazla daraltılamaz."));
                }
                return clip(std::move(result), sequence);
              })
        .next(this, [this, sequence](const Task<Clipped>& t) {
          ensureLive(sequence);
          Clipped c = t.get();
          snapshot();
          setGeometry(std::move(c.geometry));
        });
  });
}

// ---- area search --------------------------------------------------------------------------

void ZoneEditorState::searchAreas(const QString& typed) {
  // Runs once per edit of the search text and is allowed during a run. The old timer is stopped
  // and deleted, so only the last text typed within the pause is sent.
  if (closed_) return;
  if (searchTimer_) {
    searchTimer_->stop();
    searchTimer_->deleteLater();
  }
  // Raised even when the text is too short, so that a reply to an earlier text cannot fill the
  // list again.
  const int sequence = ++searchSequence_;
  areaQuery_ = typed;
  const QString query = typed.trimmed();
  // Counted after trimming: "ab " has 2 letters and gets the hint, while blank text clears the
  // message. searching_ is reset here because the reply that would have done so is now ignored.
  if (query.size() < 3) {
    candidates_.clear();
    searching_ = false;
    searchStatus_ = query.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("En az 3 harf yazın."));
    notify();
    return;
  }
  notify();
  // The earlier candidates stay in place during the pause and the request, until the new reply
  // replaces them.
  searchTimer_ = workspace_.clock().singleShot(kSearchPauseMs, this, [this, sequence, query] {
    if (closed_ || sequence != searchSequence_) return;
    searching_ = true;
    searchStatus_.reset();
    notify();
    const QString path = QStringLiteral("/operation-zones/administrative-search?query=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(query));
    // The number is checked again here, since the text may have changed while the request was
    // under way.
    api::expectRecord(workspace_.api().request(path)).then(this, [this, sequence](const Task<json::value>& t) {
      if (closed_ || sequence != searchSequence_) return;
      if (t.isFailed()) {
        candidates_.clear();
        searchStatus_ = api::friendlyError(t.error());
      } else {
        const Object reply = data::obj(t.get());
        candidates_ = data::rows(data::member(reply, "candidates"));
        if (text(reply, "status") == QLatin1String("UNAVAILABLE")) {
          searchStatus_ = QStringLiteral("İlçe / mahalle araması şu anda kullanılamıyor. Haritada çizebilirsiniz.");
        } else if (candidates_.empty()) {
          searchStatus_ = QStringLiteral("Sonuç bulunamadı. İlçe ya da mahalle adını farklı yazmayı deneyin.");
        } else {
          searchStatus_.reset();
        }
      }
      searching_ = false;
      notify();
    });
  });
}

// ---- administrative areas -----------------------------------------------------------------

void ZoneEditorState::addArea(const Object& candidate) {
  // Adds an administrative area picked from the search. A duplicate, found by its key, gives only
  // a search message and starts no run.
  if (busy_ || closed_) return;
  const Object area = plainArea(data::member(candidate, "area"));
  const QString key = operation_zones::areaKey(area);
  for (const auto& a : areas_) {
    if (operation_zones::areaKey(a.get_object()) == key) {
      searchStatus_ = QStringLiteral("Bu alan zaten seçili.");
      notify();
      return;
    }
  }
  // Works on a copy; areas_ is replaced only after the coverage has arrived and been clipped, so a
  // failure leaves the earlier list in place.
  json::array list = areas_;
  list.push_back(area);
  const QString label = text(candidate, "label");
  // `hint` may become the zone's name and prefers the candidate's label, while `areaName`, for the
  // message, is built from the area itself.
  const QString hint = shortName(label.isEmpty() ? operation_zones::areaLabel(area) : label);
  const QString areaName = shortName(operation_zones::areaLabel(area));
  run([this, list, hint, areaName](int sequence) -> Task<void> {
    Object body;
    body["areas"] = list;
    return workspace_.api()
        .mutate(QStringLiteral("/operation-zones/administrative-coverage"), body)
        .next(this,
              [this, sequence, list](const Task<json::value>& t) -> Task<Object> {
                ensureLive(sequence);
                const Object reply = api::recordOf(t.get());
                const Object coverage = data::obj(data::member(reply, "coverage"));
                // Both conditions are needed: the status must be AVAILABLE and the coverage must
                // hold something. The catalog code gets its own text because another search result
                // would not help there.
                if (text(reply, "status") != QLatin1String("AVAILABLE") || coverage.empty()) {
                  if (text(reply, "code") == QLatin1String("LOCAL_ADDRESS_CATALOG_NOT_CONFIGURED")) {
                    throw api::failure(
                        QStringLiteral("İlçe / mahalle sınırları şu anda hazır değil. Haritada çizebilirsiniz."));
                  }
                  throw api::failure(QStringLiteral(
                      "Seçilen alanın sınırı bulunamadı. Başka bir sonuç seçin ya da haritada çizin."));
                }
                // With an existing area the coverage is joined to it by a preview; without one the
                // coverage itself becomes the candidate.
                if (hasArea()) return preview(freehand::areaUnionInput(*geometry_, coverage, list));
                return resolvedTask(coverage);
              })
        .next(this, [this, sequence](const Task<Object>& t) {
          ensureLive(sequence);
          return clip(t.get(), sequence);
        })
        .next(this, [this, sequence, list, hint, areaName](const Task<Clipped>& t) {
          ensureLive(sequence);
          Clipped c = t.get();
          // Comes after clip(), which returns a candidate without cells unchanged.
          if (operation_zones::zoneCellCount(c.geometry) == 0) {
            throw api::failure(QStringLiteral("Seçilen alan için kapsama hesaplanamadı."));
          }
          snapshot();
          setGeometry(std::move(c.geometry));
          areas_ = list;
          candidates_.clear();
          searchStatus_.reset();
          areaQuery_.clear();
          // Cuts off both a search still waiting on its timer and one whose reply is on its way;
          // either could refill the candidates just cleared.
          if (searchTimer_) searchTimer_->stop();
          ++searchSequence_;
          // A counter, so two areas added one after the other give two different values and a
          // listener can notice each of them.
          ++fitRequest_;
          info_ = areaName + QStringLiteral(" eklendi.") + (c.clipped ? kClippedNote : QString());
          // Tested now and not at the start, so a name typed during the request is kept.
          if (name_.trimmed().isEmpty()) name_ = hint;
        });
  });
}

// Asks for the coverage of a list of areas and returns its cell ids. A failure here ends the
// removal before anything has changed.
Task<freehand::CellIds> ZoneEditorState::cellsOf(const json::array& areas, int sequence) {
  Object body;
  body["areas"] = areas;
  return workspace_.api()
      .mutate(QStringLiteral("/operation-zones/administrative-coverage"), body)
      .next(this, [this, sequence](const Task<json::value>& t) {
        ensureLive(sequence);
        const Object reply = api::recordOf(t.get());
        const Object coverage = data::obj(data::member(reply, "coverage"));
        if (text(reply, "status") != QLatin1String("AVAILABLE") || coverage.empty()) {
          throw api::failure(QStringLiteral("Alanın sınırı alınamadı."));
        }
        return freehand::zoneCellIds(coverage);
      });
}

// Needs two sets of cells: those of the area being removed and those of the areas that stay. They
// are fetched one after the other, and nothing changes until the last step.
void ZoneEditorState::removeArea(const Object& area) {
  if (busy_ || closed_) return;
  const QString key = operation_zones::areaKey(area);
  json::array remaining;
  for (const auto& a : areas_) {
    if (operation_zones::areaKey(a.get_object()) != key) remaining.push_back(a);
  }
  const QString areaName = shortName(operation_zones::areaLabel(area));
  const json::array removedList{plainArea(area)};
  run([this, remaining, removedList, areaName](int sequence) -> Task<void> {
    return cellsOf(removedList, sequence)
        .next(this,
              [this, sequence, remaining](const Task<freehand::CellIds>& removed) -> Task<Object> {
                ensureLive(sequence);
                const freehand::CellIds removedCells = removed.get();
                // With no areas left there is nothing to ask for, so an empty set stands in for
                // the second request.
                Task<freehand::CellIds> staying =
                    remaining.empty() ? resolvedTask(freehand::CellIds()) : cellsOf(remaining, sequence);
                return staying.next(this, [this, sequence, remaining, removedCells](const Task<freehand::CellIds>& s) {
                  ensureLive(sequence);
                  auto input = freehand::areaRemovalInput(*geometry_, remaining, removedCells, s.get());
                  // No input means no geometry to preview; the empty object is passed on and
                  // becomes the new geometry.
                  if (!input) return resolvedTask(Object());
                  return preview(*input);
                });
              })
        .next(this, [this, sequence, remaining, areaName](const Task<Object>& t) {
          ensureLive(sequence);
          Object next = t.get();
          // Worked out before `next` is moved into setGeometry(), as it can no longer be read
          // afterwards.
          const bool empty = isEmptyGeometry(next);
          snapshot();
          setGeometry(std::move(next));
          areas_ = remaining;
          // The add and remove tools do nothing without an area, so the tool falls back to "pan".
          // Drawing still works on an empty area and is kept.
          if (empty && tool_ != QLatin1String("draw")) tool_ = QStringLiteral("pan");
          info_ = areaName + QStringLiteral(" çıkarıldı.") + (empty ? QStringLiteral(" Alan şu an boş.") : QString());
        });
  });
}

// ---- history ------------------------------------------------------------------------------

void ZoneEditorState::removeAll() {
  // Needs no request, so it changes the state directly instead of using run(). The snapshot comes
  // first, so undo() can bring back both the geometry and the list of areas.
  if (busy_ || closed_ || !hasArea()) return;
  ++runSequence_;
  snapshot();
  setGeometry(Object());
  areas_.clear();
  pendingOutline_.clear();
  tool_ = QStringLiteral("pan");
  error_.reset();
  info_ = QStringLiteral("Alanın tamamı çıkarıldı.");
  notify();
}

// Restores geometry and areas together, so the list matches the shape again. Form fields such as
// name and couriers are not part of a snapshot, and the undone state is not kept for a redo.
void ZoneEditorState::undo() {
  if (busy_ || closed_ || history_.empty()) return;
  // Moved out first, because pop_back() destroys the entry.
  Snapshot last = std::move(history_.back());
  history_.pop_back();
  ++runSequence_;
  geometry_ = std::move(last.geometry);
  areas_ = std::move(last.areas);
  pendingOutline_.clear();
  error_.reset();
  info_ = QStringLiteral("Son alan değişikliği geri alındı.");
  if (!hasArea() && tool_ != QLatin1String("draw")) tool_ = QStringLiteral("pan");
  notify();
}

// ---- saving -------------------------------------------------------------------------------

void ZoneEditorState::finish(const json::value& result) {
  if (closed_) return;
  if (onDone_) onDone_(result);
}

// Checks the form in order and stops at the first problem, showing one sentence. The body is built
// before the question is asked, so what is sent is the form as it stood when save() was called.
void ZoneEditorState::save() {
  if (busy_ || closed_) return;
  auto refuse = [this](const QString& sentence) {
    error_ = sentence;
    notify();
  };
  // Counted without outer spaces, so "A " is refused.
  if (name_.trimmed().size() < 2) return refuse(QStringLiteral("Bölgeye bir ad verin (en az 2 harf)."));
  if (!hasArea()) {
    return refuse(QStringLiteral("Önce bir alan belirleyin: ilçe / mahalle ekleyin ya da “Alan çiz” ile haritada çizin."));
  }
  // A zone whose kind is unset passes this check; only an explicit subzone needs a parent.
  if (kind_ && *kind_ == kSub && parentZoneId_.isEmpty()) return refuse(QStringLiteral("Önce ana çalışma alanını belirleyin."));
  // The text is checked only when it matters: a main area, or a subzone with overflow switched
  // off, may hold any text here.
  if (!isMain() && overflowEnabled_) {
    if (auto sentence = operation_zones::overflowLimitError(overflowText_)) return refuse(*sentence);
  }
  // Stays empty unless the whole text is a decimal integer: " 30 " gives 30, while "30a" and "1.5"
  // give no value.
  std::optional<std::int64_t> minutes;
  {
    bool ok = false;
    const qlonglong v = overflowText_.trimmed().toLongLong(&ok, 10);
    if (ok) minutes = v;
  }
  operation_zones::MutationOptions options;
  options.parentZoneId = parentZoneId_;
  options.overflowEnabled = overflowEnabled_;
  for (const auto& id : courierIds_) options.courierIds.emplace_back(jsonText(id));
  options.automaticOfferEnabled = automaticOfferEnabled_;
  Object body = operation_zones::zoneMutationInput(*geometry_, kind_, name_, minutes, options);

  // Set-up mode adds the cell count, the coverage and, where present, the resolution and cells,
  // then ends without a question or a request.
  if (returnGeometry_) {
    Object result = body;
    result["cellCount"] = operation_zones::zoneCellCount(*geometry_);
    if (const auto* r = geometry_->if_contains("h3Resolution")) result["h3Resolution"] = *r;
    result["coverage"] = operation_zones::zoneCoverage(*geometry_);
    if (const auto* cells = geometry_->if_contains("cells")) result["cells"] = *cells;
    finish(result);
    return;
  }

  const QString question =
      isMain() ? QStringLiteral("Ana çalışma alanı güncellenecek. Bu alanın dışındaki siparişler kuryelere otomatik gönderilmez.")
               : QStringLiteral("Alt bölge ve seçili ") + QString::number(courierIds_.size()) +
                     QStringLiteral(" kurye kaydedilecek.");
  // Without an installed confirm function the answer counts as yes.
  Task<bool> asked = confirm_ ? confirm_(QStringLiteral("Bölgeyi Kaydet"), question, QStringLiteral("Kaydet"))
                              : resolvedTask(true);
  asked.then(this, [this, body](const Task<bool>& answer) {
    // busy_ is not set while the question is open, so another operation may have started
    // meanwhile; the save is then dropped, as it is on a refusal.
    if (closed_ || !answer.isOk() || !answer.get() || busy_) return;
    run([this, body](int sequence) -> Task<void> {
      Task<json::value> sent;
      // An existing zone is changed in place with PATCH and the version it was read with; a new
      // one is created under the workspace's centre.
      if (zone_) {
        Object patch = body;
        // the version as read; one that is no whole number sends nothing
        patch["expectedVersion"] = api::stampAsRead(data::member(*zone_, "version"), api::Stamp::version);
        sent = workspace_.api().mutate(api::path(QStringLiteral("operation-zones"), text(*zone_, "id")), patch,
                                       QStringLiteral("PATCH"));
      } else {
        sent = workspace_.api().mutate(
            api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("operation-zones")), body);
      }
      return sent
          .next(this,
                [this](const Task<json::value>& t) {
                  t.get();  // a refusal ends the run here, with every edit in place
                  // The zone is saved: the reload only refreshes the lists, and its failure
                  // must not keep the dialog open for a second save of the same zone.
                  return workspace_.loadZones().next(this, [](const Task<void>&) {});
                })
          .next(this, [this, sequence](const Task<void>& saved) {
            saved.get();  // a refused request keeps the dialog open with every edit
            if (!live(sequence)) return;
            // Cleared before finish(), so the owner's callback finds an idle editor.
            busy_ = false;
            finish(json::value(true));
          });
    });
  });
}

// Raises the run number and sets closed_, after which the area operations, the search and save()
// return at once. It neither emits changed() nor calls onDone_, and a second call does nothing.
void ZoneEditorState::close() {
  if (closed_) return;
  ++runSequence_;
  if (searchTimer_) searchTimer_->stop();
  closed_ = true;
}
