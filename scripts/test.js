'use strict';
// Every test: the C++ suite (CTest), the script suite (node --test), the type declarations
// (tsc), the browser test (Chromium), the package as a user installs it, each fuzz target
// for a few seconds, the script tests that run threads under ThreadSanitizer, then the C++ and
// script suites again under AddressSanitizer and UndefinedBehaviorSanitizer. Each stage prints a heading and its time; the last line is the
// sum of the stages' test counts, "N passed, N failed".
const { build, jobs, root, MODULES } = require('./build');
const path = require('path');
const fs = require('fs');
const { execFileSync, spawn } = require('child_process');

const asanOnly = process.argv.includes('--asan-only');
const skipAsan = process.argv.includes('--no-asan') || process.env.VZ_NO_ASAN === '1';
const skipFuzz = process.argv.includes('--no-fuzz') || process.env.VZ_NO_FUZZ === '1';
const skipTsan = asanOnly || process.argv.includes('--no-tsan') || process.env.VZ_NO_TSAN === '1';
const skipPackage = process.argv.includes('--no-package') || process.env.VZ_NO_PACKAGE === '1';
const JOBS = String(jobs());

// Counts of passed and failed tests in a runner's output: CTest, GoogleTest, node --test
// (TAP and spec reporters) and the declaration check.
function parseCounts(out) {
  let m = /(\d+)% tests passed, (\d+) tests? failed out of (\d+)/.exec(out);
  if (m) return { passed: Number(m[3]) - Number(m[2]), failed: Number(m[2]) };
  m = /\[  PASSED  \] (\d+) tests?/.exec(out);
  if (m) {
    const f = /\[  FAILED  \] (\d+) tests?, listed below/.exec(out);
    return { passed: Number(m[1]), failed: f ? Number(f[1]) : 0 };
  }
  const pass = [...out.matchAll(/^(?:# |ℹ )pass (\d+)$/gm)], fail = [...out.matchAll(/^(?:# |ℹ )fail (\d+)$/gm)];
  if (pass.length) {
    return { passed: pass.reduce((s, x) => s + Number(x[1]), 0), failed: fail.reduce((s, x) => s + Number(x[1]), 0) };
  }
  m = /^types: all (\d+) deliberate mistakes refused$/m.exec(out);
  if (m && /^types: the full sample compiles$/m.test(out)) return { passed: Number(m[1]) + 1, failed: 0 };
  return null;
}

// Runs a command with its output shown as it comes and kept for counting.
// quiet: the output is only kept (the caller shows it), for runs side by side.
function runCounted(cmd, args, opts = {}, quiet = false) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { cwd: root, ...opts, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; if (!quiet) process.stdout.write(d); });
    child.stderr.on('data', (d) => { out += d; if (!quiet) process.stderr.write(d); });
    child.on('error', (e) => { out += String(e); resolve({ ok: false, out }); });
    child.on('close', (code) => resolve({ ok: code === 0, out }));
  });
}

const summary = [];

// A stage: a heading, its time, and its counts (or one test for a stage that gives none).
async function stage(name, fn) {
  console.log(`\n=== ${name}`);
  const t0 = process.hrtime.bigint();
  let result;
  try {
    result = await fn();
  } catch (e) {
    console.error(`${name}: ${e && e.message ? e.message : e}`);
    result = { ok: false, out: '' };
  }
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  let counts = result.counts || parseCounts(result.out || '');
  if (!counts) counts = result.ok ? { passed: 1, failed: 0 } : { passed: 0, failed: 1 };
  // A runner that fails without a failed test (a crash, a build error) still fails its stage.
  if (!result.ok && counts.failed === 0) counts = { ...counts, failed: 1 };
  summary.push({ name, seconds, ...counts, ok: result.ok });
  console.log(`=== ${name}: ${result.ok ? 'ok' : 'FAILED'}, ${counts.passed} passed, ${counts.failed} failed, ${seconds.toFixed(1)} s`);
  return result.ok;
}

function jsFiles() {
  const jsDir = path.join(root, 'tests', 'js');
  return fs.readdirSync(jsDir).filter((f) => f.endsWith('.test.js')).sort().map((f) => path.join(jsDir, f));
}

async function main() {
  console.log(`test: ${JOBS} jobs (VZ_JOBS, default the machine's cores)`);
  let dir = null;
  if (!asanOnly) {
    // The include direction of core and script, before anything is compiled.
    await stage('include direction', () => runCounted(process.execPath, [path.join(__dirname, 'check-layers.js')]));
    if (await stage('build', async () => { dir = build(); return { ok: true, counts: { passed: 0, failed: 0 } }; })) {
      await stage('C++ tests (CTest)', () => runCounted('ctest', ['--test-dir', dir, '--output-on-failure', '-j', JOBS]));
      // The gallery that the GL-error test renders stays for the browser test.
      const galleryCheck = path.join(dir, 'gallery-check');
      await stage('script tests (node --test)', () => runCounted(process.execPath,
        ['--expose-gc', '--test', '--test-reporter=spec', '--test-concurrency=' + JOBS, ...jsFiles()],
        { env: { ...process.env, VZ_GALLERY_KEEP: galleryCheck } }));
      await stage('type declarations (tsc)', () => runCounted(process.execPath, [path.join(__dirname, 'check-types.js')]));
      await stage('browser (headless Chromium)', () => runCounted(process.execPath,
        ['--test', '--test-reporter=spec', path.join(root, 'tests', 'browser', 'browser.test.js')],
        { env: { ...process.env, VZ_GALLERY_DIR: galleryCheck } }));
      if (!skipPackage) {
        await stage('package (npm pack, install, render)', () => runCounted(process.execPath,
          ['--test', '--test-reporter=spec', path.join(root, 'tests', 'package', 'install.test.js')]));
      }
    }
  }
  // Each fuzz target briefly, from its committed seeds (`node scripts/fuzz.js --time S` runs longer).
  if (!asanOnly && !skipFuzz) {
    const { fuzz, hasClang } = require('./fuzz');
    if (hasClang()) {
      await stage('fuzz targets', () => {
        const results = fuzz({ seconds: Number(process.env.VZ_FUZZ_SECONDS || 10) });
        const failed = results.filter((r) => !r.ok).length;
        if (failed) console.error('fuzzing found a failure (reproducer in build-fuzz/artifacts/)');
        return { ok: failed === 0, counts: { passed: results.length - failed, failed } };
      });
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
      let tsanDir = null;
      if (await stage('ThreadSanitizer build', async () => {
        tsanDir = build({ dir: 'build-tsan', tsan: true, targets: MODULES });
        return { ok: true, counts: { passed: 0, failed: 0 } };
      })) {
        const threaded = ['worker.test.js', 'heat.test.js', 'aggregation.test.js'].map((f) => path.join(root, 'tests', 'js', f));
        const env = { ...process.env, LD_PRELOAD: libtsan, TSAN_OPTIONS: 'ignore_noninstrumented_modules=1 halt_on_error=1',
          VZ_BUILD_DIR: path.join(tsanDir, 'out') };
        await stage('thread tests under ThreadSanitizer', () => runCounted(process.execPath,
          ['--expose-gc', '--test', '--test-reporter=spec', '--test-concurrency=' + JOBS, ...threaded], { env }));
      }
    } else {
      console.log('libtsan.so not found: the thread tests are not run under ThreadSanitizer');
    }
  }
  if (!skipAsan) {
    let asanDir = null;
    if (await stage('sanitizer build', async () => {
      asanDir = build({ dir: 'build-asan', sanitize: true });
      return { ok: true, counts: { passed: 0, failed: 0 } };
    })) {
      // A few long processes side by side, each a share of the tests, leak-checked once at its
      // end. Run one by one under CTest, some processes end while the GL driver's threads are
      // still winding down, and LeakSanitizer's thread tracer then faults instead of checking.
      await stage('C++ tests under ASan and UBSan', async () => {
        const shards = Math.max(1, Math.min(4, Number(JOBS)));
        const runs = await Promise.all([...Array(shards).keys()].map((i) => runCounted(path.join(asanDir, 'vz_tests'), [], {
          cwd: asanDir,
          env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=1', GTEST_TOTAL_SHARDS: String(shards), GTEST_SHARD_INDEX: String(i),
                 LSAN_OPTIONS: `suppressions=${path.join(root, 'tests', 'cpp', 'support', 'lsan.supp')}` },
        }, true)));
        const counts = { passed: 0, failed: 0 };
        runs.forEach((r, i) => {
          console.log(`--- share ${i + 1} of ${shards}`);
          process.stdout.write(r.out);
          const c = parseCounts(r.out) || { passed: 0, failed: 1 };
          counts.passed += c.passed;
          counts.failed += c.failed;
        });
        return { ok: runs.every((r) => r.ok), out: '', counts };
      });
      // The script suite again, against the sanitizer build: Node itself is not instrumented,
      // so the runtime is preloaded and leak checking (Node's own allocations) is off.
      const libasan = execFileSync('g++', ['-print-file-name=libasan.so']).toString().trim();
      if (path.isAbsolute(libasan) && fs.existsSync(libasan)) {
        const env = { ...process.env, LD_PRELOAD: libasan, ASAN_OPTIONS: 'detect_leaks=0', VZ_BUILD_DIR: path.join(asanDir, 'out') };
        await stage('script tests under ASan and UBSan', () => runCounted(process.execPath,
          ['--expose-gc', '--test', '--test-reporter=spec', '--test-concurrency=' + JOBS, ...jsFiles()], { env }));
      } else {
        console.log('libasan.so not found: the script suite is not run under the sanitizers');
      }
    }
  }

  console.log('\n=== summary');
  for (const s of summary) {
    console.log(`${s.ok ? 'ok    ' : 'FAILED'} ${s.name.padEnd(40)} ${String(s.passed).padStart(5)} passed ${String(s.failed).padStart(3)} failed ${s.seconds.toFixed(1).padStart(7)} s`);
  }
  const passed = summary.reduce((n, s) => n + s.passed, 0), failed = summary.reduce((n, s) => n + s.failed, 0);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed || summary.some((s) => !s.ok) ? 1 : 0);
}

main();
