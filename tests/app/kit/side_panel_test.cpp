/*
 * Checks a side panel and its header by sending them mouse and key events and reading back sizes
 * and callback records. Host puts one panel in a plain window, counts what the callbacks report
 * and hands each reported width back to the panel. Resizing goes through Host::drag, while the
 * grip test sends its own events to see the move, end and swap callbacks. The header tests need no
 * Host: they build a PanelHeader directly and compare its size hints and its labels' geometry with
 * fixed bounds.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QShortcut>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "kit/move_grip.h"
#include "kit/resize_handle.h"
#include "kit/side_panel.h"

namespace {
struct Host {
  QWidget window;
  SidePanel* panel = nullptr;
  std::vector<double> resizes;
  int ends = 0;
  int closes = 0;
  // The callbacks capture this, so a Host must stay where it was built. Whatever extra holds for
  // onResize, onResizeEnd and onClose is replaced; its other callbacks reach the panel as given.
  Host(PanelSide side, double width, SidePanel::Callbacks extra = {}) {
    window.resize(1200, 700);
    extra.onResize = [this](double w) {
      resizes.push_back(w);
      panel->setWidth(w);  // the host rebuilds with the new width
    };
    extra.onResizeEnd = [this] { ++ends; };
    extra.onClose = [this] { ++closes; };
    // The window is the panel's parent and deletes it. No layout manages the panel, so its size is
    // set by hand below.
    panel = new SidePanel(new QLineEdit(), width, 340, 560, side, true, extra, &window);
    panel->resize(static_cast<int>(width), 700);
    window.show();
  }
  // Steps are relative and add up in the handle's own coordinates: from 3, steps of -25 and -25
  // send moves at x -22 and -47. One call is one press and one release, so it should end one
  // resize however many steps it has.
  void drag(int fromX, std::initializer_list<int> steps) {
    QWidget* h = panel->resizeHandle();
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 100));
    int x = fromX;
    for (int s : steps) {
      x += s;
      // A drag's move names no button of its own but carries the left one as held. The global
      // point is mapped anew at each step, since onResize may have shifted the handle.
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), h->mapToGlobal(QPointF(x, 100)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(h, &move);
    }
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  }
};
}  // namespace

TEST(SidePanel, ResizeClampsToLimits) {
  Host right(PanelSide::right, 400);
  right.drag(3, {-25, -25});
  EXPECT_EQ(right.resizes, std::vector<double>({425, 450}));
  EXPECT_EQ(right.ends, 1);
  // Starting from 400 again keeps the sums plain: 400 - 100 = 300 is raised to 340, and further
  // down 400 + 500 = 900 is lowered to 560.
  right.panel->setWidth(400);
  right.resizes.clear();
  right.drag(3, {100});
  EXPECT_EQ(right.resizes, std::vector<double>({340}));
  EXPECT_EQ(right.ends, 2);
  right.panel->setWidth(400);
  right.resizes.clear();
  right.drag(3, {-500});
  EXPECT_EQ(right.resizes, std::vector<double>({560}));

  // On the left side the sign turns round: 30 to the right widens the panel, 400 + 30 = 430.
  Host left(PanelSide::left, 400);
  left.drag(3, {30});
  EXPECT_EQ(left.resizes, std::vector<double>({430}));
  EXPECT_EQ(left.panel->width(), 430);
  // The strip lies on the inner edge.
  EXPECT_EQ(left.panel->resizeHandle()->geometry().right(), left.panel->width() - 1);
  EXPECT_EQ(right.panel->resizeHandle()->x(), 0);
}

TEST(SidePanel, EscInsideClosesAndIsNotPassedOn) {
  Host host(PanelSide::right, 400);
  int shellEsc = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &host.window);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++shellEsc; });
  auto* outside = new QLineEdit(&host.window);
  outside->move(10, 10);
  outside->show();
  // The shortcut works only in an active window, so without this its count could stay 0 for the
  // wrong reason.
  host.window.activateWindow();
  host.panel->child()->setFocus();
  QTest::keyClick(host.panel->child(), Qt::Key_Escape);
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(shellEsc, 0);
  outside->setFocus();
  QTest::keyClick(outside, Qt::Key_Escape);
  EXPECT_EQ(host.closes, 1);
}

TEST(SidePanel, MoveGripOnlyWithOnMoveEnd) {
  // Moving and swapping callbacks alone bring no grip; onMoveEnd decides.
  Host noGrip(PanelSide::right, 400, {.onMove = [](QPoint) {}, .onSwapSide = [] {}});
  EXPECT_EQ(noGrip.panel->moveGrip(), nullptr);

  std::vector<QPoint> moves;
  std::vector<QPoint> ends;
  int swaps = 0;
  Host withGrip(PanelSide::left, 400,
                {.onMove = [&](QPoint p) { moves.push_back(p); },
                 .onMoveEnd = [&](QPoint p) { ends.push_back(p); },
                 .onSwapSide = [&] { ++swaps; }});
  auto* grip = withGrip.panel->moveGrip();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->objectName(), "side-panel-grip");
  EXPECT_EQ(grip->size(), QSize(72, 14));
  EXPECT_EQ(grip->x(), (400 - 72) / 2);
  QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 5), grip->mapToGlobal(QPointF(50, 5)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(grip, &move);
  QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 5));
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  // The callbacks only record and leave the panel in place, so the grip still maps (50, 5) to the
  // point of the release.
  EXPECT_EQ(ends[0], grip->mapToGlobal(QPoint(50, 5)));

  // A cancelled drag calls nothing more.
  QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  grip->cancelDrag();
  QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_FALSE(grip->dragging());

  QTest::mouseDClick(grip, Qt::LeftButton);
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(panelSideName(PanelSide::left), "PanelSide.left");
}

TEST(PanelHeader, MinimalHeaderIsOneTitleLine) {
  PanelHeader header(QStringLiteral("Mesajlar"));
  header.resize(300, header.sizeHint().height());
  EXPECT_GE(header.sizeHint().height(), 52);
  EXPECT_GE(header.minimumSizeHint().height(), 52) << "a layout keeps it 52 high at least";
}

// In a panel too short for all it holds, the header keeps its overline, title and subtitle
// whole, one under another: the room goes from what lies below it.
TEST(PanelHeader, ACrowdedPanelLeavesTheHeadersLinesWhole) {
  QWidget panel;
  auto* column = new QVBoxLayout(&panel);
  column->setContentsMargins(0, 0, 0, 0);
  auto* header = new PanelHeader(QStringLiteral("Caddebostan Tantuni"), QStringLiteral("RESTORAN"), nullptr,
                                 QStringLiteral("Kadıköy, Caddebostan Mah."));
  column->addWidget(header);
  auto* rest = new QWidget;
  rest->setMinimumHeight(600);
  column->addWidget(rest, 1);
  panel.resize(360, 640);
  panel.show();
  // Lays the column out now, not at a later layout event, so the heights read below are settled.
  column->activate();
  auto* title = header->findChild<QLabel*>(QStringLiteral("panelTitle"));
  auto* subtitle = header->findChild<QLabel*>(QStringLiteral("panelSubtitle"));
  ASSERT_TRUE(title && subtitle);
  EXPECT_GE(title->height(), title->fontMetrics().height()) << "the title is cut to " << title->height();
  EXPECT_GE(subtitle->height(), subtitle->fontMetrics().height()) << "the subtitle is cut to " << subtitle->height();
  EXPECT_GE(subtitle->y(), title->y() + title->height()) << "the subtitle lies over the title";
}

TEST(PanelHeader, LongTitleAndSubtitleAreCutNotWidened) {
  const QString title = QStringLiteral("Kadıköy Moda Sahil Balık ve Meze Restoranı Bahariye Şubesi");
  PanelHeader header(title, QStringLiteral("RESTORAN"), nullptr, QStringLiteral("Onay bekliyor · uzun bir alt satır metni burada"));
  EXPECT_LE(header.minimumSizeHint().width(), 200) << "a long title does not set the header's width";
  header.resize(300, header.sizeHint().height());
  header.show();
  auto* label = header.findChild<QLabel*>(QStringLiteral("panelTitle"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), title) << "the whole title is kept, only drawn cut";
  EXPECT_LE(label->geometry().right(), header.width());
}
