'use strict';
// The library next to its peers in one process: each row runs ours and the peer alternately,
// ROUNDS times, and reports the minimum and the median of each and their ratio (ours / peer;
// below 1 is ours faster). Peers come from the npm registry (kdbush, flatbush, d3-hexbin);
// "floor" is bench/native/floor.cpp, a Node-API module that only reads and sums the notes.
// Frames are 1080 x 1920 on the machine's GL; renderFrame ends with glFinish, so a frame's
// time holds the GPU's work.
const path = require('path');
const os = require('os');
const { loadNative, buildDir } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const data = require('./lib/data');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const W = 1080, H = 1920;
const { engine, vis } = loadNative();
const bench = require(path.join(buildDir, 'vzbench.node'));
const floor = require(path.join(buildDir, 'floor.node'));

const now = () => process.hrtime.bigint();
const ms = (t0) => Number(now() - t0) / 1e6;
const timed = (fn) => { const t0 = now(); const value = fn(); return { ms: ms(t0), value }; };
const median = (a) => { const s = [...a].sort((x, y) => x - y); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const gc = () => { if (global.gc) global.gc(); };

const rows = [];
const notes = [];

// ours and peer return { ms, value }; values must agree when check is set.
function row(work, peerName, ours, peer, { rounds = ROUNDS, check = true, target = '' } = {}) {
  const a = [], b = [];
  for (let r = 0; r < rounds; r++) {
    gc();
    const x = ours();
    gc();
    const y = peer();
    if (check && x.value !== y.value) throw new Error(`${work}: ours gave ${x.value}, ${peerName} ${y.value}`);
    a.push(x.ms);
    b.push(y.ms);
  }
  const out = { work, peerName, oursMin: Math.min(...a), oursMed: median(a), peerMin: Math.min(...b), peerMed: median(b), target };
  out.ratioMin = out.oursMin / out.peerMin;
  out.ratioMed = out.oursMed / out.peerMed;
  rows.push(out);
  process.stderr.write(`  ${work}: ${out.ratioMin.toFixed(2)} / ${out.ratioMed.toFixed(2)}\n`);
  return out;
}

// ---- point index ------------------------------------------------------------------

async function indexRows(KDBush, Flatbush, label, set, views) {
  const { xy, n } = set;
  const kdBuild = () => {
    const index = new KDBush(n);
    for (let i = 0; i < n; i++) index.add(xy[2 * i], xy[2 * i + 1]);
    index.finish();
    return index;
  };
  const fbBuild = () => {
    const index = new Flatbush(n);
    for (let i = 0; i < n; i++) index.add(xy[2 * i], xy[2 * i + 1], xy[2 * i], xy[2 * i + 1]);
    index.finish();
    return index;
  };
  bench.treeLoad(xy);
  row(`quad-tree build, ${label}`, 'kdbush', () => timed(() => bench.treeBuild(true)), () => timed(() => kdBuild().numItems),
    { target: '≤ 1.0' });
  row(`quad-tree build one add at a time, ${label}`, 'kdbush', () => timed(() => bench.treeBuild(false)),
    () => timed(() => kdBuild().numItems));
  row(`quad-tree build, ${label}`, 'flatbush', () => timed(() => bench.treeBuild(true)), () => timed(() => fbBuild().numItems));
  bench.treeBuild(true);
  const kd = kdBuild(), fb = fbBuild();
  const { intensity } = set;
  for (const [viewName, rect, repeats] of views) {
    const [x0, y0, x1, y1] = rect;
    const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    let fill = new Float32Array(0);
    const kdQuery = (withFill) => {
      let ids;
      for (let r = 0; r < repeats; r++) {
        ids = kd.range(x0, y0, x1, y1);
        if (withFill) {
          if (fill.length < 3 * ids.length) fill = new Float32Array(3 * ids.length);
          for (let k = 0; k < ids.length; k++) {
            const id = ids[k];
            fill[3 * k] = xy[2 * id] - cx;
            fill[3 * k + 1] = xy[2 * id + 1] - cy;
            fill[3 * k + 2] = intensity[id];
          }
        }
      }
      return ids.length;
    };
    const found = kdQuery(false);
    row(`${viewName} query ×${repeats}, ${label} (${found} found)`, 'kdbush',
      () => timed(() => bench.treeQuery(x0, y0, x1, y1, repeats, false, cx, cy)), () => timed(() => kdQuery(false)),
      { target: viewName.startsWith('city') && n >= 1e6 ? '≤ 1.0' : '' });
    row(`${viewName} query + instance fill ×${repeats}, ${label}`, 'kdbush + fill in script',
      () => timed(() => bench.treeQuery(x0, y0, x1, y1, repeats, true, cx, cy)), () => timed(() => kdQuery(true)),
      { target: viewName.startsWith('city') && n >= 1e6 ? '≤ 0.5' : '' });
    row(`${viewName} query ×${repeats}, ${label}`, 'flatbush',
      () => timed(() => bench.treeQuery(x0, y0, x1, y1, repeats, false, cx, cy)),
      () => timed(() => { let ids; for (let r = 0; r < repeats; r++) ids = fb.search(x0, y0, x1, y1); return ids.length; }));
  }
  bench.treeFree();
}

// ---- parsing ---------------------------------------------------------------------------

function parseRows(set) {
  const opts = { notes: set.notes };
  const sum = (notesArr) => notesArr.reduce((s, p) => s + p.lat + p.lng + p.intensity, 0);
  const expected = sum(set.notes);
  const close = (v) => Math.abs(v - expected) < 1e-6 * Math.abs(expected);
  row(`parse ${set.n.toLocaleString('en')} notes (FillHeatMapParam)`, 'floor module',
    () => timed(() => bench.parseHeat(opts)), () => timed(() => (close(floor.sumNotes(set.notes)) ? set.n : -1)),
    { target: '≤ 1.5' });
  if (typeof bench.parseHeatTyped === 'function') {
    row(`parse ${set.n.toLocaleString('en')} notes as Float64Array triples`, 'floor: sum of the Float64Array',
      () => timed(() => bench.parseHeat({ notes: set.triples })), () => timed(() => (floor.sumTyped(set.triples) ? set.n : -1)),
      { target: '≤ 5' });
  }
}

// ---- heat frames -------------------------------------------------------------------------

const GRADIENT = {
  colors: ['#002b6cff', '#a000b4ff', '#d000f0d0', '#e8ffe800', '#ffe8200c'],
  colorPoints: [0, 0.25, 0.5, 0.75, 1], colorMapSize: 256,
};
const heatOptions = (notesArr, extra = {}) => ({
  notes: notesArr, ...GRADIENT, radius: 18, sample: 2, level: 1, zIndex: 0, opacity: 0.9, visible: true,
  minZoom: 1, maxZoom: 20, maxHeight: 100, maxIntensity: 10, minIntensity: 0, intensityFlag: true,
  draw3D: false, mAnimate: false, mAnimateDuration: 1000, ...extra,
});

// A map with the overlays that add() puts on it; frame() renders one frame after a small pan,
// so every frame gathers and uploads anew. Returns the time of that frame.
function mapWith(camera, add) {
  const map = maps.createBasemapMap({ width: W, height: H, ...camera, resolution: '110m' });
  vis.init(map);
  engine.renderFrame(map);
  const ids = add ? add(map) : [];
  engine.renderFrame(map);  // parse, tree and GL objects outside the figures
  let step = 0;
  const frame = () => {
    step = (step + 1) % 2;
    engine.setCamera(map, { lng: camera.lng + (step ? 1e-4 : 0) });
    const t0 = now();
    engine.renderFrame(map);
    return ms(t0);
  };
  const close = () => { vis.destroy(map); engine.destroyMap(map); };
  return { map, ids, frame, close };
}

// All maps live at once and take turns frame by frame, so a busy machine slows every case alike.
function frameRows() {
  const europe = { lat: 50, lng: 10, zoom: 4.5 };
  const view = data.viewRect(europe.lat, europe.lng, europe.zoom, W, H);
  const inView = (n, seed) => data.uniformPoints(n, seed, view).notes;
  const cases = [
    ['bare basemap', europe, null],
    ['heat, 10^4 points in view', europe, () => inView(1e4, 3)],
    ['heat, 10^5 points in view', europe, () => inView(1e5, 4)],
    ['heat, 10^6 points in view', europe, () => inView(1e6, 5)],
    ['heat, 10^6 points world-wide, city zoom', { lat: 48.85, lng: 2.35, zoom: 8.5 }, () => data.uniformPoints(1e6, 6).notes],
  ];
  const live = cases.map(([name, camera, make]) => {
    const pts = make ? make() : null;
    return { name, m: mapWith(camera, pts ? (map) => [vis.addHeatOverlay(map, heatOptions(pts), {})] : null), t: [] };
  });
  for (let r = 0; r < Math.max(3, ROUNDS); r++)
    for (const c of live) { gc(); c.t.push(c.m.frame()); }
  const bare = live[0];
  const stat = (c) => ({ min: Math.min(...c.t), med: median(c.t) });
  const add = (work, a, b, peerName, target = '') => {
    const x = stat(a), y = stat(b);
    rows.push({ work, peerName, oursMin: x.min, oursMed: x.med, peerMin: y.min, peerMed: y.med,
      ratioMin: x.min / y.min, ratioMed: x.med / y.med, target });
  };
  for (const c of live.slice(1)) add(`frame: ${c.name}`, c, bare, 'bare basemap frame');
  add('heat frame, 10^6 vs 10^4 points in view', live[3], live[1], 'ours, 10^4 points in view', '≤ 4');
  for (const c of live) c.m.close();
}

// ---- GPU work per frame, counted at the GL calls of the module's own copy of the library ----

const gpuRows = [];
function gpuWork(name, camera, add) {
  const cv = bench.vis;
  const map = maps.createBasemapMap({ width: W, height: H, ...camera, resolution: '110m' });
  cv.init(map);
  add(cv, map);
  bench.gpuReset(W, H);
  engine.renderFrame(map);
  const first = bench.gpuWork();
  engine.setCamera(map, { lng: camera.lng + 1e-4 });
  bench.gpuReset(W, H);
  engine.renderFrame(map);
  const next = bench.gpuWork();
  cv.destroy(map);
  engine.destroyMap(map);
  gpuRows.push({ name, first, next });
}

function gpuCases() {
  const europe = { lat: 50, lng: 10, zoom: 4.5 };
  const view = data.viewRect(europe.lat, europe.lng, europe.zoom, W, H);
  for (const n of [1e4, 1e6]) {
    const pts = data.uniformPoints(n, 7, view).notes;
    gpuWork(`heat, ${n.toExponential().replace('e+', 'e')} points in view`, europe,
      (cv, map) => cv.addHeatOverlay(map, heatOptions(pts), {}));
  }
  const image = engine.createPixelMap({ width: 256, height: 256, data: new Uint8Array(256 * 256 * 4).fill(200) });
  gpuWork('ground overlay, 256 x 256 image', europe, (cv, map) => cv.addGroundOverlay(map, {
    icon: { type: 2, uri: image }, bounds: { left: 0, top: 55, right: 20, bottom: 45 }, alpha: 0.85, zIndex: 0, level: 1, visible: true,
  }));
}

function printGpu() {
  const keys = ['drawCalls', 'vertices', 'triangles', 'bytesUploaded', 'fullScreenQuads', 'clears', 'objectsCreated', 'frameTargetsAllocated'];
  console.log(`\nGPU work per frame at ${W} x ${H} (first frame / each later frame, panned):`);
  console.log(`| overlay | ${keys.join(' | ')} |`);
  console.log(`| --- |${keys.map(() => ' ---: ').join('|')}|`);
  for (const r of gpuRows) console.log(`| ${r.name} | ${keys.map((k) => `${r.first[k]} / ${r.next[k]}`).join(' | ')} |`);
}

// ---- memory ------------------------------------------------------------------------------

function rss() { gc(); gc(); bench.trim(); return process.memoryUsage().rss; }

function memoryRows(set) {
  const europe = { lat: 50, lng: 10, zoom: 4.5 };
  const map = maps.createBasemapMap({ width: W, height: H, ...europe, resolution: '110m' });
  vis.init(map);
  engine.renderFrame(map);
  const before = rss();
  let opts = heatOptions(set.notes);
  const id = vis.addHeatOverlay(map, opts, {});
  opts = null;
  const afterAdd = rss();
  engine.renderFrame(map);
  const afterFrame = rss();
  vis.removeHeatOverlay(map, id);
  engine.renderFrame(map);
  const afterRemove = rss();
  vis.destroy(map);
  engine.destroyMap(map);
  const perPoint = (b) => (b - before) / set.n;
  notes.push(`retained memory of a ${set.n.toLocaleString('en')}-point heat map (resident, after gc and malloc_trim): `
    + `${perPoint(afterAdd).toFixed(1)} B a point after add, ${perPoint(afterFrame).toFixed(1)} after the first frame `
    + `(target ≤ 48); after removal ${((afterRemove - before) / 1048576).toFixed(1)} MiB above the level before adding`);
}

// ---- table -------------------------------------------------------------------------------

function printTable() {
  const f = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
  const head = ['work', 'peer', 'ours min ms', 'ours med ms', 'peer min ms', 'peer med ms', 'ratio min', 'ratio med', 'target'];
  const body = rows.map((r) => [r.work, r.peerName, f(r.oursMin), f(r.oursMed), f(r.peerMin), f(r.peerMed),
    r.ratioMin.toFixed(2), r.ratioMed.toFixed(2), r.target]);
  console.log(`| ${head.join(' | ')} |`);
  console.log(`|${head.map((h, i) => (i < 2 ? ' --- ' : ' ---: ')).join('|')}|`);
  for (const b of body) console.log(`| ${b.join(' | ')} |`);
  for (const n of notes) console.log(`\n${n}`);
}

async function main() {
  const { default: KDBush } = await import('kdbush');
  const { default: Flatbush } = await import('flatbush');
  const only = process.env.BENCH_ONLY || '';
  console.log(`side by side, ${ROUNDS} alternating rounds; ${os.cpus()[0].model}, ${os.cpus().length} cores, `
    + `Node ${process.version}, GL: ${process.env.GALLIUM_DRIVER || 'Mesa (default)'}`);
  const uniform = data.uniformPoints(1e6, 1);
  const distinct = data.distinctCount(uniform.xy);
  notes.push(`1,000,000 uniform random points (mulberry32): ${distinct.toLocaleString('en')} distinct`);
  if (distinct < uniform.n) throw new Error(`uniform points: only ${distinct} distinct`);
  const cities = data.cityPoints();
  notes.push(`world cities: ${cities.n.toLocaleString('en')} points, ${data.distinctCount(cities.xy).toLocaleString('en')} distinct positions`);
  const city = data.viewRect(48.85, 2.35, 8.5, W, H);
  const continent = data.viewRect(50, 10, 4, W, H);
  if (!only || only.includes('index')) {
    await indexRows(KDBush, Flatbush, '1M uniform', uniform, [['city zoom', city, 2000], ['continent zoom', continent, 3]]);
    await indexRows(KDBush, Flatbush, 'world cities', cities, [['city zoom', city, 2000], ['continent zoom', continent, 20]]);
  }
  if (!only || only.includes('parse')) parseRows(uniform);
  if (!only || only.includes('memory')) memoryRows(uniform);
  if (!only || only.includes('gpu')) gpuCases();
  if (!only || only.includes('frame')) frameRows();
  printTable();
  printGpu();
}

main().catch((e) => { console.error(e); process.exit(1); });
