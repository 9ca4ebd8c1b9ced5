'use strict';
// Whose allocations outlive an overlay: glibc's malloc trace round one add, three frames,
// removal and the map's destruction, summed by the library of the caller. Run as
//   LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0 MALLOC_TRACE=/tmp/vz.mtrace \
//     VZ_BUILD_DIR=build-bench/out node --expose-gc bench/trace-memory.js [heat|scatter|arcs]
// Without MALLOC_TRACE it prints malloc's figures at each step only. Operator new shows as
// libstdc++ whoever calls it (the library, or LLVM inside the driver); the driver's C code as
// its own library.
// (bench/README.md, "What stays after removal", has its findings.)
const fs = require('fs');
const path = require('path');
const { loadNative, buildDir } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const data = require('./lib/data');
const scenes = require('./lib/scenes');

const W = 1080, H = 1920;
const { engine, vis } = loadNative();
const bench = require(path.join(buildDir, 'vzbench.node'));
const file = process.env.MALLOC_TRACE;
// Without MALLOC_TRACE only malloc's own figures are printed.

const europe = { lat: 50, lng: 10, zoom: 4.5 };
const view = data.viewRect(europe.lat, europe.lng, europe.zoom, W, H);
const kind = process.argv[2] || 'heat';
const set = data.uniformPoints(kind === 'heat' ? 1e6 : 1e5, 5, view);
if (data.distinctCount(set.xy) < set.n) throw new Error('points repeat');
const make = {
  heat: [(map, notes) => vis.addHeatOverlay(map, scenes.heatOptions(notes), {}), (map, id) => vis.removeHeatOverlay(map, id)],
  scatter: [(map) => vis.addScatterOverlay(map, scenes.scatterStyles(engine, set)[0].options, {}), (map, id) => vis.removeScatterOverlay(map, id)],
  arcs: [(map) => vis.addArcLineOverlay(map, { ...scenes.ARC, notes: scenes.randomArcs(1e4, 11) }, {}), (map, id) => vis.removeArcLineOverlay(map, id)],
}[kind];

const gc = () => { global.gc(); global.gc(); };
const mib = (b) => (b / 1048576).toFixed(1);
// Programs and the driver's first set-up outside the trace, unless VZ_TRACE_COLD=1 asks for
// them inside it (as a fresh process with one overlay has them).
if (process.env.VZ_TRACE_COLD !== '1') {
  const warm = maps.createBasemapMap({ width: W, height: H, ...europe, resolution: '110m' });
  vis.init(warm);
  const wid = make[0](warm, set.notes.slice(0, 1e4));
  for (let f = 0; f < 3; f++) engine.renderFrame(warm);
  make[1](warm, wid);
  engine.renderFrame(warm);
}
gc();
bench.trim();
const before = bench.mallocStats();

const map = maps.createBasemapMap({ width: W, height: H, ...europe, resolution: '110m' });
vis.init(map);
engine.renderFrame(map);
gc();
if (file) bench.traceMalloc(true);
const stage = (name) => {
  const m = bench.mallocStats();
  process.stderr.write(`  ${name}: malloc in use ${((m.inUse - before.inUse) / 1048576).toFixed(1)} MiB above before\n`);
};
const id = make[0](map, set.notes);
for (let f = 0; f < 3; f++) engine.renderFrame(map);
stage('after add and three frames');
make[1](map, id);
engine.renderFrame(map);
stage('after removal');
vis.destroy(map);
engine.destroyMap(map);
if (file) bench.traceMalloc(false);
gc();
bench.trim();
const after = bench.mallocStats();
stage('after the map is destroyed');

// Trace lines: "@ caller + 0xptr 0xsize", "@ caller - 0xptr", "@ caller < 0xold" then "> 0xnew 0xsize".
if (!file) process.exit(0);
console.log(`${kind}, ${set.n.toLocaleString('en')} points in view: malloc in use after add, frames, removal and the map's destruction `
  + `${mib(after.inUse - before.inUse)} MiB above before (free kept ${mib(after.freeKept - before.freeKept)} MiB)`);
// The trace is read by a process of its own, without the debugging malloc, which is slow.
const env = { ...process.env };
delete env.LD_PRELOAD;
delete env.MALLOC_TRACE;
require('child_process').spawnSync(process.execPath, [path.join(__dirname, 'lib', 'mtrace-sum.js'), file], { env, stdio: 'inherit' });
