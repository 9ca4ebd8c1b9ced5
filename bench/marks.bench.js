'use strict';
// Marks, arcs and trails at phone size (1080 x 1920), min / median of each figure:
// * scatter frames of 100,000 random points in view per style, standing still and panned
//   (renderFrame ends with glFinish, so a frame holds the GPU's work), against the basemap alone;
// * GL work per frame of the same scenes and of 10,000 arcs / trails in view and with none in
//   view, from the counting copy of the library (vzbench.node);
// * the whole arc add per arc at 2,000 and 32,000 arcs;
// * the whole add of 10,000 trails x 100 points against a script-side parse of the same notes
//   (reading every sample's three properties into world coordinates in a Float64Array).
const path = require('path');
const { loadNative, buildDir } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const data = require('./lib/data');
const scenes = require('./lib/scenes');

const { engine, vis } = loadNative();
const bench = require(path.join(buildDir, 'vzbench.node'));
const W = 1080, H = 1920;
const FRAMES = Number(process.env.MARKS_BENCH_FRAMES || 15);
const ROUNDS = Number(process.env.MARKS_BENCH_ROUNDS || 5);

const now = () => process.hrtime.bigint();
const ms = (t0) => Number(now() - t0) / 1e6;
const median = (a) => { const s = [...a].sort((x, y) => x - y); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const gc = () => { if (global.gc) global.gc(); };
const fmt = (a, d = 1) => `${Math.min(...a).toFixed(d)} / ${median(a).toFixed(d)}`;

const EUROPE = scenes.EUROPE;
// Nothing of the arcs or tracks below lies near here (south Pacific).
const EMPTY = { lat: -40, lng: -130, zoom: 5 };

function newMap(camera, cv = vis) {
  const map = maps.createBasemapMap({ width: W, height: H, ...camera, resolution: '110m' });
  cv.init(map);
  return map;
}

// Each frame timed alone; still frames change nothing, panned ones move the camera a little.
function frames(map, panned) {
  const cam = engine.getCamera(map);
  const out = [];
  for (let f = 0; f < FRAMES; f++) {
    if (panned) engine.setCamera(map, { lng: cam.lng + 0.01 * (f + 1) });
    const t0 = now();
    engine.renderFrame(map);
    out.push(ms(t0));
  }
  return out;
}

function scatterFrames() {
  const set = data.uniformPoints(1e5, 41, data.viewRect(EUROPE.lat, EUROPE.lng, EUROPE.zoom, W, H));
  if (data.distinctCount(set.xy) < set.n) throw new Error('scatter points are not distinct');
  const styles = scenes.scatterStyles(engine, set);
  const rows = [];
  const bare = newMap(EUROPE);
  engine.renderFrame(bare);
  rows.push({ name: 'bare basemap, Europe', still: frames(bare, false), panned: frames(bare, true) });
  vis.destroy(bare);
  engine.destroyMap(bare);
  for (const s of styles) {
    const map = newMap(EUROPE);
    vis.addScatterOverlay(map, s.options, {});
    engine.renderFrame(map);
    engine.renderFrame(map);
    gc();
    rows.push({ name: `scatter, 100,000 ${s.name}`, still: frames(map, false), panned: frames(map, true) });
    vis.destroy(map);
    engine.destroyMap(map);
  }
  console.log(`\nframe ms at ${W} x ${H}, ${FRAMES} frames each (min / median):`);
  console.log('| scene | still frame | panned frame |');
  console.log('| --- | ---: | ---: |');
  for (const r of rows) console.log(`| ${r.name} | ${fmt(r.still)} | ${fmt(r.panned)} |`);
  const get = (name) => rows.find((r) => r.name.includes(name));
  const dots = get('dots, radius'), circles = get('circles');
  console.log(`circles ÷ dots, panned frame: ${(Math.min(...circles.panned) / Math.min(...dots.panned)).toFixed(2)} / `
    + `${(median(circles.panned) / median(dots.panned)).toFixed(2)}`);
  return styles;
}

// GL work of the counting copy: the first frame, a frame with nothing changed, a panned frame.
function gpu(name, camera, add, rows) {
  const cv = bench.vis;
  const map = newMap(camera, cv);
  add(cv, map);
  const work = [];
  for (const step of ['first', 'still', 'panned']) {
    if (step === 'panned') engine.setCamera(map, { lng: camera.lng + 1e-3 });
    bench.gpuReset(W, H);
    engine.renderFrame(map);
    work.push(bench.gpuWork());
  }
  cv.destroy(map);
  engine.destroyMap(map);
  rows.push({ name, work });
}

// n arcs with both ends in Europe.
function europeArcs(n, seed) {
  const next = data.mulberry32(seed);
  return Array.from({ length: n }, () => ({
    startLat: 36 + 30 * next(), startLng: -10 + 40 * next(), endLat: 36 + 30 * next(), endLng: -10 + 40 * next(), arc: 20 + 40 * next(),
  }));
}
const ARC = {
  colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 200, level: 2, zIndex: 0, mWidth: 3,
  opacity: 1, visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: false, mAnimateDuration: 2000,
  mHighlightDuration: 500, mAnimateColor: '#ff00ff00',
};
const TRAIL = {
  colors: ['#ffffe066', '#ddff7a00', '#00d01010'], colorPoints: [0, 0.35, 1], colorMapSize: 128, level: 2, visible: true,
  minZoom: 0, maxZoom: 22, mWidth: 4, mAnimate: true, mHighLightDuration: 200, mAnimateStartTime: 0, mAnimateEndTime: 2000,
  mPlayRatio: 1, type: 0,
};

function gpuRows(styles) {
  const rows = [];
  for (const s of styles) gpu(`scatter, 100,000 ${s.name}`, EUROPE, (cv, map) => cv.addScatterOverlay(map, s.options, {}), rows);
  const arcs = europeArcs(1e4, 21);
  const tracks = data.randomTracks(1e4, 100, 12);
  for (const [where, camera] of [['in view', { lat: 50, lng: 10, zoom: 3.5 }], ['none in view', EMPTY]]) {
    for (const draw3D of [false, true])
      gpu(`10,000 arcs${draw3D ? ', 3-D' : ''}, ${where}`, camera, (cv, map) => cv.addArcLineOverlay(map, { ...ARC, draw3D, notes: arcs }, {}), rows);
    gpu(`10,000 trails of 100 points, ${where}`, camera, (cv, map) => cv.addTrailOverlay(map, { ...TRAIL, notes: tracks }, {}), rows);
  }
  const keys = ['drawCalls', 'vertices', 'triangles', 'bytesUploaded'];
  console.log(`\nGL work per frame at ${W} x ${H} (first frame / frame with nothing changed / panned frame):`);
  console.log(`| scene | ${keys.join(' | ')} |`);
  console.log(`| --- |${keys.map(() => ' ---: ').join('|')}|`);
  for (const r of rows) console.log(`| ${r.name} | ${keys.map((k) => r.work.map((w) => w[k]).join(' / ')).join(' | ')} |`);
}

function arcAdds() {
  const map = newMap({ lat: 50, lng: 10, zoom: 3.5 });
  const per = {};
  for (const n of [2000, 32000]) {
    const arcs = europeArcs(n, 5);
    per[n] = [];
    for (let r = 0; r < ROUNDS; r++) {
      gc();
      const t0 = now();
      const id = vis.addArcLineOverlay(map, { ...ARC, notes: arcs }, {});
      per[n].push(ms(t0) * 1000 / n);
      vis.removeArcLineOverlay(map, id);
    }
  }
  vis.destroy(map);
  engine.destroyMap(map);
  console.log('\narc add, whole call, µs an arc (min / median):');
  for (const n of [2000, 32000]) console.log(`| ${n.toLocaleString('en')} arcs | ${fmt(per[n], 2)} |`);
  console.log(`at 32,000 ÷ at 2,000: ${(Math.min(...per[32000]) / Math.min(...per[2000])).toFixed(2)} / `
    + `${(median(per[32000]) / median(per[2000])).toFixed(2)}`);
}

// What a script does to hold the same tracks as world coordinates and times.
function scriptParse(notes) {
  let total = 0;
  for (const t of notes) total += t.trailData.length;
  const out = new Float64Array(3 * total);
  let k = 0;
  for (const t of notes) {
    for (const p of t.trailData) {
      out[k++] = data.toX(p.lng);
      out[k++] = data.toY(p.lat);
      out[k++] = p.time;
    }
  }
  return out;
}

function trailAdds() {
  const notes = data.randomTracks(1e4, 100, 4242);
  const map = newMap({ lat: 52, lng: 15, zoom: 4 });
  const ours = [], parse = [];
  let check = 0;
  for (let r = 0; r < ROUNDS; r++) {
    gc();
    let t0 = now();
    const id = vis.addTrailOverlay(map, { ...TRAIL, notes }, {});
    ours.push(ms(t0));
    vis.removeTrailOverlay(map, id);
    gc();
    t0 = now();
    check += scriptParse(notes).length;
    parse.push(ms(t0));
  }
  if (check !== ROUNDS * 3e6) throw new Error('trail parse: wrong sample count');
  vis.destroy(map);
  engine.destroyMap(map);
  console.log('\n10,000 trails x 100 points, ms (min / median):');
  console.log(`| whole add | ${fmt(ours)} |`);
  console.log(`| script-side parse into world coordinates | ${fmt(parse)} |`);
  console.log(`add ÷ parse: ${(Math.min(...ours) / Math.min(...parse)).toFixed(2)} / ${(median(ours) / median(parse)).toFixed(2)}`);
}

const only = (process.env.MARKS_ONLY || 'frames,gpu,arcs,trails').split(',');
let styles = null;
if (only.includes('frames')) styles = scatterFrames();
if (only.includes('gpu')) gpuRows(styles || scenes.scatterStyles(engine, data.uniformPoints(1e5, 41, data.viewRect(EUROPE.lat, EUROPE.lng, EUROPE.zoom, W, H))));
if (only.includes('arcs')) arcAdds();
if (only.includes('trails')) trailAdds();
