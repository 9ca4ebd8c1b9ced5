'use strict';
// Worker threads beside the main thread: each script environment keeps its own contexts, a map
// has one context in the process, frames never call one thread's script from another, and
// threads logging and adding overlays at once share the process-wide state safely.
//
// Every case runs in its own child process (an abort there fails that row and hides no other);
// its `run(h)` is the child's main thread and starts the workers it needs with `h.worker`. The
// test command runs this file again against the ThreadSanitizer build. A new case adds one entry
// to CASES: { name, run(h) }.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { spawn } = require('child_process');

const SIZE = 96;

// The heat overlay every case adds: one spot at the map centre.
const HEAT = {
  notes: [{ lat: 0, lng: 0, intensity: 10 }, { lat: 0.002, lng: 0.002, intensity: 10 }],
  colors: ['#00000000', '#ffff0000', '#ffffff00'], colorPoints: [0, 0.5, 1], colorMapSize: 64,
  radius: 24, level: 1, opacity: 1, visible: true, minZoom: 3, maxZoom: 20, maxIntensity: 10, intensityFlag: true,
};

const CASES = [
  {
    name: 'a worker\'s init of a map made here: this thread\'s frames never call the worker\'s listener',
    async run(h) {
      const map = h.newMap();
      const w = h.worker(`
        const map = workerData.map;
        let calls = 0;
        vis.init(map);
        const id = vis.addHeatOverlay(map, workerData.heat, { onVisOverlayLoaded() { calls++; } });
        parentPort.postMessage({ id });
        // Blocked here, not in its event loop: the main thread renders the map meanwhile.
        Atomics.wait(workerData.gate, 0, 0);
        parentPort.postMessage({ calls, removed: vis.removeHeatOverlay(map, id) });
      `, { map, heat: HEAT });
      const { id } = await w.next();
      assert.ok(id > 0, String(id));
      h.engine.takeLogs();
      const r = h.engine.renderFrame(map);
      assert.equal(r.drawn, false);
      assert.ok(h.engine.takeLogs().some((l) => l.text === `frame of map ${map} on another thread than its context's, overlays not drawn`));
      w.open();
      const done = await w.next();
      assert.equal(done.calls, 0, 'the listener ran on the main thread');
      await w.exit;
      h.engine.destroyMap(map);
    },
  },
  {
    name: 'a worker that inits a map holding this thread\'s context and ends leaves its overlays drawing',
    async run(h) {
      const map = h.newMap();
      h.vis.init(map);
      const id = h.vis.addHeatOverlay(map, HEAT, {});
      assert.ok(id > 0);
      const drawn = h.colored(h.frame(map));
      assert.ok(drawn > 200, `the overlay draws ${drawn} pixels`);
      h.engine.takeLogs();
      const w = h.worker(`
        vis.init(workerData.map);
        parentPort.postMessage({
          add: vis.addHeatOverlay(workerData.map, workerData.heat, {}),
          update: vis.updateHeatOverlay(workerData.map, ${id}, workerData.heat),
        });
        vis.removeHeatOverlay(workerData.map, ${id});
        vis.destroy(workerData.map);
      `, { map, heat: HEAT });
      const seen = await w.next();
      await w.exit;
      assert.equal(h.colored(h.frame(map)), drawn, 'the overlay still draws as before');
      assert.deepEqual(seen, { add: undefined, update: undefined }, 'the worker has no context of the map');
      assert.ok(h.engine.takeLogs().some((l) => l.text === `init of map ${map} refused: another script environment holds its context`));
      assert.equal(h.vis.updateHeatOverlay(map, id, HEAT), id);
      assert.equal(h.colored(h.frame(map)), drawn);
      // Destroyed here, the map is free for another environment's context.
      h.vis.destroy(map);
      const again = h.worker(`
        vis.init(workerData.map);
        parentPort.postMessage({ add: vis.addHeatOverlay(workerData.map, workerData.heat, {}) });
      `, { map, heat: HEAT });
      assert.ok((await again.next()).add > 0);
      await again.exit;
      h.engine.destroyMap(map);
    },
  },
  {
    name: 'two workers adding and removing overlays at once, logging at the default level',
    async run(h) {
      // Each its own map, made here: the engine's map table is this thread's.
      const rounds = 300;
      const workers = [0, 1].map(() => h.worker(`
        const map = workerData.map;
        vis.init(map);
        const data = new Uint8Array(8 * 8 * 4).fill(200);
        const ground = {
          icon: { type: 2, uri: engine.createPixelMap({ width: 8, height: 8, data }) },
          bounds: { left: -0.01, top: 0.01, right: 0.01, bottom: -0.01 }, alpha: 1, level: 1, visible: true,
        };
        const nodes = [{ lat: 0, lng: 0, intensity: 1 }, { lat: 0.001, lng: 0.001, intensity: 2 }];
        const aggregation = { nodes, type: 0, size: 400, gap: 20, minZoom: 3, maxZoom: 20, colors: ['#ffff0000'], colorPoints: [0] };
        let refused = 0;
        for (let i = 0; i < workerData.rounds; i++) {
          const g = vis.addGroundOverlay(map, ground);
          const a = vis.addAggregationOverlay(map, aggregation, {});
          if (!(g > 0) || !(a > 0)) refused++;
          vis.removeGroundOverlay(map, g);
          vis.removeAggregationOverlay(map, a);
        }
        vis.destroy(map);
        parentPort.postMessage({ refused });
      `, { map: h.newMap(), rounds }));
      for (const w of workers) assert.deepEqual(await w.next(), { refused: 0 });
      await Promise.all(workers.map((w) => w.exit));
      const logs = h.engine.takeLogs();
      assert.ok(logs.filter((l) => l.tag === 'GroundOverlayParam').length >= 2 * rounds, 'every add logged its image');
    },
  },
  {
    name: 'two workers adding heat overlays at once: every overlay drawn, every removal taken',
    async run(h) {
      const maps = [h.newMap(), h.newMap()];
      const workers = maps.map((map) => h.worker(`
        const map = workerData.map;
        vis.init(map);
        const ids = [];
        for (let i = 0; i < 200; i++) ids.push(vis.addHeatOverlay(map, workerData.heat, {}));
        // The last one stays, for the main thread to see; its context goes with this environment.
        for (const id of ids.slice(0, -1)) vis.removeHeatOverlay(map, id);
        parentPort.postMessage({ ids });
        Atomics.wait(workerData.gate, 0, 0);
      `, { map, heat: HEAT }));
      for (const w of workers) {
        const { ids } = await w.next();
        assert.equal(new Set(ids).size, 200);
        assert.ok(ids.every((id) => id > 0));
      }
      for (const w of workers) w.open();
      await Promise.all(workers.map((w) => w.exit));
      for (const map of maps) {
        assert.equal(h.colored(h.frame(map)), 0, 'an ended worker\'s overlays are gone');
        h.engine.destroyMap(map);
      }
    },
  },
];

// ---- child side ---------------------------------------------------------------------------

async function runChild(caseName) {
  const { Worker } = require('worker_threads');
  const { loadNative, buildDir } = require('../../scripts/lib/native');
  const { engine, vis } = loadNative();
  const c = CASES.find((x) => x.name === caseName);
  const prelude = `
    const { parentPort, workerData } = require('worker_threads');
    const engine = require(${JSON.stringify(path.join(buildDir, 'mapengine.node'))});
    const vis = require(${JSON.stringify(path.join(buildDir, 'vazeruvizori.node'))});
  `;
  const h = {
    engine, vis,
    newMap() {
      const m = engine.createMap({ width: SIZE, height: SIZE, lat: 0, lng: 0, zoom: 12 });
      engine.setBasemap(m, { background: '#000000', lines: [], graticule: false });
      return m;
    },
    frame(m) {
      engine.renderFrame(m);
      return engine.readPixels(m).data;
    },
    colored(pixels) {
      let n = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) n++;
      return n;
    },
    // A worker running `source` with `data` (and `gate`, which it may wait on until open()).
    worker(source, data = {}) {
      const gate = new Int32Array(new SharedArrayBuffer(4));
      const w = new Worker(prelude + source, { eval: true, workerData: { ...data, gate } });
      const messages = [], waiting = [];
      w.on('message', (m) => (waiting.length ? waiting.shift()(m) : messages.push(m)));
      const exit = new Promise((resolve, reject) => {
        w.on('error', reject);
        w.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`worker exit ${code}`))));
      });
      return {
        exit,
        next: () => (messages.length ? Promise.resolve(messages.shift()) : Promise.race([new Promise((r) => waiting.push(r)), exit.then(() => { throw new Error('worker ended early'); })])),
        open() {
          Atomics.store(gate, 0, 1);
          Atomics.notify(gate, 0);
        },
      };
    },
  };
  await c.run(h);
}

if (process.env.VZ_WORKER_CASE) {
  runChild(process.env.VZ_WORKER_CASE).then(
    () => process.stdout.write('worker case passed\n'),
    (e) => {
      process.stderr.write((e && e.stack) || String(e));
      process.exitCode = 1;
    });
} else {
  const child = (caseName) => new Promise((resolve) => {
    const p = spawn(process.execPath, [__filename], {
      env: { ...process.env, VZ_WORKER_CASE: caseName },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '', err = '';
    p.stdout.on('data', (d) => { out += d; });
    p.stderr.on('data', (d) => { err += d; });
    p.on('close', (code, signal) => resolve({ code, signal, out, err }));
  });
  test('worker threads', { concurrency: 4 }, async (t) => {
    await Promise.all(CASES.map((c) => t.test(c.name, async () => {
      const r = await child(c.name);
      assert.ok(r.code === 0 && r.signal === null && r.out.includes('worker case passed'),
        `exit ${r.code} signal ${r.signal}\n${r.err.slice(-6000)}`);
    })));
  });
}
