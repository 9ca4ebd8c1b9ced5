'use strict';
// Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang, ASan and UBSan, and runs each
// from its committed seed corpus for a while. `node scripts/fuzz.js [--time S] [--runs N] [name...]`;
// new inputs go to a scratch corpus, so the committed seeds stay small. A crash fails the run and
// leaves its reproducer in build-fuzz/artifacts/.
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ensurePackages, jobs, run, root } = require('./build');

function flag(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

function hasClang() {
  try {
    execFileSync('clang++', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

function fuzz({ seconds = 10, runs = null, only = [] } = {}) {
  if (!hasClang()) throw new Error('clang++ not found: the fuzz targets need clang with libFuzzer');
  ensurePackages();
  const dir = path.join(root, 'build-fuzz');
  run('cmake', ['-S', root, '-B', dir, '-DCMAKE_C_COMPILER=clang', '-DCMAKE_CXX_COMPILER=clang++', '-DVZ_FUZZ=ON',
    '-DVZ_TESTS=OFF', '-DVZ_BENCH=OFF', '-DCMAKE_BUILD_TYPE=RelWithDebInfo', `-DVZ_OUTPUT_DIR=${path.join(dir, 'out')}`]);
  const names = fs.readdirSync(path.join(root, 'tests', 'fuzz')).filter((f) => /^fuzz_.*\.cpp$/.test(f))
    .map((f) => f.replace(/\.cpp$/, '')).filter((n) => only.length === 0 || only.some((o) => n.includes(o)));
  run('cmake', ['--build', dir, '-j', String(jobs()), '--target', ...names]);
  const artifacts = path.join(dir, 'artifacts');
  fs.mkdirSync(artifacts, { recursive: true });
  const results = [];
  for (const name of names) {
    const seeds = path.join(root, 'tests', 'fuzz', 'corpus', name);
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
    const args = [scratch, ...(fs.existsSync(seeds) ? [seeds] : []), `-artifact_prefix=${artifacts}/${name}-`,
      '-rss_limit_mb=2048', '-timeout=20', '-print_final_stats=1'];
    args.push(runs ? `-runs=${runs}` : `-max_total_time=${seconds}`);
    const r = spawnSync(path.join(dir, 'fuzz', name), args, { encoding: 'utf8', env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=1' } });
    fs.rmSync(scratch, { recursive: true, force: true });
    const execs = /stat::number_of_executed_units:\s*(\d+)/.exec(r.stderr || '');
    results.push({ name, ok: r.status === 0, execs: execs ? Number(execs[1]) : 0 });
    console.log(`fuzz: ${name}: ${r.status === 0 ? 'ok' : 'FAILED'}, ${execs ? execs[1] : '?'} executions`);
    if (r.status !== 0) console.error((r.stderr || '').split('\n').slice(-60).join('\n'));
  }
  return results;
}

module.exports = { fuzz, hasClang };

if (require.main === module) {
  const only = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !['--time', '--runs'].includes(all[i - 1]));
  const results = fuzz({ seconds: Number(flag('--time', 10)), runs: flag('--runs', null), only });
  if (results.some((r) => !r.ok)) process.exit(1);
}
