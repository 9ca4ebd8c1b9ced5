'use strict';
// Every test: the C++ suite (CTest), the script suite (node --test), the type declarations
// (tsc), the browser test (Chromium) and each fuzz target for a few seconds, the script tests
// that run threads under ThreadSanitizer, then the C++ and script suites again under
// AddressSanitizer and UndefinedBehaviorSanitizer.
const { build, run, root, MODULES } = require('./build');
const path = require('path');
const fs = require('fs');
const os = require('os');
const { execFileSync } = require('child_process');

const asanOnly = process.argv.includes('--asan-only');
const skipAsan = process.argv.includes('--no-asan') || process.env.VZ_NO_ASAN === '1';
const skipTsan = asanOnly || process.argv.includes('--no-tsan') || process.env.VZ_NO_TSAN === '1';
const jobs = String(Math.max(2, Math.min(8, os.cpus().length)));

function jsFiles() {
  const jsDir = path.join(root, 'tests', 'js');
  return fs.readdirSync(jsDir).filter((f) => f.endsWith('.test.js')).sort().map((f) => path.join(jsDir, f));
}

if (!asanOnly) {
  // The include direction of core and script, before anything is compiled.
  run(process.execPath, [path.join(__dirname, 'check-layers.js')]);
  const dir = build();
  run('ctest', ['--test-dir', dir, '--output-on-failure', '-j', jobs]);
  const files = jsFiles();
  // The gallery that the GL-error test renders stays for the browser test.
  const galleryCheck = path.join(dir, 'gallery-check');
  const env = { ...process.env, VZ_GALLERY_KEEP: galleryCheck };
  if (files.length) run(process.execPath, ['--expose-gc', '--test', '--test-concurrency=' + jobs, ...files], { env });
  // The declarations through the TypeScript compiler.
  run(process.execPath, [path.join(__dirname, 'check-types.js')]);
  // The gallery page and the live map in headless Chromium.
  run(process.execPath, ['--test', path.join(root, 'tests', 'browser', 'browser.test.js')],
    { env: { ...process.env, VZ_GALLERY_DIR: galleryCheck } });
}
// Each fuzz target briefly, from its committed seeds (`node scripts/fuzz.js --time S` runs longer).
const skipFuzz = process.argv.includes('--no-fuzz') || process.env.VZ_NO_FUZZ === '1';
if (!asanOnly && !skipFuzz) {
  const { fuzz, hasClang } = require('./fuzz');
  if (hasClang()) {
    const results = fuzz({ seconds: Number(process.env.VZ_FUZZ_SECONDS || 10) });
    if (results.some((r) => !r.ok)) {
      console.error('fuzzing found a failure (reproducer in build-fuzz/artifacts/)');
      process.exit(1);
    }
  } else {
    console.log('clang++ not found: the fuzz targets are not run');
  }
}
// The script tests that run several threads (worker environments, and the heat and aggregation
// builds over the thread pool) against a ThreadSanitizer build of both modules. Node, V8 and Mesa
// are not instrumented: the runtime is preloaded, and what those modules do through intercepted
// calls (their own locks, memcpy, free) is not taken for a race, since TSan cannot see their
// synchronisation. Everything of ours is instrumented and checked; there are no suppressions.
if (!skipTsan) {
  const libtsan = execFileSync('g++', ['-print-file-name=libtsan.so']).toString().trim();
  if (path.isAbsolute(libtsan) && fs.existsSync(libtsan)) {
    const dir = build({ dir: 'build-tsan', tsan: true, targets: MODULES });
    const threaded = ['worker.test.js', 'heat.test.js', 'aggregation.test.js'].map((f) => path.join(root, 'tests', 'js', f));
    const env = { ...process.env, LD_PRELOAD: libtsan, TSAN_OPTIONS: 'ignore_noninstrumented_modules=1 halt_on_error=1',
      VZ_BUILD_DIR: path.join(dir, 'out') };
    run(process.execPath, ['--expose-gc', '--test', '--test-concurrency=' + jobs, ...threaded], { env });
  } else {
    console.log('libtsan.so not found: the thread tests are not run under ThreadSanitizer');
  }
}
if (!skipAsan) {
  const dir = build({ dir: 'build-asan', sanitize: true });
  // All tests in one process, leak-checked once at its end. Run one by one under CTest, some
  // processes end while the GL driver's threads are still winding down, and LeakSanitizer's
  // thread tracer then faults instead of checking.
  run(path.join(dir, 'vz_tests'), [], {
    cwd: dir,
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=1',
           LSAN_OPTIONS: `suppressions=${path.join(root, 'tests', 'cpp', 'support', 'lsan.supp')}` },
  });
  // The script suite again, against the sanitizer build: Node itself is not instrumented,
  // so the runtime is preloaded and leak checking (Node's own allocations) is off.
  const libasan = execFileSync('g++', ['-print-file-name=libasan.so']).toString().trim();
  if (path.isAbsolute(libasan) && fs.existsSync(libasan)) {
    const env = { ...process.env, LD_PRELOAD: libasan, ASAN_OPTIONS: 'detect_leaks=0', VZ_BUILD_DIR: path.join(dir, 'out') };
    run(process.execPath, ['--expose-gc', '--test', '--test-concurrency=' + jobs, ...jsFiles()], { env });
  } else {
    console.log('libasan.so not found: the script suite is not run under the sanitizers');
  }
}
