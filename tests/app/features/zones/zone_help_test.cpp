/*
 * Checks how zone help entries are read from the contracts document and how the help button and
 * its dialog show them. The fixture installs a small document before a test and puts an empty one
 * back afterwards, because Contracts keeps it as state shared across tests. The tests look an
 * entry up by key and build the dialog from it, or let a click on the button open it.
 */
#include "core/contracts.h"
#include "features/zones/zone_help.h"

#include "support/press_check.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

// The value is a json::value, not text, so that a part can carry a number, as part("Pay", 12)
// does.
json::object part(const char* heading, json::value value) {
  return json::object{{"heading", heading}, {"value", value}, {"text", "Açıklama"}, {"shapes", json::array{json::object{{"kind", "courier"}, {"at", json::array{10, 10}}}}}};
}

class ZoneHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    json::array five;
    for (int i = 0; i < 5; ++i) five.push_back(part("P", ""));
    // The first four of the five equal parts, so the two entries differ in title and number of
    // parts alone, which the column test relies on.
    json::array four(five.begin(), five.begin() + 4);
    Contracts::setDocument(json::object{
        {"guide",
         json::object{{"OPERATION_ZONE_HELP",
                       json::object{{"overflow", json::object{{"title", "Alan Dışı"}, {"parts", json::array{"metin", part("Pay", 12), part("", "gizli")}}}},
                                    {"empty", json::object{{"title", "Boş"}, {"parts", json::array{}}}},
                                    {"untitled", json::object{{"parts", json::array{part("A", "")}}}},
                                    {"four", json::object{{"title", "Dört"}, {"parts", four}}},
                                    {"five", json::object{{"title", "Beş"}, {"parts", five}}}}},
                      {"COURIER_SPEED_FACTOR_HELP", json::object{{"title", "Hız"}, {"parts", json::array{part("Hız", "")}}}}}}});
  }
  void TearDown() override { Contracts::setDocument(json::object{}); }
};

TEST_F(ZoneHelpTest, ReadsEntriesTolerantly) {
  const auto help = operation_zone_help::operationZoneHelpFor(QStringLiteral("overflow"));
  ASSERT_TRUE(help.has_value());
  EXPECT_EQ(help->title, QStringLiteral("Alan Dışı"));
  ASSERT_EQ(help->parts.size(), 2u);  // the text element is dropped
  // The document holds the number 12; it is read as text.
  EXPECT_EQ(help->parts[0].value, QStringLiteral("12"));
  EXPECT_EQ(help->parts[0].scene.shapes.size(), 1u);
  // Without a heading the value still reaches the scene, though the dialog shows no chip for it.
  EXPECT_EQ(help->parts[1].scene.value, QStringLiteral("gizli"));
  // Three ways to have no entry: an empty parts list, no title, and a key that is not in the
  // document.
  for (const char* key : {"empty", "untitled", "missing"}) {
    EXPECT_FALSE(operation_zone_help::operationZoneHelpFor(QString::fromLatin1(key)).has_value()) << key;
  }
  EXPECT_FALSE(operation_zone_help::helpEntryFrom(json::value("metin")).has_value());
  EXPECT_TRUE(operation_zone_help::courierSpeedFactorHelp().has_value());
}

TEST_F(ZoneHelpTest, ButtonOnlyWithAnEntryAndItsDialog) {
  OperationZoneHelpButton none(QStringLiteral("empty"));
  EXPECT_FALSE(none.hasHelp());
  EXPECT_EQ(none.sizeHint(), QSize(0, 0));

  QWidget window;
  auto* button = new OperationZoneHelpButton(QStringLiteral("overflow"), &window);
  window.show();
  EXPECT_EQ(button->objectName(), QStringLiteral("zone-help-overflow"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Alan Dışı: açıklama"));
  // The dialog is searched for under window, so the button has to open it within that window's
  // object tree.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
  QApplication::processEvents();
  auto* dialog = window.findChild<OperationZoneHelpDialog*>(QStringLiteral("zone-help-dialog-overflow"));
  ASSERT_NE(dialog, nullptr);
  // a value shows as a chip only under a heading
  QStringList chips;
  for (auto* l : dialog->findChildren<QLabel*>(QStringLiteral("zone-help-value"))) chips << l->text();
  EXPECT_EQ(chips, QStringList{QStringLiteral("12")});
  ASSERT_TRUE(userClick(dialog->findChild<QPushButton*>(QStringLiteral("zone-help-close"))));
  QApplication::processEvents();
}

TEST_F(ZoneHelpTest, ColumnsAndWidths) {
  struct Case {
    const char* key;
    int columns;
    int width;
  };
  // Two and four parts both give 2 columns and 540, five parts give 5 columns and 780. The lookup
  // is dereferenced unchecked, so a key added here needs a title and at least one usable part.
  for (const auto& c : {Case{"overflow", 2, 540}, Case{"four", 2, 540}, Case{"five", 5, 780}}) {
    OperationZoneHelpDialog dialog(*operation_zone_help::operationZoneHelpFor(QString::fromLatin1(c.key)));
    EXPECT_EQ(dialog.columns(), c.columns) << c.key;
    EXPECT_EQ(dialog.contentWidth(), c.width) << c.key;
  }
  OperationZoneHelpDialog one(*operation_zone_help::courierSpeedFactorHelp());
  EXPECT_EQ(one.contentWidth(), 320);
}

}  // namespace
