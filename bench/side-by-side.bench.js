'use strict';
// The library next to its peers in one process: each row runs ours and the peer alternately,
// ROUNDS times, and reports the minimum and the median of each and their ratio (ours / peer;
// below 1 is ours faster). Peers come from the npm registry (kdbush, flatbush, d3-hexbin);
// "floor" is bench/native/floor.cpp, a Node-API module that only reads and sums the notes.
// Frames are 1080 x 1920 on the machine's GL; renderFrame ends with glFinish, so a frame's
// time holds the GPU's work. BENCH_ONLY (index, parse, add, hexbin, memory, gpu, frame) picks sections;
// BENCH_PNG_DIR writes the last frame of every frame row's map there, to look at.
const path = require('path');
const os = require('os');
const { loadNative, buildDir } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const data = require('./lib/data');
const scenes = require('./lib/scenes');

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
  const n = set.n.toLocaleString('en');
  row(`FillHeatMapParam alone, ${n} object notes`, 'floor module',
    () => timed(() => bench.parseHeat(opts)), () => timed(() => (close(floor.sumNotes(set.notes)) ? set.n : -1)),
    { target: '≤ 1.5' });
  if (typeof bench.parseHeatTyped === 'function') {
    row(`FillHeatMapParam alone, ${n} notes as Float64Array triples`, 'floor: sum of the Float64Array',
      () => timed(() => bench.parseHeat({ notes: set.triples })), () => timed(() => (floor.sumTyped(set.triples) ? set.n : -1)),
      { target: '≤ 5' });
  }
}

// ---- whole adds: the call a user waits for, against the least a script could do ----------

// Each round adds to a map of its own camera and removes again outside the timing.
function addRow(work, peerName, camera, add, remove, peer, extra = {}) {
  const map = engine.createMap({ width: W, height: H, ...camera });
  vis.init(map);
  engine.renderFrame(map);
  row(work, peerName, () => {
    const t = timed(() => add(map));
    if (!(t.value > 0)) throw new Error(`${work}: refused`);
    remove(map, t.value);
    return t;
  }, peer, { check: false, ...extra });
  vis.destroy(map);
  engine.destroyMap(map);
}

function wholeAddRows(set, hexbin) {
  const europe = { lat: 50, lng: 10, zoom: 4.5 };
  const n = set.n.toLocaleString('en');
  const heatAdd = (notesArr) => (map) => vis.addHeatOverlay(map, heatOptions(notesArr), {});
  const heatRemove = (map, id) => vis.removeHeatOverlay(map, id);
  addRow(`addHeatOverlay, whole call, ${n} notes as Float64Array triples`, 'floor: sum of the Float64Array', europe,
    heatAdd(set.triples), heatRemove, () => timed(() => floor.sumTyped(set.triples)), { target: '≤ 25' });
  addRow(`addHeatOverlay, whole call, ${n} object notes`, 'floor module', europe,
    heatAdd(set.notes), heatRemove, () => timed(() => floor.sumNotes(set.notes)), { target: '≤ 1.3' });

  // Aggregation: our whole add against the whole pipeline in script: read every note, project
  // it, bin with d3-hexbin, then sum each cell and find the range the colours and heights span.
  const sc = hexScene();
  const metresPerUnit = 0.14929106831550598 * Math.cos(sc.camera.lat * Math.PI / 180);
  const radius = (sc.size + sc.gap) / metresPerUnit * 2 / Math.sqrt(3);
  const layout = hexbin.hexbin().radius(radius).x((d) => d[0]).y((d) => d[1]);
  const scriptAggregation = () => {
    const nodes = sc.options.nodes;
    const pts = new Array(nodes.length);
    for (let i = 0; i < nodes.length; i++) {
      const p = nodes[i];
      pts[i] = [data.toX(p.lng), data.toY(p.lat), p.intensity];
    }
    const bins = layout(pts);
    let lo = Infinity, hi = -Infinity;
    const sums = new Float64Array(bins.length);
    for (let b = 0; b < bins.length; b++) {
      let v = 0;
      for (const p of bins[b]) v += p[2];
      sums[b] = v;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    return hi >= lo ? bins.length : -1;
  };
  addRow(`addAggregationOverlay, whole call, 10^6 notes into ~100,000 hexagon columns`,
    'script: read, project, d3-hexbin, sums and range', sc.camera,
    (map) => vis.addAggregationOverlay(map, sc.options, {}), (map, id) => vis.removeAggregationOverlay(map, id),
    () => timed(scriptAggregation), { target: '≤ 0.35' });

  // Trails: the whole add against a script-side parse into what a GPU path would take: world
  // positions relative to the first point as floats, times, and where each track starts.
  if (hasTrails) {
    const tracks = data.randomTracks(1e4, 100, 12);
    const scriptTrails = () => {
      let total = 0;
      for (const t of tracks) total += t.trailData.length;
      const xy = new Float32Array(2 * total), time = new Float32Array(total), starts = new Uint32Array(tracks.length + 1);
      const x0 = data.toX(tracks[0].trailData[0].lng), y0 = data.toY(tracks[0].trailData[0].lat);
      let k = 0;
      tracks.forEach((t, j) => {
        starts[j] = k;
        for (const p of t.trailData) {
          xy[2 * k] = data.toX(p.lng) - x0;
          xy[2 * k + 1] = data.toY(p.lat) - y0;
          time[k++] = p.time;
        }
      });
      starts[tracks.length] = k;
      return k;
    };
    addRow('addTrailOverlay, whole call, 10,000 trails of 100 points', 'script-side parse of the same tracks',
      { lat: 52, lng: 15, zoom: 4 }, (map) => vis.addTrailOverlay(map, { ...TRAIL, notes: tracks }, {}),
      (map, id) => vis.removeTrailOverlay(map, id), () => timed(scriptTrails), { target: '≤ 2' });
  }
}

// ---- heat frames -------------------------------------------------------------------------

const { GRADIENT, heatOptions, ARC, randomArcs, TRAIL } = scenes;
const hasArcs = typeof vis.addArcLineOverlay === 'function';
const hasTrails = typeof vis.addTrailOverlay === 'function';


// ---- scenes of the aggregation, scatter and all-types rows --------------------------------

// Made once per process and shared by the frame, GPU and memory rows; every point set is checked
// to hold as many distinct points as its row claims.
const sceneCache = new Map();
const distinctNotes = [];
function scene(name, make) {
  if (!sceneCache.has(name)) sceneCache.set(name, make());
  return sceneCache.get(name);
}
function checked(label, set) {
  const distinct = data.distinctCount(set.xy);
  if (distinct < set.n) throw new Error(`${label}: only ${distinct} distinct of ${set.n}`);
  distinctNotes.push(`${label}: ${distinct.toLocaleString('en')} distinct`);
  return set;
}
const hexScene = () => scene('hex', () => {
  const sc = scenes.aggregationScene(engine, W, H, true);
  checked('aggregation, 1,000,000 random points over the tilted view', sc.set);
  return sc;
});
const squareScene = () => scene('square', () => {
  const sc = scenes.aggregationScene(engine, W, H, false);
  checked('aggregation, 1,000,000 random points over the Europe view', sc.set);
  return sc;
});
// 100,000 scatter points, all inside the untilted Europe view.
const scatterSet = () => scene('scatter', () => checked('scatter, 100,000 random points in view',
  data.uniformPoints(1e5, 41, data.viewRect(scenes.EUROPE.lat, scenes.EUROPE.lng, scenes.EUROPE.zoom, W, H))));
const scatterStyles = () => scene('scatterStyles', () => scenes.scatterStyles(engine, scatterSet()));

// Cells of an aggregation scene's bin and cells its layer draws, read from the counted copy.
function cellsOf(sc) {
  if (sc.cells) return sc.cells;
  const cv = bench.vis;
  const map = maps.createBasemapMap({ width: W, height: H, ...sc.camera, resolution: '110m' });
  cv.init(map);
  const id = cv.addAggregationOverlay(map, sc.options, {});
  engine.renderFrame(map);
  sc.cells = { bin: bench.aggregationCells(map, id), drawn: bench.lastInstances() };
  cv.destroy(map);
  engine.destroyMap(map);
  if (!(sc.cells.drawn > 0)) throw new Error('aggregation scene: no cells drawn');
  return sc.cells;
}
const cellLabel = (sc) => { const c = cellsOf(sc); return `${c.drawn.toLocaleString('en')} cells drawn of ${c.bin.toLocaleString('en')}`; };

const GROUND_IMAGE = 256;
const groundOptions = (size = GROUND_IMAGE) => ({
  icon: { type: 2, uri: engine.createPixelMap({ width: size, height: size, data: new Uint8Array(size * size * 4).fill(200) }) },
  bounds: { left: 0, top: 55, right: 20, bottom: 45 }, alpha: 0.85, zIndex: 0, level: 1, visible: true,
});

// Overlays as [kind, options]; the kinds' add and remove calls (the ground overlay takes no listener).
const KINDS = {
  heat: ['addHeatOverlay', 'removeHeatOverlay'],
  aggregation: ['addAggregationOverlay', 'removeAggregationOverlay'],
  arc: ['addArcLineOverlay', 'removeArcLineOverlay'],
  scatter: ['addScatterOverlay', 'removeScatterOverlay'],
  trail: ['addTrailOverlay', 'removeTrailOverlay'],
  ground: ['addGroundOverlay', 'removeGroundOverlay'],
};
function addOverlays(v, map, overlays) {
  return overlays.map(([kind, options]) => {
    const id = kind === 'ground' ? v[KINDS[kind][0]](map, options) : v[KINDS[kind][0]](map, options, {});
    if (!(id > 0)) throw new Error(`${kind} overlay refused`);
    return [kind, id];
  });
}
function removeOverlays(v, map, ids) {
  for (const [kind, id] of ids) v[KINDS[kind][1]](map, id);
}

// All six types on the tilted view: heat and scatter points spread over the ground in view.
const ALL_SIX = 'all six types at once (heat 10^5 points, the hexagon columns, 10,000 arcs, 100,000 dots, '
  + `10,000 trails of 100 points, a ${GROUND_IMAGE} x ${GROUND_IMAGE} ground overlay; tilted view)`;
const allSix = () => scene('allSix', () => {
  const quad = scenes.viewQuad(engine, scenes.TILTED, W, H);
  const heat = checked('all six: heat, 100,000 random points over the tilted view', scenes.pointsInQuad(1e5, 42, quad));
  const dots = checked('all six: scatter, 100,000 random points over the tilted view', scenes.pointsInQuad(1e5, 43, quad));
  return [
    ['heat', heatOptions(heat.notes)],
    ['aggregation', hexScene().options],
    ['arc', { ...ARC, notes: randomArcs(1e4, 11) }],
    ['scatter', { ...scatterStyles()[0].options, notes: scenes.scatterNotes(dots, 4, 31) }],
    ['trail', { ...TRAIL, notes: data.randomTracks(1e4, 100, 12) }],
    ['ground', groundOptions()],
  ];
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
  const world = { lat: 30, lng: 10, zoom: 2.5 };
  if (hasArcs) {
    const arcs = randomArcs(1e4, 11);
    for (const animate of [false, true]) {
      live.push({ name: `10,000 arcs${animate ? ', animated (2 s)' : ''}`, world: true,
        m: mapWith(world, (map) => [vis.addArcLineOverlay(map, { ...ARC, notes: arcs, mAnimate: animate }, {})]), t: [] });
    }
    live.push({ name: 'bare basemap, world', m: mapWith(world, null), t: [] });
  }
  if (hasTrails) {
    const tracks = data.randomTracks(1e4, 100, 12);
    for (const [name, extra] of [['single', {}], ['5 pulses', { type: 1, mPulseInterval: 400 }]])
      live.push({ name: `10,000 trails of 100 points, ${name}`, m: mapWith({ lat: 52, lng: 15, zoom: 4 },
        (map) => [vis.addTrailOverlay(map, { ...TRAIL, notes: tracks, ...extra }, {})]), t: [], bare: 'trail' });
    live.push({ name: 'bare basemap, trails view', m: mapWith({ lat: 52, lng: 15, zoom: 4 }, null), t: [] });
  }
  const hex = hexScene();
  live.push({ name: `aggregation, ~100,000 hexagon columns 3-D, tilt ${hex.camera.tilt}° (${cellLabel(hex)})`, bare: 'tilted',
    m: mapWith(hex.camera, (map) => addOverlays(vis, map, [['aggregation', hex.options]])), t: [] });
  live.push({ name: 'scatter, 100,000 dots in view', m: mapWith(europe, (map) => addOverlays(vis, map, [['scatter', scatterStyles()[0].options]])), t: [] });
  live.push({ name: ALL_SIX, bare: 'tilted', m: mapWith(scenes.TILTED, (map) => addOverlays(vis, map, allSix())), t: [] });
  live.push({ name: 'bare basemap, tilted view', m: mapWith(scenes.TILTED, null), t: [] });
  for (let r = 0; r < Math.max(3, ROUNDS); r++)
    for (const c of live) { gc(); c.t.push(c.m.frame()); }
  // BENCH_PNG_DIR: each map's last frame as a picture, to see that every scene is really drawn.
  if (process.env.BENCH_PNG_DIR)
    live.forEach((c, k) => engine.writePNG(c.m.map, path.join(process.env.BENCH_PNG_DIR, `frame-${String(k).padStart(2, '0')}.png`)));
  const bare = live[0];
  const stat = (c) => ({ min: Math.min(...c.t), med: median(c.t) });
  const add = (work, a, b, peerName, target = '') => {
    const x = stat(a), y = stat(b);
    rows.push({ work, peerName, oursMin: x.min, oursMed: x.med, peerMin: y.min, peerMed: y.med,
      ratioMin: x.min / y.min, ratioMed: x.med / y.med, target });
  };
  const bareWorld = live.find((c) => c.name === 'bare basemap, world');
  const bareTrails = live.find((c) => c.name === 'bare basemap, trails view');
  const bareTilted = live.find((c) => c.name === 'bare basemap, tilted view');
  for (const c of live.slice(1)) {
    if (c === bareWorld || c === bareTrails || c === bareTilted) continue;
    const base = c.world ? bareWorld : c.bare === 'trail' ? bareTrails : c.bare === 'tilted' ? bareTilted : bare;
    add(`frame: ${c.name}`, c, base, base === bare ? 'bare basemap frame' : `bare basemap frame, ${base.name.slice(14)}`);
  }
  add('heat frame, 10^6 vs 10^4 points in view', live[3], live[1], 'ours, 10^4 points in view', '≤ 4');
  if (hasArcs) {
    const arcFrames = live.filter((c) => c.name.startsWith('10,000 arcs'));
    add('frame of 10,000 animated arcs (2 s) vs the same unanimated', arcFrames[1], arcFrames[0], 'ours, unanimated', '≤ 3');
  }
  for (const c of live) c.m.close();
}

// ---- hexagon binning against d3-hexbin -----------------------------------------------------

// 1M world points into about 100,000 hexagons of the same outer radius in both. d3-hexbin's
// points come as [x, y] pairs (its input form), made outside the timing.
function hexbinRows(hexbin, set) {
  const { xy, n } = set;
  const area = (xy.length ? 268435456 * (data.toY(-85.05) - data.toY(85.05)) : 0);
  const radius = Math.sqrt(area / 1e5 / (1.5 * Math.sqrt(3)));
  const pairs = new Array(n);
  for (let i = 0; i < n; i++) pairs[i] = [xy[2 * i], xy[2 * i + 1]];
  const layout = hexbin.hexbin().radius(radius);
  let d3bins = null, cells = 0;
  const freeMs = [];
  // The two cell counts differ by the odd point on a cell edge, so they are reported, not compared.
  // Ours is timed in C++ round the build alone: its input points are made first, as d3-hexbin's
  // pairs are, and freeing them afterwards is reported apart (d3-hexbin's go to the collector).
  row('AggregationBin::build alone, 1M uniform points made beforehand, ~100,000 cells', 'd3-hexbin layout alone, pairs made beforehand',
    () => { const [c, build, free] = bench.hexBin(xy, radius); cells = c; freeMs.push(free); return { ms: build, value: c }; },
    () => timed(() => { d3bins = layout(pairs); return d3bins.length; }),
    { target: '≤ 0.1', check: false });
  // Points not in the cell whose centre is nearest, counted for both.
  const ours = bench.hexBinMisplaced(xy, radius);
  const dx = radius * Math.sqrt(3), dy = radius * 1.5;
  const neighbours = [[dx, 0], [-dx, 0], [dx / 2, dy], [-dx / 2, dy], [dx / 2, -dy], [-dx / 2, -dy]];
  let theirs = 0;
  for (const b of d3bins) {
    for (const [x, y] of b) {
      const own = Math.hypot(x - b.x, y - b.y);
      if (neighbours.some(([ox, oy]) => Math.hypot(x - b.x - ox, y - b.y - oy) < own - 1e-6)) theirs++;
    }
  }
  notes.push(`hexagon binning, radius ${radius.toFixed(0)} world units: ours ${cells.toLocaleString('en')} cells, `
    + `d3-hexbin ${d3bins.length.toLocaleString('en')}; `
    + `points not in the nearest cell: ours ${ours}, d3-hexbin ${theirs}; `
    + `ours freeing its cells and points afterwards: min ${Math.min(...freeMs).toFixed(1)} ms, median ${median(freeMs).toFixed(1)} ms`);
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
  if (hasArcs) {
    const arcs = randomArcs(1e4, 11);
    for (const animate of [false, true])
      gpuWork(`10,000 arcs${animate ? ', animated' : ''}`, { lat: 30, lng: 10, zoom: 2.5 },
        (cv, map) => cv.addArcLineOverlay(map, { ...ARC, notes: arcs, mAnimate: animate }, {}));
  }
  if (hasTrails) {
    const tracks = data.randomTracks(1e4, 100, 12);
    for (const [name, extra] of [['single', {}], ['5 pulses', { type: 1, mPulseInterval: 400 }]])
      gpuWork(`10,000 trails of 100 points, ${name}`, { lat: 52, lng: 15, zoom: 4 },
        (cv, map) => cv.addTrailOverlay(map, { ...TRAIL, notes: tracks, ...extra }, {}));
  }
  const image = engine.createPixelMap({ width: 256, height: 256, data: new Uint8Array(256 * 256 * 4).fill(200) });
  gpuWork('ground overlay, 256 x 256 image', europe, (cv, map) => cv.addGroundOverlay(map, {
    icon: { type: 2, uri: image }, bounds: { left: 0, top: 55, right: 20, bottom: 45 }, alpha: 0.85, zIndex: 0, level: 1, visible: true,
  }));
  for (const sc of [hexScene(), squareScene()]) {
    const shape = sc.options.type === 0 ? `hexagon columns 3-D, tilt ${sc.camera.tilt}°` : 'flat squares';
    gpuWork(`aggregation, ~100,000 ${shape} (${cellLabel(sc)})`, sc.camera, (cv, map) => addOverlays(cv, map, [['aggregation', sc.options]]));
  }
  for (const style of scatterStyles())
    gpuWork(`scatter, 100,000 ${style.name}`, europe, (cv, map) => addOverlays(cv, map, [['scatter', style.options]]));
  gpuWork(ALL_SIX, scenes.TILTED, (cv, map) => addOverlays(cv, map, allSix()));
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

// Resident size after adding a heat map of `set`, after its first frame, and after removing
// it, each against the level before adding. A small map is drawn first in the same way, so
// what every heat layer holds whatever its data (programs, frame targets) is counted apart.
function memoryRows(set, where) {
  const europe = { lat: 50, lng: 10, zoom: 4.5 };
  const map = maps.createBasemapMap({ width: W, height: H, ...europe, resolution: '110m' });
  vis.init(map);
  engine.renderFrame(map);
  const heap = () => bench.heapInUse();
  const measure = (notesArr) => {
    const before = rss(), heapBefore = heap();
    let opts = heatOptions(notesArr);
    const id = vis.addHeatOverlay(map, opts, {});
    opts = null;
    const afterAdd = rss();
    engine.renderFrame(map);
    engine.renderFrame(map);
    const afterFrame = rss(), heapFrame = heap() - heapBefore;
    vis.removeHeatOverlay(map, id);
    engine.renderFrame(map);
    const afterRemove = rss(), heapRemoved = heap() - heapBefore;
    return { before, add: afterAdd - before, frame: afterFrame - before, removed: afterRemove - before, heapFrame, heapRemoved };
  };
  // Heat first, on a map nothing else has drawn on, after one heat map that is not counted:
  // what the driver sets up once (and what other overlays left in its pools) would otherwise
  // land in the small map's figure and make the per-point one look smaller than it is.
  measure(set.notes.slice(0, 1e4));
  const small = measure(set.notes.slice(0, 1e4));
  const big = measure(set.notes);
  if (hasArcs && where === 'world') {
    const arcs = randomArcs(1e4, 11);
    const arcMemory = (animate) => {
      const before = rss();
      const id = vis.addArcLineOverlay(map, { ...ARC, notes: arcs, mAnimate: animate }, {});
      for (let f = 0; f < 3; f++) engine.renderFrame(map);
      const held = rss() - before;
      vis.removeArcLineOverlay(map, id);
      engine.renderFrame(map);
      return held;
    };
    arcMemory(false);  // programs built once outside the figures
    const still = arcMemory(false), moving = arcMemory(true);
    notes.push(`10,000 arcs, resident after three frames: ${(still / 1048576).toFixed(1)} MiB unanimated, `
      + `${(moving / 1048576).toFixed(1)} MiB animated (ratio ${(moving / Math.max(still, 1)).toFixed(2)}, target ≤ 3)`);
  }
  vis.destroy(map);
  engine.destroyMap(map);
  const n = set.n, dn = set.n - 1e4;
  const mib = (b) => (b / 1048576).toFixed(1);
  const label = where === 'world' ? 'points world-wide, Europe in view' : 'every point in view (Europe)';
  notes.push(`retained memory of a ${n.toLocaleString('en')}-point heat map, ${label} (resident, after gc and malloc_trim; `
    + `${W} x ${H}): after add ${(big.add / n).toFixed(1)} B a point, after the first `
    + `frames ${(big.frame / n).toFixed(1)} B a point in all (${mib(big.frame)} MiB, of which a 10,000-point map's `
    + `${mib(small.frame)} MiB is what any heat layer holds: programs, screen grid, three frame targets, the driver's working memory); per point beyond that `
    + `${((big.frame - small.frame) / dn).toFixed(1)} B (target ≤ 48). Malloc heap in use after the first frames: `
    + `${(big.heapFrame / n).toFixed(1)} B a point in all (${mib(big.heapFrame)} MiB), ${((big.heapFrame - small.heapFrame) / dn).toFixed(1)} B a point beyond the small map's. `
    + `After removal ${mib(big.removed)} MiB resident and ${mib(big.heapRemoved)} MiB of malloc heap in use above the level before adding.`);
}

// Resident size for one overlay case in a fresh process: before adding (the map drawn a few
// times), after adding and three frames, after removing, and after a second add and removal
// (what the first removal left that the second does not add to is kept once, not per overlay).
// The case's script data is made before the first figure and lives to the end, so it is not counted.
function memoryCases() {
  const europe = scenes.EUROPE, world = { lat: 30, lng: 10, zoom: 2.5 }, trails = { lat: 52, lng: 15, zoom: 4 };
  const view = data.viewRect(europe.lat, europe.lng, europe.zoom, W, H);
  const cases = [
    ['heat, 10^6 points in view', europe,
      () => [['heat', heatOptions(checked('heat, 10^6 points in view', data.uniformPoints(1e6, 5, view)).notes)]]],
    ['aggregation, ~100,000 hexagon columns 3-D (10^6 points)', scenes.TILTED, () => [['aggregation', hexScene().options]]],
    ['aggregation, ~100,000 flat squares (10^6 points)', europe, () => [['aggregation', squareScene().options]]],
    ...scenes.scatterStyleNames.map((name, k) => [`scatter, 100,000 ${name}`, europe, () => [['scatter', scatterStyles()[k].options]]]),
    ['ground overlay, 2048 x 2048 image', europe, () => [['ground', groundOptions(2048)]]],
    [ALL_SIX, scenes.TILTED, () => allSix()],
  ];
  if (hasArcs)
    for (const animate of [false, true])
      cases.push([`10,000 arcs${animate ? ', animated' : ''}`, world, () => [['arc', { ...ARC, notes: randomArcs(1e4, 11), mAnimate: animate }]]]);
  if (hasTrails)
    for (const [name, extra] of [['single', {}], ['5 pulses', { type: 1, mPulseInterval: 400 }]])
      cases.push([`10,000 trails of 100 points, ${name}`, trails, () => [['trail', { ...TRAIL, notes: data.randomTracks(1e4, 100, 12), ...extra }]]]);
  return cases;
}

function memoryOfCase([name, camera, make]) {
  const overlays = make();
  const map = maps.createBasemapMap({ width: W, height: H, ...camera, resolution: '110m' });
  vis.init(map);
  for (let f = 0; f < 3; f++) engine.renderFrame(map);
  const before = rss(), m0 = bench.mallocStats();
  const delta = (m) => ({ inUse: m.inUse - m0.inUse, freeKept: m.freeKept - m0.freeKept, mapped: m.mapped - m0.mapped });
  const cycle = () => {
    const ids = addOverlays(vis, map, overlays);
    for (let f = 0; f < 3; f++) engine.renderFrame(map);
    const held = rss(), heldMalloc = delta(bench.mallocStats());
    removeOverlays(vis, map, ids);
    engine.renderFrame(map);
    return { held, heldMalloc, removed: rss(), removedMalloc: delta(bench.mallocStats()) };
  };
  const first = cycle();
  const second = cycle();
  // With the map gone the library holds nothing of it; the GL context is the process's one and
  // stays, so what is still in use through malloc now is the driver's (or malloc's own).
  vis.destroy(map);
  engine.destroyMap(map);
  const gone = rss(), goneMalloc = delta(bench.mallocStats());
  return { name, before, held: first.held - before, removed: first.removed - before, again: second.removed - before,
    heldMalloc: first.heldMalloc, removedMalloc: first.removedMalloc, gone: gone - before, goneMalloc };
}

const memoryTypeRows = [];
function memoryTypesInChildren() {
  const { spawnSync } = require('child_process');
  memoryCases().forEach((c, k) => {
    const r = spawnSync(process.execPath, ['--expose-gc', '--max-old-space-size=8192', __filename],
      { env: { ...process.env, BENCH_CHILD: 'memory-type', BENCH_MEMORY_CASE: String(k) }, encoding: 'utf8', maxBuffer: 1 << 24 });
    const line = (r.stdout || '').split('\n').find((l) => l.startsWith('{"memoryType"'));
    if (!line) throw new Error(`memory child for ${c[0]} failed: ${r.stderr}`);
    memoryTypeRows.push(JSON.parse(line).memoryType);
    process.stderr.write(`  memory: ${c[0]}\n`);
  });
}

function printMemory() {
  if (!memoryTypeRows.length) return;
  const mib = (b) => (b / 1048576).toFixed(1);
  const sg = (b) => `${b >= 0 ? '+' : ''}${mib(b)}`;
  console.log(`\nResident memory per overlay type at ${W} x ${H}, MiB (a fresh process each; after gc and malloc_trim; `
    + 'added, removed, then added and removed again; then the map destroyed):');
  console.log('| overlay | before adding | after add + 3 frames | after removal | after a second add and removal | after destroying the map |');
  console.log('| --- | ---: | ---: | ---: | ---: | ---: |');
  for (const r of memoryTypeRows)
    console.log(`| ${r.name} | ${mib(r.before)} | +${mib(r.held)} | ${sg(r.removed)} | ${sg(r.again)} | ${sg(r.gone)} |`);
  console.log('\nThe same through malloc (mallinfo2, all arenas), MiB against the level before adding: in use '
    + '(held by someone: the library or the driver), free inside the arenas (kept by malloc), and the resident size '
    + 'not explained by what malloc has in use:');
  console.log('| overlay | in use after add + 3 frames | in use after removal | free kept after removal | resident beyond in use, after removal | in use after destroying the map | resident beyond in use, map destroyed |');
  console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: |');
  for (const r of memoryTypeRows)
    console.log(`| ${r.name} | ${sg(r.heldMalloc.inUse)} | ${sg(r.removedMalloc.inUse)} | ${sg(r.removedMalloc.freeKept)} | `
      + `${sg(r.removed - r.removedMalloc.inUse)} | ${sg(r.goneMalloc.inUse)} | ${sg(r.gone - r.goneMalloc.inUse)} |`);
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

// Memory is measured in a fresh process, so what earlier rows left in the heap does not count.
function memoryInChild() {
  const { spawnSync } = require('child_process');
  for (const set of ['world', 'view']) {
    const r = spawnSync(process.execPath, ['--expose-gc', '--max-old-space-size=8192', __filename],
      { env: { ...process.env, BENCH_CHILD: 'memory', BENCH_MEMORY_SET: set }, encoding: 'utf8', maxBuffer: 1 << 24 });
    const line = (r.stdout || '').split('\n').find((l) => l.startsWith('{"memory"'));
    if (!line) throw new Error(`memory child failed: ${r.stderr}`);
    notes.push(...JSON.parse(line).memory);
  }
}

async function main() {
  if (process.env.BENCH_CHILD === 'memory') {
    const inView = process.env.BENCH_MEMORY_SET === 'view';
    const europe = data.viewRect(50, 10, 4.5, W, H);
    const set = inView ? data.uniformPoints(1e6, 5, europe) : data.uniformPoints(1e6, 1);
    const distinct = data.distinctCount(set.xy);
    if (distinct < set.n) throw new Error(`memory: only ${distinct} distinct points`);
    memoryRows(set, inView ? 'view' : 'world');
    console.log(JSON.stringify({ memory: notes }));
    return;
  }
  if (process.env.BENCH_CHILD === 'memory-type') {
    console.log(JSON.stringify({ memoryType: memoryOfCase(memoryCases()[Number(process.env.BENCH_MEMORY_CASE)]) }));
    return;
  }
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
  if (!only || only.includes('add')) wholeAddRows(uniform, await import('d3-hexbin'));
  if ((!only || only.includes('hexbin')) && typeof bench.hexBin === 'function') hexbinRows(await import('d3-hexbin'), uniform);
  if (!only || only.includes('memory')) {
    memoryInChild();
    memoryTypesInChildren();
  }
  if (!only || only.includes('gpu')) gpuCases();
  if (!only || only.includes('frame')) frameRows();
  notes.push(...distinctNotes.map((t) => `${t} (checked)`));
  printTable();
  printGpu();
  printMemory();
}

main().catch((e) => { console.error(e); process.exit(1); });
