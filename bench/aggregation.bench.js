'use strict';
// Aggregation maps at phone size (1080 x 1920): the time an add takes (reading the points and
// building the bins), the bins' share of it, and the time per frame at city zoom, standing and
// panning, for the world's cities and for a million random distinct points. renderFrame ends
// with glFinish, so a frame's time includes the GPU's work; the basemap-only frame is given too.
const { loadNative } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const geo = require('../scripts/lib/geo');

const { engine, vis } = loadNative();
const W = 1080, H = 1920;
const FRAMES = Number(process.env.AGG_BENCH_FRAMES || 20);

const CLASSES = {
  colors: ['#fffff3b0', '#fffee087', '#fffec44f', '#fffe9929', '#ffec7014', '#ffd94801', '#ffcc2a1e', '#ffa50f15'],
  colorPoints: [0, 0.01, 0.03, 0.06, 0.1, 0.17, 0.27, 0.42],
};

function options(nodes, extra = {}) {
  return {
    nodes, type: 0, size: 500, gap: 50, opacity: 1, visibility: true, minZoom: 1, maxZoom: 20, displayLevel: 1,
    ...CLASSES, draw3D: true, minHeight: 0, maxHeight: 300, minIntensity: 0, maxIntensity: 1e6, rangeFlag: true,
    mAnimate: false, mAnimateDuration: 0, ...extra,
  };
}

function cityNodes() {
  return geo.worldCities().map((c) => ({ lat: c.lat, lng: c.lng, intensity: c.population }));
}

// Deterministic, so runs compare; distinct positions, as the count claims. (An LCG computed in
// doubles, seed * 1103515245 + 12345, loses its low bits above 2^53 and repeats after some
// 16,000 values.)
function randomNodes(n, [w, s, e, north]) {
  let seed = 12345;
  const next = () => {  // mulberry32
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const out = [];
  const seen = new Set();
  while (out.length < n) {
    const p = { lat: s + (north - s) * next(), lng: w + (e - w) * next(), intensity: 1 + 9 * next() };
    const key = `${p.lat},${p.lng}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(p);
  }
  if (seen.size !== n) throw new Error('points are not distinct');
  return out;
}

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

function frames(map, n, move) {
  const t0 = process.hrtime.bigint();
  for (let f = 0; f < n; f++) {
    if (move) move(f);
    engine.renderFrame(map);
  }
  return ms(t0) / n;
}

// The fastest of a few runs of fn (each after a collection), against the collector's noise.
function fastest(runs, fn) {
  let best = Infinity;
  for (let i = 0; i < runs; i++) {
    if (global.gc) global.gc();
    const t0 = process.hrtime.bigint();
    fn(i === runs - 1);
    best = Math.min(best, ms(t0));
  }
  return best;
}

function measure(name, nodes, camera, extra) {
  const map = maps.createBasemapMap({ width: W, height: H, ...camera, resolution: '10m', bbox: [camera.lng - 3, camera.lat - 3, camera.lng + 3, camera.lat + 3] });
  vis.init(map);
  frames(map, 5);  // basemap and GL warm-up outside the figures
  const basemapMs = frames(map, FRAMES);
  // Reading alone: a size of 0 builds no cells (the points are only freed).
  const readMs = fastest(3, () => vis.removeAggregationOverlay(map, vis.addAggregationOverlay(map, options(nodes, { ...extra, size: 0 }), {})));
  let id = -1;
  const addMs = fastest(3, (last) => {
    id = vis.addAggregationOverlay(map, options(nodes, extra), {});
    if (!last) vis.removeAggregationOverlay(map, id);
  });
  const first = engine.renderFrame(map);
  if (!first.drawn || !(id > 0)) throw new Error(`${name}: nothing drawn`);
  const frameMs = frames(map, FRAMES);
  const cam = engine.getCamera(map);
  const panMs = frames(map, FRAMES, (f) => engine.setCamera(map, { lng: cam.lng + 0.002 * (f + 1) }));
  vis.destroy(map);
  engine.destroyMap(map);
  return { name, points: nodes.length, addMs, binMs: addMs - readMs, basemapMs, frameMs, panMs };
}

function main() {
  const paris = { lat: 48.85, lng: 2.35, zoom: 11, tilt: 45 };
  const rows = [];
  const cities = cityNodes();
  rows.push(measure('world cities, hexagons 500 m', cities, paris, {}));
  rows.push(measure('world cities, squares 500 m, flat', cities, { ...paris, tilt: 0 }, { type: 1, draw3D: false }));
  const random = randomNodes(1000000, [2.0, 48.6, 2.7, 49.1]);
  rows.push(measure('1,000,000 random round Paris', random, paris, { maxIntensity: 200 }));
  rows.push(measure('1,000,000 random world-wide', randomNodes(1000000, [-180, -80, 180, 80]), paris, { size: 20000, maxIntensity: 50 }));
  console.log(`aggregation maps at ${W} x ${H}, zoom 11 over Paris, ${FRAMES} frames each; renderer: `
    + `${process.env.GALLIUM_DRIVER || 'Mesa (default)'}`);
  console.log('case                                  points   add ms  bins ms  basemap frame ms  frame ms  panning frame ms');
  for (const r of rows) {
    console.log(`${r.name.padEnd(36)} ${String(r.points).padStart(8)} ${r.addMs.toFixed(0).padStart(8)} `
      + `${r.binMs.toFixed(0).padStart(8)} ${r.basemapMs.toFixed(1).padStart(17)} ${r.frameMs.toFixed(1).padStart(9)} `
      + `${r.panMs.toFixed(1).padStart(17)}`);
  }
}

main();
