/*
 * Shows couriers grouped under their work zones, or a placeholder while there are no zones to
 * show. setInputs() takes a full set of inputs and picks one of two pages in a stack. The list
 * page sorts the zones, has zoneListing() spread the couriers over them, then reuses the header,
 * note and row widgets of the last pass by their keys, making new ones and dropping those not used
 * again. Rows call back through the widget's single onSelect_, so it is stored before either page
 * is built.
 */
#include "features/directory/zone_courier_list.h"

#include "core/data.h"
#include "kit/count_badge.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/kept_rows.h"
#include "kit/motion.h"
#include "kit/plain_text.h"
#include "kit/status_pill.h"
#include "kit/table_footer.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace accounts {

// The first match wins: a shift-end request outranks availability, and availability outranks load.
// For an available courier with capacity 3, load 0 gives Boşta, 1 or 2 gives Paketli, and 3 or
// more gives Dolu. A missing or null availability reads as offline, whatever the load.
LoadState courierLoadState(const json::object& courier, int load, int capacity) {
  const json::value* finishing = courier.if_contains("finishShiftRequestedAt");
  if (finishing && !finishing->is_null()) return {QStringLiteral("Vardiya bitiriyor"), Tone::neutral};
  const json::value* availability = courier.if_contains("availability");
  if (availability && !availability->is_null() && data::textOf(*availability) != QLatin1String("OFFLINE")) {
    if (load == 0) return {QStringLiteral("Boşta"), Tone::success};
    if (load < capacity) return {QStringLiteral("Paketli"), Tone::info};
    return {QStringLiteral("Dolu"), Tone::warning};
  }
  return {QStringLiteral("Çevrimdışı"), Tone::neutral};
}

// Works in two passes, because the main zone takes the couriers that no sub-zone names, and that
// is known only after every sub-zone has been read. The groups hold pointers into both arguments,
// so the zones and the courier records must outlive the result and the zones vector must not be
// reordered meanwhile.
ZoneListing zoneListing(const std::vector<json::object>& zones, const std::vector<const json::object*>& couriers) {
  ZoneListing out;
  QHash<QString, const json::object*> byId;
  for (const auto* courier : couriers) byId.insert(data::textOf(data::member(*courier, "id")), courier);
  QSet<QString> assigned;
  for (const auto& zone : zones) {
    if (ZoneCourierList::isMain(zone)) continue;
    // The conditional yields an array by value, which the loop keeps alive; a courierIds that is
    // missing or not an array reads as empty.
    for (const auto& id :
         data::member(zone, "courierIds").is_array() ? data::member(zone, "courierIds").as_array() : json::array{}) {
      assigned.insert(data::textOf(id));
    }
  }
  // Counts distinct ids, so a courier named by two sub-zones counts once here though it is listed
  // under both. Ids that match no listed courier are counted too.
  out.assigned = static_cast<int>(assigned.size());
  for (const auto& zone : zones) {
    ZoneGroup group;
    group.zone = &zone;
    group.main = ZoneCourierList::isMain(zone);
    if (group.main) {
      for (const auto* courier : couriers) {
        if (!assigned.contains(data::textOf(data::member(*courier, "id")))) group.couriers.push_back(courier);
      }
    } else if (const json::value& ids = data::member(zone, "courierIds"); ids.is_array()) {
      for (const auto& id : ids.as_array()) {
        // An id without a listed courier gives null here and is left out, so a group can be
        // shorter than its zone's courierIds.
        if (const auto* courier = byId.value(data::textOf(id))) group.couriers.push_back(courier);
      }
    }
    out.groups.push_back(std::move(group));
  }
  return out;
}

}  // namespace accounts

namespace {

// The zone's band: icon, name, kind line and the courier count.
class ZoneHeader : public QFrame {
 public:
  // The object name is the same key showList() files the header under, and what lineKeys()
  // reports.
  explicit ZoneHeader(const QString& zoneId) {
    setObjectName(QStringLiteral("zone-header-") + zoneId);
    theme::setRole(this, "band");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 8, 16, 8);
    icon_ = new QLabel(this);
    h->addWidget(icon_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    name_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
    texts->addWidget(name_);
    kind_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
    texts->addWidget(kind_);
    h->addLayout(texts, 1);
    badge_ = new components::CountBadge(0, Tone::danger, /*showZero=*/true, /*muted=*/true, this);
    h->addWidget(badge_);
  }
  void set(const json::object& zone, bool main, int count, int total) {
    // main_ starts empty, so the first call sets the icon and tooltip for either kind; later calls
    // touch them only when the zone changes kind.
    if (!main_ || *main_ != main) {
      icon_->setPixmap(
          theme::icon(main ? QStringLiteral("map") : QStringLiteral("location"), theme::color(theme::brand), 18)
              .pixmap(18, 18));
      badge_->setToolTip(main ? QStringLiteral("Alt bölgesi olmayan kurye") : QStringLiteral("Atanmış kurye"));
      main_ = main;
    }
    QString name = data::textOf(data::member(zone, "name"));
    if (name.isEmpty()) name = QStringLiteral("Bölge");
    setText(name_, name);
    setText(kind_,
            main ? QStringLiteral("Ana çalışma alanı · bütün kuryeler (%1) · aşağıda alt bölgesi olmayanlar").arg(total)
                 : QStringLiteral("Alt bölge"));
    badge_->setCount(count);
  }

 private:
  static void setText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
  }
  std::optional<bool> main_;
  QLabel* icon_;
  QLabel* name_;
  QLabel* kind_;
  components::CountBadge* badge_;
};

// One courier under a zone: name over phone, load state, load against capacity.
class ZoneCourierRow : public QFrame {
 public:
  explicit ZoneCourierRow(const QString& key) {
    setObjectName(key);
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    auto* r = new QHBoxLayout(this);
    r->setContentsMargins(44, 4, 16, 4);
    auto* two = new QVBoxLayout();
    two->setSpacing(0);
    name_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
    two->addWidget(name_);
    phone_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
    two->addWidget(phone_);
    r->addLayout(two, 1);
    pill_ = new components::StatusPill(QStringLiteral("OFFLINE"), QString(), Tone::neutral, this);
    r->addWidget(pill_);
    r->addSpacing(12);
    count_ = components::makeLabel(QString(), theme::TextStyle::body, this);
    count_->setFixedWidth(44);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r->addWidget(count_);
  }
  void set(const json::object& courier, int load, int capacity, bool selected) {
    // The row keeps its own copy, as the caller's courier pointers may be gone by the time the row
    // is tapped.
    record_ = courier;
    const QString name = data::textOf(data::member(courier, "fullName"));
    if (name_->text() != name) name_->setText(name);
    const QString phone = data::textOf(data::member(courier, "phone"));
    if (phone_->text() != phone) phone_->setText(phone);
    phone_->setVisible(!phone.isEmpty());
    const auto state = accounts::courierLoadState(courier, load, capacity);
    QString code = data::textOf(data::member(courier, "availability"));
    if (code.isEmpty()) code = QStringLiteral("OFFLINE");
    pill_->set(code, state.label, state.tone);
    const QString count = QStringLiteral("%1/%2").arg(load).arg(capacity);
    if (count_->text() != count) count_->setText(count);
    const bool full = load >= capacity;
    // The style is applied again only when the row crosses the capacity line. At capacity 3, going
    // from 1 to 2 changes the text alone, while going from 2 to 3 also turns it to the warning
    // colour.
    if (!full_ || *full_ != full) {
      theme::applyTextStyle(count_, theme::TextStyle::body, theme::color(full ? theme::warning : theme::ink));
      full_ = full;
    }
    if (!selected_ || *selected_ != selected) {
      // The first look is set at once; later selection changes fade over 200 ms.
      if (!selected_ || !clock) {
        if (tween_) tween_->set(selected ? 1.0 : 0.0);
        shade_ = selected ? 1.0 : 0.0;
        update();
      } else {
        if (!tween_) {
          // Made at the first fade and started from the present shade, so rows whose selection
          // never changes carry no tween.
          tween_ = new motion::Tween(this, *clock, shade_);
          connect(tween_, &motion::Tween::stepped, this, [this](double v) { shade_ = v; });
        }
        tween_->animateTo(selected ? 1.0 : 0.0, 200);
      }
      selected_ = selected;
    }
  }
  // Must be set before set(), which reads it to choose between a fade and a jump.
  Clock* clock = nullptr;
  // Points at the list's own callback rather than a copy, so a row kept from an earlier pass calls
  // the one given last. The list must outlive the row.
  std::function<void(const json::object&)>* onTap = nullptr;
  double shade() const { return shade_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor from = theme::color(theme::white), to = theme::color(theme::brandSoft);
    // Blends one colour channel; the added 0.5 rounds, as the cast cuts off the fraction. From 255
    // to 200 at shade 0.5 gives 255 - 27.5 + 0.5 = 228.
    const auto mix = [this](int a, int b) { return static_cast<int>(a + (b - a) * shade_ + 0.5); };
    QPainter p(this);
    p.fillRect(rect(), QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue())));
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the row and released outside selects nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onTap && *onTap) (*onTap)(record_);
  }

 private:
  json::object record_;
  std::optional<bool> full_;
  std::optional<bool> selected_;
  double shade_ = 0.0;  // 0 white, 1 the selection's pale green
  motion::Tween* tween_ = nullptr;
  QLabel* name_;
  QLabel* phone_;
  components::StatusPill* pill_;
  QLabel* count_;
};

}  // namespace

ZoneCourierList::ZoneCourierList(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);
}

ZoneCourierList::~ZoneCourierList() = default;

bool ZoneCourierList::isMain(const json::object& zone) {
  return data::textOf(data::member(zone, "kind")) == QLatin1String("MAIN_SERVICE_AREA");
}

// Takes the zones by value and returns the sorted copy. Main areas come first, then folded names
// decide: a main area named Z stands before a sub-zone named A. Zones with equal keys keep the
// order they came in.
std::vector<json::object> ZoneCourierList::ordered(std::vector<json::object> zones) {
  std::stable_sort(zones.begin(), zones.end(), [](const json::object& a, const json::object& b) {
    if (isMain(a) != isMain(b)) return isMain(a);
    return data::searchKey(data::textOf(data::member(a, "name"))) <
           data::searchKey(data::textOf(data::member(b, "name")));
  });
  return zones;
}

QStringList ZoneCourierList::lineKeys() const {
  QStringList out;
  if (!rows_) return out;
  for (int i = 0; i < rows_->count(); ++i) {
    // The trailing stretch is a layout item without a widget, so it is skipped.
    if (QWidget* w = rows_->itemAt(i)->widget()) out << w->objectName();
  }
  return out;
}

void ZoneCourierList::setInputs(Inputs in) {
  onSelect_ = std::move(in.onSelect);
  // Zones in hand win over the loading and error states: a reload or a failed one leaves the list
  // showing.
  if (in.zones.empty()) {
    showPlaceholder(in);
  } else {
    showList(in);
  }
}

void ZoneCourierList::showPlaceholder(const Inputs& in) {
  footer_.clear();
  // Loading outranks an error, so a retry shows the loader even if the last error is still set.
  // Kind 3 is reached only with an error present, which makes the dereferences of zonesError below
  // valid.
  const int kind = in.zonesLoading ? 1 : !in.zonesError ? 2 : 3;
  // A placeholder of the same kind stays in place; only the error line has contents to bring up to
  // date.
  if (placeholder_ && kind == placeholderKind_) {
    if (auto* error = qobject_cast<components::ErrorLine*>(placeholder_)) {
      error->setMessage(*in.zonesError);
      error->setOnRetry(in.onRetry);
    }
  } else {
    if (placeholder_) {
      stack_->removeWidget(placeholder_);
      // Deletion waits for the event loop, so a placeholder is not destroyed while one of its own
      // handlers may still be running.
      placeholder_->deleteLater();
    }
    if (kind == 1) {
      placeholder_ = new velmora_loader::VelmoraLoadingView(64);
    } else if (kind == 2) {
      placeholder_ =
          new components::EmptyState(QStringLiteral("Henüz Bölge Yok"),
                                     QStringLiteral("Ayarlar > Çalışma Alanları'ndan ana alanı ve alt bölgeleri "
                                                    "belirleyin; kuryeleri bölgelere oradan atayın."),
                                     QStringLiteral("map"));
    } else {
      placeholder_ = new components::ErrorLine(*in.zonesError, in.onRetry, true);
    }
    placeholderKind_ = kind;
    stack_->addWidget(placeholder_);
  }
  stack_->setCurrentWidget(placeholder_);
}

void ZoneCourierList::showList(const Inputs& in) {
  // Built at the first non-empty set of zones and kept from then on, even while a placeholder is
  // in front, so its rows can be reused.
  if (!listPage_) {
    listPage_ = new QWidget();
    auto* outer = new QVBoxLayout(listPage_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("zone-courier-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget();
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // The stretch stays behind the lines and takes the spare height, keeping a short list at the
    // top.
    rows_->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    footerView_ = new components::TableFooter(QString());
    outer->addWidget(footerView_);
    stack_->addWidget(listPage_);
  }
  // This sorted copy must live to the end of the function, as the groups in the listing point into
  // it.
  const auto zones = ordered(in.zones);
  const auto listing = accounts::zoneListing(zones, in.couriers);
  QWidget* list = rows_->parentWidget();
  QHash<QString, QWidget*> kept;
  int index = 0;
  // Each line takes the next index, so calling this in reading order (header, then note or
  // couriers) also moves reused widgets to their new places.
  const auto place = [&](QWidget* w) { kept_rows::place(rows_, w, index++); };
  for (const auto& group : listing.groups) {
    const json::object& zone = *group.zone;
    const QString zoneId = data::textOf(data::member(zone, "id"));
    const QString headerKey = QStringLiteral("zone-header-") + zoneId;
    // The cast relies on the key's prefix telling the widget's type; an unknown key gives null and
    // the header is made below.
    auto* header = static_cast<ZoneHeader*>(lines_.value(headerKey));
    if (!header) {
      header = new ZoneHeader(zoneId);
      header->setParent(list);
    }
    header->set(zone, group.main, static_cast<int>(group.couriers.size()), in.total);
    kept.insert(headerKey, header);
    place(header);
    if (group.couriers.empty()) {
      const QString noneKey = QStringLiteral("zone-empty-") + zoneId;
      auto* none = static_cast<QLabel*>(lines_.value(noneKey));
      if (!none) {
        none = components::makeLabel(QString(), theme::TextStyle::small, list, theme::color(theme::mutedInk));
        none->setObjectName(noneKey);
        none->setContentsMargins(44, 8, 16, 8);
      }
      const QString text = group.main ? QStringLiteral("Bütün kuryeler bir alt bölgeye atanmış.")
                                      : QStringLiteral("Bu bölgeye atanmış kurye yok.");
      if (none->text() != text) none->setText(text);
      kept.insert(noneKey, none);
      place(none);
    }
    for (const auto* courier : group.couriers) {
      const QString id = data::textOf(data::member(*courier, "id"));
      // The zone is part of the key because a courier may stand under several zones: courier 7 in
      // zones 2 and 5 needs zone-2-courier-7 and zone-5-courier-7.
      const QString key = QStringLiteral("zone-") + zoneId + QStringLiteral("-courier-") + id;
      auto* row = static_cast<ZoneCourierRow*>(lines_.value(key));
      if (!row) {
        row = new ZoneCourierRow(key);
        row->setParent(list);
        row->onTap = &onSelect_;
      }
      row->clock = in.clock;
      // A courier absent from loads gets 0, the default of the lookup.
      row->set(*courier, in.loads.value(id), in.capacity, in.selectedId && *in.selectedId == id);
      kept.insert(key, row);
      place(row);
    }
  }
  // Must run before lines_ is replaced, as it is the old map that still names the widgets left
  // over from the last pass.
  for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
    if (!kept.contains(it.key())) kept_rows::drop(rows_, it.value());
  }
  lines_ = std::move(kept);
  // A child added to a parent that is already visible stays hidden until it is shown.
  for (QWidget* w : std::as_const(lines_)) w->show();
  // The zone count includes main areas, while the courier count covers sub-zones only: one main
  // area and two sub-zones naming five couriers give 3 and 5.
  footer_ = QStringLiteral("%1 bölge · %2 kurye bir alt bölgede").arg(zones.size()).arg(listing.assigned);
  footerView_->setText(footer_);
  stack_->setCurrentWidget(listPage_);
  if (placeholder_) {
    stack_->removeWidget(placeholder_);
    placeholder_->deleteLater();
    // Cleared so that the next showPlaceholder() makes a new one, even when the kind is the same
    // as before.
    placeholder_ = nullptr;
  }
}
