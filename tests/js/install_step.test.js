'use strict';
// The package's install step names what is missing before it starts a build.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const script = path.resolve(__dirname, '..', '..', 'scripts', 'install.js');

test('without CMake, a compiler and make on the PATH the install stops and names each', () => {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'vz-bin-'));
  try {
    fs.symlinkSync(process.execPath, path.join(bin, 'node'));
    const r = spawnSync(path.join(bin, 'node'), [script], {
      encoding: 'utf8', env: { PATH: bin, VZ_INSTALL_BUILD: '1', HOME: os.tmpdir() },
    });
    assert.equal(r.status, 1);
    for (const line of ['CMake (3.20 or newer) is not on the PATH.', 'No C++17 compiler (c++, g++ or clang++) is on the PATH.',
      'Neither make nor ninja is on the PATH.', 'apt-get install cmake g++ make libegl-dev libgles-dev libpng-dev',
      'npm rebuild vazeruvizori']) {
      assert.ok(r.stderr.includes(line), `"${line}" in:\n${r.stderr}`);
    }
    assert.ok(!fs.existsSync(path.join(bin, 'build')));
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});

test('in a checkout the install step leaves the build to npm run build', () => {
  const r = spawnSync(process.execPath, [script], { encoding: 'utf8', env: { ...process.env, VZ_INSTALL_BUILD: '' } });
  assert.equal(r.status, 0);
  assert.match(r.stdout, /development checkout/);
});
