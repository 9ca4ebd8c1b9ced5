'use strict';
// Builds the native outputs into build/ (installs npm packages first when missing).
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '..');

// Parallel jobs for builds and test runners: VZ_JOBS, else the machine's cores.
function jobs() {
  const n = Number.parseInt(process.env.VZ_JOBS, 10);
  if (n > 0) return n;
  return typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
}

function run(cmd, args, opts = {}) {
  execFileSync(cmd, args, { stdio: 'inherit', cwd: root, ...opts });
}

// Installs when any package of package.json is missing (a fresh clone, or one added since).
function ensurePackages() {
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const names = Object.keys({ ...pkg.dependencies, ...pkg.devDependencies });
  if (names.some((n) => !fs.existsSync(path.join(root, 'node_modules', n, 'package.json')))) {
    run('npm', ['install', '--no-audit', '--no-fund']);
  }
}

// targets: only these CMake targets (the configuration keeps tests and benchmarks either way,
// so switching between commands never leaves a stale test binary behind).
// release: an optimised configuration of its own, modules in <dir>/out.
// tsan: ThreadSanitizer instead, modules in <dir>/out.
function build({ dir = 'build', sanitize = false, tsan = false, release = false, targets = null } = {}) {
  ensurePackages();
  const buildDir = path.join(root, dir);
  const args = ['-S', root, '-B', buildDir, '-DVZ_TESTS=ON', `-DVZ_BENCH=${sanitize ? 'OFF' : 'ON'}`];
  if (sanitize) args.push('-DVZ_SANITIZE=ON', `-DVZ_OUTPUT_DIR=${path.join(buildDir, 'out')}`, '-DCMAKE_BUILD_TYPE=Debug');
  if (tsan) args.push('-DVZ_TSAN=ON', '-DVZ_BENCH=OFF', `-DVZ_OUTPUT_DIR=${path.join(buildDir, 'out')}`, '-DCMAKE_BUILD_TYPE=RelWithDebInfo');
  if (release) args.push(`-DVZ_OUTPUT_DIR=${path.join(buildDir, 'out')}`, '-DCMAKE_BUILD_TYPE=Release');
  run('cmake', args);
  const buildArgs = ['--build', buildDir, '-j', String(jobs())];
  if (targets) buildArgs.push('--target', ...targets);
  run('cmake', buildArgs);
  return buildDir;
}

const MODULES = ['vazeruvizori_node', 'mapengine_node'];

module.exports = { build, ensurePackages, jobs, run, root, MODULES };

if (require.main === module) build({ targets: process.argv.includes('--modules') ? MODULES : null });
