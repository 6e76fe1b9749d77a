// The application's last guard: a failure that an event handler lets out ends at that
// event, with its sentence shown over the window, and the program goes on.
#include "kit/guarded_application.h"

#include "core/api.h"
#include "core/clock.h"
#include "kit/notice_host.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A button whose press lets the service layer's failure out, as a constructor or a slot
// that builds a request could.
class ThrowingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  int presses = 0;
  bool fail = true;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    if (fail) throw ApiException(QStringLiteral("Kayıt kimliği geçersiz."), 0, QStringLiteral("INVALID_ID"));
    QPushButton::mousePressEvent(event);
  }
};

QString noticeText(QWidget& window) {
  auto* host = components::NoticeHost::of(&window);
  if (!host || !host->current()) return {};
  QStringList texts;
  for (QLabel* l : host->current()->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  return texts.join(QLatin1Char('|'));
}

TEST(GuardedApplication, AFailureLetOutOfAnEventEndsThereWithItsSentence) {
  ManualClock clock;
  QWidget window;
  window.resize(800, 600);
  new components::NoticeHost(&window, clock);
  auto* layout = new QVBoxLayout(&window);
  auto* button = new ThrowingButton(QStringLiteral("Aç"), &window);
  layout->addWidget(button);
  window.show();
  QTest::qWait(10);

  // The press delivered as the application delivers it, through the guard.
  const QPoint at = button->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  auto* app = static_cast<QApplication*>(QCoreApplication::instance());
  const bool delivered = GuardedApplication::guarded(button, [&] { return app->QApplication::notify(button, &press); });
  EXPECT_FALSE(delivered);
  EXPECT_EQ(button->presses, 1);
  EXPECT_EQ(noticeText(window), QStringLiteral("Kayıt kimliği geçersiz."));

  // Any other failure shows the general sentence; the widget goes on working.
  const bool other = GuardedApplication::guarded(&window, []() -> bool { throw std::logic_error("bad state"); });
  EXPECT_FALSE(other);
  EXPECT_EQ(noticeText(window), QStringLiteral("Bir sorun oluştu."));
  button->fail = false;
  EXPECT_TRUE(GuardedApplication::guarded(button, [&] { return app->QApplication::notify(button, &press); }));
  EXPECT_EQ(button->presses, 2);
}

}  // namespace
