#pragma once
// The style's layers in drawing order, typed: every paint and layout property the
// engine draws with is compiled once, when the style is read, into a typed property.

#include <QSet>
#include <QString>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "tilvex/style/expression_parser.h"
#include "tilvex/style/typed_props.h"

namespace tilvex {

class Logger;

enum class ThemeLayerType { Background, Fill, Line, Circle, Symbol, Raster };

class ThemeLayer {
 public:
  virtual ~ThemeLayer() = default;
  virtual ThemeLayerType type() const = 0;

  // Visible somewhere in the zoom band [zoom, zoom + 1).
  bool coversZoomBand(double zoom) const { return minZoom < zoom + 1 && zoom < maxZoom; }

  QString id;
  std::optional<QString> source;       // none for background layers
  std::optional<QString> sourceLayer;  // none for background and raster layers
  double minZoom = 0;
  double maxZoom = 24;
  Expr filter;  // yields a boolean
  // The filter as written (compact JSON), empty when there is none: layers with the same
  // text pass the same features, so their verdicts can be shared.
  QString filterSource;
  // The feature property keys the filter and properties read; none stands for every key.
  std::optional<QSet<QString>> propertyKeys;
};

class BackgroundThemeLayer final : public ThemeLayer {
 public:
  ThemeLayerType type() const override { return ThemeLayerType::Background; }
  ColorProp color;
  DoubleProp opacity;
};

// Read from "fill" and "fill-extrusion" layers.
class FillThemeLayer final : public ThemeLayer {
 public:
  ThemeLayerType type() const override { return ThemeLayerType::Fill; }
  ColorProp color;
  DoubleProp opacity;
  std::optional<ColorProp> outlineColor;
  bool antialias = true;
  std::optional<StringProp> pattern;
};

class LineThemeLayer final : public ThemeLayer {
 public:
  ThemeLayerType type() const override { return ThemeLayerType::Line; }
  ColorProp color;
  DoubleProp width;
  DoubleProp opacity;
  DoubleProp gapWidth;
  std::optional<NumListProp> dasharray;
  StringProp cap;
  StringProp join;
  std::optional<StringProp> pattern;
};

class CircleThemeLayer final : public ThemeLayer {
 public:
  ThemeLayerType type() const override { return ThemeLayerType::Circle; }
  DoubleProp radius;
  ColorProp color;
  DoubleProp opacity;
  ColorProp strokeColor;
  DoubleProp strokeWidth;
  DoubleProp strokeOpacity;
};

class SymbolThemeLayer final : public ThemeLayer {
 public:
  ThemeLayerType type() const override { return ThemeLayerType::Symbol; }
  StringProp placement;
  DoubleProp sortKey;
  DoubleProp spacing;
  StringProp textField;
  DoubleProp textSize;
  StringListProp textFont;
  DoubleProp textMaxWidth;
  DoubleProp textLetterSpacing;
  StringProp textTransform;
  StringProp textAnchor;
  std::optional<StringListProp> textVariableAnchor;
  DoubleProp textRadialOffset;
  NumListProp textOffset;
  DoubleProp textPadding;
  BoolProp textAllowOverlap;
  BoolProp textOptional;
  DoubleProp textMaxAngle;
  BoolProp textKeepUpright;
  StringProp textRotationAlignment;
  std::optional<StringProp> iconImage;
  DoubleProp iconSize;
  StringProp iconAnchor;
  NumListProp iconOffset;
  BoolProp iconAllowOverlap;
  DoubleProp iconRotate;
  StringProp iconRotationAlignment;
  ColorProp textColor;
  ColorProp textHaloColor;
  DoubleProp textHaloWidth;
  DoubleProp textOpacity;
  DoubleProp iconOpacity;
  ColorProp iconColor;
  ColorProp iconHaloColor;
  DoubleProp iconHaloWidth;
};

class RasterThemeLayer final : public ThemeLayer {
 public:
  ThemeLayerType type() const override { return ThemeLayerType::Raster; }
  DoubleProp opacity;
  DoubleProp brightnessMin;
  DoubleProp brightnessMax;
  DoubleProp contrast;
  DoubleProp saturation;
  DoubleProp hueRotate;
};

class Theme {
 public:
  // name@version#modified of the style document.
  QString id;
  std::vector<std::shared_ptr<const ThemeLayer>> layers;

  // The colour of the first background layer shown at `zoom`, with its opacity applied;
  // none when no background layer covers the zoom.
  std::optional<ColorValue> backgroundColor(double zoom) const;
};

class ThemeReader {
 public:
  explicit ThemeReader(Logger* logger = nullptr) : logger(logger) {}

  // Never fails for a bad layer: such a layer is left out with a warning.
  Theme read(const boost::json::value& document) const;

  // One layer, or none when it is hidden or of a type the engine does not draw.
  // Throws StyleError for a layer that cannot be read.
  std::shared_ptr<ThemeLayer> _readLayer(const boost::json::object& layer) const;

  // From a JSON value (null pointer = absent) to a typed property.
  static BoolProp _bool(ExpressionParser& parser, const boost::json::value* value, bool defaultValue);
  static DoubleProp _double(ExpressionParser& parser, const boost::json::value* value, double defaultValue);
  static ColorProp _color(ExpressionParser& parser, const boost::json::value* value, ColorValue defaultValue);
  static StringProp _string(ExpressionParser& parser, const boost::json::value* value, const QString& defaultValue);
  static StringListProp _stringList(ExpressionParser& parser, const boost::json::value* value,
                                    const QStringList& defaultValue);
  static NumListProp _numList(ExpressionParser& parser, const boost::json::value* value,
                              const QList<double>& defaultValue);
  // A text with "{key}" tokens: the keys' feature properties in place of the tokens.
  static Expr _tokenExpr(ExpressionParser& parser, const QString& text);
  static const boost::json::object& _map(const boost::json::value* value);

  Logger* logger = nullptr;
};

}  // namespace tilvex
