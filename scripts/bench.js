'use strict';
// Runs every benchmark: the node scripts bench/*.bench.js and the Google Benchmark binary.
const fs = require('fs');
const path = require('path');
const { build, run, root, MODULES } = require('./build');

const hasNativeBench = () => fs.readdirSync(path.join(root, 'bench')).some((f) => f.endsWith('.cpp'));

const dir = build({ targets: [...MODULES, 'vz_bench'].filter((t) => t !== 'vz_bench' || hasNativeBench()) });
const only = process.argv.slice(2);
const benchDir = path.join(root, 'bench');
for (const f of fs.readdirSync(benchDir).filter((f) => f.endsWith('.bench.js')).sort()) {
  if (only.length && !only.some((o) => f.includes(o))) continue;
  console.log(`\n== ${f}`);
  run(process.execPath, ['--expose-gc', path.join(benchDir, f)]);
}
const native = path.join(dir, 'vz_bench');
if (fs.existsSync(native) && only.length === 0) {
  console.log('\n== vz_bench');
  run(native, []);
}
