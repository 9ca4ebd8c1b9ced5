'use strict';
// Input the screen cannot show: 10^5 arcs at 170 degrees, and 10^6 points in 0.1 m cells. Each
// row in a fresh process: the time of the add, of the first frame after it, and the growth of
// the resident size over both (on the software renderer it also holds the GPU buffers), with
// the number of ribbon vertices or cells the overlay built. VZ_BUILD_DIR compares another build.
const { spawnSync } = require('child_process');
const { mulberry32 } = require('./lib/data');

const ARCS = 100000;
const POINTS = 1000000;

// Distinct end points inside [lat0, lat0 + span] x [lng0, lng0 + span].
function arcNotes(lat0, lng0, span) {
  const next = mulberry32(4242);
  const out = new Array(ARCS);
  for (let i = 0; i < ARCS; i++) {
    out[i] = { startLat: lat0 + span * next(), startLng: lng0 + span * next(), endLat: lat0 + span * next(),
      endLng: lng0 + span * next(), arc: 170 };
  }
  return out;
}

// A million distinct points in a square of about 1.1 km: some 10^6 cells of 0.1 m.
function aggNodes() {
  const next = mulberry32(777);
  const seen = new Set();
  const out = [];
  while (out.length < POINTS) {
    const p = { lat: 0.01 * next(), lng: 0.01 * next(), intensity: 1 };
    const key = `${p.lat},${p.lng}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(p);
  }
  return out;
}

const ROWS = {
  'arcs 10^5 at 170 deg, town box 0.05 deg, maxZoom 12': [() => arcNotes(30, 120, 0.05), (vis, map, notes) => vis.addArcLineOverlay(map, {
    notes, colors: ['#ffffc145', '#ffe8175d'], colorPoints: [0, 1], colorMapSize: 256,
    level: 2, mWidth: 4, opacity: 1, visible: true, minZoom: 0, maxZoom: 12,
  }, {})],
  'arcs 10^5 at 170 deg, world-wide, maxZoom 22': [() => arcNotes(-50, -150, 100), (vis, map, notes) => vis.addArcLineOverlay(map, {
    notes, colors: ['#ffffc145', '#ffe8175d'], colorPoints: [0, 1], colorMapSize: 256,
    level: 2, mWidth: 4, opacity: 1, visible: true, minZoom: 0, maxZoom: 22,
  }, {})],
  'aggregation 10^6 points, 0.1 m squares, maxZoom 15': [aggNodes, (vis, map, nodes) => vis.addAggregationOverlay(map, {
    nodes, type: 1, size: 0.1, gap: 0, opacity: 1, visibility: true, minZoom: 1, maxZoom: 15, displayLevel: 1,
    colors: ['#ff2222ff'], colorPoints: [0], draw3D: false,
  }, {})],
};

function child(name) {
  const { loadNative } = require('../scripts/lib/native');
  const { engine, vis } = loadNative();
  const isArc = name.startsWith('arcs');
  const map = engine.createMap({ width: 1080, height: 1920, lat: isArc ? 30.025 : 0.005, lng: isArc ? 120.025 : 0.005,
    zoom: isArc ? 12 : 14 });
  vis.init(map);
  engine.renderFrame(map);
  // Made before the first reading and kept to the last, so neither counts the notes.
  const nodes = ROWS[name][0]();
  if (!isArc && new Set(nodes.map((p) => `${p.lat},${p.lng}`)).size !== POINTS) throw new Error('points repeat');
  // The check's strings go first: one collection leaves some of V8's pages mapped.
  for (let i = 0; i < 3; i++) global.gc();
  const rss0 = process.memoryUsage().rss;
  const t0 = process.hrtime.bigint();
  const id = ROWS[name][1](vis, map, nodes);
  const t1 = process.hrtime.bigint();
  const frame = engine.renderFrame(map);
  const t2 = process.hrtime.bigint();
  const peak = process.memoryUsage().rss;
  global.gc();
  const rss1 = process.memoryUsage().rss;
  process.stdout.write(JSON.stringify({
    id: id > 0, drawn: frame.drawn, addMs: Number(t1 - t0) / 1e6, firstFrameMs: Number(t2 - t1) / 1e6,
    rssAfterFrameMB: (peak - rss0) / 2 ** 20, rssAfterGcMB: (rss1 - rss0) / 2 ** 20, notes: nodes.length,
  }));
}

if (process.env.BOUNDS_BENCH_CHILD) {
  child(process.env.BOUNDS_BENCH_CHILD);
} else {
  // BOUNDS_BENCH_ROWS: run only the rows whose names hold it.
  const only = process.env.BOUNDS_BENCH_ROWS;
  for (const name of Object.keys(ROWS).filter((n) => !only || n.includes(only))) {
    const r = spawnSync(process.execPath, ['--expose-gc', __filename],
      { env: { ...process.env, BOUNDS_BENCH_CHILD: name }, maxBuffer: 1 << 24 });
    if (r.status !== 0) throw new Error(`${name}: ${r.stderr}`);
    const row = JSON.parse(r.stdout);
    console.log(`${name}: add ${row.addMs.toFixed(0)} ms, first frame ${row.firstFrameMs.toFixed(0)} ms, ` +
      `resident +${row.rssAfterFrameMB.toFixed(0)} MB after the frame (+${row.rssAfterGcMB.toFixed(0)} after gc), ` +
      `drawn ${row.drawn}`);
  }
}
