'use strict';
// Every test: the C++ suite (CTest), the script suite (node --test), and the C++ suite
// again under AddressSanitizer and UndefinedBehaviorSanitizer.
const { build, run, root } = require('./build');
const path = require('path');
const fs = require('fs');
const os = require('os');

const asanOnly = process.argv.includes('--asan-only');
const skipAsan = process.argv.includes('--no-asan') || process.env.VZ_NO_ASAN === '1';
const jobs = String(Math.max(2, Math.min(8, os.cpus().length)));

if (!asanOnly) {
  const dir = build();
  run('ctest', ['--test-dir', dir, '--output-on-failure', '-j', jobs]);
  const jsDir = path.join(root, 'tests', 'js');
  const files = fs.readdirSync(jsDir).filter((f) => f.endsWith('.test.js')).map((f) => path.join(jsDir, f));
  if (files.length) run(process.execPath, ['--expose-gc', '--test', '--test-concurrency=' + jobs, ...files]);
}
if (!skipAsan) {
  const dir = build({ dir: 'build-asan', sanitize: true });
  run('ctest', ['--test-dir', dir, '--output-on-failure', '-j', jobs]);
}
