'use strict';
// Scatter plots at phone size (1080 x 1920): the time per frame for 100,000 dots and for
// 100,000 bitmaps, all in view, standing still and panning. renderFrame ends with glFinish, so
// a frame's time includes the GPU's work.
const { loadNative } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const { frameTimes, mulberry32, distinctCount } = require('./lib/data');

const { engine, vis } = loadNative();
const W = 1080, H = 1920;
const FRAMES = Number(process.env.SCATTER_BENCH_FRAMES || 20);
const N = Number(process.env.SCATTER_BENCH_POINTS || 100000);

// Deterministic, so runs compare; checked distinct, as the bench claims random points.
function randomNotes(n, [w, s, e, north], types) {
  const next = mulberry32(12345);
  const out = new Array(n);
  const xy = new Float64Array(2 * n);
  for (let i = 0; i < n; i++) {
    out[i] = { lat: s + (north - s) * next(), lng: w + (e - w) * next(), type: Math.floor(next() * types), intensity: 2000 * next() };
    xy[2 * i] = out[i].lat;
    xy[2 * i + 1] = out[i].lng;
  }
  const distinct = distinctCount(xy);
  if (distinct < n) throw new Error(`scatter points: only ${distinct} of ${n} distinct`);
  return out;
}

function icon(size, [r, g, b]) {
  const data = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      if (Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) > size / 2) continue;
      data.set([r, g, b, 255], (y * size + x) * 4);
    }
  }
  return { type: 2, uri: engine.createPixelMap({ width: size, height: size, data }) };
}

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

function measure(name, options) {
  const map = maps.createBasemapMap({ width: W, height: H, lat: 50, lng: 10, zoom: 4.5, resolution: '110m' });
  vis.init(map);
  engine.renderFrame(map);
  const base0 = process.hrtime.bigint();
  for (let f = 0; f < FRAMES; f++) engine.renderFrame(map);
  const basemapMs = ms(base0) / FRAMES;
  if (global.gc) global.gc();
  const t0 = process.hrtime.bigint();
  const id = vis.addScatterOverlay(map, options, {});
  const tAdd = ms(t0);
  const first = engine.renderFrame(map);
  if (!first.drawn || !(id > 0)) throw new Error(`${name}: nothing drawn`);
  const { still: perFrame, panned: perPanFrame } = frameTimes(engine, map, FRAMES);
  vis.destroy(map);
  engine.destroyMap(map);
  return { name, addMs: tAdd, basemapMs, frameMs: perFrame, panFrameMs: perPanFrame };
}

function main() {
  const box = [-5, 38, 25, 62];
  const common = { level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 1, maxZoom: 20, draw3D: false };
  const rows = [
    measure('100,000 dots, radius 4 px', {
      ...common, notes: randomNotes(N, box, 4), mType: 0, radius: 4, colors: ['#ffe6194b', '#ff3cb44b', '#ff4363d8', '#fff58231'],
    }),
    measure('100,000 dots, pulsing', {
      ...common, notes: randomNotes(N, box, 4), mType: 0, radius: 4, mAnimate: true, colors: ['#ffe6194b', '#ff3cb44b', '#ff4363d8', '#fff58231'],
    }),
    measure('100,000 bitmaps, 16 x 16 px', {
      ...common, notes: randomNotes(N, box, 3), mType: 1, mBitmapWidth: 16, mBitmapHeight: 16,
      mBitmaps: [icon(32, [230, 25, 75]), icon(32, [60, 180, 75]), icon(32, [67, 99, 216])],
    }),
    measure('100,000 circles', { ...common, notes: randomNotes(N, box, 1), mType: 2 }),
    measure('100,000 heat diamonds', { ...common, notes: randomNotes(N, box, 1), mType: 3 }),
  ];
  console.log(`scatter plots at ${W} x ${H}, ${FRAMES} frames each; renderer: ${process.env.GALLIUM_DRIVER || 'Mesa (default)'}`);
  console.log('case                             add ms  basemap frame ms  frame ms  panning frame ms');
  for (const r of rows) {
    console.log(`${r.name.padEnd(30)} ${r.addMs.toFixed(0).padStart(8)} ${r.basemapMs.toFixed(1).padStart(17)} `
      + `${r.frameMs.toFixed(1).padStart(9)} ${r.panFrameMs.toFixed(1).padStart(17)}`);
  }
}

main();
