/*
 * Compiles a parsed style document into a Theme and picks the background colour for a zoom.
 * ThemeReader::read goes through the "layers" array and hands each object to _readLayer, which
 * chooses the layer class by type and fills it through the value helpers. A helper makes a
 * constant property from a plain literal and otherwise has the layer's ExpressionParser compile
 * the value. That parser gathers errors and used property names along the way, so its results are
 * taken only after the filter and every property have been read.
 */
#include "tilvex/style/theme.h"

#include <boost/json/serialize.hpp>

#include <algorithm>

#include "tilvex/core/logger.h"

namespace tilvex {

namespace json = boost::json;

namespace {

QString qstr(const json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The text form of any JSON value: strings as they are, numbers in their shortest form.
QString textForm(const json::value& v) {
  // Returned without the quotes that serialize would add.
  if (v.is_string()) return qstr(v.get_string());
  if (v.is_array() || v.is_object()) return QString::fromStdString(json::serialize(v));
  return expression::toStringValue(expression::fromJson(v));
}

// A member that must be text when present.
std::optional<QString> optionalText(const json::object& o, const char* key) {
  // Only a missing member gives no value. A member that is present as JSON null is not text and
  // throws, which makes read() drop the layer.
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw StyleError(QStringLiteral("\"") + QLatin1String(key) + QStringLiteral("\" is not text"));
  return qstr(v->get_string());
}

double zoomOf(const json::object& o, const char* key, double fallback) {
  const json::value* v = o.if_contains(key);
  if (!v) return fallback;
  // Numeric text and booleans count as well, so "5" gives 5 and true gives 1. An array or object,
  // such as a zoom expression, is no number and gives the fallback; the depth of 1 stops the
  // conversion from descending into nested containers.
  const auto n = expression::toNumber(expression::fromJson(*v, 1));
  return n ? *n : fallback;
}

const QString kTypeBackground = QStringLiteral("background");

}  // namespace

// --- Theme ---

std::optional<ColorValue> Theme::backgroundColor(double zoom) const {
  // The first background layer in document order that covers the zoom decides; later ones are not
  // blended in.
  for (const auto& layer : layers) {
    if (layer->type() != ThemeLayerType::Background) continue;
    // The range is half open: with minZoom 5 and maxZoom 10, zoom 5 matches and zoom 10 does not,
    // so adjoining layers never both match.
    if (!(layer->minZoom <= zoom && zoom < layer->maxZoom)) continue;
    // The cast is unchecked and relies on the type() test above.
    const auto& bg = static_cast<const BackgroundThemeLayer&>(*layer);
    const EvalContext context = EvalContext::layer(zoom);
    ColorValue color = bg.color.eval(context);
    double opacity = bg.opacity.eval(context);
    // std::clamp would pass not-a-number through, so it is turned into 0, fully transparent,
    // beforehand.
    opacity = std::isnan(opacity) ? 0 : std::clamp(opacity, 0.0, 1.0);
    // Opacity scales the colour's own alpha: alpha 0.8 with opacity 0.5 gives 0.4.
    if (opacity < 1) color.alpha *= opacity;
    return color;
  }
  return std::nullopt;
}

// --- ThemeReader ---

const json::object& ThemeReader::_map(const json::value* value) {
  // Static because a reference to it is returned. Callers can look up members without checking
  // whether the value was missing or of another type.
  static const json::object empty;
  return value && value->is_object() ? value->get_object() : empty;
}

// A document that is not an object does not fail: it gives a theme without layers and with the id
// "style@0#". Layers keep the document's order.
Theme ThemeReader::read(const json::value& document) const {
  Theme theme;
  const json::object& doc = _map(&document);
  auto part = [&](const char* key, const QString& fallback) {
    const json::value* v = doc.if_contains(key);
    // JSON null is treated like a missing member, so the fallback is used for both.
    return v && !v->is_null() ? textForm(*v) : fallback;
  };
  // A document named Basic with version 8 and no "modified" gets the id "Basic@8#".
  theme.id = part("name", QStringLiteral("style")) + u'@' + part("version", QStringLiteral("0")) + u'#' +
             part("modified", QString());

  const json::value* layers = doc.if_contains("layers");
  if (!layers || !layers->is_array()) return theme;
  Logger& log = loggerOr(logger);
  for (const json::value& item : layers->get_array()) {
    if (!item.is_object()) continue;
    // The try block is inside the loop so that an exception costs only the layer that caused it,
    // and the rest of the style is still read.
    try {
      // A null result means the layer was left out on purpose, hidden or of a type that is not
      // drawn; that is not an error.
      if (auto layer = _readLayer(item.get_object())) theme.layers.push_back(std::move(layer));
    } catch (const std::exception& e) {
      // The id is read again with textForm, which accepts any JSON value, because the exception
      // may have come from an id that is not text.
      const json::value* id = item.get_object().if_contains("id");
      log.warn(QStringLiteral("skipping layer \"") + (id ? textForm(*id) : QString()) + QStringLiteral("\": ") +
               QString::fromUtf8(e.what()));
    }
  }
  return theme;
}

// Returns null for a layer to leave out and throws when "type", "id", "source" or "source-layer"
// is present but not text.
std::shared_ptr<ThemeLayer> ThemeReader::_readLayer(const json::object& layer) const {
  Logger& log = loggerOr(logger);
  const QString type = optionalText(layer, "type").value_or(QString());
  const QString id = optionalText(layer, "id").value_or(QString());

  const json::object& layout = _map(layer.if_contains("layout"));
  // Only the literal text "none" hides a layer; any other value, an expression included, keeps it.
  // Returning here skips the parsing of the filter and properties of hidden layers.
  if (const json::value* vis = layout.if_contains("visibility"); vis && vis->is_string() && vis->get_string() == "none")
    return nullptr;
  const json::object& paint = _map(layer.if_contains("paint"));

  // One parser serves the whole layer, since its errors and used keys are collected over the
  // filter and all properties. Sharing it between layers would mix their keys.
  ExpressionParser parser;
  Expr filter = parser.parseFilter(layer.if_contains("filter"));
  const double minZoom = zoomOf(layer, "minzoom", 0);
  const double maxZoom = zoomOf(layer, "maxzoom", 24);
  const std::optional<QString> source = optionalText(layer, "source");
  const std::optional<QString> sourceLayer = optionalText(layer, "source-layer");

  // P looks in "paint" and L in "layout". A property looked up in the wrong one is simply not
  // found and silently gets its default.
  auto P = [&](const char* key) { return paint.if_contains(key); };
  auto L = [&](const char* key) { return layout.if_contains(key); };
  const ColorValue black = ColorValue::black();
  const ColorValue transparent = ColorValue::transparent();

  std::shared_ptr<ThemeLayer> result;
  if (type == kTypeBackground) {
    auto l = std::make_shared<BackgroundThemeLayer>();
    l->color = _color(parser, P("background-color"), black);
    l->opacity = _double(parser, P("background-opacity"), 1);
    result = l;
  } else if (type == QLatin1String("fill") || type == QLatin1String("fill-extrusion")) {
    // Both types share one layer class and differ in the prefix of their keys: "fill-extrusion"
    // reads "fill-extrusion-color" where "fill" reads "fill-color". The outline and antialias keys
    // below always use the plain "fill" prefix.
    const std::string prefix = type.toStdString();
    auto l = std::make_shared<FillThemeLayer>();
    l->color = _color(parser, paint.if_contains(prefix + "-color"), black);
    l->opacity = _double(parser, paint.if_contains(prefix + "-opacity"), 1);
    // Assigned only when the key is present, so without it the member keeps the initial value its
    // class gives it. The other properties set under such an if work the same way.
    if (const json::value* v = P("fill-outline-color")) l->outlineColor = _color(parser, v, transparent);
    const json::value* aa = P("fill-antialias");
    // Only a literal false turns antialiasing off; a missing value or an expression leaves it on.
    l->antialias = !(aa && aa->is_bool() && !aa->get_bool());
    if (const json::value* v = paint.if_contains(prefix + "-pattern")) l->pattern = _string(parser, v, QString());
    result = l;
  } else if (type == QLatin1String("line")) {
    auto l = std::make_shared<LineThemeLayer>();
    l->color = _color(parser, P("line-color"), black);
    l->width = _double(parser, P("line-width"), 1);
    l->opacity = _double(parser, P("line-opacity"), 1);
    l->gapWidth = _double(parser, P("line-gap-width"), 0);
    if (const json::value* v = P("line-dasharray")) l->dasharray = _numList(parser, v, {});
    l->cap = _string(parser, L("line-cap"), QStringLiteral("butt"));
    l->join = _string(parser, L("line-join"), QStringLiteral("miter"));
    if (const json::value* v = P("line-pattern")) l->pattern = _string(parser, v, QString());
    result = l;
  } else if (type == QLatin1String("circle")) {
    auto l = std::make_shared<CircleThemeLayer>();
    l->radius = _double(parser, P("circle-radius"), 5);
    l->color = _color(parser, P("circle-color"), black);
    l->opacity = _double(parser, P("circle-opacity"), 1);
    l->strokeColor = _color(parser, P("circle-stroke-color"), black);
    l->strokeWidth = _double(parser, P("circle-stroke-width"), 0);
    l->strokeOpacity = _double(parser, P("circle-stroke-opacity"), 1);
    result = l;
  } else if (type == QLatin1String("symbol")) {
    auto l = std::make_shared<SymbolThemeLayer>();
    l->placement = _string(parser, L("symbol-placement"), QStringLiteral("point"));
    l->sortKey = _double(parser, L("symbol-sort-key"), 0);
    l->spacing = _double(parser, L("symbol-spacing"), 250);
    l->textField = _string(parser, L("text-field"), QString());
    l->textSize = _double(parser, L("text-size"), 16);
    // A plain list of names and an expression are both JSON arrays here; _stringList tells them
    // apart.
    l->textFont = _stringList(parser, L("text-font"), {QStringLiteral("Open Sans Regular")});
    l->textMaxWidth = _double(parser, L("text-max-width"), 10);
    l->textLetterSpacing = _double(parser, L("text-letter-spacing"), 0);
    l->textTransform = _string(parser, L("text-transform"), QStringLiteral("none"));
    l->textAnchor = _string(parser, L("text-anchor"), QStringLiteral("center"));
    if (const json::value* v = L("text-variable-anchor")) l->textVariableAnchor = _stringList(parser, v, {});
    l->textRadialOffset = _double(parser, L("text-radial-offset"), 0);
    l->textOffset = _numList(parser, L("text-offset"), {0, 0});
    l->textPadding = _double(parser, L("text-padding"), 2);
    l->textAllowOverlap = _bool(parser, L("text-allow-overlap"), false);
    l->textOptional = _bool(parser, L("text-optional"), false);
    l->textMaxAngle = _double(parser, L("text-max-angle"), 45);
    l->textKeepUpright = _bool(parser, L("text-keep-upright"), true);
    l->textRotationAlignment = _string(parser, L("text-rotation-alignment"), QStringLiteral("auto"));
    if (const json::value* v = L("icon-image")) l->iconImage = _string(parser, v, QString());
    l->iconSize = _double(parser, L("icon-size"), 1);
    l->iconAnchor = _string(parser, L("icon-anchor"), QStringLiteral("center"));
    l->iconOffset = _numList(parser, L("icon-offset"), {0, 0});
    l->iconAllowOverlap = _bool(parser, L("icon-allow-overlap"), false);
    l->iconRotate = _double(parser, L("icon-rotate"), 0);
    l->iconRotationAlignment = _string(parser, L("icon-rotation-alignment"), QStringLiteral("auto"));
    l->textColor = _color(parser, P("text-color"), black);
    l->textHaloColor = _color(parser, P("text-halo-color"), transparent);
    l->textHaloWidth = _double(parser, P("text-halo-width"), 0);
    l->textOpacity = _double(parser, P("text-opacity"), 1);
    l->iconOpacity = _double(parser, P("icon-opacity"), 1);
    l->iconColor = _color(parser, P("icon-color"), black);
    l->iconHaloColor = _color(parser, P("icon-halo-color"), transparent);
    l->iconHaloWidth = _double(parser, P("icon-halo-width"), 0);
    result = l;
  } else if (type == QLatin1String("raster")) {
    auto l = std::make_shared<RasterThemeLayer>();
    l->opacity = _double(parser, P("raster-opacity"), 1);
    l->brightnessMin = _double(parser, P("raster-brightness-min"), 0);
    l->brightnessMax = _double(parser, P("raster-brightness-max"), 1);
    l->contrast = _double(parser, P("raster-contrast"), 0);
    l->saturation = _double(parser, P("raster-saturation"), 0);
    l->hueRotate = _double(parser, P("raster-hue-rotate"), 0);
    result = l;
  } else if (type == QLatin1String("hillshade") || type == QLatin1String("heatmap") || type == QLatin1String("sky")) {
    // These types are recognised but not drawn, so they are logged as information; a type that is
    // unknown or missing gets a warning below.
    log.info(QStringLiteral("layer \"") + id + QStringLiteral("\": type \"") + type + QStringLiteral("\" not supported, skipped"));
    return nullptr;
  } else {
    log.warn(QStringLiteral("layer \"") + id + QStringLiteral("\": unknown type \"") + type + QStringLiteral("\", skipped"));
    return nullptr;
  }

  // Errors collected by the parser are only logged, and the layer is kept. They can be reported
  // only now, as each property read above may add some.
  for (const QString& e : parser.errors) log.warn(QStringLiteral("layer \"") + id + QStringLiteral("\": ") + e);

  // The result is never null from here on, because the branches that make no layer have returned.
  result->id = id;
  result->minZoom = minZoom;
  result->maxZoom = maxZoom;
  result->filter = std::move(filter);
  // The filter's JSON text is kept beside the compiled form; a layer without a filter leaves it at
  // its initial value.
  if (const json::value* f = layer.if_contains("filter")) result->filterSource = QString::fromStdString(json::serialize(*f));
  // A background layer takes no source even when the document gives one, and a raster layer takes
  // a source but no source layer.
  if (result->type() != ThemeLayerType::Background) {
    result->source = source;
    if (result->type() != ThemeLayerType::Raster) result->sourceLayer = sourceLayer;
    // Has to come after all properties are parsed, or keys used by later ones would be missing.
    // When the parser reports that all properties are read, no list of keys is stored.
    if (!parser.readsAllProperties) result->propertyKeys = parser.usedKeys;
  }
  return result;
}

// --- value to property ---

BoolProp ThemeReader::_bool(ExpressionParser& parser, const json::value* v, bool def) {
  if (!v) return BoolProp::constant(def);
  if (v->is_bool()) return BoolProp::constant(v->get_bool());
  auto c = parser.parseForProperty(*v);
  return BoolProp(std::move(c.expr), def, c.zoomOnly);
}

DoubleProp ThemeReader::_double(ExpressionParser& parser, const json::value* v, double def) {
  if (!v) return DoubleProp::constant(def);
  // Boost.JSON keeps signed, unsigned and floating numbers as separate kinds, so each needs its
  // own test. Text such as "3" is no literal here and goes to the parser.
  if (v->is_int64()) return DoubleProp::constant(double(v->get_int64()));
  if (v->is_uint64()) return DoubleProp::constant(double(v->get_uint64()));
  if (v->is_double()) return DoubleProp::constant(v->get_double());
  auto c = parser.parseForProperty(*v);
  return DoubleProp(std::move(c.expr), def, c.zoomOnly);
}

ColorProp ThemeReader::_color(ExpressionParser& parser, const json::value* v, ColorValue def) {
  if (!v) return ColorProp::constant(def);
  if (v->is_string()) {
    // Text that is not a readable colour falls through to the parser instead of becoming the
    // default here. An array is not tried as a channel list either, since it may be an expression.
    if (const auto col = expression::toColor(StyleValue::string(qstr(v->get_string())))) return ColorProp::constant(*col);
  }
  auto c = parser.parseForProperty(*v);
  return ColorProp(std::move(c.expr), def, c.zoomOnly);
}

StringProp ThemeReader::_string(ExpressionParser& parser, const json::value* v, const QString& def) {
  if (!v) return StringProp::constant(def);
  if (v->is_string()) {
    const QString text = qstr(v->get_string());
    // Without a brace there can be no token, so the text is constant.
    if (!text.contains(u'{')) return StringProp::constant(text);
    // The last argument is false because tokens read feature properties, so the value does not
    // depend on zoom alone.
    return StringProp(_tokenExpr(parser, text), def, false);
  }
  auto c = parser.parseForProperty(*v);
  return StringProp(std::move(c.expr), def, c.zoomOnly);
}

StringListProp ThemeReader::_stringList(ExpressionParser& parser, const json::value* v, const QStringList& def) {
  if (!v) return StringListProp::unset(def);
  // An empty array has no first element to test below, so it is left to the parser.
  if (v->is_array() && !v->get_array().empty()) {
    const json::array& a = v->get_array();
    const bool allText = std::all_of(a.begin(), a.end(), [](const json::value& e) { return e.is_string(); });
    // An expression is an array that starts with an operator name. ["Open Sans Regular","Noto
    // Sans"] becomes a constant list, whereas an array of texts whose first is an operator name is
    // compiled.
    if (allText && !ExpressionParser::isOperatorName(qstr(a[0].get_string()))) {
      QStringList list;
      for (const json::value& e : a) list.append(qstr(e.get_string()));
      return StringListProp::constant(list);
    }
  }
  auto c = parser.parseForProperty(*v);
  return StringListProp(std::move(c.expr), def, c.zoomOnly);
}

NumListProp ThemeReader::_numList(ExpressionParser& parser, const json::value* v, const QList<double>& def) {
  if (!v) return NumListProp::unset(def);
  if (v->is_array() && !v->get_array().empty()) {
    const json::array& a = v->get_array();
    // Unlike with text lists there is no ambiguity, as an operator name is text: [2,4] is a
    // constant, and one element that is not a number sends the whole array to the parser.
    const bool allNumbers = std::all_of(a.begin(), a.end(), [](const json::value& e) { return e.is_number(); });
    if (allNumbers) {
      QList<double> list;
      for (const json::value& e : a) list.append(e.to_number<double>());
      return NumListProp::constant(list);
    }
  }
  auto c = parser.parseForProperty(*v);
  return NumListProp(std::move(c.expr), def, c.zoomOnly);
}

// Turns text such as "{a} - {b}" into an evaluator. Here the pieces are "", " - " and "" and the
// keys are a and b, so a feature with a=1 and b=2 gives "1 - 2".
Expr ThemeReader::_tokenExpr(ExpressionParser& parser, const QString& text) {
  // Matches of "\{([^{}]+)\}", left to right.
  QStringList pieces;  // literal text before, between and after the tokens
  QStringList keys;
  qsizetype literalStart = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    if (text[i] != u'{') {
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    while (j < n && text[j] != u'{' && text[j] != u'}') ++j;
    // A token needs a closing brace and at least one character inside, so "{}" stays literal text.
    if (j < n && text[j] == u'}' && j > i + 1) {
      pieces.append(text.mid(literalStart, i - literalStart));
      keys.append(text.mid(i + 1, j - i - 1));
      literalStart = j + 1;
      i = j + 1;
    } else {
      // Moves on by one character only, because the scan may have stopped at another opening brace
      // that starts a real token: "{x{y}" gives the literal "{x" and the key y.
      ++i;
    }
  }
  // Reached for text with braces but no complete token, such as "a{b"; it is kept unchanged.
  if (keys.isEmpty()) return expression::constExpr(StyleValue::string(text));
  // The tail is added even when empty, so there is always one piece more than there are keys. The
  // loop that joins them indexes pieces[i + 1] and depends on this.
  pieces.append(text.mid(literalStart));
  // The parser never sees this text itself, so it has to be told which properties the tokens read.
  for (const QString& k : keys) parser._refProp(k);
  auto valueOf = [](const EvalContext& c, const QString& key) {
    const StyleValue* p = c.properties->find(key);
    // A property the feature does not have becomes empty text; the literal text around it remains.
    return p ? expression::toStringValue(*p) : QString();
  };
  // A lone token such as "{name}" has nothing to join, so its value is returned directly. The
  // result is the same as that of the general case below.
  if (keys.size() == 1 && pieces.front().isEmpty() && pieces.back().isEmpty()) {
    const QString key = keys.front();
    return Expr::fn([key, valueOf](const EvalContext& c) { return StyleValue::string(valueOf(c, key)); });
  }
  // The pieces and keys are captured by value because the evaluator outlives this call.
  return Expr::fn([pieces, keys, valueOf](const EvalContext& c) {
    QString out = pieces.front();
    for (qsizetype i = 0; i < keys.size(); ++i) {
      out += valueOf(c, keys[i]);
      out += pieces[i + 1];
    }
    return StyleValue::string(out);
  });
}

}  // namespace tilvex
