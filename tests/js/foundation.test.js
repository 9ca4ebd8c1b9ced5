'use strict';
// The module's own functions (init, destroy, render), its registration and logs, seen
// from script through the real runtime.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { loadNative, buildDir } = require('../../scripts/lib/native');

const { engine, vis } = loadNative();
const nativeJs = path.join(__dirname, '..', '..', 'scripts', 'lib', 'native.js');

// Runs a script in a fresh process (the module registers once per process), returns its JSON.
function fresh(body) {
  const src = `const { loadNative } = require(${JSON.stringify(nativeJs)});\n${body}`;
  const out = execFileSync(process.execPath, ['-e', src], {
    env: { ...process.env, VZ_BUILD_DIR: buildDir }, encoding: 'utf8',
  });
  return JSON.parse(out.trim().split('\n').pop());
}

function logsOf(tag) {
  return engine.takeLogs().filter((l) => !tag || l.tag === tag);
}

function withDebugLogs(fn) {
  engine.setLogLevel('debug');
  engine.takeLogs();
  try {
    return fn();
  } finally {
    engine.setLogLevel('info');
  }
}

// The low 32 bits of a map identifier as a signed int, the way the log lines print it.
const low32 = (id) => Number(BigInt.asIntN(32, BigInt(id)));

function newMap(opts = {}) {
  return engine.createMap({ width: 200, height: 150, lat: 30, lng: 10, zoom: 6, ...opts });
}

test('registration writes one debug line through the log print call', () => {
  const r = fresh(`
    const engine = require(require('path').join(process.env.VZ_BUILD_DIR, 'mapengine.node'));
    engine.setLogLevel('debug');
    const { vis } = loadNative();
    console.log(JSON.stringify({ logs: engine.takeLogs(), names: ['render', 'init', 'destroy'].map((n) => typeof vis[n]) }));
  `);
  const lines = r.logs.filter((l) => l.text.includes('Init()'));
  assert.deepStrictEqual(lines, [{ level: 'debug', tag: 'orbmap', text: '[MapVisualBridge] Init()...' }]);
  assert.deepStrictEqual(r.names, ['function', 'function', 'function']);
});

test('registration line is not written at the default level', () => {
  const r = fresh(`
    const { engine, vis } = loadNative();
    console.log(JSON.stringify({ logs: engine.takeLogs() }));
  `);
  assert.deepStrictEqual(r.logs, []);
});

test('init creates one context per map identifier', () => {
  const map = newMap();
  const logs = withDebugLogs(() => {
    assert.strictEqual(vis.init(map), undefined);
    assert.strictEqual(vis.init(map), undefined);
    return logsOf();
  });
  const texts = logs.map((l) => `${l.tag}: ${l.text}`);
  const initLine = `MapVisualBridge: VisContextInit mapContextId:${low32(map)}`;
  assert.strictEqual(texts.filter((t) => t === initLine).length, 2);
  assert.strictEqual(texts.filter((t) => t === 'VisualContext: constructor').length, 1);
  // The first context stays registered: it draws through render.
  const m = engine.getMatrices(map);
  assert.strictEqual(typeof vis.render(map, 8, [...m.projection], [...m.view], 200, 150, m.unitsPerPixel), 'boolean');
  withDebugLogs(() => {
    vis.destroy(map);
    const t = logsOf().map((l) => `${l.tag}: ${l.text}`);
    assert.deepStrictEqual(t.filter((x) => x === 'VisualContext: destructor'), ['VisualContext: destructor']);
  });
  engine.destroyMap(map);
});

test('destroy of an unknown identifier only logs', () => {
  const before = withDebugLogs(() => {
    const probe = newMap();
    vis.init(probe);
    vis.destroy(probe);
    engine.destroyMap(probe);
    const t = logsOf('VisualContext').map((l) => l.text).filter((x) => x.startsWith('EraseContext'));
    return Number(t[t.length - 1].split(':').pop());
  });
  withDebugLogs(() => {
    assert.strictEqual(vis.destroy(987654321987n), undefined);
    const logs = logsOf();
    assert.deepStrictEqual(logs.map((l) => [l.tag, l.text]), [
      ['MapVisualBridge', `VisContextDestroy mapContextId:${low32(987654321987n)}`],
      ['VisualContext', `EraseContext done ContextMap size:${before}`],
    ]);
  });
});

test('identifiers above 32 bits print as their low 32 bits', () => {
  const cases = [0x100000001n, 0x7_0000_0005n, 0x1_ffff_ffffn, 0x1_8000_0000n, -5n, 9007199254740993n];
  for (const id of cases) {
    withDebugLogs(() => {
      vis.init(id);
      vis.destroy(id);
      const texts = logsOf('MapVisualBridge').map((l) => l.text);
      assert.deepStrictEqual(texts, [`VisContextInit mapContextId:${low32(id)}`, `VisContextDestroy mapContextId:${low32(id)}`], String(id));
    });
  }
});

test('missing and mistyped identifiers read as documented and never throw', () => {
  const rows = [
    [[], 0], [[undefined], 0], [['17'], 0], [[{}], 0], [[null], 0], [[7], 7], [[7.9], 7], [[42n], 42],
  ];
  for (const [args, expected] of rows) {
    withDebugLogs(() => {
      assert.strictEqual(vis.init(...args), undefined);
      assert.strictEqual(vis.render(...args), false);
      assert.strictEqual(vis.destroy(...args), undefined);
      const texts = logsOf('MapVisualBridge').map((l) => l.text);
      assert.deepStrictEqual(texts, [`VisContextInit mapContextId:${expected}`, `VisContextDestroy mapContextId:${expected}`], JSON.stringify(String(args[0])));
    });
  }
});

test('render before init and after destroy returns false', () => {
  const map = newMap();
  const m = engine.getMatrices(map);
  const args = [8, [...m.projection], [...m.view], 200, 150, m.unitsPerPixel];
  assert.strictEqual(vis.render(map, ...args), false);
  vis.init(map);
  assert.strictEqual(vis.render(map, ...args), false);  // no layer draws in phase 8
  vis.destroy(map);
  assert.strictEqual(vis.render(map, ...args), false);
  // Mistyped arguments are read as zeros and empty arrays; nothing throws.
  vis.init(map);
  assert.strictEqual(vis.render(map, 'x', 'not an array', { length: 3 }, null, undefined, 'y'), false);
  assert.strictEqual(vis.render(map, 12, [1, 'a', null], [undefined], -5, 1e12, NaN), false);
  vis.destroy(map);
  engine.destroyMap(map);
});

test('a frame with a context and no animated overlay asks for no further frame', () => {
  const map = newMap();
  vis.init(map);
  const r = engine.renderFrame(map);
  assert.deepStrictEqual(r, { drawn: false, needsDisplay: false });
  assert.strictEqual(engine.isDisplayRequested(map), false);
  vis.destroy(map);
  engine.destroyMap(map);
});

test('a lost map keeps its context but draws nothing', () => {
  const map = newMap();
  vis.init(map);
  const m = engine.getMatrices(map);
  engine.loseMap(map);
  assert.strictEqual(vis.render(map, 8, [...m.projection], [...m.view], 200, 150, m.unitsPerPixel), false);
  assert.deepStrictEqual(engine.renderFrame(map), { drawn: false, needsDisplay: false });
  vis.destroy(map);
  engine.destroyMap(map);
});

test('contexts left alive at exit are released without a crash, logging on', () => {
  const r = fresh(`
    const { engine, vis } = loadNative();
    engine.setLogLevel('debug');
    const maps = [1, 2, 3].map(() => engine.createMap({ width: 64, height: 64, zoom: 5 }));
    for (const m of maps) vis.init(m);
    for (const m of maps) vis.addHeatOverlay(m, { notes: [{ lat: 0, lng: 0 }], visible: true, minZoom: 3, maxZoom: 22 }, {});
    engine.renderFrame(maps[0]);
    engine.destroyMap(maps[2]);
    // The engine forgets this one: its callback (and context) stay with the map until exit.
    engine.loseMap(maps[1]);
    console.log(JSON.stringify({ ok: true }));
  `);
  assert.deepStrictEqual(r, { ok: true });
});
