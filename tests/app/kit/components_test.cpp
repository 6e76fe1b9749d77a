#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/clock.h"
#include "kit/app_icon_button.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/count_badge.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/figure_label.h"
#include "kit/filter_tabs.h"
#include "kit/floating_place.h"
#include "kit/style_role.h"
#include "support/look_check.h"
#include "support/fit_check.h"
#include "kit/info_line.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/page_heading.h"
#include "kit/panel.h"
#include "kit/scrim_dialog.h"
#include "kit/search_field.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "support/drawn_texts.h"
#include "support/press_check.h"
#include "support/corner_check.h"
#include "support/ratio_rerun.h"
#include "support/wait_until.h"

using velmora::test::userClick;

using namespace components;

TEST(TextHelpers, TurkishCaps) {
  EXPECT_EQ(turkishCaps(QStringLiteral("istanbul")), QStringLiteral("İSTANBUL"));
  EXPECT_EQ(turkishCaps(QStringLiteral("iş ılık")), QStringLiteral("İŞ ILIK"));
  EXPECT_EQ(turkishCaps(QStringLiteral("Sipariş")), QStringLiteral("SİPARİŞ"));
  EXPECT_EQ(turkishCaps(QStringLiteral("çğöü")), QStringLiteral("ÇĞÖÜ"));
}

TEST(TextHelpers, BadgeText) {
  EXPECT_EQ(badgeText(0), "0");
  EXPECT_EQ(badgeText(99), "99");
  EXPECT_EQ(badgeText(100), "99+");
  EXPECT_EQ(badgeText(12345), "99+");
}

TEST(TextHelpers, ShortDurationAndAgo) {
  const qint64 min = 60000;
  EXPECT_EQ(shortDuration(59 * 1000), QStringLiteral("şimdi"));
  EXPECT_EQ(shortDuration(7 * min), QStringLiteral("7 dk"));
  EXPECT_EQ(shortDuration(59 * min + 59000), QStringLiteral("59 dk"));
  EXPECT_EQ(shortDuration(120 * min), QStringLiteral("2 sa"));
  EXPECT_EQ(shortDuration(65 * min), QStringLiteral("1 sa 5 dk"));
  EXPECT_EQ(shortDuration(-90 * min), QStringLiteral("1 sa 30 dk"));

  const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
  auto iso = [&](qint64 ms) { return now.addMSecs(ms).toString(Qt::ISODateWithMs); };
  EXPECT_EQ(agoLabel(QString(), now), QString());
  EXPECT_EQ(agoLabel(QStringLiteral("dün"), now), QString());
  EXPECT_EQ(agoLabel(iso(-30000), now), QStringLiteral("şimdi"));
  EXPECT_EQ(agoLabel(iso(-61 * min), now), QStringLiteral("1 sa 1 dk önce"));
  EXPECT_EQ(agoLabel(iso(-120 * min), now), QStringLiteral("2 sa önce"));
  EXPECT_EQ(agoLabel(iso(5 * min), now), QStringLiteral("şimdi"));
}

TEST(Theme, StatusToneAndToneColours) {
  EXPECT_EQ(statusTone("cancelled"), Tone::neutral);
  EXPECT_EQ(statusTone(""), Tone::neutral);
  EXPECT_EQ(statusTone("ARCHIVED"), Tone::neutral);
  EXPECT_EQ(statusTone("OPEN"), Tone::warning);
  EXPECT_EQ(statusTone("HIGH"), Tone::warning);
  EXPECT_EQ(statusTone("BUSY"), Tone::info);
  EXPECT_EQ(statusTone("ONLINE"), Tone::brand);
  EXPECT_EQ(statusTone("DELIVERED"), Tone::success);
  EXPECT_EQ(statusTone("OVERDUE"), Tone::danger);
  EXPECT_EQ(theme::toneSoft(Tone::neutral).rgba(), theme::fieldFill);
  EXPECT_EQ(theme::toneStrong(Tone::neutral).rgba(), theme::mutedInk);
  EXPECT_EQ(theme::toneStrong(Tone::warning).rgba(), 0xFFA35F00u);
  EXPECT_EQ(theme::toneSoft(Tone::danger).rgba(), 0xFFFCEBEBu);
  EXPECT_EQ(toneName(Tone::success), "Tone.success");
}

TEST(CountBadge, DrawingRules) {
  CountBadge zero(0, Tone::danger, false);
  EXPECT_FALSE(zero.isDrawn());
  EXPECT_EQ(zero.sizeHint(), QSize(0, 0));
  EXPECT_EQ(zero.width(), 0);

  CountBadge shownZero(0, Tone::danger, true);
  EXPECT_TRUE(shownZero.isDrawn());
  EXPECT_TRUE(shownZero.isQuiet());
  EXPECT_EQ(shownZero.text(), "0");
  EXPECT_EQ(shownZero.background().rgba(), theme::fieldFill);

  CountBadge hundred(100, Tone::danger);
  EXPECT_EQ(hundred.text(), "99+");
  EXPECT_EQ(hundred.background().rgba(), theme::danger);
  EXPECT_EQ(hundred.foreground().rgba(), theme::white);
  EXPECT_EQ(hundred.height(), 18);
  EXPECT_GE(hundred.width(), 18);

  CountBadge muted(5, Tone::brand, false, true);
  EXPECT_EQ(muted.text(), "5");
  EXPECT_TRUE(muted.isQuiet());
  EXPECT_EQ(muted.foreground().rgba(), theme::mutedInk);

  muted.set(99, Tone::brand);
  EXPECT_EQ(muted.text(), "99");
  EXPECT_FALSE(muted.isQuiet());
}

// A badge painted by a view that draws its rows is the badge the widget draws: its text
// whole inside ("99+" from 100 on), its ends half circles at every width, nothing drawn
// outside its box.
TEST(CountBadge, APaintedBadgeHoldsItsTextAndIsRound) {
  for (qint64 count : {qint64(3), qint64(42), qint64(99), qint64(473), qint64(120000)}) {
    SCOPED_TRACE(count);
    QImage canvas(200, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QRect box(QPoint(10, 10), CountBadge::sizeFor(count));
    {
      QPainter p(&canvas);
      CountBadge::paint(p, box, count);
    }
    EXPECT_EQ(box.height(), 18);
    CountBadge widget(count);
    EXPECT_EQ(box.size(), widget.size());
    QImage drawn(widget.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    widget.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(drawn == canvas.copy(box)) << "the widget draws the same badge";
    QImage outside = canvas.copy();
    {
      QPainter p(&outside);
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.fillRect(box, Qt::transparent);
    }
    QImage empty(canvas.size(), canvas.format());
    empty.fill(Qt::transparent);
    EXPECT_TRUE(outside == empty) << "nothing drawn outside the badge's box";
    const QFontMetrics metrics(widget.font());
    EXPECT_GE(box.width(), metrics.horizontalAdvance(components::badgeText(count)) + 8);
    EXPECT_GE(box.width(), box.height());
    // The corners stay clear, the middle of each end is filled.
    for (QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      EXPECT_EQ(qAlpha(canvas.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(canvas.pixelColor(box.left() + 2, box.center().y()).rgb(), QColor::fromRgba(theme::danger).rgb());
    EXPECT_EQ(canvas.pixelColor(box.right() - 2, box.center().y()).rgb(), QColor::fromRgba(theme::danger).rgb());
  }
}

TEST(FilterTabs, SelectionFollowsTheCallersValue) {
  QList<QVariant> pressed;
  QList<FilterTabItem> items = {{3, "tab-a", "Açık", QStringLiteral("open")},
                                {0, "tab-b", "Kapalı", QStringLiteral("closed")},
                                {120, "tab-c", "Tümü", QStringLiteral("all")}};
  FilterTabs tabs(items, QStringLiteral("open"), [&](const QVariant& v) { pressed << v; });
  tabs.resize(400, 32);
  tabs.show();
  EXPECT_TRUE(tabs.isSelected(0));
  EXPECT_FALSE(tabs.isSelected(1));
  EXPECT_EQ(tabs.tab(1)->objectName(), "tab-b");

  QTest::mouseClick(tabs.tab(2), Qt::LeftButton);
  ASSERT_EQ(pressed.size(), 1);
  EXPECT_EQ(pressed[0].toString(), "all");
  // The control keeps no selection of its own.
  EXPECT_TRUE(tabs.isSelected(0));
  // Pressing the selected tab reports it again.
  QTest::mouseClick(tabs.tab(0), Qt::LeftButton);
  ASSERT_EQ(pressed.size(), 2);
  EXPECT_EQ(pressed[1].toString(), "open");

  tabs.setValue(QStringLiteral("nothing"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tabs.isSelected(i));
  tabs.setValue(QStringLiteral("all"));
  EXPECT_TRUE(tabs.isSelected(2));
  EXPECT_EQ(tabs.height(), 32);
}

// Counts and tabs that come and go with each read: the tabs that stay are the same
// widgets (the one under the pointer keeps its hover) with the newest labels, a tab that
// goes leaves at once, and a press afterwards reports the newest value.
TEST(FilterTabs, TabsStayThroughNewItems) {
  QList<QVariant> pressed;
  const auto items = [](int turn) {
    QList<FilterTabItem> out{{turn, "tab-open", QStringLiteral("Açık"), QStringLiteral("open")},
                             {0, "tab-late", QStringLiteral("Geciken"), QStringLiteral("late")}};
    if (turn % 2) out.append({1, "tab-new", QStringLiteral("Yeni"), QStringLiteral("new")});
    return out;
  };
  FilterTabs tabs(items(0), QStringLiteral("open"), [&](const QVariant& v) { pressed << v; });
  tabs.resize(400, 32);
  tabs.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
  QPointer<QWidget> late = tabs.tab(1);
  QTest::mouseMove(late, late->rect().center());
  ASSERT_TRUE(velmora::test::waitUntil([&] { return late->underMouse(); }, 2000));
  for (int turn = 1; turn <= 50; ++turn) {
    tabs.setItems(items(turn));
    if (turn % 2) EXPECT_EQ(tabs.tab(2)->objectName(), "tab-new");
    else EXPECT_EQ(tabs.tab(2), nullptr) << "a tab that goes leaves at once";
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(late) << "a new count made the tabs again";
  EXPECT_EQ(tabs.tab(1), late.data());
  EXPECT_TRUE(late->underMouse());
  EXPECT_EQ(tabs.findChildren<QWidget*>(QStringLiteral("tab-late")).size(), 1);
  QTest::mouseClick(tabs.tab(0), Qt::LeftButton);
  ASSERT_EQ(pressed.size(), 1);
  EXPECT_EQ(pressed[0].toString(), "open");
}

namespace {
QFrame* noticeOf(QWidget& window) {
  auto* host = NoticeHost::of(&window);
  return host ? qobject_cast<QFrame*>(host->current()) : nullptr;
}
}  // namespace

TEST(Notice, GeometryByWindowWidth) {
  ManualClock clock;
  struct Case {
    int windowWidth;
    bool extra;
    int left;
    int width;
  } cases[] = {{1280, false, 880, 384}, {1280, true, 840, 424}, {300, false, 16, 268}, {300, true, 16, 268}};
  for (const Case& c : cases) {
    QWidget window;
    window.resize(c.windowWidth, 700);
    new NoticeHost(&window, clock);
    window.show();
    QList<NoticeAction> actions;
    if (c.extra) actions << NoticeAction{QStringLiteral("Geri al"), [] {}};
    notice(&window, QStringLiteral("Kaydedildi"), false, std::nullopt, {}, actions);
    QFrame* n = noticeOf(window);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->x(), c.left) << c.windowWidth << " " << c.extra;
    EXPECT_EQ(n->width(), c.width) << c.windowWidth << " " << c.extra;
    EXPECT_EQ(n->geometry().bottom() + 1, 700 - 16);
  }
}

TEST(Notice, OneAtATimeAndLifetime) {
  ManualClock clock;
  QWidget window;
  window.resize(1280, 800);
  auto* host = new NoticeHost(&window, clock);
  window.show();

  // No host: nothing is shown, nothing fails.
  QWidget orphan;
  notice(&orphan, QStringLiteral("Yok"));

  notice(&window, QStringLiteral("Birinci"));
  QPointer<QWidget> first = host->current();
  notice(&window, QStringLiteral("İkinci"), true);
  QPointer<QWidget> second = host->current();
  EXPECT_NE(first, second);
  EXPECT_TRUE(!first || !first->isVisible());
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->findChild<QLabel*>("noticeIcon")->property("iconName").toString(), "error");
  EXPECT_EQ(static_cast<QLabel*>(second->findChild<QLabel*>("noticeMessage"))->textFormat(), Qt::PlainText);

  // The first one's timer must not take the second one down early.
  clock.advance(3999);
  EXPECT_EQ(host->current(), second.data());
  clock.advance(1);
  EXPECT_EQ(host->current(), nullptr);

  // With an action label it stays; with only extra actions it goes after 4 s.
  int opened = 0;
  notice(&window, QStringLiteral("Yeni mesaj"), false, QStringLiteral("Aç"), [&] { ++opened; });
  QPointer<QWidget> sticky = host->current();
  clock.advance(10000);
  EXPECT_EQ(host->current(), sticky.data());
  auto* open = sticky->findChild<QPushButton*>("noticeAction");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(userClick(open));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(host->current(), nullptr);

  bool hiddenFirst = false;
  notice(&window, QStringLiteral("Silindi"), false, std::nullopt, {},
         {NoticeAction{QStringLiteral("Geri al"), [&] { hiddenFirst = host->current() == nullptr; }}});
  ASSERT_TRUE(userClick(host->current()->findChild<QPushButton*>("noticeAction")));
  EXPECT_TRUE(hiddenFirst);

  notice(&window, QStringLiteral("Silindi"), false, std::nullopt, {}, {NoticeAction{QStringLiteral("Geri al"), [] {}}});
  clock.advance(4000);
  EXPECT_EQ(host->current(), nullptr);
}

// The notice keeps its corner: another floating widget (a column of toasts growing down the
// window) that comes over it moves nothing of it. While a notice that stays until it is
// opened or closed shows, the host asks for room under the page: the notice's height and 16
// above and below it; one that goes by itself asks for none.
TEST(Notice, KeepsItsCornerAndAsksForRoomOnlyWhileItStays) {
  ManualClock clock;
  QWidget window;
  window.resize(1280, 800);
  auto* host = new NoticeHost(&window, clock);
  window.show();
  QList<int> asked;
  QObject::connect(host, &NoticeHost::roomChanged, [&](int room) { asked << room; });
  notice(&window, QStringLiteral("Kaydedildi"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(host->current() && host->current()->isVisible());
  EXPECT_EQ(host->room(), 0) << "a notice that goes by itself may lie over the page";
  EXPECT_TRUE(asked.isEmpty());

  notice(&window, QStringLiteral("Yeni mesaj var"), false, QStringLiteral("Aç"), [] {});
  QCoreApplication::processEvents();
  QPointer<QWidget> shown = host->current();
  ASSERT_TRUE(shown);
  const QRect corner = shown->geometry();
  EXPECT_EQ(corner.right() + 1, 1280 - 16);
  EXPECT_EQ(corner.bottom() + 1, 800 - 16);
  EXPECT_EQ(host->room(), corner.height() + 32);
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked.last(), corner.height() + 32);

  auto* other = new QFrame(&window);
  floating_place::markFloating(other);
  other->setGeometry(corner.right() - 300, 300, 360, corner.bottom() - 300 + 1);
  other->show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(shown->geometry(), corner) << "it never moves up the edge";

  host->dismiss();
  EXPECT_EQ(host->room(), 0);
  EXPECT_EQ(asked.last(), 0);
}

// A notice asked for from inside a dialog open over the window (a copy made in a card) shows
// at once over that dialog, in the window's corner, and goes after its time; the window's
// own notice stays as it was. Where the dialog closes first, the window shows it.
TEST(Notice, FromInsideADialogShowsOverItAtOnce) {
  ManualClock clock;
  QWidget window;
  window.resize(1280, 800);
  auto* host = new NoticeHost(&window, clock);
  window.show();
  notice(&window, QStringLiteral("Yeni mesaj var"), false, QStringLiteral("Aç"), [] {});
  QPointer<QWidget> windows = host->current();
  ASSERT_TRUE(windows);
  auto* dialog = new QDialog(&window);
  dialog->setLayout(new QVBoxLayout);
  auto* copy = new QPushButton(QStringLiteral("Kopyala"));
  dialog->layout()->addWidget(copy);
  openModal(dialog);
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog->isVisible());

  notice(copy, QStringLiteral("Merkez kodu kopyalandı."));
  QCoreApplication::processEvents();
  QPointer<QWidget> over = host->overDialog();
  ASSERT_TRUE(over) << "the notice is dropped";
  EXPECT_TRUE(over->isVisible());
  EXPECT_TRUE(over->isWindow() && over->parentWidget() == dialog) << "a window of its own over the dialog";
  EXPECT_EQ(over->findChild<QLabel*>("noticeMessage")->text(), QStringLiteral("Merkez kodu kopyalandı."));
  EXPECT_EQ(over->geometry().bottomRight() + QPoint(1, 1), window.mapToGlobal(QPoint(1280 - 16, 800 - 16)));
  EXPECT_EQ(host->current(), windows.data()) << "the window's notice stays";
  clock.advance(3999);
  EXPECT_TRUE(over);
  clock.advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(host->overDialog(), nullptr);

  notice(copy, QStringLiteral("WhatsApp açılamadı."), true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(host->overDialog());
  dialog->reject();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(host->overDialog(), nullptr);
  ASSERT_TRUE(host->current());
  EXPECT_TRUE(host->current()->isVisible());
  EXPECT_EQ(host->current()->findChild<QLabel*>("noticeMessage")->text(), QStringLiteral("WhatsApp açılamadı."));
}

// A notice asked for while a dialog stands over the window never shows over the dialog's
// scrim: it waits for the dialog to close and then gets its whole time.
TEST(Notice, WaitsForTheDialogOverTheWindow) {
  struct Case {
    const char* dialog;
    std::function<QDialog*(QWidget*)> open;
  } cases[] = {
      {"confirmation card",
       [](QWidget* window) {
         confirm(window, QStringLiteral("Silinsin mi?"), QStringLiteral("Bu işlem geri alınamaz."));
         return qobject_cast<QDialog*>(QApplication::activeModalWidget());
       }},
      {"dialog over the dimmed window",
       [](QWidget* window) {
         auto* dialog = new QDialog(window);
         dialog->setLayout(new QVBoxLayout);
         dialog->layout()->addWidget(new QLabel(QStringLiteral("Kurye ekle")));
         openModal(dialog);
         return dialog;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    ManualClock clock;
    QWidget window;
    window.resize(1280, 800);
    auto* host = new NoticeHost(&window, clock);
    window.show();
    QPointer<QDialog> dialog = c.open(&window);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible());

    notice(&window, QStringLiteral("Kaydedildi"));
    QCoreApplication::processEvents();
    QPointer<QWidget> shown = host->current();
    ASSERT_TRUE(shown);
    // Nothing of the notice is on top of the window while the dialog is open: hidden, or
    // under the scrim laid over the window.
    QWidget* top = shown->isVisible() ? window.childAt(shown->geometry().center()) : nullptr;
    EXPECT_TRUE(!top || !(top == shown || shown->isAncestorOf(top))) << "the notice stands over the dialog's scrim";
    clock.advance(10000);
    EXPECT_EQ(host->current(), shown.data()) << "its time has not started";

    dialog->reject();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(host->current(), shown.data());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(window.childAt(shown->geometry().center())->window(), &window);
    QWidget* at = window.childAt(shown->geometry().center());
    EXPECT_TRUE(at == shown || shown->isAncestorOf(at)) << "now on top";
    clock.advance(3999);
    EXPECT_EQ(host->current(), shown.data());
    clock.advance(1);
    EXPECT_EQ(host->current(), nullptr);
  }
}

TEST(Confirm, AnswersTrueOnlyForTheFilledButton) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  struct Case {
    const char* how;
    bool danger;
    bool expected;
  } cases[] = {{"accept", false, true}, {"cancel", false, false}, {"esc", true, false}, {"outside", false, false}};
  for (const Case& c : cases) {
    Task<bool> answer = confirm(&window, QStringLiteral("Silinsin mi?"), QStringLiteral("Bu işlem geri alınamaz."),
                                QStringLiteral("Onayla"), c.danger);
    QCoreApplication::processEvents();
    QPointer<QDialog> dialog = window.findChild<QDialog*>("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    auto* accept = dialog->findChild<QPushButton*>("confirmAccept");
    EXPECT_EQ(accept->text(), "Onayla");
    EXPECT_EQ(accept->property("variant").toString(), c.danger ? "danger" : "filled");
    const std::string how = c.how;
    if (how == "accept") {
      ASSERT_TRUE(userClick(accept));
    } else if (how == "cancel") {
      ASSERT_TRUE(userClick(dialog->findChild<QPushButton*>("confirmCancel")));
    } else if (how == "esc") {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    }
    ASSERT_TRUE(answer.isSettled()) << c.how;
    EXPECT_EQ(answer.get(), c.expected) << c.how;
    delete dialog.data();
  }
}

// A framed dialog opened over a window dims the window with the scrim until it closes, by
// whatever way it closes; the scrim follows the window's size and takes no presses. A scrim
// dialog brings its own and gets no second one.
TEST(Modal, TheWindowBehindADialogIsDimmedWhileItIsOpen) {
  QWidget window;
  window.resize(800, 600);
  auto* button = new QPushButton(QStringLiteral("Arkada"), &window);
  button->setGeometry(10, 10, 120, 32);
  window.show();
  auto scrims = [&] {
    QList<QWidget*> out;
    for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("window-scrim")))
      if (w->isVisible()) out << w;
    return out;
  };
  for (const std::string how : {"accept", "reject", "destroy"}) {
    auto* dialog = new QDialog(&window);
    Task<int> result = openModal(dialog);
    QCoreApplication::processEvents();
    ASSERT_EQ(scrims().size(), 1) << how;
    QWidget* scrim = scrims().first();
    EXPECT_EQ(scrim->geometry(), window.rect()) << how;
    EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents)) << how;
    const QImage shot = window.grab().toImage();
    const QColor behind = shot.pixelColor(400, 300), page = window.palette().color(QPalette::Window);
    EXPECT_LT(behind.lightness(), page.lightness() - 20) << how << ": the window is dimmed";
    window.resize(900, 650);
    QCoreApplication::processEvents();
    EXPECT_EQ(scrim->geometry(), window.rect()) << how << ": follows the window";
    window.resize(800, 600);
    if (how == "accept") dialog->accept();
    else if (how == "reject") dialog->reject();
    else delete dialog;
    QCoreApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(result.isSettled()) << how;
    EXPECT_TRUE(scrims().isEmpty()) << how << ": lifted with the dialog";
  }
  auto* own = new ScrimDialog(&window);
  Task<int> result = openModal(own);
  QCoreApplication::processEvents();
  EXPECT_TRUE(scrims().isEmpty()) << "a scrim dialog is its own scrim";
  own->reject();
  QCoreApplication::processEvents();
  EXPECT_TRUE(result.isSettled());
}

// A card keeps its place from the window's edges (32 across, 24 down) when the window is
// resized under it: smaller, it is cut down to the room and its "Kapat" stays inside the
// window; larger again, it takes back its own size and stands in the window's middle.
TEST(Modal, ACardKeepsItsPlaceWhenTheWindowIsResizedUnderIt) {
  QWidget window;
  window.resize(1600, 1000);
  window.move(0, 0);
  window.show();
  auto* dialog = new QDialog(&window);
  auto* column = new QVBoxLayout(dialog);
  column->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Kapat"), dialog);
  column->addWidget(close, 0, Qt::AlignRight);
  dialog->resize(760, 820);
  Task<int> result = openModal(dialog);
  QCoreApplication::processEvents();
  auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
  auto expectInside = [&](const char* when) {
    const QRect card = onScreen(dialog), room = onScreen(&window).adjusted(32, 24, -32, -24);
    EXPECT_TRUE(room.contains(card)) << when << ": card " << card.x() << "," << card.y() << " " << card.width() << "x"
                                     << card.height() << " in a window of " << window.width() << "x" << window.height();
    EXPECT_TRUE(onScreen(&window).contains(onScreen(close))) << when << ": \"Kapat\" inside the window";
  };
  auto expectCentred = [&](const char* when) {
    const QPoint off = onScreen(dialog).center() - onScreen(&window).center();
    EXPECT_LE(std::abs(off.x()), 1) << when;
    EXPECT_LE(std::abs(off.y()), 1) << when;
  };
  expectInside("opened");
  expectCentred("opened");
  window.resize(1000, 700);
  QCoreApplication::processEvents();
  expectInside("shrunk");
  window.resize(1600, 1000);
  QCoreApplication::processEvents();
  expectInside("grown");
  expectCentred("grown");
  EXPECT_EQ(dialog->size(), QSize(760, 820)) << "its own size back";
  window.move(40, 30);
  QCoreApplication::processEvents();
  expectCentred("moved");
  dialog->reject();
  QCoreApplication::processEvents();
  EXPECT_TRUE(result.isSettled());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dialog shaped as a card loses the window frame's title: it shows the title as its first
// line unless a label of its own reads it, alone or as a part of a longer heading. A label
// that only begins with the title's letters is no heading of it.
TEST(Modal, ACardKeepsTheTitleOfItsLostFrame) {
  struct Case {
    const char* title;
    const char* label;
    bool headingAdded;
  } cases[] = {
      {"Kurye Ekle", "Kurye Ekle", false},
      {"Duraklar", "Işıl Çelik · Duraklar", false},
      {"Işıl Çelik · Duraklar", "Işıl Çelik · Duraklar", false},
      {"Not", "Notlar bu sipariş için", true},
      {"Durak", "Işıl Çelik · Duraklar", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8(c.title));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QString::fromUtf8(c.label)));
    shapeAsCard(&dialog);
    auto* heading = dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"));
    EXPECT_EQ(heading != nullptr, c.headingAdded);
    if (heading) {
      EXPECT_EQ(heading->text(), QString::fromUtf8(c.title));
      EXPECT_EQ(column->itemAt(0)->widget(), heading) << "the first line";
    }
  }
}

// Dialogs opened from a card dim everything under the topmost card once: a card over a card
// adds a scrim to the lower card and none to the window (which the lower card's scrim dims
// already); a full-window question over a card covers the whole window, not just the card,
// and shows the window and the card each through one scrim; a card over a full-window
// dialog dims only that dialog's card. At ratio 2 too.
TEST(Modal, DialogsOverACardDimTheWindowOnceUnderTheTopCard) {
  QWidget window;
  window.setStyleSheet(QStringLiteral("background: #808080;"));
  window.resize(800, 600);
  window.move(40, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QColor bare = window.grab().toImage().pixelColor(QPoint(20, 20) * window.devicePixelRatio());
  auto scrimsOf = [](QWidget* w) {
    int n = 0;
    for (QObject* child : w->children())
      if (auto* c = qobject_cast<QWidget*>(child);
          c && c->objectName() == QLatin1String("window-scrim") && c->isVisible())
        ++n;
    return n;
  };
  auto* lower = new QDialog(&window);
  lower->setStyleSheet(QStringLiteral("background: white;"));
  lower->resize(400, 300);
  Task<int> lowerShown = openModal(lower);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lower));
  QCoreApplication::processEvents();
  ASSERT_EQ(scrimsOf(&window), 1);
  ASSERT_EQ(scrimsOf(lower), 0);

  auto* upper = new QDialog(lower);
  upper->resize(200, 120);
  Task<int> upperShown = openModal(upper);
  QCoreApplication::processEvents();
  EXPECT_EQ(scrimsOf(&window), 1) << "the window keeps its one scrim";
  EXPECT_EQ(scrimsOf(lower), 1) << "the lower card is dimmed";
  upper->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(scrimsOf(lower), 0) << "lifted with the upper card";
  EXPECT_EQ(scrimsOf(&window), 1);

  Task<bool> asked = confirm(lower, QStringLiteral("Emin misiniz?"), QStringLiteral("Bu işlem geri alınamaz."));
  QCoreApplication::processEvents();
  auto* question = lower->findChild<QDialog*>(QStringLiteral("confirmDialog"));
  ASSERT_TRUE(question && question->isVisible());
  EXPECT_EQ(QRect(question->mapToGlobal(QPoint(0, 0)), question->size()),
            QRect(window.mapToGlobal(QPoint(0, 0)), window.size()))
      << "the question covers the whole window";
  const QImage shown = question->grab().toImage();
  const qreal ratio = question->devicePixelRatio();
  const QColor scrim = theme::color(theme::scrim);
  auto once = [&](QColor under) {
    const double a = scrim.alphaF();
    return QColor(int(std::lround(scrim.red() * a + under.red() * (1 - a))),
                  int(std::lround(scrim.green() * a + under.green() * (1 - a))),
                  int(std::lround(scrim.blue() * a + under.blue() * (1 - a))));
  };
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  const QColor atWindow = shown.pixelColor(QPoint(20, 20) * ratio);
  EXPECT_TRUE(near(atWindow, once(bare))) << "the window dimmed once: " << atWindow.name().toStdString();
  // A spot of the lower card beside the question's card.
  const QPoint lowerSpot = lower->mapToGlobal(QPoint(6, lower->height() - 6)) - window.mapToGlobal(QPoint(0, 0));
  const QColor atLower = shown.pixelColor(lowerSpot * ratio);
  EXPECT_TRUE(near(atLower, once(Qt::white))) << "the lower card dimmed once: " << atLower.name().toStdString();
  question->reject();
  QCoreApplication::processEvents();
  ASSERT_TRUE(asked.isSettled());
  lower->reject();
  QCoreApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(scrimsOf(&window), 0);

  // A card over a full-window dialog: that dialog shows the window dimmed already, so only
  // its own card is dimmed.
  auto* full = new ScrimDialog(&window);
  full->card()->setFixedSize(300, 200);
  Task<int> fullShown = openModal(full);
  QCoreApplication::processEvents();
  auto* over = new QDialog(full);
  over->resize(200, 120);
  Task<int> overShown = openModal(over);
  QCoreApplication::processEvents();
  EXPECT_EQ(scrimsOf(full), 0) << "no second scrim over the dimmed window";
  EXPECT_EQ(scrimsOf(full->card()), 1) << "the full-window dialog's card is dimmed";
  EXPECT_EQ(scrimsOf(&window), 0);
  over->reject();
  full->reject();
  QCoreApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Modal, DialogsOverACardDimTheWindowOnceAtRatioTwo) {
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("Modal.DialogsOverACardDimTheWindowOnceUnderTheTopCard"), 2);
}

// The dialogs' keyboard rule: no button is an automatic default. Enter in a field runs only
// what the field connects, Enter on a focused button that the dialog did not name does
// nothing (buttons made after the dialog showed included), Space still presses it; the
// confirmation's named button takes Enter, even after the focus went to "Vazgeç" and back.
TEST(DialogKeys, EnterPressesOnlyWhatTheDialogNames) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  for (const bool scrim : {false, true}) {
    QDialog* dialog = scrim ? new ScrimDialog(&window) : new QDialog(&window);
    QWidget* body = scrim ? static_cast<QWidget*>(static_cast<ScrimDialog*>(dialog)->card()) : dialog;
    auto* col = new QVBoxLayout(body);
    auto* field = new QLineEdit(body);
    auto* cancel = new QPushButton(QStringLiteral("Vazgeç"), body);
    auto* change = new QPushButton(QStringLiteral("Değiştir"), body);
    col->addWidget(field);
    col->addWidget(cancel);
    col->addWidget(change);
    int entered = 0, changed = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++entered; });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(change, &QPushButton::clicked, [&] { ++changed; });
    Task<int> result = openModal(dialog);
    QCoreApplication::processEvents();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(entered, 1) << scrim;
    EXPECT_FALSE(result.isSettled()) << scrim << ": Enter in a field pressed no button";
    EXPECT_EQ(changed, 0) << scrim;
    for (QPushButton* b : {cancel, change}) {
      b->setFocus();
      QTest::keyClick(b, Qt::Key_Return);
      QTest::keyClick(b, Qt::Key_Enter);
    }
    EXPECT_FALSE(result.isSettled()) << scrim << ": Enter on a focused button did nothing";
    EXPECT_EQ(changed, 0) << scrim;
    // A row's button made while the dialog is open (an editor that opened) follows the rule.
    auto* late = new QPushButton(QStringLiteral("Kaydet"), body);
    col->addWidget(late);
    int saved = 0;
    QObject::connect(late, &QPushButton::clicked, [&] { ++saved; });
    late->show();
    late->setFocus();
    QTest::keyClick(late, Qt::Key_Return);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(saved, 0) << scrim;
    EXPECT_FALSE(result.isSettled()) << scrim;
    change->setFocus();
    QTest::keyClick(change, Qt::Key_Space);
    EXPECT_EQ(changed, 1) << scrim << ": Space presses the focused button";
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(result.isSettled()) << scrim;
    EXPECT_EQ(result.get(), int(QDialog::Rejected));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A question that a field's Enter opens over its dialog is not answered by that same Enter
  // (QDialog would press the first default button among its descendants: the question's).
  {
    auto* dialog = new ScrimDialog(&window);
    auto* col = new QVBoxLayout(dialog->card());
    auto* field = new QLineEdit(dialog->card());
    col->addWidget(field);
    std::optional<Task<bool>> asked;
    QObject::connect(field, &QLineEdit::returnPressed, [&] {
      asked = confirm(dialog, QStringLiteral("Alacaktan fazla"), QStringLiteral("Yine de kaydedilsin mi?"));
    });
    Task<int> result = openModal(dialog);
    QCoreApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(asked.has_value());
    EXPECT_FALSE(asked->isSettled()) << "the question waits for its own answer";
    EXPECT_FALSE(result.isSettled());
    auto* question = dialog->findChild<QDialog*>(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(question);
    QTest::keyClick(question->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(asked->isSettled());
    EXPECT_TRUE(asked->get());
    dialog->reject();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Task<bool> answer = confirm(&window, QStringLiteral("Silinsin mi?"), QStringLiteral("Bu işlem geri alınamaz."));
  QCoreApplication::processEvents();
  auto* dialog = window.findChild<QDialog*>(QStringLiteral("confirmDialog"));
  ASSERT_TRUE(dialog);
  auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("confirmCancel"));
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_FALSE(answer.isSettled()) << "Enter on the focused \"Vazgeç\" neither confirms nor cancels";
  auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("confirmAccept"));
  accept->setFocus();
  QTest::keyClick(accept, Qt::Key_Return);
  ASSERT_TRUE(answer.isSettled());
  EXPECT_TRUE(answer.get());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Views, TheCentredErrorLineShowsALongSentenceWhole) {
  theme::applyDesktopTheme(*qApp);
  for (const int width : {1100, 520, 360}) {
    ErrorLine line(QStringLiteral("Hesabınıza bağlı bir operasyon merkezi bulunamadı."), [] {}, true);
    line.resize(width, 500);
    line.show();
    QCoreApplication::processEvents();
    QLabel* label = line.messageLabel();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width << ": cut at the top or bottom";
    const QRect inLine(label->mapTo(&line, QPoint(0, 0)), label->size());
    EXPECT_TRUE(line.rect().contains(inLine)) << width;
    if (width == 1100) {
      QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
      line.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/error-line-long-sentence.png"));
    }
  }
}

// The centred error line in a place too narrow for the sentence and "Tekrar dene" side by
// side (the order panel at 347 px): the button stands under the sentence, centred, and the
// sentence takes the place's width less 24 on each side and shows whole. Where there is room
// (a page) the two share a row.
TEST(Views, TheCentredErrorLinePutsItsButtonUnderTheSentenceWhereItIsNarrow) {
  theme::applyDesktopTheme(*qApp);
  const QString sentence = QStringLiteral("Sunucuya ulaşılamadı; isteğiniz tamamlanamadı. Yeniden deneyin.");
  for (const int width : {347, 900}) {
    SCOPED_TRACE(width);
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new ErrorLine(
        sentence, [] {}, true);
    column->addWidget(line);
    panel.resize(width, 600);
    panel.show();
    QCoreApplication::processEvents();
    QLabel* label = line->messageLabel();
    QPushButton* retry = line->retryButton();
    const QRect text(label->mapTo(&panel, QPoint(0, 0)), label->size());
    const QRect button(retry->mapTo(&panel, QPoint(0, 0)), retry->size());
    EXPECT_EQ(label->text(), sentence) << "the sentence is cut: " << label->text().toStdString();
    EXPECT_TRUE(velmora::test::clippedLabels(&panel).isEmpty())
        << velmora::test::clippedLabels(&panel).join(u'\n').toStdString();
    EXPECT_TRUE(velmora::test::clippedButtons(&panel).isEmpty());
    EXPECT_TRUE(panel.rect().contains(text) && panel.rect().contains(button));
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    panel.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/error-line-%1.png").arg(width));
    if (width == 347) {
      EXPECT_GE(button.top(), text.bottom() + 1) << "\"Tekrar dene\" under the sentence";
      EXPECT_EQ(text.left(), 24);
      EXPECT_EQ(text.width(), width - 48) << "the sentence takes the width less 24 on each side";
      EXPECT_LE(std::abs(button.center().x() - text.center().x()), 1) << "the button centred under it";
    } else {
      EXPECT_GT(button.left(), text.right()) << "\"Tekrar dene\" after the sentence, in its row";
      EXPECT_LT(button.top(), text.bottom());
    }
  }
}

// An error line shows at most two lines, each whole, inline or centred, with or without
// its retry button: a sentence that needs three lines or more shows its first line and a
// second one ending in "…". The whole sentence stays in what the live region announces.
TEST(Views, TheErrorLineShowsTwoWholeLinesTheSecondEndingInAnEllipsis) {
  theme::applyDesktopTheme(*qApp);
  const QString sentence = QStringLiteral(
      "Bu gün için aynı saatlerde başka bir vardiya zaten var ve seçtiğiniz kuryelerden biri o saatlerde başka bir "
      "vardiyada; saatleri değiştirip yeniden deneyin.");
  for (const bool centered : {false, true}) {
    for (const bool withRetry : {false, true}) {
      SCOPED_TRACE(std::string(centered ? "centred" : "inline") + (withRetry ? ", with retry" : ", without retry"));
      QWidget column;
      auto* layout = new QVBoxLayout(&column);
      auto* line =
          new ErrorLine(sentence, withRetry ? std::function<void()>([] {}) : std::function<void()>(), centered);
      layout->addWidget(line);
      if (!centered) layout->addStretch(1);
      column.resize(centered ? 420 : 300, 400);
      column.show();
      QCoreApplication::processEvents();
      QLabel* label = line->messageLabel();
      const QFontMetrics metrics(label->font());
      const int width = label->contentsRect().width();
      auto linesOf = [&](const QString& text) {
        const QRect laid = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
        return qRound(double(laid.height()) / metrics.lineSpacing());
      };
      ASSERT_GE(linesOf(sentence), 3) << "the sentence needs three lines or more";
      EXPECT_EQ(linesOf(label->text()), 2) << label->text().toStdString();
      EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
      EXPECT_TRUE(sentence.startsWith(label->text().section(u'\n', 0, 0))) << "the first line is the sentence's own";
      EXPECT_GE(label->height(),
                metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, label->text()).height())
          << "both lines whole";
      EXPECT_TRUE(line->rect().contains(QRect(label->mapTo(line, QPoint(0, 0)), label->size())));
      EXPECT_EQ(line->message(), sentence);
      QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(label);
      ASSERT_TRUE(spoken);
      EXPECT_EQ(spoken->text(QAccessible::Name), sentence) << "the live region announces the whole sentence";
    }
  }
}

// A tool button that opens a menu and shows its text carries the theme's chevron at its
// right edge, beside its text and not over it, pointing up while the menu is open; a button
// of an icon alone ("⋮") shows none.
TEST(Views, AMenuButtonShowsTheThemesChevronAtItsRightEdge) {
  theme::applyDesktopTheme(*qApp);
  struct Case {
    const char* text;
    Qt::ToolButtonStyle look;
    const char* role;
    bool chevron;
  } cases[] = {{"İşlemler", Qt::ToolButtonTextOnly, "", true},
               {"Diğer", Qt::ToolButtonTextOnly, "outlined", true},
               {"Bu ay", Qt::ToolButtonTextBesideIcon, "", true},
               {"", Qt::ToolButtonIconOnly, "no-indicator", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QWidget host;
    host.resize(320, 80);
    auto* button = new QToolButton(&host);
    button->setText(QString::fromUtf8(c.text));
    button->setToolButtonStyle(c.look);
    if (c.look != Qt::ToolButtonTextOnly)
      button->setIcon(theme::icon(QStringLiteral("more"), theme::color(theme::mutedInk)));
    if (*c.role) theme::setRole(button, c.role);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Değiştir"));
    button->setMenu(menu);
    button->move(10, 10);
    host.show();
    button->adjustSize();
    QCoreApplication::processEvents();
    const QRect chevron = velmora::test::chevronAt(button, false);
    if (!c.chevron) {
      EXPECT_TRUE(chevron.isEmpty());
      continue;
    }
    ASSERT_FALSE(chevron.isEmpty()) << "no chevron on a button " << button->width() << " wide";
    EXPECT_GE(button->width() - 1 - chevron.right(), 6) << "inside the button's edge";
    EXPECT_LE(button->width() - 1 - chevron.right(), 12) << "at the right edge";
    if (c.look == Qt::ToolButtonTextOnly) {
      const int text = button->fontMetrics().horizontalAdvance(button->text());
      EXPECT_GE(chevron.left(), text) << "the text has its room before the chevron";
      EXPECT_LE(button->width(), text + 70) << "no room left for a triangle besides the chevron";
    }
    button->setDown(true);
    EXPECT_FALSE(velmora::test::chevronAt(button, true).isEmpty()) << "pointing up while the menu is open";
  }
}

// The theme's buttons are as high as the theme says, side by side in one row: filled,
// danger and outlined ones 36 at least and all level (a filled one stood 1 px inside its
// outlined neighbour), text buttons, the muted cancel among them, 32 at least.
TEST(Views, TheThemesButtonsAreAsHighAsTheThemeSays) {
  theme::applyDesktopTheme(*qApp);
  QWidget row;
  auto* h = new QHBoxLayout(&row);
  auto* filled = makeButton(QStringLiteral("Kaydet"), QStringLiteral("filled"), &row);
  auto* danger = makeButton(QStringLiteral("Sil"), QStringLiteral("danger"), &row);
  auto* outlined = makeButton(QStringLiteral("Düzenle"), QStringLiteral("outlined"), &row);
  auto* text = makeButton(QStringLiteral("Değiştir"), QStringLiteral("text"), &row);
  auto* cancel = makeCancelButton(&row);
  // One that takes another look once shown ("Seç" turning into a filled "Bitti").
  auto* switched = makeButton(QStringLiteral("Seç"), QStringLiteral("outlined"), &row);
  for (QPushButton* b : {filled, danger, outlined, text, cancel, switched}) h->addWidget(b, 0, Qt::AlignVCenter);
  row.show();
  QCoreApplication::processEvents();
  setButtonVariant(switched, QStringLiteral("filled"));
  QCoreApplication::processEvents();
  for (QPushButton* b : {filled, danger, outlined, switched}) {
    EXPECT_GE(b->height(), 36) << b->text().toStdString();
    EXPECT_EQ(b->geometry().top(), outlined->geometry().top()) << b->text().toStdString() << " stands level";
    EXPECT_EQ(b->height(), outlined->height()) << b->text().toStdString();
  }
  for (QPushButton* b : {text, cancel}) EXPECT_GE(b->height(), 32) << b->text().toStdString();
}

// Screens make their centred error line empty and fill it when a load fails.
TEST(Views, TheCentredErrorLineStartsEmptyWithoutAWarning) {
  theme::applyDesktopTheme(*qApp);
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
    // (the offscreen platform's own notes aside)
    if (type == QtWarningMsg && !m.startsWith(QLatin1String("This plugin does not support"))) warnings << m;
  });
  {
    ErrorLine line(QString(), [] {}, true);
    line.resize(600, 300);
    line.show();
    QCoreApplication::processEvents();
    line.resize(500, 300);
    QCoreApplication::processEvents();
    line.setMessage(QStringLiteral("Yüklenemedi."));
    QCoreApplication::processEvents();
    EXPECT_GT(line.messageLabel()->height(), 0);
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(Views, SmallComponents) {
  ErrorLine plain(QStringLiteral("Yüklenemedi."));
  EXPECT_TRUE(plain.retryButton()->isHidden());
  int retried = 0;
  ErrorLine retry(QStringLiteral("Yüklenemedi."), [&] { ++retried; });
  retry.resize(400, retry.sizeHint().height());
  retry.show();
  EXPECT_FALSE(retry.retryButton()->isHidden());
  EXPECT_EQ(retry.retryButton()->text(), "Tekrar dene");
  ASSERT_TRUE(userClick(retry.retryButton()));
  EXPECT_EQ(retried, 1);
  EXPECT_EQ(retry.messageLabel()->textFormat(), Qt::PlainText);

  AppIconButton refresh("refresh", "Yenile", QStringLiteral("F5"), [] {});
  EXPECT_TRUE(refresh.toolTip().contains(QStringLiteral("Yenile · F5")));
  EXPECT_EQ(AppIconButton::tooltipFor("Yenile", std::nullopt), "Yenile");
  AppIconButton disabled("close", "Kapat");
  EXPECT_FALSE(disabled.isEnabled());
  EXPECT_EQ(refresh.size(), QSize(32, 32));

  InlineBanner info(QStringLiteral("Bilgi"), Tone::info);
  EXPECT_EQ(info.iconName(), "info");
  EXPECT_EQ(info.closeButton(), nullptr);
  InlineBanner danger(QStringLiteral("Hata"), Tone::danger, {.onClose = [] {}});
  EXPECT_EQ(danger.iconName(), "error");
  ASSERT_NE(danger.closeButton(), nullptr);
  EXPECT_TRUE(danger.closeButton()->toolTip().contains("Kapat"));
  InlineBanner given(QStringLiteral("x"), Tone::danger, {.icon = QStringLiteral("sync")});
  EXPECT_EQ(given.iconName(), "sync");

  InfoLine empty(QStringLiteral("Telefon"), QString());
  EXPECT_EQ(empty.valueLabel()->text(), QStringLiteral("—"));
  InfoLine value(QStringLiteral("Telefon"), QStringLiteral("<b>0555</b>"));
  EXPECT_EQ(value.valueLabel()->text(), QStringLiteral("<b>0555</b>"));
  EXPECT_EQ(value.valueLabel()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(value.valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

  Overline over(QStringLiteral("sipariş bilgisi"));
  EXPECT_EQ(over.text(), QStringLiteral("SİPARİŞ BİLGİSİ"));

  PageHeading heading(QStringLiteral("Kuryeler"));
  EXPECT_TRUE(heading.subtitleLabel()->isHidden());
  EXPECT_FALSE(heading.hasActions());

  EmptyState es(QStringLiteral("Kayıt yok"), QString(), QStringLiteral("inbox"));
  EXPECT_TRUE(es.textLabel()->isHidden());

  // A title that needs two lines in a narrow place gets the height of both.
  EmptyState narrow(QStringLiteral("Bu Görünümde Sipariş Yok"), QStringLiteral("Filtreyi değiştirin."), QStringLiteral("inbox"));
  narrow.resize(190, 400);
  narrow.show();
  QApplication::processEvents();
  auto* title = narrow.findChild<QLabel*>(QStringLiteral("emptyTitle"));
  ASSERT_TRUE(title);
  EXPECT_LE(title->width(), 190 - 48);
  EXPECT_GE(title->height(), title->heightForWidth(title->width()));
  EXPECT_GE(title->height(), 2 * title->fontMetrics().height()) << "both lines";

  // A widget beside the title stands after the whole text, never over it.
  auto* help = new QPushButton(QStringLiteral("?"));
  PageHeading withHelp(QStringLiteral("Çalışma Alanları"), QString(), {}, help);
  withHelp.resize(900, 80);
  withHelp.show();
  QApplication::processEvents();
  const int textRight =
      withHelp.titleLabel()->x() + withHelp.titleLabel()->fontMetrics().horizontalAdvance(withHelp.titleLabel()->text());
  EXPECT_GE(help->x(), textRight);
}

TEST(Views, SearchFieldPause) {
  ManualClock clock;
  QStringList every;
  QStringList paused;
  SearchField field(QStringLiteral("Ara"), [&](const QString& t) { every << t; });
  field.setPause(clock, 300, [&](const QString& t) { paused << t; });
  EXPECT_EQ(field.height(), 36);
  QTest::keyClicks(&field, "ab");
  EXPECT_EQ(every, QStringList({"a", "ab"}));
  clock.advance(299);
  EXPECT_TRUE(paused.isEmpty());
  QTest::keyClicks(&field, "c");
  clock.advance(299);
  EXPECT_TRUE(paused.isEmpty());
  clock.advance(1);
  EXPECT_EQ(paused, QStringList({"abc"}));
}

// A figure label too narrow for its text keeps the text's beginning, a figure's sign and
// leading digits, and cuts it at the right with "…", whatever its alignment; a text that
// fits is drawn whole.
TEST(Views, AFigureLabelTooNarrowKeepsItsStartAndCutsTheEnd) {
  const QString figure = QStringLiteral("−92.233.720.368.547.758,08 ₺");
  for (Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
    SCOPED_TRACE(int(align));
    FigureLabel label;
    label.setText(figure);
    label.setAlignment(align | Qt::AlignVCenter);
    label.resize(label.sizeHint());
    EXPECT_EQ(velmora::test::drawnTexts(&label).join(QString()), figure);
    for (int width : {120, 60, 20}) {
      label.resize(width, label.height());
      const QString drawn = velmora::test::drawnTexts(&label).join(QString());
      ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString() << " at " << width;
      EXPECT_TRUE(figure.startsWith(drawn.chopped(1))) << drawn.toStdString();
      if (width >= 60) EXPECT_TRUE(drawn.startsWith(QStringLiteral("−9"))) << drawn.toStdString();
    }
  }
}

TEST(Views, BusyLabelKeepsItsWidth) {
  QPushButton button;
  auto* busy = new BusyLabel(QStringLiteral("Kaydet"), false, QColor(Qt::white), 18, &button);
  const int width = busy->sizeHint().width();
  EXPECT_FALSE(busy->loader()->isVisibleTo(busy));
  busy->setBusy(true);
  EXPECT_TRUE(busy->loader()->isVisibleTo(busy));
  EXPECT_EQ(busy->sizeHint().width(), width);
  EXPECT_EQ(busy->loader()->color(), QColor(Qt::white));
}

// A busy label on a scrim dialog's card (which casts a shadow) still shows its text when it
// is not busy, and hides it while busy.
TEST(Views, BusyLabelOnAScrimCardShowsItsText) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ScrimDialog dialog(&window);
  auto* column = new QVBoxLayout(dialog.card());
  column->setContentsMargins(24, 24, 24, 24);
  auto* button = new QPushButton(dialog.card());
  button->setFixedSize(160, 40);
  button->setStyleSheet(QStringLiteral("QPushButton { background: #0E7A55; border: none; }"));
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new BusyLabel(QStringLiteral("Kaydet"), false, QColor(Qt::white), 18, button);
  label->setStyleSheet(QStringLiteral("color: white;"));
  row->addWidget(label, 0, Qt::AlignCenter);
  column->addWidget(button);
  dialog.show();
  QCoreApplication::processEvents();
  auto whitePixels = [&] {
    const QImage shot = dialog.grab().toImage();
    const QRect box = QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size()) & shot.rect();
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (QColor(shot.pixel(x, y)).lightness() > 200) ++n;
    return n;
  };
  EXPECT_GT(whitePixels(), 20) << "the text is drawn";
  label->setBusy(true);
  label->loader()->hide();  // only the text is counted
  QCoreApplication::processEvents();
  EXPECT_LT(whitePixels(), 5) << "the text is hidden while busy";
}

// A panel's rounded corners are smooth over what it holds: along each arc the window shows
// pixels between what lies behind the panel and its opaque content, beyond the arc only what
// lies behind, within it the content.
TEST(Views, APanelsCornersAreSmoothedOverItsContent) {
  const QColor behind(20, 40, 160), content(240, 228, 196);
  QWidget window;
  velmora::test::fillWith(window, behind);
  window.resize(320, 220);
  auto* child = new QWidget;
  velmora::test::fillWith(*child, content);
  auto* panel = new Panel(child, 0, &window);
  panel->setGeometry(37, 23, 240, 160);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  const double ratio = panel->devicePixelRatioF();
  if (velmora::test::ratioFromOutside() > 0) EXPECT_EQ(ratio, velmora::test::ratioFromOutside());
  const int side = int(std::lround(12 * ratio));
  const QRect box(QPoint(int(std::lround(37 * ratio)), int(std::lround(23 * ratio))), panel->size() * ratio);
  const QImage shown = velmora::test::shownImage(window);
  ASSERT_FALSE(shown.isNull());
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  shown.copy(box.adjusted(-4, -4, 4, 4))
      .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/rounded_panel_x%1.png").arg(ratio));
  for (int corner = 0; corner < 4; ++corner)
    velmora::test::expectSmoothCorner(shown, box, corner, side, behind, content, ratio, "opened");
}

TEST(Views, APanelsCornersAreSmoothedAtRatio2) {
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("Views.APanelsCornersAreSmoothedOverItsContent"), 2);
}
