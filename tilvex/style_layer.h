#pragma once
// The public surface for a map view's base layer drawn from a style: the layer
// configuration the program's views use (layerConfigForStyle over the style's tile
// sources, with the worker count and cache sizes of StyleTileSourcesOptions), the layer
// itself (VectorTileLayer) and the font family of the labels (setLabelFontFamily).
// A program includes this, map_camera.h, the view's headers (view/) and the interfaces it
// implements (style/style_reader.h, sources/http.h, core/logger.h), never the engine's
// inner folders.

#include "tilvex/grid/style_tile_sources.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/vector_tile_layer.h"
