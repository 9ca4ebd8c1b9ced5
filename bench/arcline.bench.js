'use strict';
// Arc lines: 10,000 arcs of about 60 points (1.24 million ribbon vertices), animated against
// not animated. For each, in a fresh process: the time of addArcLineOverlay (options read, every
// ribbon and its highlight description built), the first frame after it (the one upload and the
// draw), and the growth of the process's resident memory, which on the software renderer also
// holds the GPU buffers. Then the time per frame with nothing changed.
const { spawnSync } = require('child_process');
const { mulberry32 } = require('./lib/data');

const N = 10000;
const FRAMES = Number(process.env.ARC_BENCH_FRAMES || 10);

function notes(theta) {
  // mulberry32: the float product of the old generator passed 2^53 and repeated early.
  const next = mulberry32(4242);
  const out = new Array(N);
  for (let i = 0; i < N; i++) {
    out[i] = { startLat: -50 + 110 * next(), startLng: -150 + 300 * next(), endLat: -50 + 110 * next(),
      endLng: -150 + 300 * next(), arc: theta };
  }
  return out;
}

function child(animate) {
  const { loadNative } = require('../scripts/lib/native');
  const { engine, vis } = loadNative();
  const map = engine.createMap({ width: 1080, height: 1920, lat: 20, lng: 0, zoom: 1 });
  vis.init(map);
  engine.renderFrame(map);
  const options = {
    notes: notes(61), colors: ['#ffffc145', '#ffe8175d'], colorPoints: [0, 1], colorMapSize: 256, level: 2,
    zIndex: 0, mWidth: 6, opacity: 1, visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: animate,
    mAnimateDuration: 2000, mHighlightDuration: 500, mAnimateColor: '#ffffffff',
  };
  global.gc();
  const rss0 = process.memoryUsage().rss;
  const t0 = process.hrtime.bigint();
  vis.addArcLineOverlay(map, options, {});
  const t1 = process.hrtime.bigint();
  engine.renderFrame(map);
  const t2 = process.hrtime.bigint();
  global.gc();
  const rss1 = process.memoryUsage().rss;
  const t3 = process.hrtime.bigint();
  for (let f = 0; f < FRAMES; f++) engine.renderFrame(map);
  const t4 = process.hrtime.bigint();
  process.stdout.write(JSON.stringify({
    addMs: Number(t1 - t0) / 1e6, firstFrameMs: Number(t2 - t1) / 1e6, rssMB: (rss1 - rss0) / 2 ** 20,
    frameMs: Number(t4 - t3) / 1e6 / FRAMES,
  }));
}

if (process.env.ARC_BENCH_CHILD) {
  child(process.env.ARC_BENCH_CHILD === 'animated');
} else {
  const rows = {};
  for (const kind of ['still', 'animated']) {
    const r = spawnSync(process.execPath, ['--expose-gc', __filename], { env: { ...process.env, ARC_BENCH_CHILD: kind } });
    if (r.status !== 0) throw new Error(`${kind}: ${r.stderr}`);
    rows[kind] = JSON.parse(r.stdout);
  }
  const f = (x) => x.toFixed(1).padStart(8);
  console.log(`arc lines, ${N} arcs of 62 points, 1080 x 1920`);
  console.log('                 add ms  first frame ms  memory MB  frame ms (unchanged, incl. software GPU)');
  for (const [k, r] of Object.entries(rows)) console.log(`${k.padEnd(10)} ${f(r.addMs)} ${f(r.firstFrameMs)}      ${f(r.rssMB)}   ${f(r.frameMs)}`);
  const s = rows.still, a = rows.animated;
  console.log(`animated / still: update time ${((a.addMs + a.firstFrameMs) / (s.addMs + s.firstFrameMs)).toFixed(2)}x, `
    + `memory ${(a.rssMB / s.rssMB).toFixed(2)}x`);
}
