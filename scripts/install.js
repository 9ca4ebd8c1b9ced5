'use strict';
// The package's install step: builds the two native modules (the library and the host module
// with the engine stand-in) into build/, without the tests and benchmarks.
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { jobs } = require('./build');

const root = path.resolve(__dirname, '..');
const DEBIAN = 'apt-get install cmake g++ make libegl-dev libgles-dev libpng-dev';

function fail(lines) {
  console.error(['', 'vazeruvizori: the native modules could not be built.', ...lines.map((l) => '  ' + l),
    `On Debian or Ubuntu: ${DEBIAN}`, 'Then run "npm rebuild vazeruvizori".', ''].join('\n'));
  process.exit(1);
}

function found(cmd, args = ['--version']) {
  const r = spawnSync(cmd, args, { stdio: 'ignore' });
  return !r.error && r.status === 0;
}

// Headers the build includes; a search of the usual folders catches a missing -dev package
// before CMake's longer message does.
function missingHeaders() {
  const dirs = ['/usr/include', '/usr/local/include', ...(process.env.CPATH || '').split(':').filter(Boolean)];
  const want = { 'EGL/egl.h': 'EGL (libegl-dev)', 'GLES3/gl3.h': 'OpenGL ES 3 (libgles-dev)', 'png.h': 'libpng (libpng-dev)' };
  return Object.entries(want).filter(([h]) => !dirs.some((d) => fs.existsSync(path.join(d, h)))).map(([, what]) => what);
}

function nodeApiInclude() {
  try {
    return path.join(path.dirname(require.resolve('node-api-headers/package.json', { paths: [root] })), 'include');
  } catch {
    return null;
  }
}

function main() {
  // A checkout builds with "npm run build" (tests and benchmarks included); installing its
  // development packages does not build.
  if (fs.existsSync(path.join(root, 'tests')) && !process.env.VZ_INSTALL_BUILD) {
    console.log('vazeruvizori: a development checkout; "npm run build" builds the modules');
    return;
  }
  const problems = [];
  if (!found('cmake')) problems.push('CMake (3.20 or newer) is not on the PATH.');
  const cxx = process.env.CXX || 'c++';
  if (!found(cxx) && !found('g++') && !found('clang++')) problems.push('No C++17 compiler (c++, g++ or clang++) is on the PATH.');
  if (!found('make') && !found('ninja')) problems.push('Neither make nor ninja is on the PATH.');
  const headers = missingHeaders();
  if (headers.length) problems.push(`Development headers not found: ${headers.join(', ')}.`);
  if (problems.length) fail(problems);

  const buildDir = path.join(root, 'build');
  const config = ['-S', root, '-B', buildDir, '-DVZ_TESTS=OFF', '-DVZ_BENCH=OFF', '-DCMAKE_BUILD_TYPE=Release'];
  const include = nodeApiInclude();
  if (include) config.push(`-DNODE_API_INCLUDE=${include}`);
  const steps = [config, ['--build', buildDir, '-j', String(jobs()), '--target', 'vazeruvizori_node', 'mapengine_node']];
  for (const args of steps) {
    const r = spawnSync('cmake', args, { stdio: 'inherit', cwd: root });
    if (r.status !== 0) fail([`"cmake ${args.join(' ')}" failed (see above).`]);
  }
  console.log(`vazeruvizori: built ${path.join(buildDir, 'vazeruvizori.node')} and mapengine.node`);
}

main();
