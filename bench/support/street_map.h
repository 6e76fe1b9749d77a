#pragma once
// What the map benches share: the 40–80-layer street style of the test data, read once,
// named streets for its road labels, and the process's memory figures from /proc/self/status.

#include "tests/support/mvt_encoder.h"
#include "tilvex/core/logger.h"
#include "tilvex/style/theme.h"

#include <QFile>
#include <QString>

#include <boost/json.hpp>

#include <cmath>
#include <random>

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

// A "transportation_name" layer of `count` named streets that bend gently (arcs of
// 1,500 to 5,000 tile units' radius), as the style's road labels read them: appended to
// a tile's bytes, it adds the layer to that tile.
inline QByteArray namedStreets(unsigned seed, int count = 40) {
  std::mt19937 rng(seed);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  static const char* const kNames[] = {"Bağdat Caddesi", "Büyükdere Caddesi", "Halaskargazi Caddesi",
                                       "Barbaros Bulvarı", "Çırağan Caddesi", "Şair Nedim Caddesi",
                                       "Mimar Sinan Caddesi", "Fevzi Çakmak Caddesi", "Ihlamur Yolu",
                                       "Kazım Karabekir Sokak", "Gazi Osman Paşa Bulvarı", "Moda Caddesi"};
  static const char* const kClasses[] = {"primary", "secondary", "tertiary", "minor"};
  mvt_test::Layer names;
  names.name = QStringLiteral("transportation_name");
  names.extent = 4096;
  for (int i = 0; i < count; ++i) {
    const double radius = uni(1500, 5000);
    const double cx = uni(-1000, 5000), cy = uni(-1000, 5000);
    const double start = uni(0, 2 * M_PI), sweep = uni(1500, 3000) / radius;
    std::vector<std::vector<mvt_test::Point>> parts(1);
    for (int k = 0; k <= 24; ++k) {
      const double a = start + sweep * k / 24;
      parts[0].emplace_back(std::int64_t(std::lround(cx + radius * std::cos(a))),
                            std::int64_t(std::lround(cy + radius * std::sin(a))));
    }
    const char* name = kNames[std::uniform_int_distribution<int>(0, 11)(rng)];
    const char* cls = kClasses[std::uniform_int_distribution<int>(0, 3)(rng)];
    names.add(2, mvt_test::geometry(2, parts),
              {{"name", mvt_test::Value::str(QString::fromUtf8(name))}, {"class", mvt_test::Value::str(cls)}},
              std::uint64_t(500000 + i));
  }
  return mvt_test::encodeTile({names});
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
