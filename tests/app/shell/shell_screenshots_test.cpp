// Renders the main window's frame for a visual check (written to the test output folder).
#include "shell_fixture.h"

#include "kit/theme.h"
#include "support/picture_check.h"

#include <QPixmap>

namespace {

// Both checks sit in save(): the picture must reach the output folder, and pictureFaults() must
// find nothing in it, so a faulty frame fails the run even if nobody opens the file.
class ShellScreenshots : public ShellFixture {
 protected:
  void SetUp() override {
    // The base set-up goes first, and the records are added before a test calls start(), so the
    // first load already finds them.
    ShellFixture::SetUp();
    theme::applyDesktopTheme(*qApp);
    restaurants.push_back(restaurant("r1", "Şahin Döner"));
    restaurants.push_back(restaurant("r2", "İskele Balık"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    couriers.push_back(courier("k2", "Mehmet Kaya", "5551112233"));
    orders.push_back(order("o1", 12, "r1", "Bağdat Cd. 5, Kadıköy"));
    orders.push_back(order("o2", 13, "r2", "Moda Cd. 9, Kadıköy"));
    orderUnread = 3;
  }
  void save(QWidget* w, const QString& name) {
    settle();
    const QImage picture = w->grab().toImage();
    EXPECT_TRUE(picture.save(testOutput(name)));
    // The faults are joined into one text so that a failure prints them all; an empty text means
    // none was found.
    EXPECT_EQ(velmora::test::pictureFaults(w, picture).join(QStringLiteral("; ")).toStdString(), "")
        << name.toStdString();
  }
};

TEST_F(ShellScreenshots, FrameNarrowAndWide) {
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1400, 820);
  goLive();
  ctrl(Qt::Key_2);
  shell->selectOrder(orders[0].as_object());
  save(shell.get(), QStringLiteral("shell_frame_narrow.png"));
  ctrl(Qt::Key_B);
  // The rail needs 200 ms to widen, and the clock moves only by hand. Without this step the
  // picture would show a half-open rail.
  clock.advance(200);
  ctrl(Qt::Key_J);
  save(shell.get(), QStringLiteral("shell_frame_wide.png"));
}

TEST_F(ShellScreenshots, Palette) {
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1400, 820);
  ctrl(Qt::Key_K);
  ASSERT_TRUE(shell->openPalette());
  save(shell->openPalette(), QStringLiteral("shell_palette_empty.png"));
  shell->openPalette()->setQuery(QStringLiteral("kad"));
  save(shell->openPalette(), QStringLiteral("shell_palette_query.png"));
}

TEST_F(ShellScreenshots, SetUpGate) {
  // Set before start(), so the shell opens behind the gate.
  centers[0].as_object()["operationsSetupStatus"] = "IN_PROGRESS";
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1280, 760);
  save(shell.get(), QStringLiteral("shell_setup_gate.png"));
}

}  // namespace
