// The program-wide guard of outside text: labels left to guess their format and tooltips
// not made by plainToolTip show markup as its characters.

#include "kit/plain_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

namespace {

const QString kMarkup = QStringLiteral(R"(<b>Ali</b> <a href="https://x.test">tıkla</a> <img src="file:///etc/hostname">)");

TEST(PlainTextGuard, LabelsAndTooltipsShowMarkupAsItsCharacters) {
  components::installPlainTextGuard(*qApp);
  components::installPlainTextGuard(*qApp);  // once only, however often asked

  QWidget window;
  auto* guessing = new QLabel(kMarkup, &window);
  auto* rich = new QLabel(&window);
  rich->setTextFormat(Qt::RichText);  // a label meant for markup says so and keeps it
  rich->setText(QStringLiteral("<b>Kalın</b>"));
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(guessing->textFormat(), Qt::PlainText);
  EXPECT_EQ(guessing->text(), kMarkup);
  EXPECT_EQ(rich->textFormat(), Qt::RichText);

  for (const QString& tip : {kMarkup, components::plainToolTip(kMarkup)}) {
    guessing->setToolTip(tip);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), guessing->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(guessing, &help);
    ASSERT_TRUE(QToolTip::isVisible()) << tip.toStdString();
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), kMarkup) << QToolTip::text().toStdString();
    QToolTip::hideText();
  }
}

}  // namespace
