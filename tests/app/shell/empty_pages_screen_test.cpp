// The empty pages of a centre just out of set-up, in the signed-in window on an X server:
// the couriers and restaurants directories with their invitation, and the past orders
// with nothing in view. Every word reads whole and the invitation takes a press where it
// shows. CTest runs this file under xvfb-run.

#include "shell_fixture.h"

#include "kit/empty_state.h"
#include "kit/theme.h"
#include "support/fit_check.h"
#include "support/screen_shots.h"
#include "support/text_fit.h"
#include "support/wait_until.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using velmora::test::clippedLabels;
using velmora::test::overlapping;
using velmora::test::pressPoint;

namespace {

struct WindowSize {
  int width, height;
};
constexpr WindowSize kSizes[] = {{1600, 1000}, {1000, 700}};

class EmptyPages : public ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    ShellFixture::SetUp();
    theme::applyDesktopTheme(*qApp);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) static_cast<QDialog*>(w)->reject();
    settle();
    ShellFixture::TearDown();
  }
  // The window at `size`, shown at the top-left corner of the screen (signed in once).
  void show(const WindowSize& size) {
    if (!shell) {
      start(QStringLiteral("CENTER_STAFF"), "OWNER", size.width, size.height);
      shell->move(0, 0);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    }
    shell->resize(size.width, size.height);
    settle();
  }
  components::EmptyState* shownEmptyState() const {
    for (auto* e : shell->currentPage()->findChildren<components::EmptyState*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  static QString shotName(const char* what, const WindowSize& size) {
    return QStringLiteral("%1_%2x%3").arg(QLatin1String(what)).arg(size.width).arg(size.height);
  }
};

// No courier and no restaurant yet: each directory shows its title, the whole sentence
// and "Davet et", which opens the invitation when pressed where it shows.
TEST_F(EmptyPages, DirectoriesInviteTheFirstAccountsInFull) {
  struct Page {
    int digit;
    const char* name;
    QString title, text;
  };
  const Page pages[] = {
      {3, "couriers", QStringLiteral("Henüz Kurye Yok"),
       QStringLiteral(
           "Kuryeleriniz davet bağlantısıyla ya da merkez kodunuzla başvurur; siz onaylayınca burada görünür.")},
      {4, "restaurants", QStringLiteral("Henüz Restoran Yok"),
       QStringLiteral(
           "Restoranlarınız davet bağlantısıyla ya da merkez kodunuzla başvurur; siz onaylayınca burada görünür.")},
  };
  for (const auto& size : kSizes) {
    show(size);
    for (const auto& page : pages) {
      SCOPED_TRACE(testing::Message() << page.name << " at " << size.width << "x" << size.height);
      ctrl(Qt::Key_0 + page.digit);
      auto* empty = shownEmptyState();
      ASSERT_TRUE(empty);
      auto* title = empty->findChild<QLabel*>(QStringLiteral("emptyTitle"));
      auto* text = empty->textLabel();
      QPushButton* invite = empty->findChild<QPushButton*>(QStringLiteral("accounts-empty-invite"));
      ASSERT_TRUE(title && text && invite);
      EXPECT_EQ(title->text(), page.title);
      EXPECT_EQ(text->text(), page.text);
      EXPECT_EQ(invite->text(), QStringLiteral("Davet et"));
      EXPECT_TRUE(title->isVisible() && text->isVisible() && invite->isVisible());
      EXPECT_EQ(clippedLabels(empty), QStringList());
      EXPECT_EQ(overlapping({title, text, invite}), QStringList());
      EXPECT_GE(text->width(), 300) << "the sentence has room to read";
      // The filled button shows its label: white ink on its fill across the label's width.
      const QImage window = velmora::test::widgetPixels(shell.get());
      const QRect box(invite->mapTo(shell.get(), QPoint(0, 0)), invite->size());
      EXPECT_GE(velmora::test::inkColumns(window.copy(box)), invite->fontMetrics().horizontalAdvance(invite->text()))
          << "the button's label is drawn";
      velmora::test::saveScreen(*shell, QStringLiteral("empty_pages"), shotName(page.name, size));
      const auto at = pressPoint(invite);
      ASSERT_TRUE(at) << "the button shows and nothing covers it";
      QTest::mouseClick(invite, Qt::LeftButton, Qt::NoModifier, *at);
      QDialog* dialog = nullptr;
      velmora::test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == QLatin1String("invite-dialog") && w->isVisible()) dialog = qobject_cast<QDialog*>(w);
        return dialog != nullptr;
      });
      ASSERT_TRUE(dialog) << "the invitation opens";
      dialog->reject();
      clock.advance(1000);  // (its scrim fades out)
      settle();
    }
  }
}

// The past orders with none in view: the title reads whole.
TEST_F(EmptyPages, PastOrdersWithNoneInViewSayItInFull) {
  for (const auto& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    show(size);
    shell->openOrderHistory();
    settle();
    velmora::test::waitUntil([&] { return shownEmptyState() != nullptr; });
    auto* empty = shownEmptyState();
    ASSERT_TRUE(empty);
    auto* title = empty->findChild<QLabel*>(QStringLiteral("emptyTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Bu Görünümde Sipariş Yok"));
    EXPECT_EQ(clippedLabels(empty), QStringList());
    velmora::test::saveScreen(*shell, QStringLiteral("empty_pages"), shotName("past_orders", size));
  }
}

}  // namespace
