// The demo sprite sheet: a round marker per landmark kind, drawn with anti-aliased
// shapes, as a 1x and a 2x sheet with their JSON indexes.
import { encodePng } from './png.js';

const ICONS = [
  ['ferry', [25, 118, 210], 'wave'],
  ['rail', [96, 96, 110], 'bar'],
  ['landmark', [191, 54, 12], 'triangle'],
  ['mosque', [0, 121, 107], 'dome'],
  ['market', [245, 124, 0], 'square'],
  ['park', [56, 142, 60], 'dot'],
  ['depot', [106, 27, 154], 'square'],
];

function shapeCoverage(kind, u, v) {
  // u, v in -1 .. 1 inside the marker
  switch (kind) {
    case 'wave': return Math.abs(v - 0.25 * Math.sin(u * 4)) < 0.18 && Math.abs(u) < 0.6;
    case 'bar': return Math.abs(v) < 0.18 && Math.abs(u) < 0.55;
    case 'triangle': return v > -0.5 && v < 0.45 && Math.abs(u) < (v + 0.5) * 0.6;
    case 'dome': return (u * u + (v - 0.15) * (v - 0.15) < 0.22 && v < 0.15) || (Math.abs(u) < 0.5 && v >= 0.15 && v < 0.35);
    case 'square': return Math.abs(u) < 0.38 && Math.abs(v) < 0.38;
    default: return u * u + v * v < 0.12;
  }
}

function drawSheet(ratio) {
  const size = 18 * ratio;
  const width = size * ICONS.length + size; // the last cell holds the SDF dot
  const height = size;
  const rgba = new Uint8Array(width * height * 4);
  const index = {};
  const samples = 4;
  ICONS.forEach(([name, colour, kind], i) => {
    const x0 = i * size;
    for (let y = 0; y < size; y += 1) {
      for (let x = 0; x < size; x += 1) {
        let disc = 0;
        let glyph = 0;
        let ring = 0;
        for (let sy = 0; sy < samples; sy += 1) {
          for (let sx = 0; sx < samples; sx += 1) {
            const u = ((x + (sx + 0.5) / samples) / size) * 2 - 1;
            const v = ((y + (sy + 0.5) / samples) / size) * 2 - 1;
            const r = Math.hypot(u, v);
            if (r < 0.92) disc += 1;
            if (r >= 0.8 && r < 0.92) ring += 1;
            if (r < 0.8 && shapeCoverage(kind, u / 0.8, v / 0.8)) glyph += 1;
          }
        }
        const n = samples * samples;
        const a = disc / n;
        const white = (glyph + ring) / Math.max(1, disc);
        const o = ((y * width) + x0 + x) * 4;
        rgba[o] = Math.round(colour[0] * (1 - white) + 255 * white);
        rgba[o + 1] = Math.round(colour[1] * (1 - white) + 255 * white);
        rgba[o + 2] = Math.round(colour[2] * (1 - white) + 255 * white);
        rgba[o + 3] = Math.round(255 * a);
      }
    }
    index[name] = { x: x0, y: 0, width: size, height: size, pixelRatio: ratio };
  });
  // An SDF dot: alpha holds the distance field with the edge at 0.75.
  const x0 = ICONS.length * size;
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const d = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2);
      const o = ((y * width) + x0 + x) * 4;
      rgba[o] = 0; rgba[o + 1] = 0; rgba[o + 2] = 0;
      rgba[o + 3] = Math.max(0, Math.min(255, Math.round(255 * (0.75 + (0.6 - d) * 0.5))));
    }
  }
  index.dot = { x: x0, y: 0, width: size, height: size, pixelRatio: ratio, sdf: true };
  return { png: encodePng(width, height, rgba), index };
}

let cache = null;
export function spriteSheets() {
  cache ??= { 1: drawSheet(1), 2: drawSheet(2) };
  return cache;
}
