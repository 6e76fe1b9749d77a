#pragma once
// The engine's colour: straight (not premultiplied) sRGB channels in 0..1.

#include <QColor>
#include <cstdint>

namespace tilvex {

struct ColorValue {
  double alpha = 0;
  double red = 0;
  double green = 0;
  double blue = 0;

  constexpr ColorValue() = default;
  constexpr ColorValue(double a, double r, double g, double b) : alpha(a), red(r), green(g), blue(b) {}

  // Channels given as whole numbers 0..255.
  static constexpr ColorValue fromArgb8(int a, int r, int g, int b) {
    return ColorValue(a / 255.0, r / 255.0, g / 255.0, b / 255.0);
  }
  // 0xAARRGGBB.
  static constexpr ColorValue fromArgb32(std::uint32_t argb) {
    return fromArgb8(int((argb >> 24) & 0xFF), int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF),
                     int(argb & 0xFF));
  }
  static constexpr ColorValue transparent() { return ColorValue(); }
  static constexpr ColorValue black() { return ColorValue(1, 0, 0, 0); }

  // 0xAARRGGBB with each channel rounded to the nearest step of 1/255.
  std::uint32_t toArgb32() const;
  QColor toQColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }

  friend constexpr bool operator==(const ColorValue& a, const ColorValue& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
};

}  // namespace tilvex
