/*
 * Groups couriers under their zones and rebuilds the whole widget from each set of inputs.
 * setInputs first settles the cases without zones, then sorts a copy of the zones, has zoneListing
 * assign couriers to them and turns each group into a header with its rows. The groups hold
 * pointers to zones and couriers rather than copies, so those must outlive the listing.
 * courierLoadState picks the wording and tone of each row's status pill.
 */
#include "features/accounts/zone_courier_list.h"

#include "core/data.h"
#include "kit/components.h"
#include "kit/velmora_loader.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace accounts {

// The order of the tests decides the label. A request to finish the shift wins over the rest, even
// for a courier who is offline or full. After that, an availability that is missing, null or
// OFFLINE reads as offline whatever the load. With a capacity of 3, a load of 0 is "Boşta", 1 and
// 2 are "Paketli", and 3 or more is "Dolu".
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

// Works in two passes, because the main zone takes the couriers no sub-zone names and so needs the
// complete assigned set, whatever the order of the zones. With couriers A, B and C, and two
// sub-zones that both list A, each sub-zone shows A, the main zone shows B and C, and assigned is
// 1 because the set counts an id once.
ZoneListing zoneListing(const std::vector<json::object>& zones, const std::vector<const json::object*>& couriers) {
  ZoneListing out;
  QHash<QString, const json::object*> byId;
  for (const auto* courier : couriers) byId.insert(data::textOf(data::member(*courier, "id")), courier);
  QSet<QString> assigned;
  for (const auto& zone : zones) {
    // Ids stored on a main zone are ignored, here and below; its group comes from what is left
    // over.
    if (ZoneCourierList::isMain(zone)) continue;
    for (const auto& id : data::member(zone, "courierIds").is_array() ? data::member(zone, "courierIds").as_array() : json::array{}) {
      assigned.insert(data::textOf(id));
    }
  }
  out.assigned = static_cast<int>(assigned.size());
  for (const auto& zone : zones) {
    ZoneGroup group;
    // Points into the caller's vector, so the zones must stay alive and must not be reallocated
    // while the listing is in use.
    group.zone = &zone;
    group.main = ZoneCourierList::isMain(zone);
    if (group.main) {
      for (const auto* courier : couriers) {
        if (!assigned.contains(data::textOf(data::member(*courier, "id")))) group.couriers.push_back(courier);
      }
    } else if (const json::value& ids = data::member(zone, "courierIds"); ids.is_array()) {
      for (const auto& id : ids.as_array()) {
        // An id with no courier in the input gives a null pointer from the hash and is left out of
        // the group.
        if (const auto* courier = byId.value(data::textOf(id))) group.couriers.push_back(courier);
      }
    }
    out.groups.push_back(std::move(group));
  }
  return out;
}

}  // namespace accounts

namespace {
// A row that runs its action on a left-button release inside its own bounds, so dragging off
// before letting go cancels the tap. The selection is read only in the constructor; showing
// another one takes a new row, which setInputs provides.
class PressRow : public QFrame {
 public:
  PressRow(std::function<void()> onTap, bool selected, QWidget* parent = nullptr) : QFrame(parent), onTap_(std::move(onTap)) {
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("PressRow, QFrame#zone-row{background:%1;border-bottom:1px solid %2;}")
                      .arg(theme::css(theme::color(selected ? theme::brandSoft : theme::white)), theme::css(theme::color(theme::line))));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};
}  // namespace

ZoneCourierList::ZoneCourierList(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

bool ZoneCourierList::isMain(const json::object& zone) {
  return data::textOf(data::member(zone, "kind")) == QLatin1String("MAIN_SERVICE_AREA");
}

// Puts main zones first and sorts the rest by the search key of their names. The sort is stable,
// so zones with equal keys keep their incoming order and do not swap places between rebuilds. It
// works on its own copy, leaving the caller's order alone.
std::vector<json::object> ZoneCourierList::ordered(std::vector<json::object> zones) {
  std::stable_sort(zones.begin(), zones.end(), [](const json::object& a, const json::object& b) {
    if (isMain(a) != isMain(b)) return isMain(a);
    return data::searchKey(data::textOf(data::member(a, "name"))) < data::searchKey(data::textOf(data::member(b, "name")));
  });
  return zones;
}

void ZoneCourierList::setInputs(Inputs in) {
  if (body_) {
    // The old body is hidden at once so that it does not show beside the new one, but destroyed
    // later: this call can come from a tap on one of its rows, whose handler must be able to
    // finish.
    body_->hide();
    body_->deleteLater();
  }
  footer_.clear();
  if (in.zones.empty()) {
    // Loading is tested before the error, so a retry in progress shows the loader even if an
    // earlier error is still set. The error is dereferenced only in the last branch, where it is
    // known to exist. In all three cases footer_ stays empty.
    if (in.zonesLoading) {
      body_ = new velmora_loader::VelmoraLoadingView(64);
    } else if (!in.zonesError) {
      body_ = new components::EmptyState(
          QStringLiteral("Henüz Bölge Yok"),
          QStringLiteral("Ayarlar > Çalışma Alanları'ndan ana alanı ve alt bölgeleri belirleyin; kuryeleri bölgelere oradan atayın."),
          QStringLiteral("map"));
    } else {
      body_ = new components::ErrorLine(*in.zonesError, in.onRetry, true);
    }
    layout_->addWidget(body_, 1);
    return;
  }
  // Must stay a named local: the groups in listing point at its elements until the rows are built.
  const auto zones = ordered(in.zones);
  const auto listing = accounts::zoneListing(zones, in.couriers);
  body_ = new QWidget();
  auto* outer = new QVBoxLayout(body_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new QScrollArea();
  scroll->setObjectName(QStringLiteral("zone-courier-list"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const auto& group : listing.groups) {
    const json::object& zone = *group.zone;
    const QString zoneId = data::textOf(data::member(zone, "id"));
    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("zone-header-") + zoneId);
    // The rule is bound to the object name because QLabel is itself a QFrame; a plain QFrame rule
    // would draw the borders around the labels inside too.
    header->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-top:1px solid %3;border-bottom:1px solid %3;}")
                              .arg(header->objectName(), theme::css(theme::color(theme::fieldFill)), theme::css(theme::color(theme::line))));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel();
    icon->setPixmap(theme::icon(group.main ? QStringLiteral("map") : QStringLiteral("location"), theme::color(theme::brand), 18).pixmap(18, 18));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    QString name = data::textOf(data::member(zone, "name"));
    if (name.isEmpty()) name = QStringLiteral("Bölge");
    texts->addWidget(components::makeLabel(name, theme::TextStyle::bodyStrong));
    texts->addWidget(components::makeLabel(
        group.main ? QStringLiteral("Ana çalışma alanı · bütün kuryeler (%1) · aşağıda alt bölgesi olmayanlar").arg(in.total)
                   : QStringLiteral("Alt bölge"),
        theme::TextStyle::small, nullptr, theme::color(theme::mutedInk)));
    h->addLayout(texts, 1);
    // For the main zone this counts only the couriers without a sub-zone, while the text beside it
    // gives in.total.
    auto* badge = new components::CountBadge(static_cast<qint64>(group.couriers.size()), Tone::danger, true, true);
    badge->setToolTip(group.main ? QStringLiteral("Alt bölgesi olmayan kurye") : QStringLiteral("Atanmış kurye"));
    h->addWidget(badge);
    rows->addWidget(header);
    if (group.couriers.empty()) {
      auto* none = components::makeLabel(group.main ? QStringLiteral("Bütün kuryeler bir alt bölgeye atanmış.")
                                                    : QStringLiteral("Bu bölgeye atanmış kurye yok."),
                                         theme::TextStyle::small, nullptr, theme::color(theme::mutedInk));
      none->setContentsMargins(44, 8, 16, 8);
      rows->addWidget(none);
    }
    for (const auto* courier : group.couriers) {
      const QString id = data::textOf(data::member(*courier, "id"));
      // A courier with no entry in loads counts as 0.
      const int load = in.loads.value(id);
      const bool selected = in.selectedId && *in.selectedId == id;
      auto onSelect = in.onSelect;
      // The row gets its own copies of the record and the callback, since a tap comes long after
      // this call, when the courier pointers may no longer be valid.
      const json::object record = *courier;
      auto* row = new PressRow([onSelect, record] { if (onSelect) onSelect(record); }, selected);
      row->setObjectName(QStringLiteral("zone-") + zoneId + QStringLiteral("-courier-") + id);
      auto* r = new QHBoxLayout(row);
      r->setContentsMargins(44, 4, 16, 4);
      auto* two = new QVBoxLayout();
      two->setSpacing(0);
      two->addWidget(components::makeLabel(data::textOf(data::member(*courier, "fullName")), theme::TextStyle::bodyStrong));
      const QString phone = data::textOf(data::member(*courier, "phone"));
      if (!phone.isEmpty()) two->addWidget(components::makeLabel(phone, theme::TextStyle::small, nullptr, theme::color(theme::mutedInk)));
      r->addLayout(two, 1);
      const auto state = accounts::courierLoadState(*courier, load, in.capacity);
      // An empty availability becomes OFFLINE, matching how courierLoadState treats a missing one.
      QString code = data::textOf(data::member(*courier, "availability"));
      if (code.isEmpty()) code = QStringLiteral("OFFLINE");
      r->addWidget(new components::StatusPill(code, state.label, state.tone));
      r->addSpacing(12);
      // Uses the same limit as "Dolu" but does not look at availability: with a capacity of 3, an
      // offline courier with 3 packages still gets the warning colour.
      auto* count = components::makeLabel(QStringLiteral("%1/%2").arg(load).arg(in.capacity), theme::TextStyle::body, nullptr,
                                          theme::color(load >= in.capacity ? theme::warning : theme::ink));
      count->setFixedWidth(44);
      count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      r->addWidget(count);
      rows->addWidget(row);
    }
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  rows->addStretch(1);
  scroll->setWidget(list);
  outer->addWidget(scroll, 1);
  // The first number includes the main zone: one main zone and two sub-zones naming five different
  // couriers give "3 bölge · 5 kurye bir alt bölgede".
  footer_ = QStringLiteral("%1 bölge · %2 kurye bir alt bölgede").arg(zones.size()).arg(listing.assigned);
  outer->addWidget(new components::TableFooter(footer_));
  layout_->addWidget(body_, 1);
}
