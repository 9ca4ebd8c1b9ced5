'use strict';
// Heat maps at phone size (1080 x 1920): the time from addHeatOverlay to the end of the first
// drawn frame, and the time per frame after that, for the world's cities and for a million
// random points. renderFrame ends with glFinish, so a frame's time includes the GPU's work.
const { loadNative } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const geo = require('../scripts/lib/geo');
const data = require('./lib/data');
const { frameTimes } = data;

const { engine, vis } = loadNative();
const W = 1080, H = 1920;
const FRAMES = Number(process.env.HEAT_BENCH_FRAMES || 20);

const GRADIENT = {
  colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'],
  colorPoints: [0, 0.25, 0.5, 0.75, 1], colorMapSize: 256,
};

function heatOptions(notes, extra = {}) {
  return {
    notes, ...GRADIENT, radius: 18, sample: 2, level: 1, zIndex: 0, opacity: 0.9, visible: true,
    minZoom: 1, maxZoom: 20, maxHeight: 100, maxIntensity: 40, minIntensity: 0, intensityFlag: true,
    draw3D: false, mAnimate: false, mAnimateDuration: 1000, ...extra,
  };
}

function cityNotes() {
  return geo.worldCities().map((c) => {
    const m = Math.max(0, Math.log10(Math.max(c.population, 1000)) - 3);
    return { lat: c.lat, lng: c.lng, intensity: m * m };
  });
}

// Deterministic, so runs compare; checked for distinct points, which a weak generator does not give.
function randomNotes(n, [w, s, e, north]) {
  const next = data.mulberry32(12345);
  const out = new Array(n);
  for (let i = 0; i < n; i++) out[i] = { lat: s + (north - s) * next(), lng: w + (e - w) * next(), intensity: 1 + 9 * next() };
  const xy = new Float64Array(2 * n);
  out.forEach((p, i) => { xy[2 * i] = p.lng; xy[2 * i + 1] = p.lat; });
  const distinct = data.distinctCount(xy);
  if (distinct < n * 0.999) throw new Error(`random notes: only ${distinct} of ${n} distinct`);
  return out;
}

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

function measure(name, notes, camera, extra) {
  const map = maps.createBasemapMap({ width: W, height: H, ...camera, resolution: '110m' });
  vis.init(map);
  engine.renderFrame(map);  // basemap and GL warm-up outside the figures
  if (global.gc) global.gc();
  const t0 = process.hrtime.bigint();
  const id = vis.addHeatOverlay(map, heatOptions(notes, extra), {});
  const tAdd = ms(t0);
  const first = engine.renderFrame(map);
  const tFirst = ms(t0);
  if (!first.drawn || !(id > 0)) throw new Error(`${name}: nothing drawn`);
  const { still: perFrame, panned: perPanFrame } = frameTimes(engine, map, FRAMES);
  vis.destroy(map);
  engine.destroyMap(map);
  return { name, points: notes.length, addMs: tAdd, addToFirstFrameMs: tFirst, frameMs: perFrame, panFrameMs: perPanFrame };
}

function main() {
  const rows = [];
  const europe = { lat: 50, lng: 10, zoom: 4.5 };
  rows.push(measure('world cities, Europe flat', cityNotes(), europe, {}));
  rows.push(measure('world cities, Europe 3-D', cityNotes(), { ...europe, tilt: 50 }, { draw3D: true }));
  // The colour surface's share: one grid vertex per 8 pixels instead of 2.
  rows.push(measure('world cities, "sample" 8', cityNotes(), europe, { sample: 8 }));
  rows.push(measure('1,000,000 random, all in view', randomNotes(1000000, [-5, 38, 25, 62]), europe, {}));
  rows.push(measure('1,000,000 random, world-wide', randomNotes(1000000, [-180, -80, 180, 80]), europe, {}));
  console.log(`heat maps at ${W} x ${H}, ${FRAMES} frames each; renderer: ${process.env.GALLIUM_DRIVER || 'Mesa (default)'}`);
  console.log('case                              points   add ms  add→first frame ms  frame ms  panning frame ms');
  for (const r of rows) {
    console.log(`${r.name.padEnd(32)} ${String(r.points).padStart(8)} ${r.addMs.toFixed(0).padStart(8)} `
      + `${r.addToFirstFrameMs.toFixed(0).padStart(19)} ${r.frameMs.toFixed(1).padStart(9)} ${r.panFrameMs.toFixed(1).padStart(17)}`);
  }
}

main();
