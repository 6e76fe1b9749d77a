// The preparation times' help: the example the guide gives is a value the form accepts.

#include "features/restaurants/restaurant_prep_times.h"
#include "features/restaurants/restaurant_prep_times_rules.h"

#include "core/contracts.h"
#include "features/zones/zone_help.h"

#include <gtest/gtest.h>

using namespace restaurant_prep_times;

namespace {

// Feeds the load factor examples of the help, both the part's value and the texts drawn in its
// scene, to the form's parser, so guide and form cannot drift apart.
TEST(PrepTimeView, TheHelpExampleIsAValueTheFormAccepts) {
  Contracts::loadFile(Contracts::assetPath());
  const auto help = prepTimesHelp();
  ASSERT_TRUE(help);
  // Without this flag a renamed heading would skip the checks and still pass.
  bool sawLoad = false;
  for (const auto& part : help->parts) {
    if (part.heading != QStringLiteral("Yoğunluk katsayısı")) continue;
    sawLoad = true;
    EXPECT_TRUE(parsePrepTimeForm({"", "", "", part.value}, false, false).values) << part.value.toStdString();
    for (const auto& shape : part.scene.shapes) {
      const auto text = QString::fromStdString(std::string(shape.as_object().contains("text") ? shape.at("text").as_string().c_str() : ""));
      if (!text.isEmpty()) EXPECT_TRUE(parsePrepTimeForm({"", "", "", text}, false, false).values) << text.toStdString();
    }
  }
  EXPECT_TRUE(sawLoad);
}

}  // namespace
