#pragma once
// The one map style of the run, shared by every map. A read that fails or gives no style
// is forgotten, so the next call reads again; a style that arrived stays for the run.

#include "core/async.h"
#include "tilvex/style/style_reader.h"

#include <QString>

#include <functional>

namespace tilvex {
class MapView;
}  // namespace tilvex

namespace map {

// A null style means the read gave none: the map shows without a base layer.
using StyleLoader = std::function<Task<tilvex::StylePtr>()>;

// Replaces the loader (tests, other hosts); a new loader never joins the old one's read.
void setStyleLoader(StyleLoader loader);
// Back to the default loader.
void resetStyleLoader();

// The shared style future; retry starts a new read even when one is shared.
Task<tilvex::StylePtr> sharedMapStyle(bool retry = false);
// A shared read exists (running or with a style).
bool hasSharedStyle();
// Reads started so far by sharedMapStyle (tests).
int styleReadCount();

// The map host: VELMORA_MAP_HOST, else the maker's map host.
QString mapHost();
// The default loader: label font "Noto Sans", then the style document "/style.json" of
// the map host through the program's map transport, cached for 12 hours.
Task<tilvex::StylePtr> defaultStyleLoad();

// Gives the view its tile layer over the style, as every map of the program draws it (two
// workers, the disk and memory caches, 150 ms fades); nothing when the style is null or
// the view has its layer already.
void installTileLayer(tilvex::MapView& view, const tilvex::StylePtr& style);

}  // namespace map
