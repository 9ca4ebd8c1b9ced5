'use strict';
// Heat frames by kind at 1080 x 1920, 10^4 / 10^5 / 10^6 random points in view: a still frame
// (camera and data as the frame before), a panned frame (2 px further), a zoom step (0.1, so
// the weights are recomputed), each the second of two of its kind, against an empty map's
// frame of the same camera. Then the GL work of each kind from the counting copy of the module.
// All maps take turns round by round. renderFrame ends with glFinish. Then the whole
// addHeatOverlay call for 10^6 notes (typed and as objects) against the floor module, and the
// malloc heap a 10^6-point heat map in view holds.
const path = require('path');
const { loadNative, buildDir } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const data = require('./lib/data');

const { engine, vis } = loadNative();
const bench = require(path.join(buildDir, 'vzbench.node'));
const floor = require(path.join(buildDir, 'floor.node'));
const W = 1080, H = 1920;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const EUROPE = { lat: 50, lng: 10, zoom: 4.5, tilt: 0 };
const GRADIENT = {
  colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'],
  colorPoints: [0, 0.25, 0.5, 0.75, 1], colorMapSize: 256,
};
const heatOptions = (notes) => ({
  notes, ...GRADIENT, radius: 18, sample: 2, level: 1, zIndex: 0, opacity: 0.9, visible: true,
  minZoom: 1, maxZoom: 20, maxHeight: 100, maxIntensity: 10, minIntensity: 0, intensityFlag: true,
  draw3D: false, mAnimate: false, mAnimateDuration: 1000,
});
const KINDS = ['still', 'pan', 'zoom'];
const now = () => process.hrtime.bigint();
const ms = (t0) => Number(now() - t0) / 1e6;
const median = (a) => { const s = [...a].sort((x, y) => x - y); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

function cameras(kind) {
  const px = 360 / (256 * 2 ** EUROPE.zoom);
  if (kind === 'still') return [EUROPE, EUROPE];
  if (kind === 'pan') return [{ ...EUROPE, lng: EUROPE.lng + 2 * px }, { ...EUROPE, lng: EUROPE.lng + 4 * px }];
  return [{ ...EUROPE, zoom: EUROPE.zoom + 0.1 }, { ...EUROPE, zoom: EUROPE.zoom + 0.2 }];
}

// Back to the base camera and the first frame of the kind (drawn, not measured), then the
// second frame of the kind with `measure` around it.
function secondFrameOf(map, kind, measure) {
  engine.setCamera(map, EUROPE);
  engine.renderFrame(map);
  const [a, b] = cameras(kind);
  engine.setCamera(map, a);
  engine.renderFrame(map);
  engine.setCamera(map, b);
  return measure(() => engine.renderFrame(map));
}

function timedFrame(map, kind) {
  return secondFrameOf(map, kind, (draw) => {
    const t0 = now();
    draw();
    return ms(t0);
  });
}

function gpuOf(notes) {
  const cv = bench.vis;
  const map = maps.createBasemapMap({ width: W, height: H, ...EUROPE, resolution: '110m' });
  cv.init(map);
  cv.addHeatOverlay(map, heatOptions(notes), {});
  const out = {};
  for (const kind of KINDS)
    out[kind] = secondFrameOf(map, kind, (draw) => {
      bench.gpuReset(W, H);
      draw();
      return bench.gpuWork();
    });
  cv.destroy(map);
  engine.destroyMap(map);
  return out;
}

function main() {
  const view = data.viewRect(EUROPE.lat, EUROPE.lng, EUROPE.zoom, W, H);
  const sets = [[1e4, 3], [1e5, 4], [1e6, 5]].map(([n, seed]) => {
    const set = data.uniformPoints(n, seed, view);
    const distinct = data.distinctCount(set.xy);
    if (distinct < n) throw new Error(`heat, ${n} points: only ${distinct} distinct`);
    return { n, set };
  });
  const make = (notes) => {
    const map = maps.createBasemapMap({ width: W, height: H, ...EUROPE, resolution: '110m' });
    vis.init(map);
    if (notes && !(vis.addHeatOverlay(map, heatOptions(notes), {}) > 0)) throw new Error('heat refused');
    engine.renderFrame(map);
    return map;
  };
  const bare = { name: 'bare basemap', map: make(null), t: { still: [], pan: [], zoom: [] } };
  const heats = sets.map(({ n, set }) => ({ name: `heat, 10^${Math.log10(n)} points in view`, map: make(set.notes),
    t: { still: [], pan: [], zoom: [] } }));
  const all = [bare, ...heats];
  for (let r = 0; r < ROUNDS; r++)
    for (const kind of KINDS)
      for (const c of all) { if (global.gc) global.gc(); c.t[kind].push(timedFrame(c.map, kind)); }
  if (process.env.BENCH_PNG_DIR)
    all.forEach((c, k) => engine.writePNG(c.map, path.join(process.env.BENCH_PNG_DIR, `heat-frame-${k}.png`)));
  for (const c of all) { vis.destroy(c.map); engine.destroyMap(c.map); }

  const f = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
  console.log(`heat frames at ${W} x ${H}, ${ROUNDS} rounds (min / median ms); ratio to the bare basemap's frame of the same kind`);
  console.log('| case | frame | ours min | ours med | bare min | bare med | ratio min | ratio med |');
  console.log('| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |');
  for (const c of heats)
    for (const kind of KINDS) {
      const a = c.t[kind], b = bare.t[kind];
      const label = kind === 'still' ? 'still frame' : kind === 'pan' ? 'panned frame (2 px)' : 'zoom step 0.1 (recompute)';
      console.log(`| ${c.name} | ${label} | ${f(Math.min(...a))} | ${f(median(a))} | ${f(Math.min(...b))} | ${f(median(b))} | `
        + `${(Math.min(...a) / Math.min(...b)).toFixed(2)} | ${(median(a) / median(b)).toFixed(2)} |`);
    }
  const keys = ['drawCalls', 'vertices', 'triangles', 'bytesUploaded', 'fullScreenQuads', 'clears', 'frameTargetsAllocated'];
  console.log(`\nGL work of one heat frame by kind (counting copy of the module, basemap excluded):`);
  console.log(`| case | frame | ${keys.join(' | ')} |`);
  console.log(`| --- | --- |${keys.map(() => ' ---: ').join('|')}|`);
  for (const { n, set } of sets) {
    const g = gpuOf(set.notes);
    for (const kind of KINDS) console.log(`| heat, 10^${Math.log10(n)} in view | ${kind} | ${keys.map((k) => g[kind][k]).join(' | ')} |`);
  }
}

// The whole add a user waits for (the call alone, then removed untimed) against the floor.
function addRows() {
  const set = data.uniformPoints(1e6, 1);
  const triples = new Float64Array(3 * set.n);
  set.notes.forEach((p, i) => { triples[3 * i] = p.lat; triples[3 * i + 1] = p.lng; triples[3 * i + 2] = p.intensity; });
  const map = maps.createBasemapMap({ width: 400, height: 400, ...EUROPE, resolution: '110m' });
  vis.init(map);
  engine.renderFrame(map);
  const timeIt = (fn) => { if (global.gc) global.gc(); const t0 = now(); const v = fn(); return [ms(t0), v]; };
  const rows = [
    ['10^6 typed heat add (whole call)', 'floor: sum of the Float64Array', triples, () => floor.sumTyped(triples)],
    ['10^6 object heat add (whole call)', 'floor module', set.notes, () => floor.sumNotes(set.notes)],
  ];
  console.log('\n| work | against | ours min | ours med | floor min | floor med | ratio min | ratio med |');
  console.log('| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |');
  for (const [work, against, notes, peer] of rows) {
    const a = [], b = [];
    for (let r = 0; r < ROUNDS; r++) {
      const [t, id] = timeIt(() => vis.addHeatOverlay(map, heatOptions(notes), {}));
      if (!(id > 0)) throw new Error(`${work}: refused`);
      vis.removeHeatOverlay(map, id);
      a.push(t);
      b.push(timeIt(peer)[0]);
    }
    console.log(`| ${work} | ${against} | ${Math.min(...a).toFixed(1)} | ${median(a).toFixed(1)} | ${Math.min(...b).toFixed(1)} | `
      + `${median(b).toFixed(1)} | ${(Math.min(...a) / Math.min(...b)).toFixed(2)} | ${(median(a) / median(b)).toFixed(2)} |`);
  }
  vis.destroy(map);
  engine.destroyMap(map);
}

// Heap in use (malloc) for 10^6 points in view, after a 10^4-point map was added and removed so
// that what the driver sets up once is not counted; then after removal, and after a second round.
function memoryRows() {
  const view = data.viewRect(EUROPE.lat, EUROPE.lng, EUROPE.zoom, W, H);
  const set = data.uniformPoints(1e6, 5, view);
  const map = maps.createBasemapMap({ width: W, height: H, ...EUROPE, resolution: '110m' });
  vis.init(map);
  const heap = () => { if (global.gc) { global.gc(); global.gc(); } bench.trim(); return bench.heapInUse(); };
  const round = (notes) => {
    const id = vis.addHeatOverlay(map, heatOptions(notes), {});
    for (let f = 0; f < 3; f++) engine.renderFrame(map);
    const held = heap();
    vis.removeHeatOverlay(map, id);
    engine.renderFrame(map);
    return { held, removed: heap() };
  };
  for (let f = 0; f < 3; f++) engine.renderFrame(map);
  round(set.notes.slice(0, 1e4));
  const before = heap();
  const first = round(set.notes);
  const second = round(set.notes);
  vis.destroy(map);
  engine.destroyMap(map);
  const per = (v) => ((v - before) / set.n).toFixed(1);
  console.log(`\n10^6 heat points in view, malloc heap in use per point: ${per(first.held)} B held after three frames `
    + `(target ≤ 64), ${per(first.removed)} B after removal, ${per(second.removed)} B after a second add and removal`);
}

main();
addRows();
memoryRows();
