#!/usr/bin/env node
// Writes the demo map's PMTiles archive to a file:
//   node src/mapdata/cli.js out.pmtiles [standard|deep|small]
import { writeFileSync } from 'node:fs';
import { archive } from './index.js';

const [out, kind = 'standard'] = process.argv.slice(2);
if (!out) {
  process.stderr.write('usage: cli.js out.pmtiles [standard|deep|small]\n');
  process.exit(2);
}
const bytes = archive(kind);
writeFileSync(out, bytes);
process.stdout.write(`wrote ${bytes.length} bytes to ${out}\n`);
