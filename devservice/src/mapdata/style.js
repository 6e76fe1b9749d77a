// The demo map style document and its TileJSON. Every address in
// them is relative, so the same documents serve whatever host and port the stand-in has.

const ATTRIBUTION =
  '<a href="https://www.soest.hawaii.edu/pwessel/gshhg/">GSHHG</a> kıyı çizgisi &copy; Velmora örnek sokak ağı';

export function tileJson() {
  return {
    tilejson: '3.0.0',
    name: 'Velmora İstanbul',
    tiles: ['tiles/{z}/{x}/{y}.pbf'],
    minzoom: 10,
    maxzoom: 16,
    bounds: [28.85, 40.93, 29.2, 41.13],
    center: [29.02, 41.02, 12],
    attribution: ATTRIBUTION,
    vector_layers: [
      { id: 'land', fields: { class: 'String' } },
      { id: 'roads', fields: { class: 'String', name: 'String' } },
      { id: 'places', fields: { class: 'String', name: 'String' } },
      { id: 'pois', fields: { name: 'String', icon: 'String' } },
    ],
  };
}

const roadWidth = (base) => ['interpolate', ['exponential', 1.6], ['zoom'], 10, base * 0.3, 14, base, 17, base * 4];

function layers() {
  return [
    { id: 'water', type: 'background', paint: { 'background-color': '#aad3ec' } },
    { id: 'land', type: 'fill', source: 'velmora', 'source-layer': 'land', paint: { 'fill-color': '#f3efe6' } },
    {
      id: 'road-casing', type: 'line', source: 'velmora', 'source-layer': 'roads', minzoom: 12,
      filter: ['in', ['get', 'class'], ['literal', ['primary', 'secondary']]],
      layout: { 'line-cap': 'round', 'line-join': 'round' },
      paint: { 'line-color': '#d9c7a3', 'line-width': roadWidth(4.2) },
    },
    {
      id: 'road-minor', type: 'line', source: 'velmora', 'source-layer': 'roads',
      filter: ['in', ['get', 'class'], ['literal', ['residential', 'tertiary']]],
      layout: { 'line-cap': 'round', 'line-join': 'round' },
      paint: { 'line-color': '#ffffff', 'line-width': roadWidth(2) },
    },
    {
      id: 'road-major', type: 'line', source: 'velmora', 'source-layer': 'roads',
      filter: ['in', ['get', 'class'], ['literal', ['primary', 'secondary']]],
      layout: { 'line-cap': 'round', 'line-join': 'round' },
      paint: {
        'line-color': ['match', ['get', 'class'], 'primary', '#f7c873', '#fde3a7'],
        'line-width': roadWidth(3),
      },
    },
    {
      id: 'road-names', type: 'symbol', source: 'velmora', 'source-layer': 'roads', minzoom: 14,
      layout: {
        'symbol-placement': 'line', 'text-field': '{name}', 'text-size': 11,
        'text-font': ['Noto Sans Regular'], 'text-max-angle': 30,
      },
      paint: { 'text-color': '#5a5146', 'text-halo-color': '#ffffff', 'text-halo-width': 1.2 },
    },
    {
      id: 'pois', type: 'symbol', source: 'velmora', 'source-layer': 'pois', minzoom: 14,
      layout: {
        'icon-image': '{icon}', 'icon-size': 1, 'text-field': ['get', 'name'], 'text-size': 11,
        'text-anchor': 'top', 'text-offset': [0, 1.1], 'text-optional': true,
      },
      paint: { 'text-color': '#3d3a36', 'text-halo-color': '#ffffff', 'text-halo-width': 1 },
    },
    {
      id: 'places', type: 'symbol', source: 'velmora', 'source-layer': 'places',
      layout: {
        'text-field': '{name}',
        'text-size': ['match', ['get', 'class'], 'district', 15, 12],
        'text-font': ['Noto Sans Bold'],
        'text-transform': 'uppercase', 'text-letter-spacing': 0.08,
      },
      paint: { 'text-color': '#4b4f58', 'text-halo-color': 'rgba(255,255,255,0.85)', 'text-halo-width': 1.5 },
    },
  ];
}

/**
 * The style document; `pmtiles` reads the same tiles out of the archive instead, `both`
 * names the archive as a second source beside the TileJSON one.
 */
export function styleDocument({ pmtiles = false, both = false } = {}) {
  return {
    version: 8,
    name: 'Velmora İstanbul',
    center: [29.02, 41.02],
    zoom: 12,
    sprite: 'sprites/sprite',
    sources: {
      velmora: pmtiles
        ? { type: 'vector', url: 'pmtiles://istanbul.pmtiles', attribution: ATTRIBUTION }
        : { type: 'vector', url: 'tiles.json' },
      ...(both ? { archive: { type: 'vector', url: 'pmtiles://istanbul.pmtiles', attribution: ATTRIBUTION } } : {}),
    },
    layers: layers(),
  };
}
