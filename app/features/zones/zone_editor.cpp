/*
 * Builds the modal dialog in which the main service area or a subzone is drawn, named and saved.
 * The widgets decide nothing: clicks and edits call ZoneEditorState, its changed signal runs
 * sync(), and sync() writes the state back into the widgets and, through syncMap(), into the map's
 * parameters. Gestures on the map return through callbacks in those parameters, so leaving one out
 * switches that gesture off. The dialog ends through the state's done callback, the cancel button
 * or the window's close, and openZoneEditor() turns that into a task with the result.
 */
#include "features/zones/zone_editor.h"

#include "core/workspace.h"
#include "features/map/operations_map.h"
#include "features/zones/zone_drawing.h"
#include "features/zones/zone_help.h"
#include "features/zones/zone_icons.h"
#include "domain/zone_records.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/info_line.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/figure_label.h"
#include "kit/kept_rows.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

const QString kMain = QStringLiteral("MAIN_SERVICE_AREA");

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

// A vertical line has a fixed size for use in the toolbar; a horizontal one fixes only its height
// and takes its width from the layout around it.
QFrame* divider(QWidget* parent, bool vertical = true) {
  auto* line = new QFrame(parent);
  if (vertical) {
    line->setFixedSize(1, 20);
  } else {
    line->setFixedHeight(1);
  }
  theme::setRole(line, "map-rule");
  return line;
}

// A 28 px toolbar button with an icon and a label; the selected one green and bold.
QPushButton* toolButton(const QString& key, const QString& label, const QString& icon, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(key);
  b->setCheckable(true);
  // A push button in a QDialog is an auto-default button unless told otherwise, and Enter in a
  // text field could then press it.
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::TabFocus);
  b->setFixedHeight(28);
  b->setCursor(Qt::PointingHandCursor);
  // The icon's name is kept on the button because the image is made again in another colour
  // whenever the button's condition changes; setToolIcon() reads it back.
  b->setProperty("zoneIcon", icon);
  theme::setRole(b, "zone-tool");
  b->setIconSize(QSize(16, 16));
  return b;
}

// The colour is painted into the icon and does not follow the button, so this has to run after
// setEnabled() and setChecked(). Disabled wins over checked: a selected tool turns faint while the
// editor is busy.
void setToolIcon(QPushButton* b) {
  const QColor c = !b->isEnabled() ? theme::color(theme::faintInk)
                                   : (b->isChecked() ? theme::color(theme::brand) : theme::color(theme::ink));
  b->setIcon(zone_icons::icon(b->property("zoneIcon").toString(), c, 16));
}

QWidget* sideSection(const QString& title, const QString& helpKey, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 8, 0, 0);
  h->setSpacing(6);
  h->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle, row));
  h->addWidget(new OperationZoneHelpButton(helpKey, row));
  h->addStretch(1);
  return row;
}

// A label and a switch; a click anywhere on the row flips it.
class SwitchRow : public QWidget {
 public:
  SwitchRow(const QString& key, const QString& label, std::function<void(bool)> onChange, QWidget* parent)
      : QWidget(parent), onChange_(std::move(onChange)) {
    setObjectName(key + QStringLiteral("-row"));
    setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 4, 0, 4);
    h->addWidget(components::makeLabel(label, theme::TextStyle::body, this), 1);
    box_ = new QCheckBox(this);
    box_->setObjectName(key);
    box_->setAccessibleName(label);
    box_->setProperty("variant", QStringLiteral("switch"));
    h->addWidget(box_);
    QObject::connect(box_, &QCheckBox::clicked, this, [this](bool on) {
      // The box has already flipped itself when clicked arrives, so it is put back before the wish
      // is reported. Switching on goes like this: the box is set to off, onChange_(true) tells the
      // state, and sync() sets the box to on if the state took the value. setChecked() does not
      // emit clicked, so this does not loop.
      box_->setChecked(!on);  // the state decides
      if (onChange_) onChange_(on);
    });
  }
  QCheckBox* box() const { return box_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The box handles its own clicks, so those on the label or the margins are the ones that
    // arrive here. The row stays enabled when only the box is disabled, hence the check.
    if (e->button() == Qt::LeftButton && box_->isEnabled() && onChange_) onChange_(!box_->isChecked());
  }

 private:
  QCheckBox* box_;
  std::function<void(bool)> onChange_;
};

// The toolbar's row: its items wrap onto a second line when the map is narrow.
class FlowRow : public QLayout {
 public:
  explicit FlowRow(QWidget* parent) : QLayout(parent) {}
  // takeAt() gives null once the list is empty, which ends the loop. The layout owns its items,
  // while the widgets in them belong to their parent widget.
  ~FlowRow() override {
    while (auto* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // Qt walks a layout by raising the index until it gets null, so an index out of range is a
  // normal question and not an error.
  QLayoutItem* itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_[i] : nullptr; }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // Only measures: the height of the rectangle is not used by arrange(), and with false nothing is
  // moved.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }
  // The size with everything on one line; placeToolbar() uses it as the upper limit for the width.
  // Items of 60 and 80 with spacing 4 add up to 148, less the last spacing 144, and with side
  // margins of 6 each 156.
  QSize sizeHint() const override {
    int w = 0, h = 0;
    const QMargins m = contentsMargins();
    for (auto* item : items_) {
      // Hidden widgets count as empty. They are skipped here and in arrange() alike, so that they
      // leave no gap and the two agree on the width.
      if (item->isEmpty() || item->sizeHint().width() <= 0) continue;
      w += item->sizeHint().width() + spacing();
      h = std::max(h, item->sizeHint().height());
    }
    return {w - spacing() + m.left() + m.right(), h + m.top() + m.bottom()};
  }
  QSize minimumSize() const override {
    QSize s;
    // In the narrowest case each item has a line of its own, so the widest one sets the minimum.
    for (auto* item : items_) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
  }

 private:
  // Lays the items out in lines, each item centred on its line; gives the height used.
  int arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x(), y = area.y(), line = 0;
    // A line is collected before it is placed, because its height, and with it the centring, is
    // known only once its last item is found.
    std::vector<std::pair<QLayoutItem*, int>> current;  // item and its x
    auto flush = [&] {
      if (place) {
        for (auto [item, at] : current) {
          const QSize size = item->sizeHint();
          // Centred on the line: an item 20 high on a line of 28 moves down by 4.
          item->setGeometry(QRect(QPoint(at, y + (line - size.height()) / 2), size));
        }
      }
      current.clear();
    };
    for (auto* item : items_) {
      if (item->isEmpty() || item->sizeHint().width() <= 0) continue;
      const QSize size = item->sizeHint();
      // The first item of a line is never wrapped, so one that is wider than the whole area still
      // gets its place without an empty line above it. QRect::right() is left + width - 1, hence
      // the + 1: in an area of 100 starting at 0, an item that ends at 100 still fits.
      if (x > area.x() && x + size.width() > area.right() + 1) {
        flush();
        x = area.x();
        y += line + spacing();
        line = 0;
      }
      current.emplace_back(item, x);
      x += size.width() + spacing();
      line = std::max(line, size.height());
    }
    flush();
    // y already holds the top margin and the start of the rectangle. One line of 28 with margins
    // of 4 gives 4 + 28 + 4 = 36, wherever the rectangle begins.
    return y + line - rect.y() + m.bottom();
  }
  QList<QLayoutItem*> items_;
};

}  // namespace

// The state comes first because build() reads it. changed is connected only after build(), when
// the widgets that sync() writes to exist, and the closing sync() fills them for the first time.
ZoneEditor::ZoneEditor(Workspace& workspace, std::optional<json::object> zone, bool returnGeometry, QWidget* parent)
    : QDialog(parent), state_(std::make_unique<ZoneEditorState>(workspace, std::move(zone), returnGeometry)) {
  setObjectName(QStringLiteral("zone-editor"));
  setModal(true);
  state_->setConfirm([this](const QString& title, const QString& message, const QString& action) {
    return components::confirm(this, title, message, action);
  });
  state_->setOnDone([this](const json::value& result) {
    // Stored before accept(), which emits finished; openZoneEditor() copies the result in its
    // handler for that signal.
    result_ = result;
    state_->close();
    accept();
  });
  build();
  connect(state_.get(), &ZoneEditorState::changed, this, [this] { sync(); });
  sync();
}

// Cancel, the window's close and a finished save have closed the state before this runs, so
// close() has to bear a second call.
ZoneEditor::~ZoneEditor() { state_->close(); }

QString ZoneEditor::title() const {
  // Tested first, so an editor opened to hand back an area keeps this title whatever kind of zone
  // the state holds.
  if (state_->returnGeometry()) return QStringLiteral("Ana Çalışma Alanını Belirle");
  if (state_->isMain()) return QStringLiteral("Ana Çalışma Alanını Düzenle");
  return state_->zone() ? QStringLiteral("Alt Bölgeyi Düzenle") : QStringLiteral("Yeni Alt Bölge");
}

void ZoneEditor::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the map's drawing tools; it never closes the editor.
  if (event->key() == Qt::Key_Escape) {
    // Left to QDialog, this key would call reject(), which ends the dialog without the
    // state_->close() that the cancel button does first.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ZoneEditor::closeEvent(QCloseEvent* event) {
  // The window's close button cannot be disabled like the cancel button, so closing during a
  // running operation is refused here.
  if (state_->busy()) {
    event->ignore();
    return;
  }
  state_->close();
  QDialog::closeEvent(event);
}

void ZoneEditor::build() {
  setWindowTitle(title());
  // Without a primary screen a size of 1280 x 900 is assumed, which gives the full 1200 x 800. On
  // a screen with 1024 x 768 available, the dialog opens at 984 x 728.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 900);
  setMaximumSize(1200, 800);
  resize(std::min(1200, screen.width() - 40), std::min(800, screen.height() - 40));
  theme::setRole(this, "page");

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 16, 20, 14);
  outer->setSpacing(12);

  // 1. header
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  title_ = components::makeLabel(title(), theme::TextStyle::pageTitle, this);
  title_->setObjectName(QStringLiteral("zone-editor-title"));
  header->addWidget(title_);
  titleHelp_ = new OperationZoneHelpButton(state_->isMain() ? QStringLiteral("mainServiceArea") : QStringLiteral("subzones"), this);
  header->addWidget(titleHelp_);
  header->addStretch(1);
  outer->addLayout(header);

  // 2. banners
  errorBanner_ = new components::InlineBanner(QString(), Tone::danger, this);
  errorBanner_->setObjectName(QStringLiteral("zone-error"));
  infoBanner_ = new components::InlineBanner(QString(), Tone::success, this);
  infoBanner_->setObjectName(QStringLiteral("zone-info"));
  outer->addWidget(errorBanner_);
  outer->addWidget(infoBanner_);

  // 3. body
  auto* body = new QHBoxLayout();
  body->setSpacing(16);
  mapPane_ = new QWidget(this);
  auto* mapColumn = new QVBoxLayout(mapPane_);
  mapColumn->setContentsMargins(0, 0, 0, 0);
  mapColumn->setSpacing(0);
  mapHost_ = new QWidget(mapPane_);
  auto* hostLayout = new QVBoxLayout(mapHost_);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  // These values serve only until the first sync(). syncMap() replaces the whole set, so the three
  // flags have to be the same in both places.
  OperationsMapParams params;
  params.standalone = true;
  params.zonesOnly = true;
  params.rounded = true;
  map_ = new OperationsMap(state_->workspace(), params, state_->workspace().clock(), mapHost_);
  map_->setObjectName(QStringLiteral("zone-map"));
  hostLayout->addWidget(map_);
  // Belongs to the map as its child. It takes its orders from the map's parameters, so the editor
  // steers it through syncMap() and not by direct calls.
  drawing_ = new ZoneDrawing(map_);
  mapColumn->addWidget(new components::Panel(mapHost_, 0, mapPane_), 1);
  auto* footerLine = new QWidget(mapPane_);
  footerLine->setMinimumHeight(36);
  auto* footerRow = new QHBoxLayout(footerLine);
  footerRow->setContentsMargins(4, 0, 4, 0);
  footerRow->addStretch(1);
  mapLoader_ = new velmora_loader::VelmoraLoader(20, QStringLiteral("Yükleniyor"), QColor(), footerLine);
  mapLoader_->setObjectName(QStringLiteral("zone-loader"));
  sizeLabel_ = new components::FigureLabel(footerLine);  // tabular figures
  theme::applyTextStyle(sizeLabel_, theme::TextStyle::label, theme::color(theme::mutedInk));
  sizeLabel_->setObjectName(QStringLiteral("zone-size"));
  footerRow->addWidget(mapLoader_);
  footerRow->addWidget(sizeLabel_);
  mapColumn->addWidget(footerLine);
  body->addWidget(mapPane_, 1);

  // toolbar over the map
  toolbar_ = new QFrame(map_);
  toolbar_->setObjectName(QStringLiteral("zone-toolbar"));
  theme::setRole(toolbar_, "map-bar");
  auto* bar = new FlowRow(toolbar_);
  bar->setContentsMargins(6, 4, 6, 4);
  bar->setSpacing(4);
  toolPan_ = toolButton(QStringLiteral("tool-pan"), QStringLiteral("Gezin"), QStringLiteral("hand"), toolbar_);
  toolDraw_ = toolButton(QStringLiteral("tool-draw"), QStringLiteral("Alan çiz"), QStringLiteral("pen"), toolbar_);
  toolAdd_ = toolButton(QStringLiteral("tool-add"), QStringLiteral("Ekle"), QStringLiteral("plus_circle"), toolbar_);
  toolRemove_ = toolButton(QStringLiteral("tool-remove"), QStringLiteral("Çıkar"), QStringLiteral("minus_circle"), toolbar_);
  // These names are the state's values for the tool. sync(), syncMap() and placeToolbar() compare
  // with them, so a name changed here has to change there as well.
  for (auto [button, tool] : {std::pair{toolPan_, "pan"}, std::pair{toolDraw_, "draw"}, std::pair{toolAdd_, "add"},
                              std::pair{toolRemove_, "remove"}}) {
    bar->addWidget(button);
    const QString t = QString::fromLatin1(tool);
    connect(button, &QPushButton::clicked, this, [this, t] { state_->setTool(t); });
  }
  removeAllDivider_ = divider(toolbar_);
  bar->addWidget(removeAllDivider_);
  removeAll_ = components::makeButton(QStringLiteral("Tümünü çıkar"), QStringLiteral("text"), toolbar_);
  removeAll_->setObjectName(QStringLiteral("zone-remove-all"));
  removeAll_->setIcon(zone_icons::icon(QStringLiteral("sweep"), theme::color(theme::danger), 16));
  theme::setRole(removeAll_, "danger");
  removeAll_->setAutoDefault(false);
  bar->addWidget(removeAll_);
  connect(removeAll_, &QPushButton::clicked, this, [this] { state_->removeAll(); });
  drawDivider_ = divider(toolbar_);
  bar->addWidget(drawDivider_);
  // The two method buttons sit in a widget of their own, so they appear and vanish together and
  // FlowRow cannot split them over two lines.
  drawChoice_ = new QWidget(toolbar_);
  drawChoice_->setObjectName(QStringLiteral("draw-method"));
  auto* choice = new QHBoxLayout(drawChoice_);
  choice->setContentsMargins(0, 0, 0, 0);
  choice->setSpacing(0);
  corners_ = toolButton(QStringLiteral("draw-method-corners"), QStringLiteral("Nokta koyarak"), QStringLiteral("polyline"), drawChoice_);
  freehand_ = toolButton(QStringLiteral("draw-method-freehand"), QStringLiteral("Elle çiz"), QStringLiteral("gesture"), drawChoice_);
  choice->addWidget(corners_);
  choice->addWidget(freehand_);
  connect(corners_, &QPushButton::clicked, this, [this] { state_->setDrawMethod(ZoneDrawMethod::corners); });
  connect(freehand_, &QPushButton::clicked, this, [this] { state_->setDrawMethod(ZoneDrawMethod::freehand); });
  bar->addWidget(drawChoice_);
  bar->addWidget(divider(toolbar_));
  // The two ring buttons and undo act through the state, and the new area reaches the map by way
  // of sync().
  expand_ = new components::AppIconButton(QString(), QStringLiteral("Genişlet (alanı bir halka büyüt)"), std::nullopt,
                                          [this] { state_->transform(QStringLiteral("EXPAND_ONE_RING")); }, QColor(), 28,
                                          toolbar_);
  expand_->setObjectName(QStringLiteral("zone-expand"));
  expand_->setIcon(zone_icons::icon(QStringLiteral("expand"), theme::color(theme::mutedInk)));
  contract_ = new components::AppIconButton(QString(), QStringLiteral("Daralt (alanı bir halka küçült)"), std::nullopt,
                                            [this] { state_->transform(QStringLiteral("CONTRACT_ONE_RING")); }, QColor(),
                                            28, toolbar_);
  contract_->setObjectName(QStringLiteral("zone-contract"));
  contract_->setIcon(zone_icons::icon(QStringLiteral("contract"), theme::color(theme::mutedInk)));
  // Goes back in the state's history of the area. The corners of an unfinished drawing have their
  // own undo button in ZoneDrawing.
  undo_ = new components::AppIconButton(QString(), QStringLiteral("Geri al"), std::nullopt, [this] { state_->undo(); },
                                        QColor(), 28, toolbar_);
  undo_->setObjectName(QStringLiteral("zone-undo"));
  undo_->setIcon(zone_icons::icon(QStringLiteral("undo"), theme::color(theme::mutedInk)));
  bar->addWidget(expand_);
  bar->addWidget(contract_);
  bar->addWidget(undo_);
  bar->addWidget(divider(toolbar_));
  toolHelp_ = new OperationZoneHelpButton(state_->toolHelpKey(), toolbar_);
  bar->addWidget(toolHelp_);
  // ZoneDrawing filters the same map for its own controls. Its filter lets the resize through, and
  // this one must do so too, or the other's controls would stay where they were.
  map_->installEventFilter(this);

  // side pane
  side_ = new QScrollArea(this);
  side_->setObjectName(QStringLiteral("zone-side"));
  side_->setFixedWidth(320);
  side_->setWidgetResizable(true);
  side_->setFrameShape(QFrame::NoFrame);
  side_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* sideContent = new QWidget(side_);
  auto* col = new QVBoxLayout(sideContent);
  col->setContentsMargins(0, 0, 8, 0);
  col->setSpacing(8);

  name_ = new QLineEdit(sideContent);
  name_->setObjectName(QStringLiteral("zone-name"));
  name_->setMaxLength(120);
  name_->setText(state_->name());
  // textEdited comes only from typing and not from setText(), so sync() can write the name back
  // without calling the state again.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->setName(t); });
  nameLabel_ = components::makeLabel(state_->isMain() ? QStringLiteral("Alan Adı") : QStringLiteral("Alt Bölge Adı"),
                                     theme::TextStyle::label, sideContent, theme::color(theme::mutedInk));
  col->addWidget(nameLabel_);
  col->addWidget(name_);

  // The line is made once from the parent known at opening; sync() does not touch it.
  if (state_->kind() && *state_->kind() == QLatin1String("SUBZONE")) {
    const auto parent = state_->parentZone();
    parentLine_ = new components::InfoLine(QStringLiteral("Bağlı Olduğu Alan"),
                                           parent ? text(*parent, "name") : QStringLiteral("Ana çalışma alanı yok"), sideContent);
    parentLine_->setObjectName(QStringLiteral("zone-parent"));
    col->addWidget(parentLine_);
  }

  col->addWidget(sideSection(QStringLiteral("İlçe / Mahalle Ekle"), QStringLiteral("areaSearch"), sideContent));
  auto* searchRow = new QWidget(sideContent);
  auto* searchLayout = new QHBoxLayout(searchRow);
  searchLayout->setContentsMargins(0, 0, 0, 0);
  searchLayout->setSpacing(6);
  search_ = new QLineEdit(searchRow);
  search_->setObjectName(QStringLiteral("area-search"));
  search_->setPlaceholderText(QStringLiteral("İlçe veya mahalle ara (ör. Kadıköy)"));
  search_->addAction(theme::icon(QStringLiteral("search"), theme::color(theme::mutedInk)), QLineEdit::LeadingPosition);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Unlike textEdited, textChanged also reports text set by code, so a text the state already
    // has must not start another search.
    if (t != state_->areaQuery()) state_->searchAreas(t);
  });
  searchLayout->addWidget(search_, 1);
  searchLoader_ = new velmora_loader::VelmoraLoader(18, QStringLiteral("Yükleniyor"), QColor(), searchRow);
  searchLayout->addWidget(searchLoader_);
  col->addWidget(searchRow);
  searchStatus_ = components::makeLabel(QString(), theme::TextStyle::small, sideContent, theme::color(theme::mutedInk));
  searchStatus_->setObjectName(QStringLiteral("area-search-status"));
  searchStatus_->setWordWrap(true);
  col->addWidget(searchStatus_);
  candidates_ = new QFrame(sideContent);
  candidates_->setObjectName(QStringLiteral("area-candidates"));
  theme::setRole(candidates_, "small-card");
  // Left empty here; syncCandidates() adds and removes the rows.
  candidateRows_ = new QVBoxLayout(candidates_);
  candidateRows_->setContentsMargins(0, 0, 0, 0);
  candidateRows_->setSpacing(0);
  col->addWidget(candidates_);
  chosen_ = new QWidget(sideContent);
  auto* chosenCol = new QVBoxLayout(chosen_);
  chosenCol->setContentsMargins(0, 0, 0, 0);
  chosenHeading_ = components::makeLabel(QString(), theme::TextStyle::label, chosen_);
  chosenHeading_->setObjectName(QStringLiteral("zone-areas-heading"));
  chosenCol->addWidget(chosenHeading_);
  chips_ = new QWidget(chosen_);
  // The layout belongs to the widget as soon as it is made, and syncAreas() gets it back through
  // layout().
  new QVBoxLayout(chips_);
  chips_->layout()->setContentsMargins(0, 0, 0, 0);
  chips_->layout()->setSpacing(4);
  chosenCol->addWidget(chips_);
  col->addWidget(chosen_);

  // Built for the main area too and then hidden by sync(), so the pointers below are valid
  // whatever kind of zone is open.
  subzoneSections_ = new QWidget(sideContent);
  auto* sub = new QVBoxLayout(subzoneSections_);
  sub->setContentsMargins(0, 0, 0, 0);
  sub->setSpacing(6);
  sub->addWidget(sideSection(QStringLiteral("Otomatik Gönderim"), QStringLiteral("automaticOffer"), subzoneSections_));
  auto* offerRow = new SwitchRow(QStringLiteral("automatic-offer-switch"), QStringLiteral("Bu Bölgede Açık"),
                                 [this](bool on) { state_->setAutomaticOfferEnabled(on); }, subzoneSections_);
  // The row reports clicks, while sync() needs the box itself to show the state's value, so the
  // box is kept.
  automaticOffer_ = offerRow->box();
  sub->addWidget(offerRow);
  sub->addWidget(sideSection(QStringLiteral("Alan Dışına Çıkma Payı"), QStringLiteral("overflow"), subzoneSections_));
  auto* overflowRow = new SwitchRow(QStringLiteral("overflow-switch"), QStringLiteral("Bölge Dışındaki İşi de Alabilsin"),
                                    [this](bool on) { state_->setOverflowEnabled(on); }, subzoneSections_);
  overflow_ = overflowRow->box();
  sub->addWidget(overflowRow);
  overflowField_ = new QWidget(subzoneSections_);
  auto* ofCol = new QVBoxLayout(overflowField_);
  ofCol->setContentsMargins(0, 0, 0, 0);
  ofCol->setSpacing(2);
  ofCol->addWidget(components::makeLabel(QStringLiteral("Çıkma Payı"), theme::TextStyle::label, overflowField_,
                                         theme::color(theme::mutedInk)));
  auto* ofRow = new QHBoxLayout();
  overflowMinutes_ = new QLineEdit(overflowField_);
  overflowMinutes_->setObjectName(QStringLiteral("overflow-limit"));
  // Only a hint for on-screen keyboards: letters can still be typed, which is why sync() checks
  // the text and shows a sentence below the field.
  overflowMinutes_->setInputMethodHints(Qt::ImhDigitsOnly);
  overflowMinutes_->setText(state_->overflowText());
  connect(overflowMinutes_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->setOverflowText(t); });
  ofRow->addWidget(overflowMinutes_, 1);
  ofRow->addWidget(components::makeLabel(QStringLiteral("dakika"), theme::TextStyle::body, overflowField_));
  ofCol->addLayout(ofRow);
  overflowError_ = components::makeLabel(QString(), theme::TextStyle::small, overflowField_, theme::color(theme::danger));
  overflowError_->setObjectName(QStringLiteral("overflow-limit-error"));
  overflowError_->setWordWrap(true);
  overflowError_->setMaximumHeight(36);
  ofCol->addWidget(overflowError_);
  sub->addWidget(overflowField_);
  sub->addWidget(sideSection(QStringLiteral("Bu Alt Bölgede Çalışan Kuryeler"), QStringLiteral("couriers"), subzoneSections_));
  courierSearch_ = new components::SearchField(QStringLiteral("Kurye ara"), [this](const QString& t) { state_->setCourierQuery(t); },
                                              false, subzoneSections_);
  courierSearch_->setObjectName(QStringLiteral("courier-search"));
  sub->addWidget(courierSearch_);
  auto* countRow = new QHBoxLayout();
  courierCount_ = components::makeLabel(QString(), theme::TextStyle::label, subzoneSections_);
  courierCount_->setObjectName(QStringLiteral("courier-count"));
  chooseAll_ = components::makeButton(QStringLiteral("Tümünü seç"), QStringLiteral("text"), subzoneSections_);
  chooseAll_->setObjectName(QStringLiteral("courier-choose-all"));
  clearCouriers_ = components::makeButton(QStringLiteral("Temizle"), QStringLiteral("muted"), subzoneSections_);
  clearCouriers_->setObjectName(QStringLiteral("courier-clear"));
  for (auto* b : {chooseAll_, clearCouriers_}) b->setAutoDefault(false);
  connect(chooseAll_, &QPushButton::clicked, this, [this] { state_->chooseAllShownCouriers(); });
  connect(clearCouriers_, &QPushButton::clicked, this, [this] { state_->clearCouriers(); });
  countRow->addWidget(courierCount_, 1);
  countRow->addWidget(chooseAll_);
  countRow->addWidget(clearCouriers_);
  sub->addLayout(countRow);
  noCouriers_ = components::makeLabel(QStringLiteral("Henüz kurye yok."), theme::TextStyle::body, subzoneSections_,
                                      theme::color(theme::mutedInk));
  sub->addWidget(noCouriers_);
  courierRows_ = new QWidget(subzoneSections_);
  // syncCouriers() takes this layout for a box layout by a static cast, so it must remain one.
  new QVBoxLayout(courierRows_);
  courierRows_->layout()->setContentsMargins(0, 0, 0, 0);
  courierRows_->layout()->setSpacing(0);
  sub->addWidget(courierRows_);
  col->addWidget(subzoneSections_);
  col->addStretch(1);
  // The scroll area becomes the owner of the content. Qt wants the content's layout in place
  // before this call, so it comes after the pane is filled.
  side_->setWidget(sideContent);
  body->addWidget(side_);
  outer->addLayout(body, 1);

  // 4. footer
  outer->addWidget(divider(this, false));
  auto* footer = new QHBoxLayout();
  footer->addStretch(1);
  cancel_ = components::makeCancelButton(this);
  cancel_->setObjectName(QStringLiteral("zone-cancel"));
  save_ = components::makeButton(state_->returnGeometry() ? QStringLiteral("Bu alanı kullan") : QStringLiteral("Kaydet"),
                                 QStringLiteral("filled"), this);
  save_->setObjectName(QStringLiteral("zone-save"));
  for (auto* b : {cancel_, save_}) b->setAutoDefault(false);
  // The result is set to JSON null before reject(), because finished is emitted inside that call
  // and the result is copied there.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    state_->close();
    result_ = nullptr;
    reject();
  });
  // Only starts the saving. The dialog closes when the state calls its done callback; until then
  // it stays open, and an error from the state appears in the banner.
  connect(save_, &QPushButton::clicked, this, [this] { state_->save(); });
  footer->addWidget(cancel_);
  footer->addWidget(save_);
  outer->addLayout(footer);
}

bool ZoneEditor::eventFilter(QObject* watched, QEvent* event) {
  // The toolbar is in no layout of the map, so nothing else would fit it to a new width.
  if (watched == map_ && event->type() == QEvent::Resize) placeToolbar();
  return QDialog::eventFilter(watched, event);
}

void ZoneEditor::placeToolbar() {
  // sync() may just have shown or hidden buttons, so the layout must forget its last arrangement
  // before it is measured.
  toolbar_->layout()->invalidate();
  // The frame's border is outside the layout: the widget's own hints include it.
  const int width = std::max(40, std::min(toolbar_->sizeHint().width(), map_->width() - 72));
  // While drawing, ZoneDrawing shows its own button at the top left corner (12, 12), so the
  // toolbar moves down to 56 to stay below it. The height follows from the width, since a narrow
  // toolbar has more lines.
  toolbar_->setGeometry(12, state_->tool() == QLatin1String("draw") ? 56 : 12, width, toolbar_->heightForWidth(width));
  toolbar_->raise();
}

// Runs after each change of the state and writes all of it again, so it must give the same picture
// however often it is called. Widgets are read only to find out whether a text differs.
void ZoneEditor::sync() {
  const auto& s = *state_;
  const bool busy = s.busy();
  const bool area = s.hasArea();

  errorBanner_->setVisible(s.error().has_value());
  if (s.error()) errorBanner_->setText(*s.error());
  // An error takes precedence, so the two banners never show together.
  infoBanner_->setVisible(!s.error() && s.info().has_value());
  if (s.info()) infoBanner_->setText(*s.info());

  // toolbar
  toolAdd_->setVisible(area);
  toolRemove_->setVisible(area);
  for (auto [b, t] : {std::pair{toolPan_, "pan"}, std::pair{toolDraw_, "draw"}, std::pair{toolAdd_, "add"},
                      std::pair{toolRemove_, "remove"}}) {
    b->setChecked(s.tool() == QLatin1String(t));
    b->setEnabled(!busy);
    setToolIcon(b);
  }
  // The remove tool can still be selected when the last piece of the area is gone, so the area is
  // asked for as well.
  const bool removing = s.tool() == QLatin1String("remove") && area;
  removeAllDivider_->setVisible(removing);
  removeAll_->setVisible(removing);
  removeAll_->setEnabled(!busy);
  const bool drawing = s.tool() == QLatin1String("draw");
  drawDivider_->setVisible(drawing);
  drawChoice_->setVisible(drawing);
  corners_->setChecked(s.drawMethod() == ZoneDrawMethod::corners);
  freehand_->setChecked(s.drawMethod() == ZoneDrawMethod::freehand);
  for (auto* b : {corners_, freehand_}) {
    b->setEnabled(!busy);
    setToolIcon(b);
  }
  expand_->setVisible(area);
  contract_->setVisible(area);
  expand_->setEnabled(!busy);
  contract_->setEnabled(!busy);
  undo_->setEnabled(!busy && !s.history().empty());
  if (toolHelp_->key() != s.toolHelpKey()) toolHelp_->setKey(s.toolHelpKey());
  // Comes after the visibility changes above, because the width and the number of lines depend on
  // which buttons show.
  placeToolbar();

  // The loader and the size label take turns in the same corner of the footer.
  mapLoader_->setVisible(busy);
  sizeLabel_->setVisible(!busy);
  sizeLabel_->setText(operation_zones::zoneSizeLabel(s.geometry()));

  // side pane (text fields stay editable while busy)
  if (name_->text() != s.name()) name_->setText(s.name());
  if (search_->text() != s.areaQuery()) {
    // Keeps this write from being taken for a typed search.
    const QSignalBlocker block(search_);
    search_->setText(s.areaQuery());
  }
  searchLoader_->setVisible(s.searching());
  searchStatus_->setVisible(s.searchStatus().has_value());
  searchStatus_->setText(s.searchStatus().value_or(QString()));
  syncCandidates();
  syncAreas();

  const bool subzone = !s.isMain();
  subzoneSections_->setVisible(subzone);
  // For the main area the hidden widgets are left as they are, which also spares building the
  // courier list.
  if (subzone) {
    automaticOffer_->setChecked(s.automaticOfferEnabled());
    automaticOffer_->setEnabled(!busy);
    overflow_->setChecked(s.overflowEnabled());
    overflow_->setEnabled(!busy);
    overflowField_->setVisible(s.overflowEnabled());
    if (overflowMinutes_->text() != s.overflowText()) overflowMinutes_->setText(s.overflowText());
    // Checked on the text as typed, at each pass, so the sentence comes and goes while the
    // operator is typing.
    const auto sentence = operation_zones::overflowLimitError(s.overflowText());
    overflowError_->setVisible(sentence.has_value());
    overflowError_->setText(sentence.value_or(QString()));
    syncCouriers();
  }

  cancel_->setEnabled(!busy);
  save_->setEnabled(!busy);
  syncMap();
}

void ZoneEditor::syncCandidates() {
  const auto& s = *state_;
  candidates_->setVisible(!s.candidates().empty());
  // The rows are kept by area: a new search or a choice updates them in place, so the row
  // under the pointer or with the focus stays.
  QSet<QString> chosen;
  // Collected once, so that each candidate below needs a single lookup to tell whether its area is
  // already chosen.
  for (const auto& a : s.areas()) chosen.insert(operation_zones::areaKey(a.get_object()));
  QSet<QString> seen;
  int i = 0;
  for (const auto& c : s.candidates()) {
    if (!c.is_object()) continue;
    const json::object& candidate = c.get_object();
    // The label is part of the key: the same area found under two labels gives two rows, and both
    // count as chosen once the area is added, because that test uses the area's key alone.
    const QString key = operation_zones::areaKey(data::obj(data::member(candidate, "area"))) + u'|' + text(candidate, "label");
    // A repeated key would fetch the same widget again and place it at a second position.
    if (seen.contains(key)) continue;
    seen.insert(key);
    auto it = candidateRowsById_.find(key);
    if (it == candidateRowsById_.end()) {
      auto* row = new QPushButton(candidates_);
      row->setFlat(true);
      row->setAutoDefault(false);
      theme::setRole(row, "candidate");
      connect(row, &QPushButton::clicked, this, [this, key] {
        // The handler holds the key and looks the entry up at the click, because the record
        // changes with later searches and the entry may be gone by then.
        const auto found = candidateRowsById_.constFind(key);
        if (found == candidateRowsById_.cend() || !found->addable) return;
        const json::object record = found->candidate;  // the state's notification may update the row
        state_->addArea(record);
      });
      // Inserted without a record; the lines below fill it, so new and kept rows go through the
      // same update.
      it = candidateRowsById_.insert(key, CandidateRow{row, {}, false});
    }
    const bool already = chosen.contains(operation_zones::areaKey(data::obj(data::member(candidate, "area"))));
    it->candidate = candidate;
    // The row itself stays enabled. This flag alone makes its click do nothing, and the cursor
    // shows it.
    it->addable = !already && !s.busy();
    QPushButton* row = it->row;
    row->setObjectName(QStringLiteral("area-candidate-") + QString::number(i));
    row->setCursor(it->addable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setIcon(zone_icons::icon(already ? QStringLiteral("check_circle") : QStringLiteral("add_location"),
                                  already ? theme::color(theme::brand) : theme::color(theme::mutedInk)));
    row->setText(text(candidate, "label") + u'\n' +
                 (text(candidate, "kind") == QLatin1String("DISTRICT") ? QStringLiteral("İlçe") : QStringLiteral("Mahalle")));
    // i counts the rows placed and not the candidates read, so skipped ones leave no gap: A, A, B
    // become rows 0 and 1.
    kept_rows::place(candidateRows_, row, i++);
  }
  // Has to follow the loop, as seen is complete only then; rows from an earlier search that did
  // not come up again are removed here.
  kept_rows::dropNotSeen(candidateRowsById_, seen, candidateRows_, [](const CandidateRow& r) { return r.row; });
}

void ZoneEditor::syncAreas() {
  const auto& s = *state_;
  chosen_->setVisible(!s.areas().empty());
  chosenHeading_->setText(QStringLiteral("Seçili Alanlar (") + QString::number(s.areas().size()) + u')');
  // Holds because build() gave chips_ a QVBoxLayout.
  auto* layout = static_cast<QBoxLayout*>(chips_->layout());
  QSet<QString> seen;
  int i = 0;
  for (const auto& a : s.areas()) {
    if (!a.is_object()) continue;
    const json::object& area = a.get_object();
    const QString key = operation_zones::areaKey(area);
    // Each area has one chip, so a repeated record is passed over and does not move the chip made
    // for the first.
    if (seen.contains(key)) continue;
    seen.insert(key);
    auto it = areaChips_.find(key);
    if (it == areaChips_.end()) {
      auto* chip = new QFrame(chips_);
      theme::setRole(chip, "small-tile");
      auto* h = new QHBoxLayout(chip);
      h->setContentsMargins(8, 2, 2, 2);
      auto* label = components::makeLabel(QString(), theme::TextStyle::label, chip);
      h->addWidget(label, 1);
      auto* remove = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Alanı çıkar"), std::nullopt,
                                                   [this, key] {
                                                     const auto found = areaChips_.constFind(key);
                                                     if (found == areaChips_.cend() || state_->busy()) return;
                                                     // Copied because removeArea() can lead to sync()
                                                     // while it is still running, and that may drop this
                                                     // entry together with its record.
                                                     const json::object record = found->area;
                                                     state_->removeArea(record);
                                                   },
                                                   QColor(), 24, chip);
      remove->setObjectName(QStringLiteral("zone-area-remove"));
      h->addWidget(remove);
      it = areaChips_.insert(key, AreaChip{chip, label, remove, {}});
    }
    // Refreshed for kept chips too, so the remove button hands the state the record it holds now
    // and not the one from when the chip was made.
    it->area = area;
    it->chip->setObjectName(QStringLiteral("zone-area-") + QString::number(i));
    it->label->setText(operation_zones::areaLabel(area));
    it->remove->setEnabled(!s.busy());
    kept_rows::place(layout, it->chip, i++);
  }
  kept_rows::dropNotSeen(areaChips_, seen, layout, [](const AreaChip& c) { return c.chip; });
}

void ZoneEditor::syncCouriers() {
  const auto& s = *state_;
  const auto& all = s.workspace().couriers();
  // With 6 couriers the search field stays hidden, with 7 it appears.
  courierSearch_->setVisible(all.size() > 6);
  courierCount_->setText(QString::number(s.courierIds().size()) + QStringLiteral(" kurye seçili"));
  chooseAll_->setEnabled(!s.busy());
  clearCouriers_->setEnabled(!s.busy() && !s.courierIds().isEmpty());
  noCouriers_->setVisible(all.empty());
  // The boxes are kept by courier id (a Workspace refresh keeps the focus and the box
  // under the pointer); a box is made again only when its courier's name changed.
  const auto shown = s.shownCouriers();
  // The first function gives the key under which a box is kept, the second the text whose change
  // calls for a new box, and the last one makes it.
  kept_rows::follow(
      static_cast<QBoxLayout*>(courierRows_->layout()), courierBoxes_, shown,
      [](const auto& c) { return text(c, "id"); }, [](const auto& c) { return text(c, "fullName"); },
      [this](const auto& c) -> QWidget* {
        const QString id = text(c, "id");
        auto* box = new QCheckBox(courierRows_);
        box->setObjectName(QStringLiteral("courier-") + id);
        box->setText(text(c, "fullName"));
        // Lets the loop below, which finds boxes and not records, get back to the courier.
        box->setProperty("courierId", id);
        connect(box, &QCheckBox::clicked, this, [this, id](bool on) { state_->setCourierChosen(id, on); });
        return box;
      });
  // follow() looks only at ids and names, so the tick and the enabled state are set here on kept
  // and new boxes alike.
  for (auto* box : courierRows_->findChildren<QCheckBox*>()) {
    const QSignalBlocker block(box);
    box->setChecked(s.courierIds().contains(box->property("courierId").toString()));
    box->setEnabled(!s.busy());
  }
}

void ZoneEditor::syncMap() {
  const auto& s = *state_;
  // Joins the values besides the geometry whose change has to reach the map: with the add tool,
  // method value 0, not busy, fit request 3, an outline of 2 points and an area present it reads
  // add|0|0|3|2|1. A new parameter that can change on its own has to be added here, or the map
  // keeps the old one.
  QString key = s.tool() + u'|' + QString::number(int(s.drawMethod())) + u'|' + QString::number(s.busy()) + u'|' +
                QString::number(s.fitRequest()) + u'|' + QString::number(s.pendingOutline().size()) + u'|' +
                QString::number(s.hasArea());
  // The geometry is compared by address and not by content, so the state must hold a new object
  // after each change of the area. Typing a name changes neither part and leaves the map alone.
  if (s.sharedGeometry().get() == mapGeometry_ && key == mapKey_) return;
  // Kept as a mark for the comparison above; nothing is read through it here.
  mapGeometry_ = s.sharedGeometry().get();
  mapKey_ = key;
  // Starts from the defaults each time, so a callback not set below is taken away from the map.
  OperationsMapParams p;
  p.standalone = true;
  p.zonesOnly = true;
  p.rounded = true;
  p.markerFilter = MapMarkerFilter::all();
  for (const auto& ring : operation_zones::zoneCoverage(s.geometry())) {
    if (ring.is_object()) p.highlightedAreas.push_back(ring.get_object());
  }
  p.highlightColor = s.editedSubzoneColor();
  // A subzone is shown together with the rings of its parent; the main area has no such
  // background.
  if (!s.isMain()) {
    if (const auto parent = s.parentZone()) {
      for (const auto& ring : operation_zones::zoneCoverage(*parent)) {
        if (ring.is_object()) p.contextAreas.push_back(ring.get_object());
      }
    }
  }
  p.outline = s.pendingOutline();
  // Setting this is what switches ZoneDrawing on; with the other tools it stays empty and the
  // drawing controls are hidden.
  if (s.tool() == QLatin1String("draw")) p.drawMethod = s.drawMethod();
  // While busy the callback is missing on purpose: ZoneDrawing then starts no stroke, disables its
  // adding buttons and answers a corner click with a request to wait.
  if (!s.busy()) {
    p.onDrawnArea = [this](const std::vector<data::Point>& points) { state_->addDrawnArea(points); };
  }
  p.onDrawMessage = [this](const QString& message) { state_->drawMessage(message); };
  // One callback serves both tools, since the state knows which of them is chosen. With the pan
  // and draw tools a tap changes no cell.
  if (!s.busy() && s.hasArea() && (s.tool() == QLatin1String("add") || s.tool() == QLatin1String("remove"))) {
    p.onMapTap = [this](const data::Point& point) { state_->changeCell(point); };
  }
  // The number is also part of the key, so a new request gets through even when the geometry is
  // the same.
  p.fitKey = s.fitRequest();
  map_->setParams(std::move(p));
}

namespace zones {

Task<json::value> openZoneEditor(QWidget* context, Workspace& workspace, std::optional<json::object> zone,
                                 bool returnGeometry) {
  auto* editor = new ZoneEditor(workspace, std::move(zone), returnGeometry, context ? context->window() : nullptr);
  // Shared between the two handlers, so the last step can read the result without touching the
  // editor, which may be gone by then.
  auto result = std::make_shared<json::value>();
  // Connected before openModal(), so the copy is made ahead of handlers that are connected to
  // finished later.
  QObject::connect(editor, &QDialog::finished, editor, [editor, result](int) { *result = editor->result(); });
  return components::openModal(editor).next(nullptr, [result](const Task<int>&) { return *result; });
}

}  // namespace zones
