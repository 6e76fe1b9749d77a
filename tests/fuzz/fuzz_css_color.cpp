// CSS colour text of any shape: the parser must return a colour or none, never crash.

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tilvex/style/css_color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto cached = tilvex::css_color::parseCssColor(text);
  const auto direct = tilvex::css_color::_parse(text);
  if (cached.has_value() != direct.has_value()) __builtin_trap();
  if (direct) {
    for (double ch : {direct->alpha, direct->red, direct->green, direct->blue})
      if (!(ch >= 0 && ch <= 1)) __builtin_trap();
  }
  return 0;
}
