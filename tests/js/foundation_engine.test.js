'use strict';
// The engine stand-in's host module: documented results for missing and mistyped values,
// camera round trips and frames, as scripts (tests, gallery, benchmarks) rely on them.
const test = require('node:test');
const assert = require('node:assert');
const { loadNative } = require('../../scripts/lib/native');

const { engine } = loadNative();

function withMap(opts, fn) {
  const map = engine.createMap(opts);
  try {
    return fn(map);
  } finally {
    engine.destroyMap(map);
  }
}

test('createMap reads missing and mistyped options as their defaults', () => {
  const rows = [
    [undefined, { width: 800, height: 600, zoom: 3, lat: 0, lng: 0, tilt: 0, rotate: 0 }],
    [{}, { width: 800, height: 600, zoom: 3, lat: 0, lng: 0, tilt: 0, rotate: 0 }],
    [{ width: '64', height: null, zoom: '5', lat: 'north' }, { width: 800, height: 600, zoom: 3, lat: 0 }],
    [{ width: 64, height: 32, zoom: NaN, lat: NaN, lng: Infinity, tilt: NaN, rotate: NaN }, { width: 64, height: 32, zoom: 3, lat: 0, lng: 0, tilt: 0, rotate: 0 }],
    [{ width: -5, height: 0, zoom: 99, tilt: 200, lat: 89 }, { width: 1, height: 1, zoom: 24, tilt: 70 }],
    [{ width: 40, height: 30, zoom: 7.5, lat: 48.85, lng: 2.35, rotate: 30, tilt: 45 }, { width: 40, height: 30, zoom: 7.5, rotate: 30, tilt: 45 }],
  ];
  for (const [opts, expected] of rows) {
    withMap(opts, (map) => {
      assert.strictEqual(typeof map, 'bigint');
      const px = engine.readPixels(map);
      const cam = engine.getCamera(map);
      const seen = { width: px.width, height: px.height, ...cam };
      for (const [k, v] of Object.entries(expected)) assert.ok(Math.abs(seen[k] - v) < 1e-9, `${JSON.stringify(opts)}: ${k} ${seen[k]} != ${v}`);
      assert.strictEqual(px.data.length, px.width * px.height * 4);
      for (const v of Object.values(cam)) assert.ok(Number.isFinite(v), JSON.stringify(cam));
    });
  }
  // Latitude is held inside the Mercator square.
  withMap({ lat: 89 }, (map) => assert.ok(Math.abs(engine.getCamera(map).lat - 85.05) < 1e-6));
});

test('setCamera changes only what it is given as numbers', () => {
  withMap({ width: 100, height: 80, lat: 10, lng: 20, zoom: 6, rotate: 15, tilt: 20 }, (map) => {
    const before = engine.getCamera(map);
    assert.strictEqual(engine.setCamera(map, { zoom: 'x', lat: null, lng: undefined, rotate: NaN, tilt: {} }), true);
    assert.deepStrictEqual(engine.getCamera(map), before);
    engine.setCamera(map, { zoom: 8 });
    const after = engine.getCamera(map);
    assert.strictEqual(after.zoom, 8);
    assert.ok(Math.abs(after.lat - 10) < 1e-9 && Math.abs(after.lng - 20) < 1e-9);
    assert.strictEqual(after.unitsPerPixel, 2 ** 12);
    engine.setCamera(map, { centerX: 1000.5, centerY: 2 ** 27 });
    const c = engine.getCamera(map);
    assert.strictEqual(c.centerX, 1000.5);
    assert.strictEqual(c.centerY, 2 ** 27);
    assert.ok(Math.abs(c.lat) < 1e-9);
    // An unknown map is reported, not thrown.
    assert.strictEqual(engine.setCamera(12345n, { zoom: 3 }), false);
    assert.strictEqual(engine.setCamera(), false);
  });
});

test('calls on unknown maps return their documented values', () => {
  for (const id of [0n, 77n, 'map', undefined]) {
    assert.strictEqual(engine.getCamera(id), undefined);
    assert.strictEqual(engine.readPixels(id), undefined);
    assert.strictEqual(engine.getMatrices(id), undefined);
    assert.deepStrictEqual(engine.renderFrame(id), { drawn: false, needsDisplay: false });
    assert.strictEqual(engine.isDisplayRequested(id), false);
    assert.strictEqual(engine.destroyMap(id), false);
    assert.strictEqual(engine.loseMap(id), false);
    assert.strictEqual(engine.setBasemap(id, {}), false);
  }
});

test('screen and world conversions invert each other and match the matrices', () => {
  for (const cam of [{ zoom: 3 }, { zoom: 11, rotate: 30 }, { zoom: 18, tilt: 45, rotate: 30 }]) {
    withMap({ width: 320, height: 240, lat: -33.86, lng: 151.21, ...cam }, (map) => {
      const m = engine.getMatrices(map);
      assert.strictEqual(m.projection.length, 16);
      assert.strictEqual(m.view.length, 16);
      assert.ok(m.view instanceof Float64Array && m.projection instanceof Float32Array);
      for (const [sx, sy] of [[160, 120], [10, 230], [300, 200], [160, 60]]) {
        const w = engine.screenToWorld(map, sx, sy);
        const s = engine.worldToScreen(map, w.x, w.y);
        assert.ok(Math.abs(s.x - sx) < 0.01 && Math.abs(s.y - sy) < 0.01, `${JSON.stringify(cam)} ${sx},${sy} -> ${s.x},${s.y}`);
        // Through the matrices: clip = P * V * (x, -y, 0, 1).
        const v = [0, 1, 2, 3].map((r) => m.view[r] * w.x + m.view[4 + r] * -w.y + m.view[12 + r]);
        const c = [0, 1, 3].map((r) => m.projection[r] * v[0] + m.projection[4 + r] * v[1] + m.projection[8 + r] * v[2] + m.projection[12 + r] * v[3]);
        assert.ok(Math.abs((c[0] / c[2] + 1) * 160 - sx) < 0.05);
        assert.ok(Math.abs((1 - c[1] / c[2]) * 120 - sy) < 0.05);
      }
    });
  }
});

test('frames clear to the background below the horizon and to sky above it', () => {
  withMap({ width: 120, height: 100, zoom: 4, tilt: 70 }, (map) => {
    engine.setBasemap(map, { background: '#102030', lines: [], graticule: false });
    engine.renderFrame(map);
    const { data } = engine.readPixels(map);
    const at = (x, y) => Array.from(data.slice((y * 120 + x) * 4, (y * 120 + x) * 4 + 4));
    assert.deepStrictEqual(at(60, 95), [0x10, 0x20, 0x30, 255]);
    assert.notDeepStrictEqual(at(60, 2), [0x10, 0x20, 0x30, 255]);
    // Unparsable colours are transparent black.
    engine.setBasemap(map, { background: 'blue', lines: [], graticule: false });
    engine.renderFrame(map);
    assert.deepStrictEqual(Array.from(engine.readPixels(map).data.slice((95 * 120 + 60) * 4, (95 * 120 + 60) * 4 + 4)), [0, 0, 0, 0]);
  });
});

test('logs: levels, capture and echo switches never throw on odd input', () => {
  for (const level of ['debug', 'info', 'off', 'loud', undefined, 3]) {
    assert.strictEqual(engine.setLogLevel(level), undefined);
  }
  engine.setLogLevel('info');
  assert.ok(Array.isArray(engine.takeLogs()));
  assert.deepStrictEqual(engine.takeLogs(), []);
  assert.strictEqual(engine.setLogEcho('yes'), undefined);
  engine.setLogEcho(false);
});
