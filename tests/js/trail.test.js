'use strict';
// Trails through script: option defaults and key names, times, identifiers, the load listener
// across updates, pixels from frame to frame, and input the script boundary must survive.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { hasLog, closeMap, screenOf, withDebugLogs } = require('./support/map_helpers')(engine, vis);

// Opaque red at the head, opaque blue at the tail.
const GRADIENT = { colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 64 };

// lat 40 from lng 9.5 to 10.5, a sample every 0.1 degree, times 0 .. 1000.
function track(lat = 40, west = 9.5, east = 10.5, n = 10) {
  const out = [];
  for (let i = 0; i <= n; i++) out.push({ lat, lng: west + (east - west) * i / n, time: 100 * i });
  return out;
}

// The clock runs over the track's times 0 .. 1000; the stretch reaches 500 behind the head.
function options(notes, extra = {}) {
  return {
    notes, ...baseOptions('trail'), ...GRADIENT, mWidth: 48, mAnimateStartTime: 0, mAnimateEndTime: 1000,
    mHighLightDuration: 500, ...extra,
  };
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

const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60;
const isBlue = ([r, g, b]) => b > 200 && r < 60 && g < 60;

const settings = (logs) => logs.filter((l) => l.tag === 'MapBridgeTrail' && l.text.startsWith('FillTrailDataParam type '));
const pointLines = (logs) => logs.filter((l) => l.tag === 'MapBridgeTrail' && / point \d+ /.test(l.text));

// Easternmost changed column on the track's row.
function headColumn(map, basemap) {
  const { width, data } = engine.readPixels(map);
  const y = Math.round(screenOf(map, 40, 10).y);
  for (let x = width - 1; x >= 0; x--) {
    const o = (y * width + x) * 4;
    if (data[o] !== basemap[o] || data[o + 1] !== basemap[o + 1] || data[o + 2] !== basemap[o + 2]) return x;
  }
  return -1;
}

async function collectGarbage(done) {
  for (let i = 0; i < 20 && !done(); i++) {
    global.gc();
    await new Promise((r) => setImmediate(r));
  }
}

test('identifiers, updates and calls without a context', () => {
  const map = newMap();
  const logs = withDebugLogs(() => {
    assert.equal(vis.addTrailOverlay(map, options([{ trailData: track() }]), {}), undefined);
    assert.equal(vis.updateTrailOverlay(map, 100001, options([])), undefined);
    assert.equal(vis.removeTrailOverlay(map, 100001), undefined);
  });
  assert.ok(hasLog(logs, 'MapBridgeTrail', 'AddTrailOverlay visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeTrail', 'UpdateTrailOverlay visContext is null'));
  assert.ok(hasLog(logs, 'MapBridgeTrail', 'RemoveTrailOverlay visContext is null'));
  vis.init(map);
  const id = vis.addTrailOverlay(map, options([{ trailData: track() }]), {});
  assert.ok(id > 0);
  assert.equal(vis.updateTrailOverlay(map, id, options([{ trailData: track() }])), id);
  const more = withDebugLogs(() => assert.equal(vis.updateTrailOverlay(map, 999, options([])), -1));
  assert.ok(hasLog(more, 'TrailMapController', 'updateTrailMap trailMapInfoMap find is null'));
  vis.removeTrailOverlay(map, id);
  assert.equal(vis.updateTrailOverlay(map, id, options([])), -1, 'a removed overlay is gone');
  closeMap(map);
});

test('defaults of an options object holding only "notes", and the trail\'s own key names', () => {
  const map = newMap();
  vis.init(map);
  const cases = [
    {
      what: 'only notes',
      opts: { notes: [{ trailData: track() }] },
      want: 'type 0 level 4 pulseInterval 200 zIndex 0 opacity 1.000000 visible 1 minZoom 0 maxZoom 0 width 4.000000 '
        + 'animate 1 highLightDuration 1000 animateStartTime 0 animateEndTime 2000 playRatio 1.000000',
    },
    {
      // The arc's spelling is not the trail's: it is ignored and the default stays.
      what: 'the arc\'s "mHighlightDuration"',
      opts: { notes: [], mHighlightDuration: 50 },
      want: / highLightDuration 1000 /,
    },
    { what: '"mHighLightDuration"', opts: { notes: [], mHighLightDuration: 50 }, want: / highLightDuration 50 / },
    { what: 'the pulse interval is read only for type 1', opts: { notes: [], type: 0, mPulseInterval: 7 }, want: / pulseInterval 200 / },
    { what: 'type 1 reads it', opts: { notes: [], type: 1, mPulseInterval: 7 }, want: /^FillTrailDataParam type 1 .* pulseInterval 7 / },
    { what: 'level 2 is phase 12', opts: { notes: [], level: 2 }, want: / level 12 / },
    { what: 'level 5 is phase 8', opts: { notes: [], level: 5 }, want: / level 8 / },
    { what: 'mistyped values take the defaults', opts: { notes: [], mWidth: 'wide', visible: 1, mAnimate: null }, want: / visible 1 .* width 4\.000000 animate 1 / },
  ];
  for (const c of cases) {
    const logs = withDebugLogs(() => assert.ok(vis.addTrailOverlay(map, c.opts, {}) > 0, c.what));
    const line = settings(logs);
    assert.equal(line.length, 1, c.what);
    const text = line[0].text.replace('FillTrailDataParam ', '');
    if (typeof c.want === 'string') assert.equal(text, c.want, c.what);
    else assert.match(line[0].text, c.want, c.what);
  }
  // Visible and animated by default: the map keeps asking for frames.
  const only = newMap({ zoom: 0 });
  vis.init(only);
  vis.addTrailOverlay(only, { notes: [{ trailData: track() }] }, {});
  assert.equal(engine.renderFrame(only).needsDisplay, true);
  closeMap(only);
  closeMap(map);
});

test('"time" is truncated towards zero, defaults to 1, and is clamped into 32 bits with a log line', () => {
  const map = newMap();
  vis.init(map);
  const samples = [
    { lat: 40, lng: 10, time: 12.9 }, { lat: 40, lng: 10, time: -3.7 }, { lat: 40, lng: 10 },
    { lat: 40, lng: 10, time: 'soon' }, { lat: 40, lng: 10, time: 1.7e12 }, { lat: 40, lng: 10, time: -1.7e12 },
    { lat: 40, lng: 10, time: NaN }, { lat: 40, lng: 10, time: 2147483647.5 },
  ];
  const logs = withDebugLogs(() => vis.addTrailOverlay(map, options([{ trailData: samples }], {
    mAnimateEndTime: 1.7e12,
  }), {}));
  const times = pointLines(logs).map((l) => Number(/time: (-?\d+)/.exec(l.text)[1]));
  assert.deepEqual(times, [12, -3, 1, 1, 2147483647, -2147483648, 0, 2147483647]);
  // The milliseconds since 1970 of the sample and of the window's end, and NaN.
  assert.ok(hasLog(logs, 'MapBridgeTrail', 'FillTrailDataParam 4 times outside the 32-bit range clamped into it'));
  assert.match(settings(logs)[0].text, / animateEndTime 2147483647 /);
  closeMap(map);
});

test('pixels: the head has the first colour, the tail the last; the stretch moves on, or stands at ratio 0.1', () => {
  for (const ratio of [125, 10, 0.1]) {
    const map = newMap();
    vis.init(map);
    engine.renderFrame(map);
    const basemap = engine.readPixels(map).data;
    // At ratio 0.1 the clock would never leave 0; it is brought to 750 first and then slowed.
    const id = vis.addTrailOverlay(map, options([{ trailData: track() }], { mPlayRatio: ratio === 0.1 ? 125 : ratio }), {});
    const first = engine.renderFrame(map);
    assert.equal(first.needsDisplay, true, 'an animated trail keeps frames coming');
    if (ratio === 125) {
      // 750 time units a frame: the head at 750, the tail stepped back to the sample at 200.
      const head = screenOf(map, 40, 10.25), tail = screenOf(map, 40, 9.7);
      assert.ok(isRed(pixel(map, head.x - 2, head.y)), `head ${pixel(map, head.x - 2, head.y)}`);
      assert.ok(isBlue(pixel(map, tail.x + 2, tail.y)), `tail ${pixel(map, tail.x + 2, tail.y)}`);
    } else {
      if (ratio === 0.1) vis.updateTrailOverlay(map, id, options([{ trailData: track() }], { mPlayRatio: 0.1 }));
      // Past the first two samples, so the stretch is long enough to see.
      for (let i = 0; i < 10; i++) engine.renderFrame(map);
      const before = headColumn(map, basemap), image = engine.readPixels(map).data;
      assert.ok(before > 0, 'a stretch is drawn');
      // A clock that stands still changes nothing and asks for no frame.
      for (let i = 0; i < 3; i++) assert.equal(engine.renderFrame(map).needsDisplay, ratio !== 0.1);
      const after = headColumn(map, basemap);
      if (ratio === 10) {
        // 60 time units (0.06 degree, about 11 px) a frame.
        assert.ok(after - before >= 27 && after - before <= 39, `moved ${after - before} px in 3 frames`);
      } else {
        assert.ok(Math.abs(after - screenOf(map, 40, 10.25).x) <= 1.5, 'the head stays at 750');
        assert.deepEqual(engine.readPixels(map).data, image, 'ratio 0.1 leaves it in place');
      }
    }
    closeMap(map);
  }
});

test('pulses: several stretches chase each other along the track', () => {
  const redRuns = (map) => {
    const y = screenOf(map, 40, 10).y;
    let runs = 0, inside = false;
    for (let x = 0; x < 256; x++) {
      const red = isRed(pixel(map, x, y));
      if (red && !inside) runs++;
      inside = red;
    }
    return runs;
  };
  for (const type of [0, 1]) {
    const map = newMap();
    vis.init(map);
    // A period of 1200 holds 3 pulses 400 apart; after one frame of 300 the heads are at 300, 700, 1100.
    vis.addTrailOverlay(map, options([{ trailData: track() }], { type, mPulseInterval: 400, mHighLightDuration: 200, mPlayRatio: 50 }), {});
    engine.renderFrame(map);
    assert.equal(redRuns(map), type === 1 ? 3 : 1, `type ${type}`);
    closeMap(map);
  }
});

test('onVisOverlayLoaded: once per add and per update, also after an update that moves the layer', async () => {
  const map = newMap();
  vis.init(map);
  const calls = [];
  const collected = new Set();
  const registry = new FinalizationRegistry((name) => collected.add(name));
  let id;
  (() => {
    const listener = { onVisOverlayLoaded(...args) { calls.push(args); } };
    registry.register(listener, 'listener');
    id = vis.addTrailOverlay(map, options([{ trailData: track() }]), listener);
  })();
  engine.renderFrame(map);
  engine.renderFrame(map);
  assert.deepEqual(calls, [[id, true]]);
  // A new level and z-index move the layer; the listener stays with it.
  vis.updateTrailOverlay(map, id, options([{ trailData: track() }], { level: 1, zIndex: 4 }));
  engine.renderFrame(map);
  assert.deepEqual(calls, [[id, true], [id, true]]);
  vis.removeTrailOverlay(map, id);
  engine.renderFrame(map);
  assert.equal(calls.length, 2);
  await collectGarbage(() => collected.has('listener'));
  assert.ok(collected.has('listener'), 'removal released the listener object');
  closeMap(map);
});

test('odd input: no throw, a documented result, and the map keeps drawing', () => {
  const map = newMap();
  vis.init(map);
  const sparse = [];
  sparse.length = 2 ** 32 - 1;
  const cases = [
    { what: 'notes not an array', opts: { notes: 'many' } },
    { what: 'a note without trailData', opts: options([{}]) },
    { what: 'a note that is no object', opts: options([7, null]) },
    { what: 'trailData of 2^32 - 1 elements', opts: options([{ trailData: sparse }]) },
    { what: 'notes of 2^32 - 1 elements', opts: options(sparse) },
    { what: 'unsorted times', opts: options([{ trailData: track().reverse() }]) },
    { what: 'epoch milliseconds', opts: options([{ trailData: track().map((p) => ({ ...p, time: 1.7e12 + p.time })) }]) },
    { what: 'pulse interval 1 over 2e9', opts: options([{ trailData: track() }], { type: 1, mPulseInterval: 1, mAnimateEndTime: 2e9 }) },
    { what: 'huge play ratio', opts: options([{ trailData: track() }], { mPlayRatio: 1e30 }) },
  ];
  for (const c of cases) {
    let id;
    assert.doesNotThrow(() => { id = vis.addTrailOverlay(map, c.opts, {}); }, c.what);
    assert.ok(id > 0, c.what);
    assert.doesNotThrow(() => engine.renderFrame(map), c.what);
    assert.doesNotThrow(() => vis.updateTrailOverlay(map, id, c.opts), c.what);
    vis.removeTrailOverlay(map, id);
  }
  // A sample whose key throws: the call is refused and creates nothing.
  for (const key of ['lat', 'lng', 'time']) {
    const sample = { lat: 40, lng: 10, time: 5 };
    Object.defineProperty(sample, key, { get() { throw new Error('boom'); } });
    const hostile = withDebugLogs(() => assert.equal(vis.addTrailOverlay(map, options([{ trailData: [sample, ...track()] }]), {}), -1));
    assert.ok(hostile.some((l) => l.text.startsWith(`reading "${key}" threw`)), key);
  }
  const logs = withDebugLogs(() => vis.addTrailOverlay(map, options([{ trailData: track() }], {
    type: 1, mPulseInterval: 1, mAnimateEndTime: 2e9,
  }), {}));
  assert.ok(hasLog(logs, 'TrailLayer', 'updateLayer 2000000500 pulses a frame asked for, 64 drawn'));
  closeMap(map);
});

test('typed-array samples: lat, lng, time triples in "trailData" give the very trail the objects give', () => {
  const draw = (notes) => {
    const map = newMap();
    vis.init(map);
    const logs = withDebugLogs(() => assert.ok(vis.addTrailOverlay(map, options(notes), {}) > 0));
    for (let f = 0; f < 3; f++) engine.renderFrame(map);
    const pixels = engine.readPixels(map).data;
    closeMap(map);
    return { points: pointLines(logs).map((l) => l.text), pixels };
  };
  const tracks = [track(40, 9.5, 10.5, 12), track(40.1, 9.7, 10.3, 7)];
  const byObjects = draw(tracks.map((t) => ({ trailData: t })));
  assert.equal(byObjects.points.length, 13 + 8);
  const flat = (t) => t.flatMap((p) => [p.lat, p.lng, p.time]);
  const byTyped = draw(tracks.map((t, k) => ({ trailData: k ? new Float32Array(flat(t).map(Math.fround)) : new Float64Array(flat(t)) })));
  const byRounded = draw(tracks.map((t, k) => ({ trailData: k ? t.map((p) => ({ lat: Math.fround(p.lat), lng: Math.fround(p.lng), time: Math.fround(p.time) })) : t })));
  assert.deepEqual(byTyped.points, byRounded.points);
  assert.ok(byTyped.pixels.every((v, i) => v === byRounded.pixels[i]));
});
