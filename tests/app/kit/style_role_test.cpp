#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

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

// A size the code gives a control stands as given, whatever minimum the style sheet gives
// every control of its kind (34 px for a button); a control without one keeps the style's.
// Given before the first show and again after a new look while shown.
TEST_F(StyleRoles, SizesTheCodeGivesWinOverTheStyleSheetsMinimum) {
  struct Case {
    const char* name;
    std::function<void(QPushButton*)> size;
    QSize expected;  // 0: not checked
  };
  const std::vector<Case> cases = {
      {"fixed height 30", [](QPushButton* b) { b->setFixedHeight(30); }, {0, 30}},
      {"fixed 22 x 22 chip button", [](QPushButton* b) { b->setFixedSize(22, 22); }, {22, 22}},
      {"fixed 36 x 36 round button",
       [](QPushButton* b) {
         b->setFixedSize(36, 36);
         theme::setRole(b, "send");
       },
       {36, 36}},
      {"a minimum above the style's", [](QPushButton* b) { b->setMinimumHeight(50); }, {0, 50}},
      {"a maximum below the style's minimum", [](QPushButton* b) { b->setMaximumHeight(26); }, {0, 26}},
      {"nothing: the style's minimum", [](QPushButton*) {}, {0, 36}},
  };
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  std::vector<QPushButton*> buttons;
  for (const Case& c : cases) {
    auto* b = new QPushButton(QStringLiteral("Düzenle"), &window);
    c.size(b);
    column->addWidget(b, 0, Qt::AlignLeft);
    buttons.push_back(b);
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  auto check = [&](const char* when) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(testing::Message() << cases[i].name << ", " << when);
      if (cases[i].expected.width() > 0) EXPECT_EQ(buttons[i]->width(), cases[i].expected.width());
      EXPECT_EQ(buttons[i]->height(), cases[i].expected.height());
    }
  };
  check("first shown");
  // A new look while shown (a role given, then taken away) keeps the code's sizes.
  for (QPushButton* b : buttons) {
    const QVariant role = b->property("role");
    theme::setRole(b, "short");
    theme::setRole(b, role.isValid() ? role.toString().toLatin1().constData() : "");
  }
  QApplication::processEvents();
  check("after a new look");
}

// A tool button shows the focus wash only when the keyboard brought the focus to it: the
// first button of a window that opens takes the focus and must not look pressed.
TEST_F(StyleRoles, AToolButtonShowsTheFocusOnlyFromTheKeyboard) {
  QWidget window;
  window.setObjectName(QStringLiteral("role-window"));
  theme::setRole(&window, "white");
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(20, 20, 20, 20);
  auto* button = new QToolButton(&window);
  button->setFixedSize(32, 32);
  button->setFocusPolicy(Qt::StrongFocus);
  row->addWidget(button);
  auto* other = new QToolButton(&window);
  other->setFixedSize(32, 32);
  other->setFocusPolicy(Qt::StrongFocus);
  row->addWidget(other);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto middle = [&] {
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint at = button->mapTo(&window, QPoint(16, 16));
    return shot.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
  };
  const QColor bare = middle();
  ASSERT_EQ(bare, theme::color(theme::white));
  for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::OtherFocusReason, Qt::MouseFocusReason}) {
    other->setFocus(Qt::OtherFocusReason);
    button->setFocus(reason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(middle(), bare) << "focus reason " << reason;
  }
  for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason}) {
    other->setFocus(Qt::OtherFocusReason);
    button->setFocus(reason);
    EXPECT_NE(middle(), bare) << "focus reason " << reason;
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(middle(), bare) << "the wash leaves with the focus";
  }
}

// What a scroll area shows stands on what is around it: in a white card its empty part is
// white, not a block of the page colour.
TEST_F(StyleRoles, AScrollAreasContentStandsOnWhatIsAroundIt) {
  QWidget window;
  theme::setRole(&window, "white");
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(10, 10, 10, 10);
  auto* scroll = new QScrollArea(&window);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->addWidget(new QLabel(QStringLiteral("Merkez Üyelik Kodu")));
  rows->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll);
  window.resize(300, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  const QImage shot = window.grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  const QPoint empty = scroll->mapTo(&window, QPoint(scroll->width() / 2, scroll->height() - 20));
  EXPECT_EQ(shot.pixelColor(int(empty.x() * ratio), int(empty.y() * ratio)), theme::color(theme::white));
}
