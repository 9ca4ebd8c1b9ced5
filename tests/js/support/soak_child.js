'use strict';
// Runs add / update / remove cycles, one overlay type after another, with frames in between and prints,
// as one JSON line, resident memory and live GL names at the start, after warm-up and at the
// end. Started by the soak test with the GL counter library preloaded.
const { loadNative } = require('../../../scripts/lib/native');
const { availableKinds } = require('./overlay_kinds');

const { engine, vis } = loadNative();
const cycles = Number(process.argv[2] || 10000);
const warmup = Math.min(cycles, Number(process.argv[3] || 500));

const map = engine.createMap({ width: 64, height: 64, lat: 0, lng: 0, zoom: 12 });
engine.setBasemap(map, { background: '#dfe6ee', lines: [] });
vis.init(map);
const kinds = availableKinds(vis);
const listener = { onVisOverlayLoaded() {} };

function sample() {
  if (global.gc) global.gc();
  return { rss: process.memoryUsage().rss, gl: engine.glObjectCounts() };
}

engine.renderFrame(map);
const start = sample();
let warm = null;
const glAfterRemove = [];
const samples = [];
for (let i = 0; i < cycles; i++) {
  const k = kinds[i % kinds.length];
  const id = vis[k.add](map, k.options(engine), listener);
  if (typeof id !== 'number' || id < 0) throw new Error(`${k.name}: add returned ${id}`);
  engine.renderFrame(map);
  vis[k.update](map, id, k.options(engine));
  engine.renderFrame(map);
  vis[k.remove](map, id);
  engine.renderFrame(map);
  if (i % 1000 === 999) engine.takeLogs();
  if (i + 1 === warmup) warm = sample();
  if ((i + 1) % Math.max(1, Math.floor(cycles / 10)) === 0) {
    glAfterRemove.push(engine.glObjectCounts());
    samples.push(process.memoryUsage().rss);
  }
}
const end = sample();
engine.takeLogs();
vis.destroy(map);
engine.destroyMap(map);
process.stdout.write(JSON.stringify({ kinds: kinds.map((k) => k.name), cycles, warmup, start, warm, end, glAfterRemove, samples }) + '\n');
