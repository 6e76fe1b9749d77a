/*
 * Shows the working areas of a workspace as a list beside a map, with a bar for the selected one,
 * and offers to add, edit or archive them. ResourceView loads the zones and gives them to
 * present(), which keeps the active ones in zones_ and calls syncSelection() to bring rows, map
 * and bar in line with zones_ and selectedId_. Changes are not written into zones_ directly: the
 * editor, the archiving and the area setup end in bumpReload(), and the new data comes back
 * through present(). Dialogs and requests finish later, so their callbacks check that the widget
 * still exists.
 */
#include "features/zones/zones_view.h"

#include "core/api.h"
#include "core/workspace.h"
#include "features/map/operations_map.h"
#include "features/map/zone_overlay.h"
#include "features/zones/zone_editor.h"
#include "features/zones/zone_help.h"
#include "features/zones/zone_icons.h"
#include "domain/zone_records.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/page_heading.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/kept_rows.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

// One row of the zone list: icon, name over subtitle; the selected row pale green with a
// brand-green bar on its left edge.
class ZoneRow : public QWidget {
 public:
  ZoneRow(const json::object& zone, std::optional<QColor> color, bool selected, std::function<void()> onTap,
          QWidget* parent)
      : QWidget(parent), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("zone-row-") + text(zone, "id"));
    setCursor(Qt::PointingHandCursor);
    // The kind is tested too, so a main area that is not active keeps the globe and the smaller
    // indent; other zones are set in by 32 px.
    const bool main = zones::_activeMain(zone) || text(zone, "kind") == QLatin1String("MAIN_SERVICE_AREA");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(main ? 12 : 32, 10, 12, 10);
    h->setSpacing(10);
    auto* icon = new QLabel(this);
    // A given colour wins over the selection; without one, a selected row gets the brand colour
    // and another row the faint one.
    const QColor c = color ? *color : (selected ? theme::color(theme::brand) : theme::color(theme::faintInk));
    icon->setPixmap(zone_icons::icon(main ? QStringLiteral("globe") : QStringLiteral("layers"), c, 16).pixmap(16, 16));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout();
    col->setSpacing(2);
    auto* name = components::makeLabel(text(zone, "name"), theme::TextStyle::bodyStrong, this);
    name->setObjectName(QStringLiteral("zone-row-name"));
    // Ignored lets the row be narrower than a long name. Otherwise the name's full width would
    // count as a minimum and resizeEvent() would have nothing to shorten.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(name);
    auto* subtitle = components::makeLabel(zones::zoneSubtitle(zone), theme::TextStyle::small, this,
                                           theme::color(theme::mutedInk));
    subtitle->setObjectName(QStringLiteral("zone-row-subtitle"));
    subtitle->setWordWrap(true);
    col->addWidget(subtitle);
    h->addLayout(col, 1);
    fullName_ = text(zone, "name");
    name_ = name;
  }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (selected_) {
      p.fillRect(rect(), theme::color(theme::brandSoft));
      p.fillRect(QRect(0, 0, 2, height()), theme::color(theme::brand));
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Shortens from fullName_ and not from the label's own text, so letters cut in a narrow row
    // come back when it widens. At least 20 px is assumed for a label that has hardly any width.
    name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, std::max(20, name_->width())));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Keep the call last: a tap selects the zone, and a changed selection makes this row anew, so
    // nothing after it should rely on the row.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  bool selected_;
  std::function<void()> onTap_;
  QString fullName_;
  QLabel* name_;
};

}  // namespace

namespace zones {

bool _activeMain(const json::object& zone) { return operation_zones::isActiveMainArea(zone); }

// Builds for example "Alt bölge · 3 kurye · alan dışına 10 dakika çıkabilir" for a subzone with
// three courier ids and an overflow of 10 minutes. The main area returns early with a fixed text,
// as it holds for all couriers. If courierIds is not an array the count is 0, and an
// overflowEnabled that is not a true boolean reads as no overflow.
QString zoneSubtitle(const json::object& zone) {
  if (text(zone, "kind") == QLatin1String("MAIN_SERVICE_AREA")) return QStringLiteral("Ana çalışma alanı · bütün kuryeler");
  const QString prefix = text(zone, "kind") == QLatin1String("SUBZONE") ? QStringLiteral("Alt bölge") : QStringLiteral("Bölge");
  const auto& ids = data::member(zone, "courierIds");
  const int count = ids.is_array() ? static_cast<int>(ids.get_array().size()) : 0;
  const auto& overflow = data::member(zone, "overflowEnabled");
  const QString overflowText =
      overflow.is_bool() && overflow.get_bool()
          ? QStringLiteral("alan dışına ") + QString::number(operation_zones::overflowMinutesOf(zone)) +
                QStringLiteral(" dakika çıkabilir")
          : QStringLiteral("alan dışına çıkmaz");
  return prefix + QStringLiteral(" · ") + QString::number(count) + QStringLiteral(" kurye · ") + overflowText;
}

std::vector<json::object> listedZones(const json::value& list) {
  std::vector<json::object> active;
  for (const auto& row : data::rows(list)) {
    const auto& z = row.get_object();
    if (text(z, "status") == QLatin1String("ACTIVE")) active.push_back(z);
  }
  // Stable, so only the active main area moves to the front and the rest keep the order they came
  // in: A, main, B becomes main, A, B.
  std::stable_partition(active.begin(), active.end(), [](const json::object& z) { return _activeMain(z); });
  return active;
}

// Asks whether to add a subzone right after the main area was set up, and opens the editor on yes.
// The steps run one after the other as tasks: dialog, fresh load of the zones, editor. The
// workspace is kept as a plain pointer, so it must outlive the whole chain, while the context may
// go away at any step.
Task<void> offerSubzone(QWidget* context, Workspace& workspace) {
  QPointer<QWidget> guard(context);
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("offer-subzone"));
  dialog->setWindowTitle(QStringLiteral("Kurulum Tamamlandı"));
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(24, 20, 24, 18);
  col->setSpacing(14);
  col->addWidget(components::makeLabel(QStringLiteral("Kurulum Tamamlandı"), theme::TextStyle::pageTitle, dialog));
  auto* message = components::makeLabel(
      QStringLiteral("Ana çalışma alanınız hazır. Kuryeleri bölgelere ayırmak isterseniz şimdi alt bölge ekleyebilirsiniz. "
                     "Alt bölge eklemezseniz bütün kuryeler ana alanın tamamında çalışır; bunu daha sonra Ayarlar > "
                     "Çalışma Alanları’ndan da yapabilirsiniz."),
      theme::TextStyle::body, dialog);
  message->setWordWrap(true);
  message->setFixedWidth(440);
  col->addWidget(message);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* later = components::makeButton(QStringLiteral("Şimdilik geç"), QStringLiteral("text"), dialog);
  later->setObjectName(QStringLiteral("offer-subzone-later"));
  auto* add = components::makeButton(QStringLiteral("Alt bölge ekle"), QStringLiteral("filled"), dialog);
  add->setObjectName(QStringLiteral("offer-subzone-add"));
  add->setIcon(theme::icon(QStringLiteral("plus"), Qt::white));
  QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(add, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(later);
  row->addWidget(add);
  col->addLayout(row);
  Workspace* ws = &workspace;
  return components::openModal(dialog).next(nullptr, [guard, ws](const Task<int>& answer) -> Task<void> {
    // A context that was null from the start also ends here, since guard is then empty: the dialog
    // shows, but no editor follows.
    if (answer.get() != QDialog::Accepted || !guard) return resolvedTask();
    return ws->loadZones().next(nullptr, [guard, ws](const Task<void>& loaded) -> Task<void> {
      if (!guard) return resolvedTask();
      // A failed load is reported but does not stop the flow: the check below goes by the zones
      // the workspace holds at that point.
      if (loaded.isFailed()) components::notice(guard, api::friendlyError(loaded.error()), true);
      // Without an active main area the editor would open as a second main area.
      bool hasMain = false;
      for (const auto& z : ws->zones()) hasMain = hasMain || _activeMain(z);
      if (!hasMain) return resolvedTask();
      // The editor's result is not used here; the returned task settles once the editor is done.
      return openZoneEditor(guard, *ws, std::nullopt, false).next(nullptr, [](const Task<json::value>&) {});
    });
  });
}

}  // namespace zones

// ---- page ---------------------------------------------------------------------------------

ZonesView::ZonesView(Workspace& workspace, AreaSetup areaSetup, QWidget* parent)
    : QWidget(parent), workspace_(workspace), areaSetup_(std::move(areaSetup)) {
  setObjectName(QStringLiteral("zones-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  addSubzone_ = components::makeButton(QStringLiteral("Alt bölge ekle"), QStringLiteral("filled"), this);
  addSubzone_->setObjectName(QStringLiteral("zones-add-subzone"));
  addSubzone_->setIcon(theme::icon(QStringLiteral("plus"), Qt::white));
  setupMainButton_ = components::makeButton(QStringLiteral("Ana çalışma alanını belirle"), QStringLiteral("filled"), this);
  setupMainButton_->setObjectName(QStringLiteral("zones-setup-main"));
  setupMainButton_->setIcon(zone_icons::icon(QStringLiteral("map"), Qt::white));
  // No zone means a new one; the edit button passes the selected record through the same method.
  connect(addSubzone_, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
  connect(setupMainButton_, &QPushButton::clicked, this, [this] { setupMain(); });
  auto* help = new OperationZoneHelpButton(QStringLiteral("zones"), this);
  auto* heading = new components::PageHeading(QStringLiteral("Çalışma Alanları"), QString(),
                                               {addSubzone_, setupMainButton_}, help);
  outer->addWidget(heading);

  auto* content = new QWidget(this);
  auto* body = new QHBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(16);

  auto* left = new QWidget(content);
  leftStack_ = new QStackedLayout(left);
  list_ = new QScrollArea(left);
  list_->setObjectName(QStringLiteral("zones-list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new QWidget(list_);
  auto* rowsLayout = new QVBoxLayout(rows_);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  rowsLayout->addStretch(1);
  list_->setWidget(rows_);
  auto* emptyButton = components::makeButton(QStringLiteral("Ana çalışma alanını belirle"), QStringLiteral("filled"));
  emptyButton->setObjectName(QStringLiteral("zones-empty-setup"));
  connect(emptyButton, &QPushButton::clicked, this, [this] { setupMain(); });
  // List and empty state share one stack, and present() decides which of them is on top.
  empty_ = new components::EmptyState(QStringLiteral("Çalışma Alanı Yok"), QString(), QStringLiteral("layers"), emptyButton, left);
  empty_->setObjectName(QStringLiteral("zones-empty"));
  leftStack_->addWidget(list_);
  leftStack_->addWidget(empty_);
  auto* leftPanel = new components::Panel(left, 0, content);
  leftPanel->setFixedWidth(300);
  body->addWidget(leftPanel);

  auto* right = new QWidget(content);
  auto* rightCol = new QVBoxLayout(right);
  rightCol->setContentsMargins(0, 0, 0, 0);
  rightCol->setSpacing(0);
  OperationsMapParams params;
  // Starting values until the first present(); from then on syncSelection() replaces the whole
  // set, so a setting changed here has to be changed there as well.
  params.rounded = true;
  params.zonesOnly = true;
  params.showSubzones = true;
  map_ = new OperationsMap(workspace_, params, workspace_.clock(), right);
  map_->setObjectName(QStringLiteral("zones-map"));
  rightCol->addWidget(map_, 1);
  bar_ = new QWidget(right);
  bar_->setObjectName(QStringLiteral("zones-bar"));
  theme::setRole(bar_, "top-rule");
  auto* barRow = new QHBoxLayout(bar_);
  barRow->setContentsMargins(16, 10, 12, 10);
  auto* barText = new QVBoxLayout();
  barText->setSpacing(2);
  barName_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, bar_);
  barName_->setObjectName(QStringLiteral("zones-bar-name"));
  barSubtitle_ = components::makeLabel(QString(), theme::TextStyle::small, bar_, theme::color(theme::mutedInk));
  barSubtitle_->setObjectName(QStringLiteral("zones-bar-subtitle"));
  barText->addWidget(barName_);
  barText->addWidget(barSubtitle_);
  barRow->addLayout(barText, 1);
  archiveButton_ = components::makeButton(QStringLiteral("Arşivle"), QStringLiteral("text"), bar_);
  archiveButton_->setObjectName(QStringLiteral("zones-archive"));
  editButton_ = components::makeButton(QStringLiteral("Düzenle"), QStringLiteral("outlined"), bar_);
  editButton_->setObjectName(QStringLiteral("zones-edit"));
  barRow->addWidget(archiveButton_);
  barRow->addWidget(editButton_);
  // Looks the record up at click time, so the request carries the version of the latest list. If
  // the selected id is no longer listed, nothing happens.
  connect(archiveButton_, &QPushButton::clicked, this, [this] {
    for (const auto& z : zones_) {
      if (selectedId_ && data::sameId(data::member(z, "id"), *selectedId_)) {
        archive(z);
        return;
      }
    }
  });
  connect(editButton_, &QPushButton::clicked, this, [this] {
    for (const auto& z : zones_) {
      if (selectedId_ && data::sameId(data::member(z, "id"), *selectedId_)) {
        edit(z);
        return;
      }
    }
  });
  // Hidden until a zone is selected; syncSelection() alone shows it again.
  bar_->hide();
  rightCol->addWidget(bar_);
  body->addWidget(new components::Panel(right, 0, content), 1);

  resource_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::list,
      [this]() -> Task<json::value> {
        // The load fills the workspace and its own result carries no zones, so the list is rebuilt
        // from workspace_.zones() as the JSON array that present() expects.
        return workspace_.loadZones().next(this, [this](const Task<void>& t) {
          t.get();
          json::array list;
          for (const auto& z : workspace_.zones()) list.push_back(z);
          return json::value(std::move(list));
        });
      },
      content, [this](const json::value& data, const std::function<void()>&) { present(data); }, QVariant(reload_),
      std::nullopt, this);
  resource_->setFallback([this]() -> std::optional<json::value> {
    // Offers the zones already held by the workspace, in the same shape as a load. With none it
    // gives nullopt instead of an empty array, which present() would show as "no areas".
    if (workspace_.zones().empty()) return std::nullopt;
    json::array list;
    for (const auto& z : workspace_.zones()) list.push_back(z);
    return json::value(std::move(list));
  });
  outer->addWidget(resource_, 1);
  // The heading buttons have to be right before the first data arrives, so they are set from what
  // the workspace knows already.
  syncHeading();
}

// A QPointer is cleared only when the QWidget base is destroyed, which comes after this body. The
// flag tells callbacks that run in between to leave the view alone.
ZonesView::~ZonesView() { disposed_ = true; }

// The key only has to differ from the last one for the zones to be read again, hence a counter.
void ZonesView::bumpReload() {
  ++reload_;
  resource_->setReloadKey(QVariant(reload_));
}

// Reads the workspace and not zones_, which is still empty when the constructor calls this. One of
// the two buttons shows at a time: a subzone can be added only once there is an active main area.
void ZonesView::syncHeading() {
  bool main = false;
  for (const auto& z : workspace_.zones()) main = main || zones::_activeMain(z);
  addSubzone_->setVisible(main);
  setupMainButton_->setVisible(!main);
}

// zones_ must be replaced first, since syncSelection() reads it. The selection is kept by id, so
// it survives a reload; if its zone is gone from the list, no row is marked and the bar hides. The
// cast gives both branches of the choice one type.
void ZonesView::present(const json::value& data) {
  zones_ = zones::listedZones(data);
  syncHeading();
  leftStack_->setCurrentWidget(zones_.empty() ? empty_ : static_cast<QWidget*>(list_));
  syncSelection();
}

void ZonesView::select(const QString& id) {
  selectedId_ = id;
  syncSelection();
}

void ZonesView::syncSelection() {
  // The rows are kept by zone id; a row is made again only when its zone, its colour or
  // its selection changed.
  const auto colorOf = [this](const json::object& z) {
    std::optional<QColor> color;
    // The colour is worked out from the whole list, not from the zone alone. That is why it is
    // part of the row's signature below and not left to the version. Zones of another kind get no
    // colour of their own.
    if (text(z, "kind") == QLatin1String("SUBZONE")) color = map::subzoneColor(z, zones_);
    return color;
  };
  kept_rows::follow(
      static_cast<QVBoxLayout*>(rows_->layout()), rowWidgets_, zones_, [](const json::object& z) { return text(z, "id"); },
      [this, &colorOf](const json::object& z) {
        const auto color = colorOf(z);
        // The signature that decides whether a row is kept, such as
        // "4/North/<subtitle>/#3366cc/1", where the last digit is 1 for the selected zone.
        // Anything new that ZoneRow draws has to be added here, or kept rows go on showing the old
        // state.
        return text(z, "version") + u'/' + text(z, "name") + u'/' + zones::zoneSubtitle(z) + u'/' +
               (color ? color->name() : QString()) + u'/' +
               QString::number(selectedId_ && data::sameId(*selectedId_, text(z, "id")));
      },
      [this, &colorOf](const json::object& z) -> QWidget* {
        const QString id = text(z, "id");
        // The tap keeps a copy of the id, because the record z belongs to a list that the next
        // load replaces.
        return new ZoneRow(
            z, colorOf(z), selectedId_ && data::sameId(*selectedId_, id), [this, id] { select(id); }, rows_);
      });

  // Both point into zones_, so they are good only as long as the list is not replaced. Do not keep
  // them in a callback.
  const json::object* selected = nullptr;
  const json::object* main = nullptr;
  for (const auto& z : zones_) {
    if (!selected && selectedId_ && data::sameId(data::member(z, "id"), *selectedId_)) selected = &z;
    if (!main && zones::_activeMain(z)) main = &z;
  }
  const bool subzone = selected && text(*selected, "kind") == QLatin1String("SUBZONE");
  OperationsMapParams p;
  p.rounded = true;
  p.zonesOnly = true;
  p.showSubzones = true;
  p.markerFilter = MapMarkerFilter::all();
  if (selected) {
    for (const auto& ring : operation_zones::zoneCoverage(*selected)) {
      if (ring.is_object()) p.highlightedAreas.push_back(ring.get_object());
    }
  }
  // A subzone is shown together with the main area around it. When the main area itself is
  // selected, it is only highlighted, without context and without a colour of its own.
  if (subzone && main) {
    for (const auto& ring : operation_zones::zoneCoverage(*main)) {
      if (ring.is_object()) p.contextAreas.push_back(ring.get_object());
    }
  }
  if (subzone) p.highlightColor = map::subzoneColor(*selected, zones_);
  // Holds just the id, so a reload with the same selection leaves the key equal; without a
  // selection it is an empty QVariant.
  p.fitKey = selectedId_ ? QVariant(*selectedId_) : QVariant();
  map_->setParams(std::move(p));

  bar_->setVisible(selected != nullptr);
  if (selected) {
    barName_->setText(text(*selected, "name"));
    QString line = zones::zoneSubtitle(*selected) + QStringLiteral(" · ") + operation_zones::zoneSizeLabel(*selected);
    const auto& offers = data::member(*selected, "automaticOfferEnabled");
    // Only an explicit false adds the note; a missing value or one of another type adds nothing.
    if (subzone && offers.is_bool() && !offers.get_bool()) line += QStringLiteral(" · otomatik gönderim kapalı");
    barSubtitle_->setText(line);
    // The active main area can be edited but not archived from here.
    archiveButton_->setVisible(!zones::_activeMain(*selected));
  }
}

// The zones are read again however the editor ends, since its result is not looked at; a cancelled
// edit costs one extra load.
Task<void> ZonesView::edit(std::optional<json::object> zone) {
  QPointer<ZonesView> self(this);
  return zones::openZoneEditor(this, workspace_, std::move(zone), false).next(nullptr, [self](const Task<json::value>&) {
    if (self && !self->disposed_) self->bumpReload();
  });
}

Task<void> ZonesView::archive(const json::object& zone) {
  QPointer<ZonesView> self(this);
  // Copied because the caller passes an element of zones_, which a reload may replace while the
  // question is still open.
  const json::object z = zone;
  return components::confirm(this, QStringLiteral("Alt Bölgeyi Arşivle"),
                             QStringLiteral("Bu bölgeye bağlı kuryeler ana çalışma alanının tamamında çalışmaya devam eder."),
                             QStringLiteral("Arşivle"))
      .next(nullptr, [self, z](const Task<bool>& answer) -> Task<void> {
        // The view is tested first, then the answer: without a yes no request is sent and the list
        // stays as it is.
        if (!self || !answer.get()) return resolvedTask();
        Task<json::value> sent;
        bool unreadable = false;
        try {
          json::object body;
          try {
            // Sends back the version that was read, so the request names the state the user saw.
            body["expectedVersion"] = api::stampAsRead(data::member(z, "version"), api::Stamp::version);
          } catch (...) {
            unreadable = true;  // a version that cannot go back as read: nothing is sent
            throw;
          }
          sent = self->workspace_.api().mutate(
              api::path(QStringLiteral("operation-zones"), text(z, "id"), QStringLiteral("archive")), body);
        } catch (...) {
          // An exception thrown while building or starting the request becomes a failed task, so
          // it ends in the same notice as a failure of the request itself. unreadable tells the
          // two apart afterwards.
          sent = Task<json::value>::failed(std::current_exception());
        }
        return sent.next(nullptr, [self, unreadable](const Task<json::value>& t) {
          if (!self || self->disposed_) return;
          if (t.isFailed()) {
            components::notice(self, api::friendlyError(t.error()), true);
            // Only an unreadable version leads to a reload; after other failures the list and the
            // selection stay, and the user can try again.
            if (unreadable) self->bumpReload();  // the zones are read again
            return;
          }
          // The archived zone drops out of the active list, so its id is forgotten before the
          // reload and not left as a selection without a row.
          self->selectedId_.reset();
          self->bumpReload();
        });
      });
}

// The setup flow is the callable given to the constructor. As with edit(), its outcome is not
// examined: the reload shows whether an active main area exists now, and present() switches the
// heading buttons to match.
Task<void> ZonesView::setupMain() {
  QPointer<ZonesView> self(this);
  return areaSetup_(this, workspace_).next(nullptr, [self](const Task<void>&) {
    if (self && !self->disposed_) self->bumpReload();
  });
}
