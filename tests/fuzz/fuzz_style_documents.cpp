// Feeds arbitrary text to the small readers of downloaded style documents: the HTML
// attribution parser and, when the bytes are a JSON object, the sprite index. The
// attribution never yields an empty span and never offers a link that is not http(s).
#include "tilvex/style/attribution.h"
#include "tilvex/style/sprites.h"
#include "tilvex/style/style_reader.h"

#include <boost/json/parse.hpp>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto a = tilvex::StyleAttribution::parse(text);
  for (const auto& span : a.spans) {
    if (span.text.isEmpty()) std::abort();
    if (tilvex::attribution::isSafeLink(span.link) && !span.link->startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
      std::abort();
    }
  }
  boost::system::error_code ec;
  auto doc = boost::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), ec);
  if (!ec && doc.is_object()) {
    try {
      tilvex::SpriteAtlas::parseIndex(doc.get_object());
    } catch (const tilvex::StyleReaderException&) {
    }
  }
  return 0;
}
