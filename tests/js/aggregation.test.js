'use strict';
// Aggregation overlays through script: identifiers, failures, option parsing, the load listener,
// draw phases, bad cell sizes and weights, and columns under a tilt, checked by logs and pixels.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { world, near, hasLog, closeMap, screenOf, withDebugLogs } = require('./support/map_helpers')(engine, vis);

// Red below half of the largest cell, blue above.
function options(nodes, extra = {}) {
  return {
    nodes, ...baseOptions('aggregation'), type: 1, size: 1000, gap: 0, colors: ['#ffff0000', '#ff0000ff'],
    colorPoints: [0, 0.5, 1], draw3D: false, maxHeight: 0, geoReferencePoint: { lat: 0, lng: 0 }, ...extra,
  };
}

function newMap(opts = {}) {
  const map = engine.createMap({ width: 256, height: 256, lat: 0, lng: 0, zoom: 11, ...opts });
  engine.setBasemap(map, { background: '#dfe6ee', lineColor: '#8899aa', lines: [] });
  return map;
}

function pixel(map, x, y) {
  const { width, data } = engine.readPixels(map);
  const o = (Math.round(y) * width + Math.round(x)) * 4;
  return [data[o], data[o + 1], data[o + 2]];
}

function changedPixels(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
  return n;
}

// Must stay first: it relies on this process's first context.
test('identifiers, updates and calls without a context', () => {
  const map = newMap();
  let logs = withDebugLogs(() => {
    assert.equal(vis.addAggregationOverlay(map, options([{ lat: 0, lng: 0, intensity: 1 }]), {}), undefined);
    assert.equal(vis.updateAggregationOverlay(map, 100001, options([])), undefined);
    assert.equal(vis.removeAggregationOverlay(map, 100001), undefined);
  });
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'AddAggregation visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'UpdateAggregationOverlay visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'RemoveAggregationOverlay visContext is null'));
  assert.ok(!logs.some((l) => l.text === 'addAggregation start'), 'nothing reaches the controller');

  vis.init(map);
  assert.equal(vis.addAggregationOverlay(map, options([{ lat: 0, lng: 0, intensity: 1 }]), {}), 100001);
  assert.equal(vis.addAggregationOverlay(map, options([]), {}), 100002);
  assert.equal(vis.updateAggregationOverlay(map, 100001, options([{ lat: 0, lng: 0.01, intensity: 2 }])), 100001);
  logs = withDebugLogs(() => assert.equal(vis.updateAggregationOverlay(map, 999, options([])), -1));
  assert.ok(hasLog(logs, 'AggregationController', 'updateAggregation aggHandle is not AggregationLayer'));
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'UpdateAggregationOverlay start'));
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'UpdateAggregationOverlay end'));
  logs = withDebugLogs(() => assert.equal(vis.removeAggregationOverlay(map, 100002), undefined));
  assert.ok(hasLog(logs, 'AggregationController', 'removeAggregation end'));
  assert.equal(vis.updateAggregationOverlay(map, 100002, options([])), -1, 'a removed overlay is gone');

  engine.loseMap(map);
  logs = withDebugLogs(() => {
    assert.equal(vis.addAggregationOverlay(map, options([]), {}), undefined);
    assert.equal(vis.updateAggregationOverlay(map, 100001, options([])), undefined);
    assert.equal(vis.removeAggregationOverlay(map, 100001), undefined);
  });
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'AddAggregation mapContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'UpdateAggregationOverlay mapContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeAggregation', 'RemoveAggregationOverlay mapContext is null'));
  closeMap(map);
});

test('options are read as the log lines say', () => {
  const map = newMap();
  vis.init(map);
  const logs = withDebugLogs(() => {
    vis.addAggregationOverlay(map, options([
      { lat: 10, lng: 20, intensity: 1.5 }, 'not a point', { lat: -5, lng: 30, intensity: 2 }, { lat: 89, lng: 25 },
    ], {
      type: 0, size: 1500, gap: 20, opacity: 0.5, visibility: true, minZoom: 3, maxZoom: 20, zIndex: 3, draw3D: true,
      minHeight: 5, maxHeight: 80, minIntensity: 1, maxIntensity: 9, rangeFlag: true, mAnimate: true, mAnimateDuration: 300,
      colors: ['#80ff0000', 'nonsense'], colorPoints: [0, 0.25], geoReferencePoint: null,
    }), {});
  });
  const tag = 'MapBridgeAggregation';
  const text = logs.filter((l) => l.tag === tag).map((l) => l.text);
  assert.deepEqual(text.filter((t) => t.startsWith('FillAggregationParam nodes idx')), [
    'FillAggregationParam nodes idx: 0 lat: 10.000000, lng: 20.000000, intensity: 1.500000',
    'FillAggregationParam nodes idx: 2 lat: -5.000000, lng: 30.000000, intensity: 2.000000',
    'FillAggregationParam nodes idx: 3 lat: 89.000000, lng: 25.000000, intensity: 0.000000',
  ]);
  assert.ok(text.includes('FillAggregationParam type 0, size 1500.000000, gap 20.000000, opacity 0.500000, '
    + 'visibility 1, minZoom 3, maxZoom 20'));
  assert.ok(text.includes('FillAggregationParam zIndex 3, draw3D 1, minHeight 5.000000, maxHeight 80.000000, '
    + 'minIntensity 1.000000, maxIntensity 9.000000, rangeFlag 1, animate 1, animateDuration 300'));
  assert.ok(text.includes(`FillAggregationParam colorStr #80ff0000, colorInt ${0x80ff0000 | 0}`));
  assert.ok(text.includes('FillAggregationParam colorStr nonsense, colorInt 0'));
  assert.ok(text.includes('FillAggregationParam colorPoints 1,  0.250000'));
  assert.ok(text.includes('FillAggregationParam geoReferencePointLatLng is null'));
  assert.ok(logs.some((l) => l.tag === tag && /1 nodes that are no objects were left out/.test(l.text)));

  const more = withDebugLogs(() => {
    vis.addAggregationOverlay(map, options([], { geoReferencePoint: { lat: 1000100, lng: 3 } }), {});
  });
  assert.ok(hasLog(more, tag, 'FillAggregationParam geoReferencePointLatLng lat 1000100.000000 lng 3.000000'));
  closeMap(map);
});

test('flat squares take the colour of their class; the basemap shows between them', () => {
  const map = newMap();
  vis.init(map);
  engine.renderFrame(map);
  const basemap = engine.readPixels(map).data;
  const calls = [];
  const id = vis.addAggregationOverlay(map, options([
    { lat: 0.01, lng: -0.03, intensity: 1 }, { lat: 0.01, lng: -0.0301, intensity: 0.5 }, { lat: 0.01, lng: 0.03, intensity: 6 },
  ]), { onVisOverlayLoaded: (...a) => calls.push(a) });
  assert.equal(engine.renderFrame(map).drawn, true);
  assert.deepEqual(calls, [[id, true]]);
  const west = screenOf(map, 0.01, -0.03), east = screenOf(map, 0.01, 0.03);
  assert.ok(near(pixel(map, west.x, west.y), [255, 0, 0]), `west ${pixel(map, west.x, west.y)}`);
  assert.ok(near(pixel(map, east.x, east.y), [0, 0, 255]), `east ${pixel(map, east.x, east.y)}`);
  const mid = screenOf(map, 0.01, 0.005), o = (Math.round(mid.y) * 256 + Math.round(mid.x)) * 4;
  assert.deepEqual(pixel(map, mid.x, mid.y), [...basemap.slice(o, o + 3)]);
  engine.renderFrame(map);
  assert.equal(calls.length, 1, 'once per add');
  vis.updateAggregationOverlay(map, id, options([{ lat: 0, lng: 0, intensity: 1 }]));
  engine.renderFrame(map);
  assert.equal(calls.length, 2, 'again after an update');
  closeMap(map);
});

test('displayLevel chooses the draw phase: 0 → 4, 1 → 8, 2 → 12, others → 8', () => {
  // A coastline (drawn between phases 4 and 8) and the equator (a graticule line, between 8 and
  // 10) both cross the one big cell at the centre.
  for (const [level, coastOnTop, graticuleOnTop] of [[0, true, true], [1, false, true], [2, false, false],
    [3, false, true], [-1, false, true]]) {
    const map = engine.createMap({ width: 256, height: 256, lat: 0, lng: 0, zoom: 9 });
    engine.setBasemap(map, { background: '#dfe6ee', lineColor: '#223344', lines: [[0.05, -2, 0.05, 2]] });
    vis.init(map);
    engine.renderFrame(map);
    const coast = screenOf(map, 0.1, 0.05), equator = screenOf(map, 0, -0.1);
    const basemapCoast = pixel(map, coast.x, coast.y), basemapEquator = pixel(map, equator.x, equator.y);
    assert.ok(!near(basemapCoast, [0xdf, 0xe6, 0xee], 6), `the coastline is under the probe: ${basemapCoast}`);
    assert.ok(!near(basemapEquator, [0xdf, 0xe6, 0xee], 2), `the equator is under the probe: ${basemapEquator}`);
    vis.addAggregationOverlay(map, options([{ lat: 0, lng: 0, intensity: 1 }], { size: 30000, displayLevel: level }), {});
    engine.renderFrame(map);
    const inside = screenOf(map, 0.1, -0.1), cell = pixel(map, inside.x, inside.y);
    assert.ok(near(cell, [0, 0, 255], 2), `level ${level}: the cell ${cell}`);
    assert.equal(!near(pixel(map, coast.x, coast.y), cell, 2), coastOnTop, `level ${level}: coastline`);
    assert.equal(!near(pixel(map, equator.x, equator.y), cell, 2), graticuleOnTop, `level ${level}: equator`);
    closeMap(map);
  }
});

test('cell sizes without a usable spacing draw nothing, with a log line', () => {
  for (const [what, extra] of [
    ['missing size', { size: undefined }], ['size 0', { size: 0 }], ['gap of minus the size', { gap: -1000 }],
    ['NaN size', { size: NaN }], ['negative size', { size: -1000 }], ['tiny size', { size: 1e-300 }],
    ['infinite gap', { gap: Infinity }],
  ]) {
    const map = newMap();
    vis.init(map);
    let id;
    const logs = withDebugLogs(() => {
      id = vis.addAggregationOverlay(map, options([{ lat: 0, lng: 0, intensity: 1 }], extra), {});
    });
    assert.ok(id > 0, `${what}: the overlay exists`);
    assert.ok(logs.some((l) => l.tag === 'AggregationBin' && /no cells are built/.test(l.text)), what);
    assert.equal(engine.renderFrame(map).drawn, false, what);
    closeMap(map);
  }
});

test('a reference latitude beyond the poles is clamped like every point latitude', () => {
  const covered = {};
  for (const lat of [85.05, 90, 200]) {
    const map = newMap();
    vis.init(map);
    engine.renderFrame(map);
    const basemap = engine.readPixels(map).data;
    vis.addAggregationOverlay(map, options([{ lat: 0, lng: 0, intensity: 1 }], { size: 50, geoReferencePoint: { lat, lng: 0 } }), {});
    assert.equal(engine.renderFrame(map).drawn, true, `latitude ${lat}`);
    covered[lat] = changedPixels(engine.readPixels(map).data, basemap);
    closeMap(map);
  }
  // 50 m at 85.05° is about 580 m at the equator: a square about 15 px across at zoom 11.
  assert.ok(covered[85.05] > 150 && covered[85.05] < 300, `${covered[85.05]} pixels`);
  assert.equal(covered[90], covered[85.05]);
  assert.equal(covered[200], covered[85.05]);
});

test('weights that are no numbers or negative leave the other cells as they are', () => {
  const good = [{ lat: 0.01, lng: -0.03, intensity: 1 }, { lat: 0.01, lng: 0.03, intensity: 4 }];
  const bad = [{ lat: 0.04, lng: 0, intensity: NaN }, { lat: -0.03, lng: 0, intensity: -50 },
    { lat: 0.04, lng: 0.03, intensity: 'many' }, { lat: 0.01, lng: 0.0301, intensity: Infinity }];
  const frames = [];
  for (const nodes of [good, [...good, ...bad]]) {
    const map = newMap();
    vis.init(map);
    vis.addAggregationOverlay(map, options(nodes), {});
    engine.renderFrame(map);
    const west = screenOf(map, 0.01, -0.03), east = screenOf(map, 0.01, 0.03);
    frames.push({ west: pixel(map, west.x, west.y), east: pixel(map, east.x, east.y) });
    closeMap(map);
  }
  assert.deepEqual(frames[1], frames[0]);
  assert.ok(near(frames[0].west, [255, 0, 0]) && near(frames[0].east, [0, 0, 255]));
});

test('columns under a tilt: lit tops, darker sides, frames keep coming while they grow, then stop', () => {
  const map = newMap({ tilt: 50, rotate: 0, zoom: 10 });
  vis.init(map);
  engine.renderFrame(map);
  const basemap = engine.readPixels(map).data;
  vis.addAggregationOverlay(map, options([{ lat: 0, lng: 0, intensity: 1 }], {
    draw3D: true, maxHeight: 150, size: 2000, colors: ['#ffffffff'], colorPoints: [0], mAnimate: true, mAnimateDuration: 60,
  }), {});
  const counts = [];
  for (let f = 0; f < 5; f++) {
    const r = engine.renderFrame(map);
    // 20, 40, then 60: full height, and nothing more to ask for.
    assert.equal(r.needsDisplay, f < 2, `frame ${f} asks for the next: ${r.needsDisplay}`);
    counts.push(changedPixels(engine.readPixels(map).data, basemap));
  }
  assert.ok(counts[0] < counts[1] && counts[1] < counts[2], `grows: ${counts}`);
  assert.equal(counts[3], counts[2], 'full height after three frames of 20');
  // Brightest pixels (the top) and darker ones (the south side, toward the camera).
  const { data } = engine.readPixels(map);
  let white = 0, shaded = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] > 250 && data[i + 1] > 250 && data[i + 2] > 250) white++;
    else if (Math.abs(data[i] - 102) <= 4 && data[i] === data[i + 1] && data[i + 1] === data[i + 2]) shaded++;
  }
  assert.ok(white > 100 && shaded > 100, `top ${white} px, south side ${shaded} px`);
  closeMap(map);
});

// The typed-array record of a point: lat, lng, intensity; what an object lacks (or holds no
// number in) reads as 0 in both forms.
const FIELDS = ['lat', 'lng', 'intensity'];
const flatOf = (nodes) => nodes.flatMap((p) => FIELDS.map((k) => (typeof p[k] === 'number' ? p[k] : 0)));
const roundedOf = (nodes) => nodes.map((p) => Object.fromEntries(Object.entries(p).map(([k, v]) => [k, typeof v === 'number' ? Math.fround(v) : v])));

function drawAggregation(nodes, extra = {}, camera = {}) {
  const map = newMap(camera);
  vis.init(map);
  engine.renderFrame(map);
  const basemap = engine.readPixels(map).data;
  let id;
  const logs = withDebugLogs(() => { id = vis.addAggregationOverlay(map, options(nodes, extra), {}); });
  assert.ok(id > 0);
  engine.renderFrame(map);
  const pixels = engine.readPixels(map).data;
  closeMap(map);
  const lines = logs.filter((l) => l.tag === 'MapBridgeAggregation' && l.text.startsWith('FillAggregationParam nodes idx'));
  return { lines: lines.map((l) => l.text), pixels, drawn: changedPixels(pixels, basemap), logs };
}

test('typed-array nodes: lat, lng, intensity records give the very cells the objects give', () => {
  // A fixed scatter of points, the same on every run.
  let seed = 7;
  const next = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const spread = Array.from({ length: 400 }, () => ({ lat: (next() - 0.5) * 0.08, lng: (next() - 0.5) * 0.08, intensity: next() * 10 }));
  const cases = [
    { name: 'flat squares of two classes', nodes: [{ lat: 0.01, lng: -0.03, intensity: 1 }, { lat: 0.01, lng: -0.0301, intensity: 0.5 }, { lat: 0.01, lng: 0.03, intensity: 6 }] },
    { name: 'hexagons over many points', nodes: spread, extra: { type: 0, size: 600, gap: 40 } },
    {
      name: 'columns under a tilt', nodes: spread.slice(0, 120),
      extra: { type: 0, size: 1500, draw3D: true, maxHeight: 300 }, camera: { tilt: 50, zoom: 10 },
    },
    {
      // Every place finite: read in bulk, a weight that is no number reading as 0.
      name: 'places all finite, weights missing or mistyped',
      nodes: [
        { lat: 0.01, lng: -0.03, intensity: 3 }, { lat: 0.01, lng: -0.0301 }, { lat: 0.01, lng: 0.03, intensity: 'many' },
        { lat: -0.02, lng: 0.01, intensity: null }, { lat: -0.02, lng: 0.0101, intensity: 6 },
      ],
    },
    {
      name: 'odd weights and latitudes, missing and mistyped fields',
      nodes: [
        { lat: 0.01, lng: -0.03, intensity: 1 }, { lat: 0.04, lng: 0, intensity: NaN }, { lat: -0.03, lng: 0, intensity: -50 },
        { lat: 0.01, lng: 0.0301, intensity: Infinity }, { lat: 89, lng: 0.01 }, { lat: NaN, lng: 0.02, intensity: 3 },
        { lng: 0.02, intensity: 2 }, { lat: '0.03', lng: 0.03, intensity: 'many' }, { lat: 0.01, lng: 0.03, intensity: 4 },
      ],
    },
  ];
  for (const c of cases) {
    const byObjects = drawAggregation(c.nodes, c.extra, c.camera);
    assert.equal(byObjects.lines.length, c.nodes.length, c.name);
    assert.ok(byObjects.drawn > 0, `${c.name}: the objects draw something`);
    const flat = flatOf(c.nodes);
    const byF64 = drawAggregation(new Float64Array(flat), c.extra, c.camera);
    assert.deepEqual(byF64.lines, byObjects.lines, `${c.name}: Float64Array stored values`);
    assert.equal(changedPixels(byF64.pixels, byObjects.pixels), 0, `${c.name}: Float64Array pixels`);
    const byRounded = drawAggregation(roundedOf(c.nodes), c.extra, c.camera);
    const byF32 = drawAggregation(new Float32Array(flat), c.extra, c.camera);
    assert.deepEqual(byF32.lines, byRounded.lines, `${c.name}: Float32Array stored values`);
    assert.equal(changedPixels(byF32.pixels, byRounded.pixels), 0, `${c.name}: Float32Array pixels`);
  }

  // Elements that are no objects are left out of the objects only; a typed array has none.
  const nodes = cases[0].nodes;
  const withStrays = drawAggregation(['stray', ...nodes.flatMap((n) => [n, 7])]);
  assert.ok(withStrays.logs.some((l) => l.text === 'FillAggregationParam 4 nodes that are no objects were left out'));
  assert.deepEqual(withStrays.lines.map((t) => t.replace(/idx: \d+/, '')), drawAggregation(nodes).lines.map((t) => t.replace(/idx: \d+/, '')));
  assert.deepEqual(withStrays.lines.map((t) => Number(/idx: (\d+)/.exec(t)[1])), [1, 3, 5], 'positions count the strays');
  // A partial last record is left out, with one line; other typed arrays hold no points.
  const partial = drawAggregation(new Float64Array([...flatOf(nodes), 0.02]));
  assert.deepEqual(partial.lines, drawAggregation(nodes).lines);
  assert.ok(hasLog(partial.logs, 'MapBridgeAggregation', '"nodes" ends in 1 numbers short of a record of 3, left out'));
  const ints = drawAggregation(new Int32Array([0, 0, 1]));
  assert.deepEqual(ints.lines, []);
  assert.equal(ints.drawn, 0);
  assert.ok(hasLog(ints.logs, 'MapBridgeAggregation', '"nodes" is a typed array of neither doubles nor floats, no records'));
});

test('cells below a screen point at maxZoom are widened to one, with one info line an add', () => {
  const nodes = [];
  for (let i = 0; i < 20; i++) nodes.push({ lat: i * 1e-5, lng: 0, intensity: 1 });
  for (const [what, extra, lines] of [
    ['1000 m cells', {}, 0],
    ['0.1 m cells to zoom 22', { size: 0.1, maxZoom: 22 }, 0],
    ['0.1 m cells to zoom 15', { size: 0.1, maxZoom: 15 }, 1],
  ]) {
    const map = newMap();
    vis.init(map);
    engine.takeLogs();
    vis.addAggregationOverlay(map, options(nodes, extra), {});
    const found = engine.takeLogs().filter((l) => l.tag === 'AggregationLayer' && /below one point/.test(l.text));
    assert.equal(found.length, lines, what);
    if (lines) assert.match(found[0].text, /at zoom 15: built 32 across/, what);
    closeMap(map);
  }
});
