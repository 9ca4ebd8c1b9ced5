'use strict';
// Mistakes speak at the default log level: one line per problem and call, naming the call and
// the key, while the results stay as documented and nothing throws.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { KINDS, availableKinds } = require('./support/overlay_kinds');
const { MISTAKES, heat } = require('./support/mistakes');

const { engine, vis } = loadNative();
const { closeMap, withDebugLogs } = require('./support/map_helpers')(engine, vis);

function newMap() {
  const map = engine.createMap({ width: 64, height: 64, lat: 0, lng: 0, zoom: 12 });
  vis.init(map);
  return map;
}

function infoLinesOf(fn) {
  engine.setLogLevel('info');
  engine.takeLogs();
  const result = fn();
  const lines = engine.takeLogs().filter((l) => l.level === 'info').map((l) => [l.tag, l.text]);
  return { result, lines };
}

test('every mistake of a new user logs its line at info, and the call returns what it documents', () => {
  for (const m of MISTAKES) {
    const map = newMap();
    try {
      const { result, lines } = infoLinesOf(() => m.call(vis, map, engine));
      assert.ok(m.returns(result), `${m.mistake}: returned ${JSON.stringify(result)}`);
      const want = typeof m.lines === 'function' ? m.lines(result) : m.lines;
      assert.deepEqual(lines, want, m.mistake);
    } finally {
      closeMap(map);
    }
  }
});

test('correct options of every type log no advice, on add, update and remove', () => {
  // Lines of other kinds (the ground overlay's image line) are not advice.
  const advice = (lines) => lines.filter(([, text]) => /^(add|update|remove)\w+Overlay: /.test(text));
  for (const k of availableKinds(vis)) {
    const map = newMap();
    try {
      const options = k.options(engine);
      const added = infoLinesOf(() => (k.listener ? vis[k.add](map, options, {}) : vis[k.add](map, options)));
      assert.ok(added.result > 0, k.name);
      assert.deepEqual(advice(added.lines), [], `${k.name} add`);
      assert.deepEqual(advice(infoLinesOf(() => vis[k.update](map, added.result, k.options(engine))).lines), [],
                       `${k.name} update`);
      assert.deepEqual(advice(infoLinesOf(() => vis[k.remove](map, added.result)).lines), [], `${k.name} remove`);
    } finally {
      closeMap(map);
    }
  }
});

test('one line per problem and call: many bad points or colours make one line each', () => {
  const map = newMap();
  try {
    const notes = Array.from({ length: 500 }, (_, i) => (i % 2 ? [i, i] : { lat: Infinity, lng: i }));
    const { lines } = infoLinesOf(() => vis.addHeatOverlay(map, heat({ notes, colors: ['red', 'green', 'blue', '#ff000000'],
                                                                       colorPoints: [0, 0.3, 0.6, 1] }), {}));
    assert.deepEqual(lines.map(([, text]) => text), [
      'addHeatOverlay: "colors": 3 of 4 entries are no colour ("colors"[0] is "red"); use "#AARRGGBB" or "#RRGGBB" '
        + '(hex, alpha first), or "#ARGB" / "#RGB"',
      'addHeatOverlay: "notes": 250 of 500 points are arrays (such as [lng, lat]), which have no named fields; give '
        + 'each point as an object { lat, lng, intensity }',
      'addHeatOverlay: "notes": 250 of 500 points have no finite latitude and longitude (a missing one reads as 0)',
    ]);
    // A typed list is checked too; the tracks of a trail add up under their key.
    const typed = new Float64Array([0, 0, 1, NaN, 0, 1, 0, Infinity, 1]);
    assert.deepEqual(infoLinesOf(() => vis.addHeatOverlay(map, heat({ notes: typed }), {})).lines.map(([, t]) => t), [
      'addHeatOverlay: "notes": 2 of 3 points have no finite latitude and longitude (a missing one reads as 0)',
    ]);
    const track = (bad) => ({ trailData: [{ lat: 0, lng: 0, time: 0 }, bad ? { lng: 1, time: 5 } : { lat: 0, lng: 1, time: 5 }] });
    const trail = { ...KINDS.find((k) => k.name === 'trail').options(), notes: [track(true), track(false), track(true)] };
    assert.deepEqual(infoLinesOf(() => vis.addTrailOverlay(map, trail, {})).lines.map(([, t]) => t), [
      'addTrailOverlay: "trailData": 2 of 6 points have no finite latitude and longitude (a missing one reads as 0)',
    ]);
  } finally {
    closeMap(map);
  }
});

test('the debug lines of the calls stay as they were, beside the new line', () => {
  const logs = withDebugLogs(() => vis.addHeatOverlay(987654321n, heat(), {}));
  assert.deepEqual(logs.map((l) => [l.level, l.text]), [
    ['debug', 'AddHeatMap start'],
    ['debug', 'AddHeatOverlay mapContext is null'],
    ['info', 'addHeatOverlay: no map 987654321 (never created, or destroyed); returns undefined'],
  ]);
});

test('options a Proxy hides keys of, or that throw while their keys are listed, still never throw', () => {
  const map = newMap();
  try {
    const hidden = new Proxy(heat(), { ownKeys() { throw new Error('no keys'); } });
    let r;
    assert.doesNotThrow(() => { r = vis.addHeatOverlay(map, hidden, {}); });
    assert.ok(r > 0);
    // Keys inherited from a prototype are there, not missing.
    const inherited = Object.create(heat());
    const { result, lines } = infoLinesOf(() => vis.addHeatOverlay(map, inherited, {}));
    assert.ok(result > 0);
    assert.deepEqual(lines, []);
  } finally {
    closeMap(map);
  }
});
