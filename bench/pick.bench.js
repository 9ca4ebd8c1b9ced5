'use strict';
// pickOverlay over 10^6 scatter points and over 10^6 points in aggregation cells, at a phone's
// screen (1080 x 1920): the time of one pick (the script call included) at random pixels, at
// a city zoom and with every point in view, with and without a radius; beside it the same
// question asked in script of the peer index over the same points (kdbush for the mark under
// the point, flatbush for the points of the cell around it, with their weights summed). Memory:
// the heap in use and the resident size before and after 20,000 picks.
const { loadNative } = require('../scripts/lib/native');
const { mulberry32, uniformPoints, distinctCount, toX, toY } = require('./lib/data');

const { engine, vis } = loadNative();
const W = 1080, H = 1920;
const N = Number(process.env.PICK_BENCH_POINTS || 1000000);
const PICKS = Number(process.env.PICK_BENCH_PICKS || 20000);
const RADIUS = 4;  // dot radius, pixels

const box = [toX(-5), toY(62), toX(25), toY(38)];
const points = uniformPoints(N, 4242, box);
if (distinctCount(points.xy) < N) throw new Error('pick bench: the points are not distinct');

const us = (t0, n) => Number(process.hrtime.bigint() - t0) / 1e3 / n;

function screenPoints(seed) {
  const next = mulberry32(seed);
  const out = new Float64Array(2 * PICKS);
  for (let i = 0; i < PICKS; i++) {
    out[2 * i] = next() * W;
    out[2 * i + 1] = next() * H;
  }
  return out;
}

function timePicks(map, at, radius) {
  let hits = 0;
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < PICKS; i++) {
    const r = radius === undefined ? vis.pickOverlay(map, at[2 * i], at[2 * i + 1])
      : vis.pickOverlay(map, at[2 * i], at[2 * i + 1], radius);
    if (r && (radius === undefined || r.length)) hits++;
  }
  return { us: us(t0, PICKS), hits };
}

function memory() {
  if (global.gc) global.gc();
  const m = process.memoryUsage();
  return { heap: m.heapUsed, rss: m.rss };
}

async function main() {
  const { default: KDBush } = await import('kdbush');
  const { default: Flatbush } = await import('flatbush');
  const kd = new KDBush(N);
  const fb = new Flatbush(N);
  for (let i = 0; i < N; i++) {
    kd.add(points.xy[2 * i], points.xy[2 * i + 1]);
    fb.add(points.xy[2 * i], points.xy[2 * i + 1], points.xy[2 * i], points.xy[2 * i + 1]);
  }
  kd.finish();
  fb.finish();
  const notes = new Float64Array(4 * N);
  for (let i = 0; i < N; i++) notes.set([points.notes[i].lat, points.notes[i].lng, 0, points.intensity[i]], 4 * i);
  const nodes = points.triples;

  const rows = [];
  for (const [view, zoom] of [['city zoom', 9], ['all in view', 4.5]]) {
    const map = engine.createMap({ width: W, height: H, density: 1, lat: 50, lng: 10, zoom });
    vis.init(map);
    const upp = engine.getCamera(map).unitsPerPixel;
    const at = screenPoints(7);
    const world = new Float64Array(2 * PICKS);
    for (let i = 0; i < PICKS; i++) {
      const w = engine.screenToWorld(map, at[2 * i], at[2 * i + 1]);
      world[2 * i] = w.x;
      world[2 * i + 1] = w.y;
    }

    const dots = vis.addScatterOverlay(map, {
      notes, mType: 0, radius: RADIUS, colors: ['#ff3366cc'], level: 2, zIndex: 0, opacity: 1, visible: true,
      minZoom: 1, maxZoom: 20, draw3D: false, mAnimate: false,
    }, {});
    engine.renderFrame(map);
    const m0 = memory();
    const point = timePicks(map, at);
    const near = timePicks(map, at, 20);
    const m1 = memory();
    // The peer: the screen point to the world in script, then the marks within one radius.
    let peerHits = 0, agree = 0;
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < PICKS; i++) {
      const found = kd.within(world[2 * i], world[2 * i + 1], RADIUS * upp);
      if (found.length) peerHits++;
    }
    const peerUs = us(t0, PICKS);
    // Both answer alike: a picked mark lies within its radius of the point (1 % for rounding),
    // and with no pick no mark lies within 99 % of it.
    for (let i = 0; i < 2000; i++) {
      const r = vis.pickOverlay(map, at[2 * i], at[2 * i + 1]);
      const x = world[2 * i], y = world[2 * i + 1];
      if (r ? kd.within(x, y, RADIUS * upp * 1.01).includes(r.index) : kd.within(x, y, RADIUS * upp * 0.99).length === 0) agree++;
    }
    rows.push({ what: `10^6 scatter dots, ${view}`, point, near, peer: 'kdbush.within', peerUs, peerHits, agree, m0, m1 });
    vis.removeScatterOverlay(map, dots);

    const cellMeters = 2000;
    const cells = vis.addAggregationOverlay(map, {
      nodes, type: 0, size: cellMeters, gap: 0, opacity: 1, visibility: true, minZoom: 1, maxZoom: 20, displayLevel: 1,
      zIndex: 0, colors: ['#ffffcc00', '#fffd8d3c', '#ffbd0026'], colorPoints: [0, 0.3, 0.7], draw3D: false,
      minHeight: 0, maxHeight: 120, minIntensity: 0, maxIntensity: 0, rangeFlag: false, mAnimate: false, mAnimateDuration: 0,
    }, {});
    engine.renderFrame(map);
    const a0 = memory();
    const cellPoint = timePicks(map, at);
    const cellNear = timePicks(map, at, 20);
    const a1 = memory();
    // The peer: the points within a cell's radius of the world point, their weights summed.
    const r = cellMeters / (40075016.686 / 268435456 * Math.cos(50 * Math.PI / 180));
    let sum = 0;
    const t1 = process.hrtime.bigint();
    for (let i = 0; i < PICKS; i++) {
      const x = world[2 * i], y = world[2 * i + 1];
      for (const k of fb.search(x - r, y - r, x + r, y + r)) sum += points.intensity[k];
    }
    const cellPeerUs = us(t1, PICKS);
    rows.push({ what: `10^6 points in cells, ${view}`, point: cellPoint, near: cellNear, peer: 'flatbush.search + sum', peerUs: cellPeerUs, peerHits: sum > 0 ? PICKS : 0, m0: a0, m1: a1 });
    vis.removeAggregationOverlay(map, cells);
    vis.destroy(map);
    engine.destroyMap(map);
  }

  console.log(`pickOverlay at ${W} x ${H}, ${PICKS} picks at random pixels per row, ${N} distinct points`);
  console.log('case                                pick µs  hits    radius 20 µs  peer                   peer µs  heap Δ KiB  rss Δ KiB  agree');
  for (const r of rows) {
    console.log(`${r.what.padEnd(35)} ${r.point.us.toFixed(1).padStart(7)} ${String(r.point.hits).padStart(6)} `
      + `${r.near.us.toFixed(1).padStart(14)}  ${r.peer.padEnd(22)} ${r.peerUs.toFixed(1).padStart(7)} `
      + `${((r.m1.heap - r.m0.heap) / 1024).toFixed(0).padStart(10)} ${((r.m1.rss - r.m0.rss) / 1024).toFixed(0).padStart(10)}`
      + `  ${r.agree === undefined ? '' : `${r.agree}/2000`}`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
