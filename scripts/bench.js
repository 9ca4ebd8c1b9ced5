'use strict';
// `npm run bench`: an optimised build of its own (build-bench/), the Google Benchmark suite of
// the C++ hot paths, then bench/side-by-side.bench.js, which runs the same work with the npm
// peers in one process and prints one table, then the other bench/*.bench.js, among them
// bench/peer.bench.js, the frames next to deck.gl in Chromium (VZ_BENCH_PEER=0 skips it).
// VZ_BENCH_CPUS (a taskset list such as 0-3) pins that section, its browser included. Names given on
// the command line pick bench/*.bench.js scripts instead (for example `npm run bench heat`).
const fs = require('fs');
const path = require('path');
const { build, run, root, MODULES } = require('./build');

// The peers are development packages; a fresh clone may have installed only the others.
const PEERS = ['kdbush', 'flatbush', 'd3-hexbin', 'deck.gl'];
if (PEERS.some((p) => !fs.existsSync(path.join(root, 'node_modules', p)))) run('npm', ['install', '--no-audit', '--no-fund']);

const hasNativeBench = () => fs.readdirSync(path.join(root, 'bench')).some((f) => f.endsWith('.cpp'));
const targets = [...MODULES, 'vzbench_node', 'floor_node', ...(hasNativeBench() ? ['vz_bench'] : [])];
const dir = build({ dir: 'build-bench', release: true, targets });
const env = { ...process.env, VZ_BUILD_DIR: path.join(dir, 'out') };
const only = process.argv.slice(2);
const benchDir = path.join(root, 'bench');
const script = (f) => {
  console.log(`\n== ${f}`);
  const args = ['--expose-gc', '--max-old-space-size=8192', path.join(benchDir, f)];
  if (f === 'peer.bench.js' && process.env.VZ_BENCH_CPUS) run('taskset', ['-c', process.env.VZ_BENCH_CPUS, process.execPath, ...args], { env });
  else run(process.execPath, args, { env });
};
if (only.length) {
  for (const f of fs.readdirSync(benchDir).filter((f) => f.endsWith('.bench.js')).sort())
    if (only.some((o) => f.includes(o))) script(f);
} else {
  const native = path.join(dir, 'vz_bench');
  if (fs.existsSync(native)) {
    console.log('\n== vz_bench');
    run(native, [], { env });
  }
  script('side-by-side.bench.js');
  for (const f of fs.readdirSync(benchDir).filter((f) => f.endsWith('.bench.js') && f !== 'side-by-side.bench.js').sort())
    script(f);
}
