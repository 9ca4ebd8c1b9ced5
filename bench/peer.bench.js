'use strict';
// The library next to deck.gl, the strongest public peer, scene by scene: the same data (from
// bench/lib/data.js), the same camera (deck's zoom one lower, its pitch our tilt, checked by
// projecting points on both sides) and the same 1080 x 1920 canvas without antialiasing. The
// peer runs in Debian's Chromium on ANGLE over EGL, which is Mesa's llvmpipe as ours is; its
// renderer string is printed and anything else stops the section.
//
// A frame of ours is renderFrame (it ends with glFinish); a frame of the peer is setProps,
// the layer update and a forced redraw, gl.finish and a one-pixel read, with its animation loop
// stopped. Heat maps are timed still, panned and zoomed, the other scenes panned; every timed
// frame is the second of two of its kind (two still frames, two pans of 2 px, two zoom steps of
// 0.1), on both sides. The peer's zoom frame adds the frame that shows its recomputed weights.
// Rounds alternate ours and the peer.
//
// VZ_BENCH_PEER=0 skips the section; VZ_PEER_ROUNDS sets the rounds (default 5, about 8 minutes;
// 10 takes about twice as long); VZ_PEER_ONLY picks scenes by name (heat, hexagon, dots, arcs, trails);
// VZ_PEER_PNG_DIR writes each scene's last frame from both sides there, to look at.
const fs = require('fs');
const os = require('os');
const path = require('path');

const W = 1080, H = 1920;
const ROUNDS = Math.max(1, Number(process.env.VZ_PEER_ROUNDS || 5));

if (process.env.VZ_BENCH_PEER === '0') {
  console.log('peer (deck.gl) section skipped: VZ_BENCH_PEER=0');
  process.exit(0);
}
const browser = require('./peer/browser');
if (!browser.findChromium()) {
  console.log('peer (deck.gl) section skipped: Chromium not found (apt-get install chromium, or name it by CHROMIUM)');
  process.exit(0);
}

const { loadNative } = require('../scripts/lib/native');
const data = require('./lib/data');
const scenes = require('./lib/scenes');

const { engine, vis } = loadNative();
const now = () => process.hrtime.bigint();
const ms = (t0) => Number(now() - t0) / 1e6;
const median = (a) => { const s = [...a].sort((x, y) => x - y); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const gc = () => { if (global.gc) global.gc(); };

function checked(label, set) {
  const distinct = data.distinctCount(set.xy);
  if (distinct < set.n) throw new Error(`${label}: only ${distinct} distinct of ${set.n}`);
  return `${label}: ${distinct.toLocaleString('en')} distinct of ${set.n.toLocaleString('en')}`;
}

// lng, lat and a third value per point, as the page reads them.
function triples(set, third) {
  const a = new Float64Array(3 * set.n);
  for (let i = 0; i < set.n; i++) {
    a[3 * i] = set.notes[i].lng;
    a[3 * i + 1] = set.notes[i].lat;
    a[3 * i + 2] = third(i);
  }
  return a;
}

const WORLD_VIEW = { lat: 30, lng: 10, zoom: 2.5, tilt: 0 };
const TRAILS_VIEW = { lat: 52, lng: 15, zoom: 4, tilt: 0 };
const EUROPE = { ...scenes.EUROPE, tilt: 0 };

// Each scene: its camera, our overlay, the peer's layer and data, and its frame kinds.
function sceneList() {
  const view = data.viewRect(EUROPE.lat, EUROPE.lng, EUROPE.zoom, W, H);
  const list = [];
  for (const [n, seed] of [[1e4, 3], [1e5, 4], [1e6, 5]]) {
    const label = `heat, 10^${Math.log10(n)} points in view`;
    list.push({ name: label, kind: 'heat', camera: EUROPE, kinds: ['still', 'pan', 'zoom'], make() {
      const set = data.uniformPoints(n, seed, view);
      return {
        check: checked(label, set), points: set,
        add: (map) => vis.addHeatOverlay(map, scenes.heatOptions(set.notes), {}),
        peerData: triples(set, (i) => set.intensity[i]),
        peerOptions: { radius: 18, colors: scenes.GRADIENT.colors },
      };
    } });
  }
  list.push({ name: 'hexagon columns of 10^6 points, tilt 40°', kind: 'hexagon', camera: scenes.TILTED, kinds: ['pan'], make() {
    const sc = scenes.aggregationScene(engine, W, H, true);
    const o = sc.options, pitch = sc.size + sc.gap;
    return {
      check: checked('hexagon columns, 10^6 random points over the tilted view', sc.set), points: sc.set,
      add: (map) => vis.addAggregationOverlay(map, o, {}),
      peerData: triples(sc.set, (i) => sc.set.intensity[i]),
      // Ours is the inner radius plus the gap; deck's radius is centre to corner.
      peerOptions: { radius: pitch * 2 / Math.sqrt(3), coverage: sc.size / pitch, maxHeight: o.maxHeight,
        minIntensity: o.minIntensity, maxIntensity: o.maxIntensity, colors: o.colors },
    };
  } });
  list.push({ name: '100,000 dots, radius 4 px', kind: 'dots', camera: EUROPE, kinds: ['pan'], make() {
    const set = data.uniformPoints(1e5, 41, view);
    const style = scenes.scatterStyles(engine, set)[0].options;
    return {
      check: checked('dots, 100,000 random points in view', set), points: set,
      add: (map) => vis.addScatterOverlay(map, style, {}),
      peerData: triples(set, (i) => style.notes[i].type),
      peerOptions: { radius: style.radius, colors: scenes.DOT_COLOURS },
    };
  } });
  list.push({ name: '10,000 arcs', kind: 'arcs', camera: WORLD_VIEW, kinds: ['pan'], make() {
    const arcs = scenes.randomArcs(1e4, 11);
    const ends = new Float64Array(2 * arcs.length);
    arcs.forEach((a, i) => { ends[2 * i] = data.toX(a.startLng); ends[2 * i + 1] = data.toY(a.startLat); });
    const a = new Float64Array(4 * arcs.length);
    arcs.forEach((r, i) => a.set([r.startLng, r.startLat, r.endLng, r.endLat], 4 * i));
    return {
      check: `arcs: ${data.distinctCount(ends).toLocaleString('en')} distinct starts of ${arcs.length.toLocaleString('en')}`,
      points: { notes: arcs.map((r) => ({ lat: r.startLat, lng: r.startLng })) },
      add: (map) => vis.addArcLineOverlay(map, { ...scenes.ARC, notes: arcs }, {}),
      peerData: a, peerOptions: { colors: scenes.ARC.colors, width: scenes.ARC.mWidth, segments: 61 },
    };
  } });
  list.push({ name: '10,000 trails of 100 points', kind: 'trails', camera: TRAILS_VIEW, kinds: ['pan'], make() {
    const tracks = data.randomTracks(1e4, 100, 12);
    const samples = 100;
    const a = new Float64Array(3 * tracks.length * samples);
    const xy = new Float64Array(2 * tracks.length * samples);
    tracks.forEach((t, k) => t.trailData.forEach((p, i) => {
      const j = k * samples + i;
      a.set([p.lng, p.lat, p.time], 3 * j);
      xy[2 * j] = data.toX(p.lng);
      xy[2 * j + 1] = data.toY(p.lat);
    }));
    return {
      check: `trails: ${data.distinctCount(xy).toLocaleString('en')} distinct points of ${(tracks.length * samples).toLocaleString('en')}`,
      points: { notes: tracks.map((t) => t.trailData[50]) },
      add: (map) => vis.addTrailOverlay(map, { ...scenes.TRAIL, notes: tracks }, {}),
      peerData: a,
      peerOptions: { tracks: tracks.length, samples, color: scenes.TRAIL.colors[0], width: scenes.TRAIL.mWidth,
        trailLength: scenes.TRAIL.mHighLightDuration, window: scenes.TRAIL.mAnimateEndTime - scenes.TRAIL.mAnimateStartTime },
    };
  } });
  const only = process.env.VZ_PEER_ONLY;
  return only ? list.filter((s) => only.split(',').some((o) => s.kind === o || s.name.includes(o))) : list;
}

// The camera of each frame of a kind: the first untimed, the second timed.
function cameras(base, kind) {
  const px = 360 / (256 * 2 ** base.zoom);
  if (kind === 'still') return [base, base];
  if (kind === 'pan') return [{ ...base, lng: base.lng + 2 * px }, { ...base, lng: base.lng + 4 * px }];
  return [{ ...base, zoom: base.zoom + 0.1 }, { ...base, zoom: base.zoom + 0.2 }];
}

// Projected points of ours and the peer's, worst difference in pixels.
async function projectionCheck(page, map, notes) {
  const pick = [0, 1, 2, 3, 4].map((k) => notes[Math.floor(k * (notes.length - 1) / 4)]);
  const theirs = await page.evaluate((p) => window.peer.project(p), pick.map((p) => [p.lng, p.lat]));
  let worst = 0;
  pick.forEach((p, k) => {
    const s = engine.worldToScreen(map, data.toX(p.lng), data.toY(p.lat));
    worst = Math.max(worst, Math.hypot(s.x - theirs[k][0], s.y - theirs[k][1]));
  });
  return worst;
}

async function main() {
  const peer = await browser.open(W, H);
  if (peer.missing) {
    console.log(`peer (deck.gl) section skipped: ${peer.missing}`);
    return;
  }
  const { gl } = peer;
  const renderer = gl.renderer;
  const head = `peer: deck.gl ${gl.deck} in ${path.basename(peer.executablePath)}, WebGL renderer "${renderer}", `
    + `${gl.width} x ${gl.height}, antialias ${gl.antialias}`;
  console.log(head);
  if (!/llvmpipe/i.test(renderer) || /swiftshader/i.test(renderer)) {
    await peer.close();
    throw new Error(`the peer is not on llvmpipe (${renderer}); the comparison would not be like for like`);
  }
  console.log(`ours: ${os.cpus()[0].model}, ${os.cpus().length} cores, affinity ${process.env.VZ_BENCH_CPUS || 'all'}; `
    + `${ROUNDS} alternating rounds, min / median; ratio = ours / peer (below 1: ours is faster)`);
  const rows = [], notes = [];
  const started = Date.now();
  const trailTime = () => (Date.now() - started) % 2000;
  const pngDir = process.env.VZ_PEER_PNG_DIR;
  let serial = 0;
  const runScene = async (sc, page) => {
    const made = sc.make();
    notes.push(made.check);
    const id = `s${serial++}`;
    peer.blobs.set(id, made.peerData);
    const map = engine.createMap({ width: W, height: H, lat: sc.camera.lat, lng: sc.camera.lng, zoom: sc.camera.zoom, tilt: sc.camera.tilt || 0 });
    vis.init(map);
    engine.renderFrame(map);
    const t0 = now();
    const ov = made.add(map);
    if (!(ov > 0)) throw new Error(`${sc.name}: our overlay was refused`);
    engine.renderFrame(map);
    const oursAdd = ms(t0);
    const loaded = await page.evaluate((s) => window.peer.load(s),
      { kind: sc.kind, url: `/data/${id}`, options: made.peerOptions, camera: sc.camera, time: trailTime() });
    peer.blobs.delete(id);
    const off = await projectionCheck(page, map, made.points.notes);
    notes.push(`${sc.name}: projected points of ours and the peer's at most ${off.toFixed(2)} px apart; `
      + `add and first frame (once, not the second of two) ours ${oursAdd.toFixed(0)} ms, peer ${loaded.ms.toFixed(0)} ms`);
    if (sc.kind === 'hexagon') {
      const theirs = await page.evaluate(() => window.peer.cells());
      notes.push(`${sc.name}: the peer's aggregator holds ${theirs === null ? 'an unknown number of' : theirs.toLocaleString('en')} cells `
        + `(ours bins the same points into about 100,500, bench/side-by-side.bench.js)`);
    }
    if (!(off <= 1)) throw new Error(`${sc.name}: the cameras disagree by ${off.toFixed(2)} px`);
    const times = Object.fromEntries(sc.kinds.map((k) => [k, { ours: [], peer: [] }]));
    for (let r = 0; r < ROUNDS; r++) {
      for (const kind of sc.kinds) {
        const cams = cameras(sc.camera, kind);
        gc();
        let t = 0;
        for (const c of cams) {
          engine.setCamera(map, c);
          const f0 = now();
          engine.renderFrame(map);
          t = ms(f0);
        }
        times[kind].ours.push(t);
        for (const c of cams) t = await page.evaluate((a) => window.peer.frame(a), { camera: c, time: trailTime(), settle: kind === 'zoom' });
        times[kind].peer.push(t);
        engine.setCamera(map, sc.camera);
        // Back from a zoom, the peer's recompute waits for its timer: let it run untimed, so that
        // the next kind does not pay for it.
        if (kind === 'zoom') {
          engine.renderFrame(map);
          await page.evaluate((a) => window.peer.frame(a), { camera: sc.camera, time: trailTime(), settle: true });
        }
      }
    }
    if (pngDir) {
      fs.mkdirSync(pngDir, { recursive: true });
      const file = (side) => path.join(pngDir, `${String(serial).padStart(2, '0')}-${sc.kind}-${side}.png`);
      engine.renderFrame(map);
      engine.writePNG(map, file('ours'));
      await page.evaluate((c) => window.peer.frame({ camera: c, time: 0 }), sc.camera);
      const url = await page.evaluate(() => window.peer.image());
      fs.writeFileSync(file('peer'), Buffer.from(url.split(',')[1], 'base64'));
    }
    vis.destroy(map);
    engine.destroyMap(map);
    for (const kind of sc.kinds) {
      const { ours, peer: theirs } = times[kind];
      const row = { work: `${sc.name}, ${kind === 'zoom' ? 'zoom step (recompute)' : kind === 'pan' ? 'panned frame' : 'still frame'}`,
        oursMin: Math.min(...ours), oursMed: median(ours), peerMin: Math.min(...theirs), peerMed: median(theirs) };
      row.ratioMin = row.oursMin / row.peerMin;
      row.ratioMed = row.oursMed / row.peerMed;
      rows.push(row);
      process.stderr.write(`  ${row.work}: ${row.ratioMin.toFixed(2)} / ${row.ratioMed.toFixed(2)}\n`);
    }
  };
  // A scene whose page dies (the renderer or the GPU process) is reported and the browser opened
  // afresh for the next one, so one crash does not lose the run.
  for (const sc of sceneList()) {
    try {
      await runScene(sc, peer.page);
    } catch (e) {
      if (!peer.page.isClosed() && peer.browser.isConnected()) throw e;
      notes.push(`${sc.name}: not measured, the peer's page died (${String(e.message).split('\n')[0]})`);
      process.stderr.write(`  ${sc.name}: the peer's page died; opening the browser again\n`);
      await peer.close().catch(() => {});
      const again = await browser.open(W, H);
      if (again.missing) throw new Error(again.missing);
      Object.assign(peer, again);
    }
  }
  const errors = peer.errors.filter((e) => !/favicon/.test(e));
  await peer.close();
  const f = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
  const ratio = (v) => (v < 0.1 ? v.toPrecision(2) : v.toFixed(2));
  console.log('| frame | ours min ms | ours med ms | peer min ms | peer med ms | ratio min | ratio med |');
  console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: |');
  for (const r of rows)
    console.log(`| ${r.work} | ${f(r.oursMin)} | ${f(r.oursMed)} | ${f(r.peerMin)} | ${f(r.peerMed)} | ${ratio(r.ratioMin)} | ${ratio(r.ratioMed)} |`);
  for (const n of notes) console.log(`\n${n}`);
  if (errors.length) console.log(`\npeer page errors: ${errors.join('; ')}`);
  console.log(`\npeer section: ${((Date.now() - started) / 60000).toFixed(1)} minutes`);
}

main().catch((e) => { console.error(e); process.exit(1); });
