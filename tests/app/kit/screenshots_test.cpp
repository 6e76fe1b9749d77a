// Renders every component of the kit in its states to PNG files under
// <build>/test-output/ui/ for a visual check against the design.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QListWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/clock.h"
#include "core/data.h"
#include "kit/app_icon_button.h"
#include "kit/courier_release_badge.h"
#include "kit/marketplace_issue_badge.h"
#include "kit/marketplace_issue_notice.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/count_badge.h"
#include "kit/courier_photo.h"
#include "kit/data_table.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/field_label.h"
#include "kit/filter_tabs.h"
#include "kit/info_line.h"
#include "kit/inline_banner.h"
#include "kit/key_hint.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/page_heading.h"
#include "kit/panel.h"
#include "kit/resource_view.h"
#include "kit/search_field.h"
#include "kit/section_card.h"
#include "kit/side_panel.h"
#include "kit/status_dot.h"
#include "kit/status_pill.h"
#include "kit/table_footer.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "support/picture_check.h"

using namespace components;

namespace {

// The macro must be a string literal, since it is joined to "/ui" at compile time. mkpath also
// succeeds when the directory exists, so each shot can call this.
QString outDir() {
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/ui");
  QDir().mkpath(dir);
  return dir;
}

// Sizes and shows the widget, saves what it draws as a PNG and then fails the test if
// pictureFaults reports anything. The faults are joined and compared with an empty string, so the
// failure message lists them.
void shoot(QWidget* w, const QString& name, QSize size = QSize(),
           velmora::test::Sideways sideways = velmora::test::Sideways::refused) {
  // A default QSize is invalid, and the widget then shrinks or grows to its own size hint.
  if (size.isValid()) w->resize(size);
  else w->adjustSize();
  w->show();
  // Lets the pending layout and show events run, so that the grab sees the final geometry.
  QCoreApplication::processEvents();
  const QString path = outDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  const QImage picture = w->grab().toImage();
  // Saved before the picture is checked, so a picture with faults is still on disk to look at. A
  // failed save returns from shoot only, and the calling test carries on.
  ASSERT_TRUE(picture.save(path)) << path.toStdString();
  EXPECT_EQ(velmora::test::pictureFaults(w, picture, sideways).join(QStringLiteral("; ")).toStdString(), "")
      << name.toStdString();
}

// A plain widget filled with the theme's page colour. Without a parent the caller owns it, and the
// tests hold it in a unique_ptr that also deletes the children.
QWidget* page(QWidget* parent = nullptr) {
  auto* w = new QWidget(parent);
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, theme::color(theme::pageBackground));
  w->setPalette(p);
  return w;
}

// Applies the theme once, before the first test of the suite builds a widget. It is set on the
// whole application, so qApp must already exist and tests that run later in the same process see
// it too.
class Screenshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { theme::applyDesktopTheme(*qApp); }
};

}  // namespace

TEST_F(Screenshots, PillsBadgesAndButtons) {
  std::unique_ptr<QWidget> w(page());
  auto* col = new QVBoxLayout(w.get());
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(14);
  // The row has no widget behind it yet. Its pills become children of the page when addLayout puts
  // the row into col, and from then on the page deletes them.
  auto* pills = new QHBoxLayout();
  for (const char* code : {"CREATED", "ASSIGNED", "PICKED_UP", "DELIVERED", "CANCELLED", "ARCHIVED"})
    pills->addWidget(new StatusPill(QString::fromLatin1(code)));
  // The pills above are given a code alone; this one brings its own text and tone.
  pills->addWidget(new StatusPill("TEST", QStringLiteral("Test"), Tone::neutral));
  pills->addStretch();
  col->addLayout(pills);
  auto* badges = new QHBoxLayout();
  badges->addWidget(new CountBadge(3, Tone::danger));
  badges->addWidget(new CountBadge(42, Tone::brand));
  badges->addWidget(new CountBadge(100, Tone::danger));
  // Differs from the last badge of the row only in the third argument, so the two show a zero
  // count with and without it.
  badges->addWidget(new CountBadge(0, Tone::danger, true));
  badges->addWidget(new CountBadge(5, Tone::info, false, true));
  badges->addWidget(new CountBadge(0, Tone::danger));
  badges->addWidget(new StatusDot(theme::color(theme::success), 8));
  badges->addWidget(new KeyHint("Esc"));
  badges->addWidget(new KeyHint("↑↓"));
  badges->addStretch();
  col->addLayout(badges);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(makeButton("Kaydet"));
  buttons->addWidget(makeButton("Vazgeç", "outlined"));
  buttons->addWidget(makeButton("Ayrıntılar", "text"));
  buttons->addWidget(makeButton("Sil", "danger"));
  auto* disabled = makeButton("Kapalı");
  disabled->setEnabled(false);
  buttons->addWidget(disabled);
  buttons->addWidget(new AppIconButton("refresh", "Yenile", QStringLiteral("F5"), [] {}));
  buttons->addWidget(new AppIconButton("close", "Kapat"));
  auto* busyButton = makeButton(QString());
  auto* busy = new BusyLabel("Kaydediliyor", true, Qt::white, 18, busyButton);
  // A push button takes its size from its text, which is empty here, and not from a layout inside
  // it. The minimum is therefore the label's width plus 28, the 14 px margins on both sides.
  busyButton->setMinimumSize(busy->sizeHint() + QSize(28, 0));
  auto* bl = new QHBoxLayout(busyButton);
  bl->setContentsMargins(14, 0, 14, 0);
  bl->addWidget(busy);
  buttons->addWidget(busyButton);
  buttons->addStretch();
  col->addLayout(buttons);
  // The counts cover two digits, zero, three digits and no count at all, since zero and a missing
  // count are separate inputs.
  QList<FilterTabItem> items = {{12, "t1", "Aktif", 1}, {0, "t2", "Bekleyen", 2}, {120, "t3", "Tümü", 3}, {std::nullopt, "t4", "Arşiv", 4}};
  // The alignment keeps the tabs at their own width instead of stretching them across the column.
  col->addWidget(new FilterTabs(items, 1, [](const QVariant&) {}), 0, Qt::AlignLeft);
  auto* field = new QLineEdit();
  field->setPlaceholderText("Ad Soyad");
  col->addWidget(new FieldLabel("Kurye adı", field, "Kimlikteki gibi yazın."));
  col->addWidget(new SearchField("Sipariş ara", [](const QString&) {}));
  shoot(w.get(), "components_basic", QSize(860, 420));
}

TEST_F(Screenshots, HeadingsCardsBannersAndLines) {
  std::unique_ptr<QWidget> w(page());
  auto* col = new QVBoxLayout(w.get());
  col->setContentsMargins(24, 20, 24, 20);
  col->setSpacing(12);
  QList<FilterTabItem> items = {{4, "a", "Bugün", 1}, {31, "b", "Bu hafta", 2}};
  col->addWidget(new PageHeading("Geçmiş siparişler", "Teslim edilen ve iptal edilen siparişler",
                                 {makeButton("Dışa aktar", "outlined"), makeButton("Yeni sipariş")}, nullptr,
                                 new FilterTabs(items, 2, [](const QVariant&) {})));
  auto* info = new QWidget();
  auto* il = new QVBoxLayout(info);
  // Without its own margins the content is set in only by the card around it.
  il->setContentsMargins(0, 0, 0, 0);
  il->addWidget(new Overline("iletişim bilgileri"));
  il->addWidget(new InfoLine("Telefon", "0555 123 45 67"));
  il->addWidget(new InfoLine("Adres", "Caferağa Mah. Moda Cad. No: 12, Kadıköy / İstanbul"));
  // An empty value, to show what the line looks like when there is nothing to fill in.
  il->addWidget(new InfoLine("Not", ""));
  col->addWidget(new SectionCard("Kurye bilgileri", info, "Son güncelleme 5 dk önce", {new AppIconButton("more", "Diğer", std::nullopt, [] {})}, 16, "scooter"));
  col->addWidget(new InlineBanner("Bağlantı yeniden kuruldu.", Tone::success));
  // The four banners go through the tones with different options: none, a trailing button with a
  // close handler, a close handler alone, and flat.
  col->addWidget(new InlineBanner("3 ödeme gönderilmeyi bekliyor.", Tone::warning,
                                  {.trailing = makeButton("Gönder", "text"), .onClose = [] {}}));
  col->addWidget(new InlineBanner("Siparişler yüklenemedi.", Tone::danger, {.onClose = [] {}}));
  col->addWidget(new InlineBanner("Yeni sürüm hazır.", Tone::info, {.flat = true}));
  col->addWidget(new ErrorLine("Sunucuya ulaşılamadı. Bağlantınızı kontrol edin.", [] {}));
  col->addWidget(new TableFooter("1–50 / 312 sipariş", {makeButton("Önceki", "outlined"), makeButton("Sonraki", "outlined")}));
  // Takes up the height left over from 720 px, so the components above are not pulled apart.
  col->addStretch();
  shoot(w.get(), "components_layout", QSize(760, 720));
}

TEST_F(Screenshots, EmptyStateLoadersAndErrors) {
  std::unique_ptr<QWidget> w(page());
  auto* row = new QHBoxLayout(w.get());
  auto* empty = new Panel(new EmptyState("Kayıt bulunamadı", "Filtreleri değiştirerek yeniden deneyin.", "inbox", makeButton("Filtreleri temizle", "outlined")));
  // This panel and the column of loaders both have stretch 1, so they share the width evenly as
  // far as their minimum sizes allow.
  row->addWidget(empty, 1);
  auto* loaders = new QVBoxLayout();
  auto* lrow = new QHBoxLayout();
  for (int s : {28, 40, 56, 72}) lrow->addWidget(new velmora_loader::VelmoraLoader(s));
  loaders->addLayout(lrow);
  loaders->addWidget(new Panel(new ErrorLine("Veriler alınamadı.", [] {}, true)), 1);
  row->addLayout(loaders, 1);
  shoot(w.get(), "components_empty_loader", QSize(900, 360));
}

TEST_F(Screenshots, Notices) {
  // Never advanced, so nothing timed by it can run out before the picture is taken. It stands
  // outside the loop because it must outlive each window's notice host.
  ManualClock clock;
  for (int i = 0; i < 3; ++i) {
    // A new window and host for each round keep an earlier notice out of the next picture.
    std::unique_ptr<QWidget> w(page());
    w->resize(1000, 260);
    // The window owns the host. It has to be there before notice() is called, which is given only
    // the window.
    new NoticeHost(w.get(), clock);
    w->show();
    if (i == 0) notice(w.get(), "Sipariş kaydedildi.");
    if (i == 1) notice(w.get(), "Sipariş kaydedilemedi. Bağlantınızı kontrol edin.", true);
    if (i == 2) notice(w.get(), "Kurye siparişten çıkarıldı.", false, std::nullopt, {}, {NoticeAction{"Geri al", [] {}}});
    shoot(w.get(), QStringLiteral("notice_%1").arg(i), QSize(1000, 260));
  }
}

TEST_F(Screenshots, TableAndSidePanel) {
  std::unique_ptr<QWidget> w(page());
  auto* row = new QHBoxLayout(w.get());
  row->setContentsMargins(16, 16, 0, 0);
  row->setSpacing(16);
  // The columns read the row by key, so each row must hold code, name, status and fee as strings.
  TableColumn code{"Sipariş", 0, 88, {}, [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("code").as_string())); }, {}, false};
  TableColumn name{"Restoran", 2, {}, {}, [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("name").as_string())); }, {}, false};
  // The status column has no text function and paints its cell itself. It draws the pill straight
  // into the box, so no widget is made for each row.
  TableColumn status{"Durum", 1, 120, {}, {}, [](QPainter& p, const QRect& box, const boost::json::value& r, bool) {
    const QString code = QString::fromStdString(std::string(r.at("status").as_string()));
    StatusPill::paint(p, QRectF(box), data::label(code), statusTone(code));
  }, false};
  TableColumn fee{"Tutar", 1, 96, {}, [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("fee").as_string())); }, {}, true};
  auto* table = new DataTableLite({code, name, status, fee}, [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("code").as_string())); }, 40);
  std::vector<boost::json::value> rows;
  const char* statuses[] = {"CREATED", "ASSIGNED", "PICKED_UP", "DELIVERED", "CANCELLED"};
  const char* names[] = {"Kadıköy Dürüm", "Moda Pide Salonu", "İskele Balık", "Çiya Sofrası", "Yeldeğirmeni Kahve"};
  // Names and statuses both have five entries and repeat together. Row 2, for example, is VM-1042,
  // İskele Balık, PICKED_UP and ₺87,50, as 1040 + 2 and 85 + 2 give.
  for (int i = 0; i < 40; ++i)
    rows.push_back(boost::json::object{{"code", "VM-" + std::to_string(1040 + i)}, {"name", names[i % 5]}, {"status", statuses[i % 5]}, {"fee", "₺" + std::to_string(85 + i) + ",50"}});
  table->setRows(rows);
  // Picks the row by its code and not its position. With the data above that is the third row.
  table->setIsSelected([](const boost::json::value& r) { return r.at("code").as_string() == "VM-1042"; });
  row->addWidget(new Panel(table), 1);
  auto* content = new QWidget();
  auto* cl = new QVBoxLayout(content);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(new PanelHeader("Mehmet Yılmaz", "kurye", nullptr, "3 aktif paket · Kadıköy", {new AppIconButton("close", "Kapat", QStringLiteral("Esc"), [] {})}));
  cl->addWidget(new InfoLine("Telefon", "0532 000 00 00"));
  cl->addStretch();
  auto* panel = new SidePanel(content, 340, 300, 520, PanelSide::right, true, {.onResize = [](double) {}, .onMoveEnd = [](QPoint) {}});
  row->addWidget(panel);
  shoot(w.get(), "table_and_panel", QSize(1100, 420));
  // The same window is shot again with focus on the table and the cursor at 4. The selected row
  // has index 2, so selection and cursor can be told apart in one picture.
  table->setFocus();
  table->setCursor(4);
  shoot(w.get(), "table_cursor", QSize(1100, 420));
  // Narrow: sideways scrolling.
  std::unique_ptr<QWidget> narrow(page());
  auto* nl = new QVBoxLayout(narrow.get());
  // A second table is needed because the first belongs to the other page. It shares the column
  // definitions and the rows.
  auto* t2 = new DataTableLite({code, name, status, fee}, [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("code").as_string())); }, 52);
  t2->setRows(rows);
  nl->addWidget(new Panel(t2));
  // The one shot that does not use the default Sideways::refused, because scrolling sideways is
  // what it is meant to show.
  shoot(narrow.get(), "table_narrow", QSize(360, 300), velmora::test::Sideways::shown);
}

TEST_F(Screenshots, CourierPhotoAndOrderBadges) {
  std::unique_ptr<QWidget> w(page());
  auto* col = new QVBoxLayout(w.get());
  col->setContentsMargins(20, 20, 20, 20);
  auto* photos = new QHBoxLayout();
  // The record has a name but no photo entry, so the three sizes show the component without a
  // picture of its own.
  for (int s : {24, 34, 40}) photos->addWidget(new CourierPhoto(boost::json::object{{"fullName", "Ali"}}, "https://api.velmora.test/v1", s));
  photos->addStretch();
  col->addLayout(photos);
  // One order carries both a courier release and a failed marketplace issue, so it can feed the
  // notice and both badges below.
  boost::json::value order = boost::json::object{{"id", "o1"}, {"status", "CREATED"},
      {"lastCourierRelease", boost::json::object{{"reason", "PACKAGE_NOT_READY"}, {"courierName", "Ayşe Demir"}, {"afterPickup", true}}},
      {"marketplaceOutboundIssue", boost::json::object{{"state", "FAILED"}, {"status", "DELIVERED"}, {"lastError", "Zaman aşımı"}}}};
  col->addWidget(new MarketplaceIssueNotice(order));
  col->addWidget(new MarketplaceIssueBadge(order));
  col->addWidget(new CourierReleaseBadge(order));
  // The same issue in its retrying state, without an error text. It has no courier release, so
  // only the two marketplace widgets are built from it.
  boost::json::value retrying = boost::json::object{{"marketplaceOutboundIssue", boost::json::object{{"state", "RETRYING"}, {"status", "PICKED_UP"}}}};
  col->addWidget(new MarketplaceIssueNotice(retrying));
  col->addWidget(new MarketplaceIssueBadge(retrying));
  col->addStretch();
  shoot(w.get(), "photo_and_badges", QSize(560, 380));
}

TEST_F(Screenshots, SwitchesChipsSegmentsDatePickerAndListTiles) {
  std::unique_ptr<QWidget> w(page());
  auto* col = new QVBoxLayout(w.get());
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(14);

  auto* switches = new QHBoxLayout;
  // All four pairs of on or off with enabled or disabled. The tuples hold plain UTF-8 text, which
  // is why the labels go through fromUtf8.
  for (const auto& [label, on, enabled] : {std::tuple{"Bildirim sesi", true, true}, std::tuple{"Kapalı", false, true},
                                           std::tuple{"Açık, pasif", true, false}, std::tuple{"Kapalı, pasif", false, false}}) {
    auto* box = new QCheckBox(QString::fromUtf8(label));
    box->setProperty("variant", QStringLiteral("switch"));
    box->setChecked(on);
    box->setEnabled(enabled);
    switches->addWidget(box);
  }
  switches->addStretch();
  col->addLayout(switches);

  auto* chips = new QHBoxLayout;
  for (const auto& [label, checked, enabled] : {std::tuple{"Tümü", true, true}, std::tuple{"Bekleyen", false, true},
                                                std::tuple{"Pasif", false, false}}) {
    auto* chip = makeButton(QString::fromUtf8(label), QStringLiteral("chip"));
    // Must come before setChecked, which a button that is not checkable ignores.
    chip->setCheckable(true);
    chip->setChecked(checked);
    chip->setEnabled(enabled);
    chips->addWidget(chip);
  }
  chips->addSpacing(24);
  chips->setSpacing(8);
  const QStringList segments = {QStringLiteral("Gün"), QStringLiteral("Hafta"), QStringLiteral("Ay")};
  // A row of its own, because the chips are spaced 8 px apart while the segments must touch.
  auto* segmentRow = new QHBoxLayout;
  segmentRow->setSpacing(0);
  // With three segments, index 0 is marked first and index 2 last. The middle one gets no mark and
  // is the checked one.
  for (int i = 0; i < segments.size(); ++i) {
    auto* segment = makeButton(segments[i], QStringLiteral("segment"));
    segment->setCheckable(true);
    segment->setChecked(i == 1);
    if (i == 0) segment->setProperty("segment", QStringLiteral("first"));
    if (i == segments.size() - 1) segment->setProperty("segment", QStringLiteral("last"));
    segmentRow->addWidget(segment);
  }
  chips->addLayout(segmentRow);
  chips->addStretch();
  col->addLayout(chips);

  auto* lower = new QHBoxLayout;
  auto* calendar = new QCalendarWidget;
  // A fixed locale keeps the month and day names the same on any machine.
  calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
  // A fixed date, since the calendar would otherwise open on today and the picture would change
  // with the month.
  calendar->setSelectedDate(QDate(2026, 3, 10));
  lower->addWidget(calendar);
  auto* tiles = new QListWidget;
  theme::useListTiles(tiles);
  for (const char* t : {"Kadıköy Merkez", "Beşiktaş Merkez", "Üsküdar Merkez"}) tiles->addItem(QString::fromUtf8(t));
  tiles->setCurrentRow(1);
  tiles->setFixedWidth(240);
  lower->addWidget(tiles);
  col->addLayout(lower);

  shoot(w.get(), QStringLiteral("theme_controls"), QSize(760, 380));
}
