#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "kit/style_role.h"
#include "kit/theme.h"

namespace {

// A shown window holding one label of 40 x 40 at a margin of 20.
struct Shown {
  QWidget window;
  QLabel* label = nullptr;
  Shown() {
    window.setObjectName(QStringLiteral("role-window"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(20, 20, 20, 20);
    label = new QLabel(&window);
    label->setFixedSize(40, 40);
    row->addWidget(label);
    window.resize(80, 80);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The window's pixel at a point of the label, as drawn in the window.
  QColor at(QPoint p) {
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint inWindow = label->mapTo(&window, p);
    return shot.pixelColor(int(inWindow.x() * ratio), int(inWindow.y() * ratio));
  }
};

class StyleRoles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { theme::applyDesktopTheme(*qApp); }
};

}  // namespace

// A state changed while the widget is shown takes effect at once: the step circle turns
// from white to the brand colour and back.
TEST_F(StyleRoles, AStateChangedWhileShownIsDrawn) {
  Shown s;
  theme::setRole(s.label, "step");
  EXPECT_EQ(s.at({20, 20}), theme::color(theme::white));
  theme::setStyleProperty(s.label, "on", true);
  EXPECT_EQ(s.at({20, 20}), theme::color(theme::brand));
  theme::setStyleProperty(s.label, "on", false);
  EXPECT_EQ(s.at({20, 20}), theme::color(theme::white));
}

// A pill follows its tone while shown: the fill is the tone's soft colour.
TEST_F(StyleRoles, APillTakesEachToneItIsGiven) {
  Shown s;
  theme::setRole(s.label, "pill");
  for (Tone tone : {Tone::danger, Tone::warning, Tone::success}) {
    theme::setTone(s.label, tone);
    EXPECT_EQ(s.at({20, 20}), theme::toneSoft(tone)) << toneName(tone).toStdString();
  }
}

// A role taken away gives the room its border and margin held back to the contents: the
// ring's mark is drawn over the whole label again.
TEST_F(StyleRoles, ARoleTakenAwayGivesBackTheRoomOfItsBorder) {
  Shown s;
  theme::setRole(s.label, "ring");
  EXPECT_LT(s.label->contentsRect().width(), 40);
  theme::setRole(s.label, "");
  EXPECT_EQ(s.label->contentsRect(), s.label->rect());
}
