'use strict';
// pickOverlay against the pixels. A scene holds every overlay type, overlapping, several objects
// to an overlay, plus objects that are not drawn (hidden, outside the zoom range, off screen).
// The independent answer comes from flat-colour renders of the same scene: in render k object k
// is white and everything else (basemap included) black, so a pixel is white exactly where k is
// on top. Aggregation cells get one colour class each, scatter points one colour index each;
// arcs and tracks are re-added one to an overlay, in their order. Pixels whose 3 x 3 block
// holds more than one answer (the shapes' edges, where the GPU's polygons and the pick's exact
// outlines may part by a fraction of a pixel) and partly covered pixels are left out and counted.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { mulberry32 } = require('../../bench/lib/data');

const { engine, vis } = loadNative();
const { closeMap } = require('./support/map_helpers')(engine, vis);

const W = 160, H = 120;
const WHITE = '#ffffffff', BLACK = '#ff000000';

function solid(w, h, rgba) {
  const data = new Uint8Array(w * h * 4);
  for (let i = 0; i < w * h; i++) data.set(rgba, i * 4);
  return data;
}

// The scene's objects, each with a key the pick answer maps to.
function makeScene(seed) {
  const rnd = mulberry32(seed);
  const at = (spanLat, spanLng) => ({ lat: (rnd() - 0.5) * 2 * spanLat, lng: (rnd() - 0.5) * 2 * spanLng });
  const scatter = Array.from({ length: 24 }, (_, i) => ({ ...at(0.05, 0.07), intensity: i }));
  // Off screen: never under any pixel.
  scatter.push({ lat: 0.5, lng: 0.5, intensity: 99 });
  // One point per cell, far enough apart to stay in distinct cells; weights 1..n.
  const cells = [];
  for (let gy = -2; gy <= 2; gy++)
    for (let gx = -3; gx <= 3; gx++)
      if (rnd() < 0.45) cells.push({ lat: gy * 0.025 + (rnd() - 0.5) * 0.004, lng: gx * 0.025 + (rnd() - 0.5) * 0.004 });
  cells.forEach((c, i) => { c.intensity = i + 1; });
  const arcs = Array.from({ length: 5 }, () => {
    const a = at(0.05, 0.07), b = at(0.05, 0.07);
    return { startLat: a.lat, startLng: a.lng, endLat: b.lat, endLng: b.lng, arc: 20 + rnd() * 40 };
  });
  const tracks = Array.from({ length: 4 }, () => {
    const a = at(0.05, 0.07), d = { lat: (rnd() - 0.5) * 0.01, lng: (rnd() - 0.5) * 0.01 };
    return { trailData: Array.from({ length: 20 }, (_, i) => ({ lat: a.lat + d.lat * i, lng: a.lng + d.lng * i, time: -1000 + 100 * i })) };
  });
  const heat = Array.from({ length: 6 }, () => ({ ...at(0.04, 0.05), intensity: 5 }));
  const icons = Array.from({ length: 8 }, (_, i) => ({ ...at(0.05, 0.07), intensity: i }));
  return { scatter, icons, cells, arcs, tracks, heat, ground: { left: -0.1, top: 0.07, right: -0.01, bottom: -0.07 } };
}

// The overlays of a scene. paint(kind, i) gives object i's colour; split re-adds arcs and
// tracks one to an overlay. Returns what each overlay id stands for.
function addScene(map, scene, paint, split) {
  const ids = {};
  const put = (name, id) => { ids[id] = name; };
  const heatColor = paint('heat', 0);
  put('heat', vis.addHeatOverlay(map, {
    notes: scene.heat, colors: [heatColor.replace(/^#ff/, '#00'), heatColor], colorPoints: [0, 0.004], colorMapSize: 256,
    radius: 24, sample: 4, level: 1, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 20, maxHeight: 0,
    maxIntensity: 10, minIntensity: 0, intensityFlag: true, draw3D: false, mAnimate: false, mAnimateDuration: 1000,
  }, {}));
  const g = paint('ground', 0) === WHITE ? [255, 255, 255, 255] : [0, 0, 0, 255];
  put('ground', vis.addGroundOverlay(map, {
    icon: { type: 2, uri: engine.createPixelMap({ width: 16, height: 8, data: solid(16, 8, g) }) },
    bounds: scene.ground, alpha: 1, zIndex: 1, level: 1, visible: true,
  }));
  const n = scene.cells.length;
  put('aggregation', vis.addAggregationOverlay(map, {
    nodes: scene.cells, type: 0, size: 1000, gap: 150, opacity: 1, visibility: true, minZoom: 3, maxZoom: 20,
    displayLevel: 1, zIndex: 2, colors: scene.cells.map((_, i) => paint('aggregation', i)),
    colorPoints: scene.cells.map((_, i) => (i === 0 ? 0 : (i + 0.5) / (n + 1))), draw3D: true, minHeight: 0,
    maxHeight: 120, minIntensity: 0, maxIntensity: n + 1, rangeFlag: true, mAnimate: false, mAnimateDuration: 0,
  }, {}));
  const arcOptions = (notes, color) => ({
    notes, colors: [color, color], colorPoints: [0, 1], colorMapSize: 64, level: 2, zIndex: 0, mWidth: 80, opacity: 1,
    visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: false, mAnimateDuration: 1000,
    mHighlightDuration: 500, mAnimateColor: color,
  });
  const trailOptions = (notes, color) => ({
    notes, colors: [color, color], colorPoints: [0, 1], colorMapSize: 64, type: 0, level: 2, zIndex: 0, opacity: 1,
    visible: true, minZoom: 3, maxZoom: 20, mWidth: 120, mAnimate: true, mHighLightDuration: 500,
    mAnimateStartTime: 0, mAnimateEndTime: 1000, mPlayRatio: 1,
  });
  if (split) {
    scene.arcs.forEach((a, i) => put(`arcLine:${i}`, vis.addArcLineOverlay(map, arcOptions([a], paint('arcLine', i)), {})));
    scene.tracks.forEach((t, i) => put(`trail:${i}`, vis.addTrailOverlay(map, trailOptions([t], paint('trail', i)), {})));
  } else {
    put('arcLine', vis.addArcLineOverlay(map, arcOptions(scene.arcs, BLACK), {}));
    put('trail', vis.addTrailOverlay(map, trailOptions(scene.tracks, BLACK), {}));
  }
  const dots = (notes, extra) => ({
    notes, mType: 0, radius: 6, mAnimate: false, level: 2, zIndex: 0, visible: true, minZoom: 3, maxZoom: 20,
    draw3D: false, opacity: 1.2, ...extra, // 1.2 of which a dot draws 5/6: opaque
  });
  put('scatter', vis.addScatterOverlay(map, dots(scene.scatter.map((p, i) => ({ ...p, type: i })),
    { colors: scene.scatter.map((_, i) => paint('scatter', i)) }), {}));
  // Bitmaps: point i shows image i, opaque, of 10 x 6 pixels.
  const image = (i) => {
    const rgba = paint('icons', i) === WHITE ? [255, 255, 255, 255] : [0, 0, 0, 255];
    return { type: 2, uri: engine.createPixelMap({ width: 10, height: 6, data: solid(10, 6, rgba) }) };
  };
  put('icons', vis.addScatterOverlay(map, {
    notes: scene.icons.map((p, i) => ({ ...p, type: i })), mType: 1, mBitmapWidth: 10, mBitmapHeight: 6,
    mBitmaps: scene.icons.map((_, i) => image(i)), level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 20,
    draw3D: false,
  }, {}));
  // Never drawn, so never picked.
  const everywhere = Array.from({ length: 40 }, (_, i) => ({ lat: -0.06 + 0.003 * i, lng: -0.08 + 0.004 * i, type: 0 }));
  put('hidden', vis.addScatterOverlay(map, dots(everywhere, { colors: [WHITE], visible: false, radius: 30 }), {}));
  put('outOfZoom', vis.addScatterOverlay(map, dots(everywhere, { colors: [WHITE], minZoom: 15, radius: 30 }), {}));
  return ids;
}

function objects(scene) {
  const list = [['heat', 0], ['ground', 0]];
  scene.cells.forEach((_, i) => list.push(['aggregation', i]));
  scene.arcs.forEach((_, i) => list.push(['arcLine', i]));
  scene.tracks.forEach((_, i) => list.push(['trail', i]));
  scene.scatter.forEach((_, i) => list.push(['scatter', i]));
  scene.icons.forEach((_, i) => list.push(['icons', i]));
  return list;
}

function newMap(camera) {
  const map = engine.createMap({ width: W, height: H, lat: 0, lng: 0, zoom: 10, ...camera });
  engine.setBasemap(map, { background: '#000000', lineColor: '#000000', lines: [], graticule: false });
  vis.init(map);
  return map;
}

// answer[y * W + x]: the key of the object on top, '' for none, null for a partly covered pixel.
function flatAnswers(scene, camera) {
  const answer = new Array(W * H).fill('');
  for (const [kind, index] of objects(scene)) {
    const map = newMap(camera);
    addScene(map, scene, (k, i) => (k === kind && i === index ? WHITE : BLACK), true);
    engine.renderFrame(map);
    const { data } = engine.readPixels(map);
    for (let p = 0; p < W * H; p++) {
      const v = Math.max(data[p * 4], data[p * 4 + 1], data[p * 4 + 2]);
      if (v === 0) continue;
      // Lit column sides are grey, not white: any clear brightness is coverage.
      if (kind === 'aggregation' ? v > 8 : v === 255) answer[p] = answer[p] === '' ? `${kind}:${index}` : null;
      else answer[p] = null;
    }
    closeMap(map);
  }
  return answer;
}

function pickKey(ids, hit) {
  if (hit === null) return '';
  const name = ids[hit.id];
  if (name === 'icons') {
    assert.equal(hit.type, 'scatter');
    return `icons:${hit.index}`;
  }
  assert.ok(name === hit.type, `picked overlay ${hit.id} (${name}) answers as ${hit.type}`);
  switch (hit.type) {
    case 'aggregation': return `aggregation:${hit.weight - 1}`;
    case 'scatter': case 'arcLine': case 'trail': return `${hit.type}:${hit.index}`;
    default: return `${hit.type}:0`;
  }
}

function agreement(camera, seed, samples) {
  const scene = makeScene(seed);
  const expected = flatAnswers(scene, camera);
  const map = newMap(camera);
  const ids = addScene(map, scene, () => BLACK, false);
  engine.renderFrame(map);
  const rnd = mulberry32(seed + 1);
  let checked = 0, edges = 0, partial = 0;
  const wrong = [];
  const seen = new Set();
  for (let s = 0; s < samples; s++) {
    const x = 1 + Math.floor(rnd() * (W - 2)), y = 1 + Math.floor(rnd() * (H - 2));
    const e = expected[y * W + x];
    if (e === null) { partial++; continue; }
    let edge = false;
    for (let dy = -1; dy <= 1 && !edge; dy++)
      for (let dx = -1; dx <= 1; dx++) if (expected[(y + dy) * W + x + dx] !== e) { edge = true; break; }
    if (edge) { edges++; continue; }
    const got = pickKey(ids, vis.pickOverlay(map, x + 0.5, y + 0.5));
    checked++;
    if (e) seen.add(e.split(':')[0]);
    if (got !== e) wrong.push({ x, y, expected: e, got });
  }
  // Picking leaves the next frame as it was: the same as a twin's second frame, drawn without
  // picks (the trail's clock moves on with every frame, on both maps alike).
  engine.renderFrame(map);
  const twin = newMap(camera);
  addScene(twin, scene, () => BLACK, false);
  engine.renderFrame(twin);
  engine.renderFrame(twin);
  assert.deepEqual(engine.readPixels(map).data, engine.readPixels(twin).data);
  closeMap(twin);
  closeMap(map);
  return { checked, edges, partial, wrong, seen };
}

for (const [name, camera, seed] of [['flat', {}, 7], ['tilted and rotated', { tilt: 50, rotate: 30 }, 11]]) {
  test(`every pick over a ${name} scene agrees with the flat-colour renders`, () => {
    const r = agreement(camera, seed, 4000);
    console.log(`# ${name}: ${r.checked} pixels checked, ${r.wrong.length} disagreements, ` +
      `${r.edges} edge and ${r.partial} partly covered pixels left out; types seen: ${[...r.seen].sort().join(', ')}`);
    assert.deepEqual(r.wrong.slice(0, 10), []);
    assert.ok(r.checked > 2000, `only ${r.checked} pixels checked`);
    for (const t of ['aggregation', 'arcLine', 'ground', 'heat', 'icons', 'scatter', 'trail']) assert.ok(r.seen.has(t), `no ${t} pixel checked`);
  });
}

test('each type answers with its own fields', () => {
  const { screenOf } = require('./support/map_helpers')(engine, vis);
  const map = newMap({});
  const track = Array.from({ length: 21 }, (_, i) => ({ lat: 0, lng: -0.05 + 0.005 * i, time: 100 * i }));
  const trail = vis.addTrailOverlay(map, {
    notes: [{ trailData: [{ lat: 0.05, lng: 0, time: 0 }, { lat: 0.05, lng: 0.01, time: 10 }] }, { trailData: track }],
    colors: [WHITE, WHITE], colorPoints: [0, 1], colorMapSize: 64, type: 0, level: 2, zIndex: 0, opacity: 1, visible: true,
    minZoom: 3, maxZoom: 20, mWidth: 60, mAnimate: true, mHighLightDuration: 1500, mAnimateStartTime: 0,
    mAnimateEndTime: 2000, mPlayRatio: 300,
  }, {});
  const arc = vis.addArcLineOverlay(map, {
    notes: [{ startLat: -0.045, startLng: -0.05, endLat: -0.045, endLng: 0.05, arc: 10 }, { startLat: 0.03, startLng: -0.05, endLat: 0.03, endLng: 0.05, arc: 10 }],
    colors: [WHITE, WHITE], colorPoints: [0, 1], colorMapSize: 64, level: 2, zIndex: 0, mWidth: 60, opacity: 1, visible: true,
    minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: false, mAnimateDuration: 1000, mHighlightDuration: 500, mAnimateColor: WHITE,
  }, {});
  const scatter = vis.addScatterOverlay(map, {
    notes: [{ lat: 0.015, lng: 0.06, type: 0, intensity: 4 }, { lat: 0.015, lng: -0.06, type: 0, intensity: 7 }],
    mType: 0, radius: 6, colors: [WHITE], mAnimate: false, level: 2, zIndex: 0, visible: true, minZoom: 3, maxZoom: 20, draw3D: false, opacity: 1,
  }, {});
  const cells = vis.addAggregationOverlay(map, {
    nodes: [{ lat: -0.02, lng: 0.06, intensity: 2 }, { lat: -0.02, lng: 0.0601, intensity: 3 }], type: 1, size: 800, gap: 0,
    opacity: 1, visibility: true, minZoom: 3, maxZoom: 20, displayLevel: 1, zIndex: 0, colors: [WHITE, BLACK],
    colorPoints: [0, 0.5], draw3D: false, minHeight: 0, maxHeight: 120, minIntensity: 0, maxIntensity: 10, rangeFlag: true,
    mAnimate: false, mAnimateDuration: 0,
  }, {});
  const ground = vis.addGroundOverlay(map, {
    icon: { type: 2, uri: engine.createPixelMap({ width: 10, height: 4, data: solid(10, 4, [255, 255, 255, 255]) }) },
    bounds: { left: -0.07, top: -0.01, right: -0.03, bottom: -0.03 }, alpha: 1, zIndex: 0, level: 1, visible: true,
  });
  engine.renderFrame(map);
  // the trail's clock: 1800, its stretch from 300 to 1800
  const at = (lat, lng) => { const p = screenOf(map, lat, lng); return vis.pickOverlay(map, p.x, p.y); };
  // The first arc pixel down a column of the screen.
  const arcDown = (lng) => {
    const x = screenOf(map, 0, lng).x;
    for (let y = 0; y < H; y++) { const r = vis.pickOverlay(map, x, y + 0.5); if (r) return r; }
    return null;
  };
  const rows = [
    [at(0, -0.02), { id: trail, type: 'trail', index: 1 }, (r) => Math.abs(r.time - 600) < 5],
    [at(0.03, -0.045), { id: arc, type: 'arcLine', index: 1 }, (r) => r.position > 0.02 && r.position < 0.08],
    [arcDown(0.025), { id: arc, type: 'arcLine', index: 1 }, (r) => Math.abs(r.position - 0.75) < 0.02],
    [at(0.015, -0.06), { id: scatter, type: 'scatter', index: 1, intensity: 7 }, (r) => Math.abs(r.lat - 0.015) < 1e-9],
    [at(-0.02, 0.06), { id: cells, type: 'aggregation', count: 2, weight: 5, colorClass: 1 }, (r) => Math.abs(r.lng - 0.06) < 0.01],
    [at(-0.0105, -0.0695), { id: ground, type: 'ground', pixelX: 0, pixelY: 0 }, () => true],
    [at(-0.029, -0.031), { id: ground, type: 'ground', pixelX: 9, pixelY: 3 }, () => true],
    [at(0.06, -0.08), null, () => true],
  ];
  for (const [hit, fields, check] of rows) {
    if (fields === null) { assert.equal(hit, null); continue; }
    assert.ok(hit, `nothing picked for ${JSON.stringify(fields)}`);
    for (const [k, v] of Object.entries(fields)) assert.equal(hit[k], v, `${k} of ${JSON.stringify(hit)}`);
    assert.ok(check(hit), JSON.stringify(hit));
  }
  // With a radius: everything within it, nearest first, the one under the point at 0.
  const p = screenOf(map, 0, -0.02);
  const all = vis.pickOverlay(map, p.x, p.y, 60);
  assert.equal(all[0].type, 'trail');
  assert.equal(all[0].distance, 0);
  assert.ok(all.some((r) => r.type === 'arcLine' && r.index === 1));
  for (let i = 1; i < all.length; i++) assert.ok(all[i].distance >= all[i - 1].distance);
  assert.ok(all.every((r) => r.distance <= 60));
  assert.deepEqual(vis.pickOverlay(map, 2, 2, 0), []);
  closeMap(map);
});
