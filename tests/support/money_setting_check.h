#pragma once
// A money row of the settings lists pressed as a user, for the tables over the money
// figures: a readable stored amount shows as itself, opens as its lira text and goes back
// as it is on Kaydet; one that cannot be read shows "—", opens an empty field with the
// note on the row's error line, sends nothing while the field is empty, and sends the
// amount typed after. A fee card is pressed alike.

#include "support/money_figures.h"
#include "support/press_check.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::test {

inline const QString kUnreadableAmountNote = QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin.");

// What a row and a fee card share once their parts are found: `value` shows the figure,
// `open` opens `field`, `save` sends; `note` gives the unreadable-amount note where it is
// shown, else nothing.
inline void pressMoneyEditor(QLabel* value, QWidget* open, QLineEdit* field, QWidget* save,
                             const std::function<QString()>& note, const MoneyFigure& figure,
                             const std::function<std::vector<std::int64_t>()>& sent,
                             const std::function<void()>& settle) {
  const QString shown = QString::fromUtf8(figure.shown);
  const bool readable = shown != QStringLiteral("—");
  EXPECT_EQ(value->text(), shown);
  ASSERT_TRUE(userClick(open));
  EXPECT_EQ(field->text(), readable ? QStringLiteral("123,45") : QString()) << "never a made-up 0,00";
  EXPECT_EQ(note(), readable ? QString() : kUnreadableAmountNote);
  const std::size_t before = sent().size();
  ASSERT_TRUE(userClick(save));
  settle();
  if (!readable) {
    EXPECT_EQ(sent().size(), before) << "nothing is sent for an empty field";
    EXPECT_EQ(note(), kUnreadableAmountNote);
    QTest::keyClicks(field, QStringLiteral("90"));
    ASSERT_TRUE(userClick(save));
    settle();
  }
  const std::vector<std::int64_t> after = sent();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), readable ? 12345 : 9000) << "the stored amount or the typed one, never 0";
}

// `row` is the row's widget (its object name is the row's key) in a shown window; `sent`
// gives the amounts the screen has sent so far, `settle` runs what a press sets off. The
// readable figure of the table is 123,45 TL; the amount typed over an unreadable one 90.
inline void pressMoneySetting(QWidget* row, const MoneyFigure& figure,
                              const std::function<std::vector<std::int64_t>()>& sent,
                              const std::function<void()>& settle) {
  ASSERT_NE(row, nullptr);
  const QString key = row->objectName();
  auto* value = row->findChild<QLabel*>(key + QStringLiteral("-value"));
  auto* field = row->findChild<QLineEdit*>(key + QStringLiteral("-field"));
  auto* error = row->findChild<QLabel*>(key + QStringLiteral("-error"));
  QWidget* save = row->findChild<QWidget*>(key + QStringLiteral("-save"));
  ASSERT_TRUE(value && field && error && save) << key.toStdString();
  pressMoneyEditor(
      value, row->findChild<QWidget*>(key + QStringLiteral("-change")), field, save,
      [error] { return error->isVisible() ? error->text() : QString(); }, figure, sent, settle);
}

// A fee card of the settings (a flat fee, its object name "service-price-" and the slug of
// its title) pressed the same way: its head shows the figure, Değiştir opens the flat field
// with its lira text, or empty with the note on the card's error banner; Kaydet sends
// nothing while the field is empty, then the fee typed.
inline void pressMoneyCard(QWidget* card, const MoneyFigure& figure,
                           const std::function<std::vector<std::int64_t>()>& sent,
                           const std::function<void()>& settle) {
  ASSERT_NE(card, nullptr);
  const QString slug = card->objectName().mid(int(qstrlen("service-price-")));
  auto* value = card->findChild<QLabel*>(QStringLiteral("service-price-value-") + slug);
  auto* field = card->findChild<QLineEdit*>(QStringLiteral("service-price-flat-input"));
  auto* banner = card->findChild<QWidget*>(QStringLiteral("service-price-error"));
  QWidget* save = card->findChild<QWidget*>(QStringLiteral("service-price-save-") + slug);
  ASSERT_TRUE(value && field && banner && save) << slug.toStdString();
  const auto note = [banner] {
    for (auto* l : banner->findChildren<QLabel*>())
      if (l->isVisible() && l->text() == kUnreadableAmountNote) return kUnreadableAmountNote;
    return QString();
  };
  pressMoneyEditor(value, card->findChild<QWidget*>(QStringLiteral("service-price-edit-") + slug), field, save, note,
                   figure, sent, settle);
}

}  // namespace velmora::test
