'use strict';
// Heat maps through script: identifiers, failures, the load listener, pixels, animation, and
// script that changes the map from inside a frame.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { hasLog, closeMap, screenOf, withDebugLogs } = require('./support/map_helpers')(engine, vis);

// Transparent at 0, opaque blue at 0.5, red from 0.9: red only near the top of the range 0 .. 10.
const GRADIENT = {
  colors: ['#000000ff', '#ff0000ff', '#ffff0000', '#ffff0000'], colorPoints: [0, 0.5, 0.9, 1], colorMapSize: 64,
  minIntensity: 0, maxIntensity: 10,
};

function options(notes, extra = {}) {
  return { notes, ...baseOptions('heat'), ...GRADIENT, radius: 30, maxHeight: 60, ...extra };
}

// A tight cluster whose summed discs saturate the picture.
function cluster(lat, lng, spread = 0.12, n = 80, intensity = 10) {
  const out = [];
  for (let i = 0; i < n; i++) {
    const a = i * 2.399963, r = spread * Math.sqrt((i + 0.5) / n);
    out.push({ lat: lat + r * Math.sin(a), lng: lng + r * Math.cos(a), intensity });
  }
  return out;
}

function newMap(opts = {}) {
  const map = engine.createMap({ width: 256, height: 256, lat: 40, lng: 10, zoom: 8, ...opts });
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

// Screen position of a geographic point, through the engine's own projection.

const isRed = ([r, g, b]) => r > 200 && g < 70 && b < 70;

async function collectGarbage(done) {
  for (let i = 0; i < 20 && !done(); i++) {
    global.gc();
    await new Promise((r) => setImmediate(r));
  }
}

// Must stay first: it relies on this process's first context.
test('identifiers, updates and calls without a context', () => {
  const map = newMap();
  let logs = withDebugLogs(() => {
    assert.equal(vis.addHeatOverlay(map, options(cluster(40, 10)), {}), undefined);
    assert.equal(vis.updateHeatOverlay(map, 100001, options([])), undefined);
    assert.equal(vis.removeHeatOverlay(map, 100001), undefined);
  });
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'AddHeatOverlay visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'UpdateHeatOverlay visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'RemoveHeatOverlay visContext is null'));
  assert.ok(!logs.some((l) => l.text === 'addHeatMap start'), 'nothing reaches a controller');

  vis.init(map);
  assert.equal(vis.addHeatOverlay(map, options(cluster(40, 10)), {}), 100001);
  assert.equal(vis.addHeatOverlay(map, options(cluster(40.5, 10)), {}), 100002);
  assert.equal(vis.updateHeatOverlay(map, 100001, options(cluster(40, 10.2))), 100001);
  assert.equal(vis.updateHeatOverlay(map, 100001n, options(cluster(40, 10.2))), 100001, 'a BigInt identifier too');
  logs = withDebugLogs(() => assert.equal(vis.updateHeatOverlay(map, 999, options([])), -1));
  assert.ok(hasLog(logs, 'HeatMapController', 'updateHeatMap heatMapInfoMap find is null'));
  assert.equal(vis.removeHeatOverlay(map, 100002), undefined);
  assert.equal(vis.updateHeatOverlay(map, 100002, options([])), -1, 'a removed overlay is gone');
  closeMap(map);
});

test('a map the engine has lost: add and update give undefined with their log lines', () => {
  const map = newMap();
  vis.init(map);
  const id = vis.addHeatOverlay(map, options(cluster(40, 10)), {});
  engine.loseMap(map);
  const logs = withDebugLogs(() => {
    assert.equal(vis.addHeatOverlay(map, options(cluster(40, 10)), {}), undefined);
    assert.equal(vis.updateHeatOverlay(map, id, options([])), undefined);
    assert.equal(vis.removeHeatOverlay(map, id), undefined);
  });
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'AddHeatOverlay mapContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'UpdateHeatOverlay mapContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'RemoveHeatOverlay mapContext is null'));
  closeMap(map);
});

test('onVisOverlayLoaded: once per add and per update, never after removal', () => {
  const map = newMap();
  vis.init(map);
  const calls = [];
  const listener = { onVisOverlayLoaded(...args) { calls.push(args); } };
  const id = vis.addHeatOverlay(map, options(cluster(40, 10)), listener);
  assert.deepEqual(calls, [], 'not before a frame');
  engine.renderFrame(map);
  assert.deepEqual(calls, [[id, true]]);
  engine.renderFrame(map);
  engine.renderFrame(map);
  assert.equal(calls.length, 1);
  vis.updateHeatOverlay(map, id, options(cluster(40.1, 10)));
  engine.renderFrame(map);
  engine.renderFrame(map);
  assert.deepEqual(calls, [[id, true], [id, true]]);
  // Hidden overlays report too: the data has loaded.
  vis.updateHeatOverlay(map, id, options(cluster(40.1, 10), { visible: false }));
  engine.renderFrame(map);
  assert.equal(calls.length, 3);
  vis.removeHeatOverlay(map, id);
  engine.renderFrame(map);
  assert.equal(calls.length, 3);

  // The method is looked up when the overlay reports, not when it is added.
  const late = {};
  const id2 = vis.addHeatOverlay(map, options(cluster(40, 10)), late);
  const seen = [];
  late.onVisOverlayLoaded = function (overlayId, loaded) { seen.push([this === late, overlayId, loaded]); };
  engine.renderFrame(map);
  assert.deepEqual(seen, [[true, id2, true]]);

  // Listeners that cannot be called, or that throw, leave the frame and the script unharmed.
  const odd = [undefined, 42, 'text', {}, { onVisOverlayLoaded: 7 }, { onVisOverlayLoaded() { throw new Error('boom'); } }];
  for (const l of odd) vis.addHeatOverlay(map, options(cluster(40, 10)), l);
  assert.doesNotThrow(() => engine.renderFrame(map));
  assert.doesNotThrow(() => engine.renderFrame(map));
  closeMap(map);
});

test('a removed overlay lets its listener object be collected', async () => {
  const map = newMap();
  vis.init(map);
  const collected = new Set();
  const registry = new FinalizationRegistry((name) => collected.add(name));
  let kept;
  (() => {
    const a = { onVisOverlayLoaded() {} };
    const b = { onVisOverlayLoaded() {} };
    const c = { onVisOverlayLoaded() {} };
    registry.register(a, 'removed');
    registry.register(b, 'kept');
    registry.register(c, 'removed in its own callback');
    const idA = vis.addHeatOverlay(map, options(cluster(40, 10)), a);
    vis.addHeatOverlay(map, options(cluster(40, 10)), b);
    const idC = vis.addHeatOverlay(map, options(cluster(40, 10)), c);
    c.onVisOverlayLoaded = () => vis.removeHeatOverlay(map, idC);
    engine.renderFrame(map);
    vis.removeHeatOverlay(map, idA);
    kept = idA;
  })();
  await collectGarbage(() => collected.has('removed') && collected.has('removed in its own callback'));
  assert.ok(collected.has('removed'));
  assert.ok(collected.has('removed in its own callback'));
  assert.ok(!collected.has('kept'), 'a live overlay holds its listener');
  assert.ok(kept > 0);
  closeMap(map);
});

test('pixels: top colours at a heavy cluster, basemap far away, nothing when hidden or out of zoom', () => {
  const cases = [
    { extra: {}, shown: true },
    { extra: { visible: false }, shown: false },
    { extra: { minZoom: 9 }, shown: false },
    { extra: { maxZoom: 7 }, shown: false },
  ];
  for (const { extra, shown } of cases) {
    const map = newMap();
    vis.init(map);
    engine.renderFrame(map);
    const basemap = engine.readPixels(map).data;
    vis.addHeatOverlay(map, options(cluster(40, 10), extra), {});
    const frame = engine.renderFrame(map);
    assert.equal(frame.drawn, shown, JSON.stringify(extra));
    const now = engine.readPixels(map).data;
    if (!shown) {
      assert.equal(changedPixels(now, basemap), 0, JSON.stringify(extra));
    } else {
      const c = screenOf(map, 40, 10);
      assert.ok(isRed(pixel(map, c.x, c.y)), `centre ${pixel(map, c.x, c.y)}`);
      for (const [x, y] of [[3, 3], [250, 3], [3, 250], [250, 250], [128, 10]]) {
        const o = (y * 256 + x) * 4;
        assert.deepEqual([...now.slice(o, o + 3)], [...basemap.slice(o, o + 3)], `far pixel ${x},${y}`);
      }
    }
    closeMap(map);
  }
});

test('pixels: under a tilt nothing is drawn above the sight line, where the engine shows no map', () => {
  const map = newMap({ tilt: 60, rotate: 30, zoom: 6 });
  vis.init(map);
  engine.renderFrame(map);
  const basemap = engine.readPixels(map).data;
  const rowIsSky = (px, y) => {
    for (let x = 0; x < 256; x++) if (px[(y * 256 + x) * 4] !== px[0] || px[(y * 256 + x) * 4 + 2] !== px[2]) return false;
    return true;
  };
  let sightTop = 0;
  while (sightTop < 256 && rowIsSky(basemap, sightTop)) sightTop++;
  assert.ok(sightTop > 20 && sightTop < 200, `sight line at ${sightTop}`);
  // Points everywhere, also in the corners of the view's bounding box beyond the sight line.
  const notes = [];
  for (let lat = 30; lat <= 52; lat += 0.25) for (let lng = -4; lng <= 24; lng += 0.25) notes.push({ lat, lng, intensity: 4 });
  vis.addHeatOverlay(map, options(notes, { radius: 40 }), {});
  engine.renderFrame(map);
  const now = engine.readPixels(map).data;
  let skyChanged = 0, mapChanged = 0;
  for (let y = 0; y < 256; y++) {
    for (let x = 0; x < 256; x++) {
      const o = (y * 256 + x) * 4;
      const changed = now[o] !== basemap[o] || now[o + 1] !== basemap[o + 1] || now[o + 2] !== basemap[o + 2];
      if (y < sightTop) skyChanged += changed; else mapChanged += changed;
    }
  }
  assert.equal(skyChanged, 0);
  assert.ok(mapChanged > 256 * (256 - sightTop) / 2, 'the map area is covered');
  closeMap(map);
});

test('pixels: phase and z-index order of two overlapping heat maps', () => {
  const map = newMap();
  vis.init(map);
  const green = { colors: ['#0000ff00', '#ff00ff00'], colorPoints: [0, 1], colorMapSize: 64 };
  const c = screenOf(map, 40, 10);
  const colourAt = () => pixel(map, c.x, c.y);
  const red = vis.addHeatOverlay(map, options(cluster(40, 10), { level: 2, zIndex: 0 }), {});
  const grn = vis.addHeatOverlay(map, options(cluster(40, 10), { ...green, level: 1, zIndex: 9 }), {});
  engine.renderFrame(map);
  assert.ok(isRed(colourAt()), 'phase 12 over phase 8 whatever the z-index');
  vis.updateHeatOverlay(map, red, options(cluster(40, 10), { level: 0, zIndex: 0 }));
  engine.renderFrame(map);
  let [r, g] = colourAt();
  assert.ok(g > 200 && r < 70, `phase 4 under phase 8: ${colourAt()}`);
  vis.updateHeatOverlay(map, red, options(cluster(40, 10), { level: 1, zIndex: 10 }));
  engine.renderFrame(map);
  assert.ok(isRed(colourAt()), 'same phase: the larger z-index on top');
  vis.updateHeatOverlay(map, grn, options(cluster(40, 10), { ...green, level: 1, zIndex: 11 }));
  engine.renderFrame(map);
  [r, g] = colourAt();
  assert.ok(g > 200 && r < 70, `green moved above: ${colourAt()}`);
  closeMap(map);
});

test('animation: frames keep coming while visible, the relief grows, and stop after removal', () => {
  const map = newMap({ width: 200, height: 200, zoom: 9, tilt: 55 });
  vis.init(map);
  engine.renderFrame(map);
  const basemap = engine.readPixels(map).data;
  const id = vis.addHeatOverlay(map, options(cluster(40, 10, 0.06), {
    draw3D: true, maxHeight: 80, mAnimate: true, mAnimateDuration: 400,
  }), {});
  // The highest screen row the red relief reaches.
  const topRow = () => {
    const px = engine.readPixels(map).data;
    for (let y = 0; y < 200; y++) {
      for (let x = 0; x < 200; x++) {
        const o = (y * 200 + x) * 4;
        if (px[o] > 150 && px[o + 1] < 90 && px[o + 2] < 90 && px[o] !== basemap[o]) return y;
      }
    }
    return 200;
  };
  const rows = [];
  // 400 ms at 20 a frame: growing for 19 frames, full height (and no more requests) from the 20th.
  for (let f = 0; f < 24; f++) {
    const frame = engine.renderFrame(map);
    assert.equal(frame.needsDisplay, f < 19, `frame ${f}`);
    rows.push(topRow());
  }
  for (let i = 1; i < rows.length; i++) assert.ok(rows[i] <= rows[i - 1], `rows ${rows}`);
  assert.ok(rows[0] - rows[19] > 15, `grew: ${rows}`);
  assert.equal(rows[22], rows[23], 'settled at full height after the duration');
  // Hidden, it asks for nothing; visible again, it does.
  vis.updateHeatOverlay(map, id, options(cluster(40, 10, 0.06), { draw3D: true, mAnimate: true, visible: false }));
  assert.equal(engine.renderFrame(map).needsDisplay, false);
  vis.updateHeatOverlay(map, id, options(cluster(40, 10, 0.06), { draw3D: true, mAnimate: true }));
  engine.renderFrame(map);
  assert.equal(engine.renderFrame(map).needsDisplay, true);
  vis.removeHeatOverlay(map, id);
  engine.renderFrame(map);
  assert.equal(engine.renderFrame(map).needsDisplay, false);
  assert.equal(changedPixels(engine.readPixels(map).data, basemap), 0);
  closeMap(map);
});

test('script inside onVisOverlayLoaded may change the map', async (t) => {
  const setup = () => {
    const map = newMap();
    vis.init(map);
    engine.renderFrame(map);
    return { map, basemap: engine.readPixels(map).data };
  };

  await t.test('removes that overlay', () => {
    const { map, basemap } = setup();
    let calls = 0;
    const id = vis.addHeatOverlay(map, options(cluster(40, 10)), { onVisOverlayLoaded() { calls++; vis.removeHeatOverlay(map, id); } });
    engine.renderFrame(map);
    assert.equal(calls, 1);
    assert.equal(changedPixels(engine.readPixels(map).data, basemap), 0, 'the removed layer drew nothing');
    assert.equal(vis.updateHeatOverlay(map, id, options([])), -1);
    engine.renderFrame(map);
    closeMap(map);
  });

  await t.test('updates that overlay', () => {
    const { map } = setup();
    const seen = [];
    const id = vis.addHeatOverlay(map, options(cluster(40, 10)), {
      onVisOverlayLoaded(overlayId) {
        seen.push(overlayId);
        if (seen.length === 1) assert.equal(vis.updateHeatOverlay(map, id, options(cluster(40, 10), { level: 2 })), id);
      },
    });
    engine.renderFrame(map);
    engine.renderFrame(map);
    engine.renderFrame(map);
    // Moved to phase 12 during phase 8, it reports again there; then no more.
    assert.deepEqual(seen, [id, id]);
    const c = screenOf(map, 40, 10);
    assert.ok(isRed(pixel(map, c.x, c.y)));
    closeMap(map);
  });

  await t.test('adds another overlay', () => {
    const { map } = setup();
    let added;
    vis.addHeatOverlay(map, options(cluster(40, 10)), {
      onVisOverlayLoaded() { if (added === undefined) added = vis.addHeatOverlay(map, options(cluster(40.3, 10.3)), {}); },
    });
    engine.renderFrame(map);
    assert.ok(added > 0);
    engine.renderFrame(map);
    const c = screenOf(map, 40.3, 10.3);
    assert.ok(isRed(pixel(map, c.x, c.y)), 'the new overlay draws from the next frame');
    closeMap(map);
  });

  await t.test('destroys the context or the map', () => {
    for (const destroy of [(m) => vis.destroy(m), (m) => engine.destroyMap(m)]) {
      const { map } = setup();
      let calls = 0;
      vis.addHeatOverlay(map, options(cluster(40, 10)), { onVisOverlayLoaded() { calls++; destroy(map); } });
      vis.addHeatOverlay(map, options(cluster(40.2, 10)), { onVisOverlayLoaded() { calls++; } });
      assert.doesNotThrow(() => engine.renderFrame(map));
      assert.doesNotThrow(() => engine.renderFrame(map));
      assert.equal(vis.addHeatOverlay(map, options([]), {}), undefined);
      assert.ok(calls >= 1);
      closeMap(map);
    }
  });

  await t.test('calls render', () => {
    const { map } = setup();
    let calls = 0;
    let result;
    vis.addHeatOverlay(map, options(cluster(40, 10)), {
      onVisOverlayLoaded() {
        calls++;
        const m = engine.getMatrices(map);
        result = vis.render(map, 8, [...m.projection], [...m.view], 256, 256, Math.round(m.unitsPerPixel));
      },
    });
    engine.renderFrame(map);
    engine.renderFrame(map);
    assert.equal(calls, 1, 'a frame drawn from inside the callback does not report again');
    assert.equal(result, true);
    closeMap(map);
  });
});

test('options reach the record as the getters read them', () => {
  const map = newMap();
  vis.init(map);
  const notes = [
    { lat: 90, lng: 200 }, { lat: 0, lng: -180, intensity: 3 }, { lat: 0, lng: 180 },
    { lat: 10, lng: 10 }, { lat: 20, lng: 20 }, { lat: 30, lng: 30 },
  ];
  let logs = withDebugLogs(() => vis.addHeatOverlay(map, {
    notes, nodeIndexes: [3, 2], colors: ['#FFFF0000', '#80000000'], colorPoints: [0, 1], colorMapSize: 16,
    level: 0, mAnimateDuration: 999.9,
  }, {}));
  const cells = logs.filter((l) => l.text.startsWith('FillHeatMapParam HeatmapCell')).map((l) => l.text);
  assert.equal(cells.length, 6);
  const field = (text, name) => Number(new RegExp(`${name}:? (-?[\\d.]+)`).exec(text)[1]);
  assert.deepEqual(cells.map((c) => [field(c, 'index'), field(c, 'indexLen')]), [[0, 3], [0, 3], [0, 3], [1, 2], [1, 2], [0, 0]]);
  assert.deepEqual(cells.map((c) => field(c, 'originalPosition')), [0, 1, 2, 3, 4, 5]);
  assert.deepEqual(cells.map((c) => field(c, 'weight')), [1, 3, 1, 1, 1, 1]);
  const coord = (c) => /coordinate\{([\d.]+), ([\d.]+)\}/.exec(c).slice(1).map(Number);
  assert.equal(coord(cells[0])[0], 2 ** 28, 'longitude 200 is 180');
  assert.equal(coord(cells[1])[0], 0);
  assert.ok(Math.abs(coord(cells[1])[1] - 2 ** 27) < 1e-3, 'latitude 0 is the middle');
  const top = coord(cells[0])[1];
  const K = 2 ** 28 / (2 * Math.PI), s = Math.sin(85.05 * Math.PI / 180);
  assert.ok(Math.abs(top - (Math.PI - 0.5 * Math.log((1 + s) / (1 - s))) * K) < 1e-3, 'latitude 90 is 85.05');
  const entries = logs.filter((l) => l.text.startsWith('FillHeatMapParam nodeIndex idx')).map((l) => l.text);
  assert.deepEqual(entries, ['FillHeatMapParam nodeIndex idx: 0 length 3', 'FillHeatMapParam nodeIndex idx: 1 length 2']);
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'FillHeatMapParam color 0, r 1.000000, g 0.000000, b 0.000000, a 1.000000'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'FillHeatMapParam color 1, r 0.000000, g 0.000000, b 0.000000, a 0.501961'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'FillHeatMapParam colorPoints 1,  1.000000'));
  assert.ok(hasLog(logs, 'MapBridgeHeat', 'FillHeatMapParam animateDuration: 999.000000'));
  // Missing keys read as the getters give them: 0 and false.
  assert.ok(hasLog(logs, 'MapBridgeHeat',
    'FillHeatMapParam level 4 zIndex 0 sample 0 radius 0 activeIndex 0 opacity 0.000000 visibility 0 minZoom 0 maxZoom 0'));

  const levels = [[0, 4], [1, 8], [2, 12], [3, 8], [-1, 8], [1.7, 8]];
  for (const [level, phase] of levels) {
    logs = withDebugLogs(() => vis.addHeatOverlay(map, { notes: [], level, mAnimateDuration: -0.5 }, {}));
    const line = logs.find((l) => l.text.startsWith('FillHeatMapParam level')).text;
    assert.equal(Number(/level (-?\d+)/.exec(line)[1]), phase, `level ${level}`);
    assert.ok(hasLog(logs, 'MapBridgeHeat', 'FillHeatMapParam animateDuration: 0.000000'));
  }
  // Odd shapes do not crash the parse: too few stops, no arrays at all, garbage points.
  for (const o of [
    { notes: [{}], colors: ['#ff0000', '#00ff00', '#0000ff'], colorPoints: [0.5] },
    { notes: 'x', nodeIndexes: 5, colors: 'red' },
    { notes: [null, 3, { lat: 'a', lng: NaN }], nodeIndexes: [-2, 5, 'x'] },
    undefined,
  ]) {
    assert.ok(vis.addHeatOverlay(map, o, {}) > 0);
  }
  assert.doesNotThrow(() => engine.renderFrame(map));
  closeMap(map);
});

test('many points and groups parse in one pass', () => {
  const map = newMap();
  vis.init(map);
  const n = 20000;
  const notes = Array.from({ length: n }, (_, i) => ({ lat: 40 + (i % 100) * 0.001, lng: 10 + Math.floor(i / 100) * 0.001 }));
  const nodeIndexes = Array.from({ length: n / 2 }, () => 2);
  const logs = withDebugLogs(() => assert.ok(vis.addHeatOverlay(map, { ...options(notes), nodeIndexes }, {}) > 0));
  const cells = logs.filter((l) => l.text.startsWith('FillHeatMapParam HeatmapCell'));
  assert.equal(cells.length, n);
  const last = cells[n - 1].text;
  assert.match(last, /index: 9999, indexLen: 2$/);
  assert.equal(logs.filter((l) => l.text.startsWith('FillHeatMapParam nodeIndex idx')).length, n / 2);
  engine.renderFrame(map);
  closeMap(map);
});

test('typed-array notes: lat, lng, intensity triples give the very overlay the objects give', () => {
  const render = (notes, extra = {}) => {
    const map = newMap();
    vis.init(map);
    const logs = withDebugLogs(() => assert.ok(vis.addHeatOverlay(map, options(notes, extra), {}) > 0));
    engine.renderFrame(map);
    const pixels = engine.readPixels(map).data;
    closeMap(map);
    return { cells: logs.filter((l) => l.text.startsWith('FillHeatMapParam HeatmapCell')).map((l) => l.text), pixels, logs };
  };
  const objects = [...cluster(40, 10, 0.1, 60), { lat: NaN, lng: 10, intensity: 4 }, { lat: 40.2, lng: 9.8, intensity: -1 }];
  const flat = objects.flatMap((p) => [p.lat, p.lng, p.intensity]);
  const byObjects = render(objects);
  assert.ok(byObjects.cells.length === objects.length);
  const byF64 = render(new Float64Array(flat));
  assert.deepEqual(byF64.cells, byObjects.cells, 'stored values');
  assert.equal(changedPixels(byF64.pixels, byObjects.pixels), 0);
  // Floats: the same as objects holding the same single-precision numbers.
  const f32 = new Float32Array(flat);
  const rounded = objects.map((p) => ({ lat: Math.fround(p.lat), lng: Math.fround(p.lng), intensity: Math.fround(p.intensity) }));
  const byF32 = render(f32), byRounded = render(rounded);
  assert.deepEqual(byF32.cells, byRounded.cells);
  assert.equal(changedPixels(byF32.pixels, byRounded.pixels), 0);
  // A view into a larger buffer reads only its own numbers.
  const wide = new Float64Array(flat.length + 6);
  wide.set(flat, 3);
  assert.deepEqual(render(new Float64Array(wide.buffer, 3 * 8, flat.length)).cells, byObjects.cells);

  // A partial last record is left out, with one line; other typed arrays hold no notes.
  const partial = render(new Float64Array([...flat, 40, 10]));
  assert.deepEqual(partial.cells, byObjects.cells);
  assert.ok(hasLog(partial.logs, 'MapBridgeHeat', '"notes" ends in 2 numbers short of a record of 3, left out'));
  const ints = render(new Int32Array([40, 10, 1]));
  assert.equal(ints.cells.length, 0);
  assert.ok(hasLog(ints.logs, 'MapBridgeHeat', '"notes" is a typed array of neither doubles nor floats, no records'));
  assert.equal(render(new Float64Array(0)).cells.length, 0);
});

test('typed-array notes: a list long enough for worker threads draws what the notes one by one draw', () => {
  // Most notes lie around the world, the rest in view with small intensities, so the picture
  // has its gradient rather than one saturated colour. Past 65,536 notes the work is split.
  const n = 120000;
  let s = 12345;
  const next = () => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const objects = Array.from({ length: n }, (_, i) => (i % 20 === 0
    ? { lat: 39.4 + 1.2 * next(), lng: 9.2 + 1.6 * next(), intensity: 0.004 + 0.03 * next() }
    : { lat: -90 + 180 * next(), lng: -190 + 380 * next(), intensity: 10 * next() }));
  const flat = new Float64Array(objects.flatMap((p) => [p.lat, p.lng, p.intensity]));
  const nodeIndexes = [5, 70000, -3, 65536, 9];
  const render = (notes, debug) => {
    const map = newMap();
    vis.init(map);
    const add = () => assert.ok(vis.addHeatOverlay(map, options(notes, { nodeIndexes }), {}) > 0);
    const logs = debug ? withDebugLogs(add) : (add(), []);
    engine.renderFrame(map);
    const pixels = engine.readPixels(map).data;
    closeMap(map);
    return { pixels, cells: logs.filter((l) => l.text.startsWith('FillHeatMapParam HeatmapCell')).length };
  };
  const byNote = render(objects, true);
  assert.equal(byNote.cells, n, 'the per-note path, with its lines');
  const byThreads = render(flat, false);
  assert.equal(changedPixels(byThreads.pixels, byNote.pixels), 0);
  const colours = new Set();
  for (let i = 0; i < byNote.pixels.length; i += 4) colours.add(byNote.pixels.slice(i, i + 3).join());
  assert.ok(colours.size > 8, `a gradient, not one colour (${colours.size})`);
  // The object list without the lines projects after reading: the same picture again.
  assert.equal(changedPixels(render(objects, false).pixels, byNote.pixels), 0);
});
