// The picture a full-window dialog shows of the window behind it, on an X server without a
// compositor: the window as the user sees it at that moment, a change not yet drawn
// included, taken without drawing the window's costly parts again. CTest runs this file
// under xvfb-run.

#include "kit/modal.h"
#include "kit/scrim_dialog.h"
#include "kit/theme.h"
#include "support/corner_check.h"
#include "support/fit_check.h"
#include "support/paint_counter.h"
#include "support/ratio_rerun.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QTransform>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using components::ScrimDialog;
using velmora::test::dimmedOver;

namespace {

// A stand-in for the live map: anti-aliased shapes and text over the whole of its box.
class Canvas : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(rect().topLeft(), rect().bottomRight());
    sky.setColorAt(0, QColor(0xd8, 0xe8, 0xf0));
    sky.setColorAt(1, QColor(0x40, 0x70, 0x58));
    p.fillRect(rect(), sky);
    p.setPen(QPen(QColor(0x20, 0x30, 0x90), 1.5));
    for (int i = 0; i < 60; ++i) {
      const QPointF at(37.3 * i, 23.7 * (i % 17));
      QPainterPath pin;
      pin.addEllipse(at, 6.5, 6.5);
      p.fillPath(pin, QColor(0xe0, 0x40, 0x30, 200));
      p.drawText(at + QPointF(9, 4), QStringLiteral("Kurye %1").arg(i));
    }
  }
};

// Whether every pixel of `dialog` outside `skip` (its card and the card's shadow) is
// `window`'s seen through the theme's scrim; else how many are not and the first of them.
testing::AssertionResult dimsAllBut(const QImage& dialog, const QImage& window, const QRegion& skip) {
  if (dialog.size() != window.size()) return testing::AssertionFailure() << "not of the window's size";
  int unlike = 0;
  QPoint first;
  for (int y = 0; y < dialog.height(); ++y) {
    for (int x = 0; x < dialog.width(); ++x) {
      if (skip.contains(QPoint(x, y)) || dimmedOver(dialog.pixelColor(x, y), window.pixelColor(x, y))) continue;
      if (unlike++ == 0) first = QPoint(x, y);
    }
  }
  if (unlike == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << unlike << " pixels unlike, the first at " << first.x() << "," << first.y()
                                     << ": " << dialog.pixelColor(first).name().toStdString() << " over "
                                     << window.pixelColor(first).name().toStdString();
}

}  // namespace

// A full-window dialog shows the window behind it as the user sees it, a label changed just
// before the dialog opened included, pixel for pixel at the window's whole size and ratio,
// and opening it draws the window's heavy canvas no more.
TEST(ScrimBackdrop, IsTheWindowAsShownWithoutDrawingItAgain) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  theme::applyDesktopTheme(*qApp);
  const double ratio = velmora::test::ratioFromOutside() > 0 ? velmora::test::ratioFromOutside() : 1;
  QWidget window;
  window.resize(QSize(1600, 1000) / ratio);  // the whole screen
  auto* column = new QVBoxLayout(&window);
  auto* status = new QLabel(QStringLiteral("Kuryeler yolda"), &window);
  status->setFixedHeight(40);
  status->setFont(theme::font(theme::TextStyle::pageTitle));
  auto* canvas = new Canvas(&window);
  column->addWidget(status);
  column->addWidget(canvas, 1);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(100);
  const QImage unchanged = window.grab().toImage();

  PaintCounter paints;
  paints.watch(canvas);
  status->setText(QStringLiteral("Kuryeler teslimatta"));  // not drawn yet
  auto* dialog = new ScrimDialog(&window);
  dialog->card()->setFixedSize(360, 200);
  components::openModal(dialog);
  EXPECT_EQ(paints.of(canvas), 0) << "the canvas was drawn again to take the window's picture";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QCoreApplication::processEvents();

  const QImage shown = window.grab().toImage();
  ASSERT_NE(shown, unchanged) << "the label's change shows in the window";
  const QRect card = dialog->card()->geometry().adjusted(-48, -48, 48, 56);
  const QRect skip(card.topLeft() * dialog->devicePixelRatio(), card.size() * dialog->devicePixelRatio());
  EXPECT_TRUE(dimsAllBut(dialog->grab().toImage(), shown, skip));
  dialog->reject();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Over a card opened over the window, a full-window dialog shows the window (its own scrim
// left out) and the card each dimmed once, the card's text as the card shows it.
TEST(ScrimBackdrop, OverACardShowsTheWindowAndTheCardDimmedOnce) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  theme::applyDesktopTheme(*qApp);
  const double ratio = velmora::test::ratioFromOutside() > 0 ? velmora::test::ratioFromOutside() : 1;
  QWidget window;
  window.resize(QSize(1600, 1000) / ratio);
  auto* column = new QVBoxLayout(&window);
  column->addWidget(new Canvas(&window));
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(100);
  const QImage bare = window.grab().toImage();

  auto* card = new QDialog(&window);
  card->setStyleSheet(QStringLiteral("background: white;"));
  auto* lines = new QVBoxLayout(card);
  auto* title = new QLabel(QStringLiteral("Sipariş 1042"), card);
  title->setFont(theme::font(theme::TextStyle::pageTitle));
  lines->addWidget(title);
  lines->addStretch(1);
  card->resize(QSize(900, 700) / ratio);
  components::openModal(card);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
  QTest::qWait(100);
  title->setText(QStringLiteral("Sipariş 1042 iptal"));  // not drawn yet
  auto* question = new ScrimDialog(card);
  question->card()->setFixedSize(300, 160);
  components::openModal(question);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(question));
  QCoreApplication::processEvents();

  const qreal r = question->devicePixelRatio();
  const QRect inner = question->card()->geometry().adjusted(-48, -48, 48, 56);
  const QRect skip(inner.topLeft() * r, inner.size() * r);
  // The window beside the card, and the card beside the question.
  QImage under = bare;
  const QImage cardShown = card->grab().toImage();
  const QPoint cardAt = card->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
  {
    QPainter p(&under);
    p.setClipRegion(card->mask().translated(cardAt));  // its rounded corners
    p.drawImage(cardAt, cardShown);
  }
  // The card's arcs are smoothed over the window (CardDialog.CornersAreSmoothedOverTheWindowsBehind).
  QRegion arcs;
  const int side = int(std::lround(14 * r));
  for (const QPoint corner : {QPoint(0, 0), QPoint(card->width() - 14, 0), QPoint(0, card->height() - 14),
                              QPoint(card->width() - 14, card->height() - 14)})
    arcs += QRect((cardAt + corner) * r, QSize(side, side));
  // Around the card lies its shadow, as around every dialog card: 18 px across and down,
  // 8 px lower than the card.
  const QRect cardBox(cardAt, card->size());
  const QRegion shadow =
      QTransform::fromScale(r, r).map(QRegion(cardBox.adjusted(-18, -10, 18, 26)) - card->mask().translated(cardAt));
  const QImage dimmed = question->grab().toImage();
  EXPECT_TRUE(dimsAllBut(dimmed, under, QRegion(skip) + arcs + shadow));
  const QPoint below = (QPointF(cardBox.center().x(), cardBox.bottom() + 2) * r).toPoint();
  EXPECT_FALSE(dimmedOver(dimmed.pixelColor(below), under.pixelColor(below)))
      << "no shadow under the card, only the scrim: " << dimmed.pixelColor(below).name().toStdString();
  EXPECT_LT(dimmed.pixelColor(below).lightness(), under.pixelColor(below).lightness());
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  velmora::test::screenPixels().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/scrim_over_card_x%1.png").arg(ratio));
  question->reject();
  card->reject();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window behind `box`'s corner (0 top left, 1 top right, 2 bottom left, 3 bottom right)
// in `shown`: the pixel 3 px out from its outermost one, under the card's shadow there.
QColor behindCorner(const QImage& shown, const QRect& box, int corner) {
  const bool right = corner % 2, bottom = corner / 2;
  return shown.pixelColor(right ? box.right() + 3 : box.left() - 3, bottom ? box.bottom() + 3 : box.top() - 3);
}

// A dialog drawn as a card (every dialog openModal opens) has smooth rounded corners on
// screen: along each arc the pixels lie between the dimmed window behind it and the card's
// white, beyond the arc the window shows (under the card's shadow), within it the card. So
// has a card opened over such a card (the pin picker over the address dialog), over the
// lower card.
TEST(CardDialog, CornersAreSmoothedOverTheWindowsBehind) {
  // The card's shadow shades the window behind its corners, more toward the card.
  constexpr int kShadowSlack = 30;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  theme::applyDesktopTheme(*qApp);
  const double ratio = velmora::test::ratioFromOutside() > 0 ? velmora::test::ratioFromOutside() : 1;
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette ground = window.palette();
  ground.setColor(QPalette::Window, QColor(20, 40, 160));
  window.setPalette(ground);
  window.resize(QSize(1600, 1000) / ratio);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto card = [](QWidget* over, const QString& title, QSize size) {
    auto* dialog = new QDialog(over);
    dialog->setWindowTitle(title);
    auto* lines = new QVBoxLayout(dialog);
    lines->setContentsMargins(24, 24, 24, 24);
    lines->addWidget(new QLabel(QStringLiteral("Binanın girişine tıklayın."), dialog));
    lines->addStretch(1);
    dialog->resize(size);
    components::openModal(dialog);
    return dialog;
  };
  auto check = [ratio](QDialog* dialog, const char* when) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(100);
    const QRect box(dialog->mapToGlobal(QPoint(0, 0)) * ratio, dialog->size() * ratio);
    // Read as the X server shows it once the card is there, in device pixels.
    const QColor white(Qt::white);
    QImage shown;
    velmora::test::waitUntil([&] {
      shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
      return shown.pixelColor(box.center()) == white;
    });
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    shown.copy(box.adjusted(-8, -8, 8, 8))
        .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/card_dialog_%1_x%2.png")
                  .arg(QString::fromLatin1(when))
                  .arg(ratio));
    const int side = int(std::lround(14 * ratio));
    for (int corner = 0; corner < 4; ++corner)
      velmora::test::expectSmoothCorner(shown, box, corner, side, behindCorner(shown, box, corner), white, ratio, when,
                                        kShadowSlack);
  };
  QDialog* address = card(&window, QStringLiteral("Adres Değiştir"), QSize(600, 440));
  check(address, "over the window");
  QDialog* pin = card(address, QStringLiteral("Binanın Girişini İşaretleyin"), QSize(360, 200));
  check(pin, "over a card");
  // The card under another stays smooth as it is dimmed: its arcs lie between the window
  // and its own white, each dimmed once, never darker than both.
  auto checkDimmed = [ratio](QDialog* dialog, const char* when) {
    QTest::qWait(200);
    const QRect box(dialog->mapToGlobal(QPoint(0, 0)) * ratio, dialog->size() * ratio);
    const int side = int(std::lround(14 * ratio));
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    shown.copy(box.adjusted(-8, -8, 8, 8))
        .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/card_dialog_%1_x%2.png")
                  .arg(QString::fromLatin1(when))
                  .arg(ratio));
    const QColor inside = shown.pixelColor(box.topLeft() + QPoint(side, side));
    EXPECT_NE(inside, QColor(Qt::white)) << when << ": the card is dimmed";
    for (int corner = 0; corner < 4; ++corner)
      velmora::test::expectSmoothCorner(shown, box, corner, side, behindCorner(shown, box, corner), inside, ratio, when,
                                        kShadowSlack);
  };
  checkDimmed(address, "under a card");
  pin->reject();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* question = new ScrimDialog(address);
  question->card()->setFixedSize(300, 160);
  components::openModal(question);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(question));
  checkDimmed(address, "under a question");
  question->reject();
  address->reject();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ScrimBackdrop, IsTheWindowAsShownAtRatioTwo) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("ScrimBackdrop.IsTheWindowAsShownWithoutDrawingItAgain"), 2);
  velmora::test::expectPassesAtRatio(QStringLiteral("ScrimBackdrop.OverACardShowsTheWindowAndTheCardDimmedOnce"), 2);
}

TEST(CardDialog, CornersAreSmoothedAtRatioTwo) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("CardDialog.CornersAreSmoothedOverTheWindowsBehind"), 2);
}

// A card whose content comes to need more room than its window has (a wide part shown in
// a row, a dialog's own minimum) stays inside the window, and returns to its place when the
// content needs less again.
TEST(CardDialog, StaysInsideItsWindowWhateverItsContentNeeds) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  theme::applyDesktopTheme(*qApp);
  const double ratio = velmora::test::ratioFromOutside() > 0 ? velmora::test::ratioFromOutside() : 1;
  QWidget window;
  window.resize(QSize(1000, 700) / ratio);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
  auto* dialog = new QDialog(&window);
  dialog->setWindowTitle(QStringLiteral("Adres Değiştir"));
  auto* lines = new QVBoxLayout(dialog);
  auto* row = new QHBoxLayout;
  auto* hint = new QLabel(QStringLiteral("Haritada yeni konuma tıklayın."), dialog);
  hint->setMinimumWidth(int(1400 / ratio));
  hint->hide();
  row->addWidget(new QLabel(QStringLiteral("Yeni adres"), dialog));
  row->addWidget(hint);
  lines->addLayout(row);
  lines->addStretch(1);
  dialog->resize(QSize(600, 400) / ratio);
  components::openModal(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto onScreen = [dialog] { return QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()); };
  const QRect first = onScreen();
  EXPECT_TRUE(inside.contains(first));
  for (const bool wide : {true, false}) {
    hint->setVisible(wide);
    QApplication::processEvents();
    QTest::qWait(50);
    EXPECT_TRUE(inside.contains(onScreen()))
        << (wide ? "with" : "without") << " the wide part: the card at " << onScreen().x() << ',' << onScreen().y()
        << ' ' << dialog->width() << 'x' << dialog->height() << " in a window of " << window.width() << 'x'
        << window.height();
  }
  dialog->setMinimumHeight(int(2000 / ratio));
  QApplication::processEvents();
  EXPECT_TRUE(inside.contains(onScreen())) << "with a minimum higher than the window";
  dialog->reject();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CardDialog, StaysInsideItsWindowAtRatioTwo) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("CardDialog.StaysInsideItsWindowWhateverItsContentNeeds"), 2);
}
