#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Tests never reach outside this machine: screens that read the map style or resolve a
  // name without a stand-in of their own meet a closed loopback port instead of the maker's
  // hosts or the public DNS-over-HTTPS resolvers.
  if (qEnvironmentVariableIsEmpty("VELMORA_MAP_HOST")) qputenv("VELMORA_MAP_HOST", "http://127.0.0.1:9/maps");
  if (qEnvironmentVariableIsEmpty("VELMORA_DOH_URLS"))
    qputenv("VELMORA_DOH_URLS", "http://127.0.0.1:9/dns-query,http://127.0.0.1:9/resolve");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
