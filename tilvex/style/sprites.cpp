/*
 * Turns a sprite index, a JSON object keyed by sprite name, into a hash of Sprite records.
 */
#include "tilvex/style/sprites.h"

#include "tilvex/style/style_reader.h"

namespace tilvex {

QHash<QString, Sprite> SpriteAtlas::parseIndex(const boost::json::object& index) {
  QHash<QString, Sprite> out;
  for (const auto& member : index) {
    if (!member.value().is_object()) continue;
    const auto& entry = member.value().get_object();
    auto number = [&](const char* name) -> std::optional<double> {
      const auto* v = entry.if_contains(name);
      if (!v || !v->is_number()) return std::nullopt;
      return v->to_number<double>();
    };
    const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
    // An entry lacking one of the four numbers is dropped without a message, while a bad
    // pixelRatio below rejects the whole index.
    if (!x || !y || !w || !h) continue;
    // Stays 1 when the entry has no pixelRatio.
    double ratio = 1;
    if (const auto* pr = entry.if_contains("pixelRatio")) {
      if (!pr->is_number()) {
        throw StyleReaderException(QStringLiteral("sprite \"%1\": pixelRatio is not a number")
                                       .arg(QString::fromUtf8(member.key().data(), qsizetype(member.key().size()))));
      }
      ratio = pr->to_number<double>();
    }
    const auto* sdf = entry.if_contains("sdf");
    // Anything but a literal true, such as 1 or "true", leaves sdf off.
    Sprite s{*x, *y, *w, *h, ratio, sdf && sdf->is_bool() && sdf->get_bool()};
    out.insert(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())), s);
  }
  return out;
}

}  // namespace tilvex
