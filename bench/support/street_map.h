#pragma once
// What the map benches share: the 40–80-layer street style of the test data, read once,
// and the process's memory figures from /proc/self/status.

#include "tilvex/core/logger.h"
#include "tilvex/style/theme.h"

#include <QFile>
#include <QString>

#include <boost/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace bench_support {

inline std::shared_ptr<const tilvex::Theme> streetTheme() {
  static const std::shared_ptr<const tilvex::Theme> theme = [] {
    QFile f(QStringLiteral(__FILE__).section(u'/', 0, -4) + QStringLiteral("/tests/data/styles/street_map.json"));
    (void)f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    tilvex::MemoryLogger log;
    return std::make_shared<const tilvex::Theme>(tilvex::ThemeReader(&log).read(
        boost::json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())))));
  }();
  return theme;
}

// A "Vm…" line of /proc/self/status in MiB (VmHWM: the peak resident size; VmRSS: now).
inline double statusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  }
  return 0;
}

}  // namespace bench_support
