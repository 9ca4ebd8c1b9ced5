'use strict';
// Builds the native outputs into build/ (installs npm packages first when missing).
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '..');

function run(cmd, args, opts = {}) {
  execFileSync(cmd, args, { stdio: 'inherit', cwd: root, ...opts });
}

function ensurePackages() {
  if (!fs.existsSync(path.join(root, 'node_modules', 'world-atlas'))) run('npm', ['install', '--no-audit', '--no-fund']);
}

function build({ dir = 'build', sanitize = false, tests = true, bench = true } = {}) {
  ensurePackages();
  const buildDir = path.join(root, dir);
  const args = ['-S', root, '-B', buildDir, `-DVZ_TESTS=${tests ? 'ON' : 'OFF'}`, `-DVZ_BENCH=${bench ? 'ON' : 'OFF'}`];
  if (sanitize) args.push('-DVZ_SANITIZE=ON', `-DVZ_OUTPUT_DIR=${path.join(buildDir, 'out')}`, '-DCMAKE_BUILD_TYPE=Debug');
  run('cmake', args);
  run('cmake', ['--build', buildDir, '-j', String(Math.max(2, os.cpus().length))]);
  return buildDir;
}

module.exports = { build, ensurePackages, run, root };

if (require.main === module) build({ tests: !process.argv.includes('--no-tests') });
