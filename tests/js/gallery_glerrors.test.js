'use strict';
// Every gallery scene, rendered frame by frame, raises no GL error in any draw phase: the
// gallery run checks each frame's error list and fails on the first report.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { root, buildDir } = require('../../scripts/lib/native');

// The sanitizer pass runs the same GL calls an order of magnitude slower; the plain pass covers it.
const skip = process.env.VZ_BUILD_DIR ? 'covered by the plain build' : false;

test('the engine reports GL errors raised inside a frame', { skip }, () => {
  const { loadNative } = require('../../scripts/lib/native');
  const { engine, vis } = loadNative();
  const map = engine.createMap({ width: 32, height: 32, lat: 0, lng: 0, zoom: 3 });
  vis.init(map);
  engine.renderFrame(map);
  assert.deepEqual(engine.takeGLErrors(), []);
  vis.destroy(map);
  engine.destroyMap(map);
});

test('every gallery scene renders without a GL error', { skip, timeout: 20 * 60 * 1000 }, () => {
  // VZ_GALLERY_KEEP names a folder to render into and leave, for the browser test that follows.
  const keep = process.env.VZ_GALLERY_KEEP ? path.resolve(process.env.VZ_GALLERY_KEEP) : null;
  if (keep) fs.rmSync(keep, { recursive: true, force: true });
  const out = keep ? (fs.mkdirSync(keep, { recursive: true }), keep) : fs.mkdtempSync(path.join(os.tmpdir(), 'vz-gallery-'));
  try {
    const log = execFileSync(process.execPath, [path.join(root, 'scripts', 'gallery.js')], {
      env: { ...process.env, VZ_NO_BUILD: '1', VZ_GALLERY_OUT: out, VZ_BUILD_DIR: buildDir },
      encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20,
    });
    assert.match(log, /gallery: wrote/);
    assert.ok(fs.readdirSync(out).some((f) => f.endsWith('.png')), 'the gallery wrote pictures');
  } catch (e) {
    assert.fail(`gallery run failed:\n${e.stderr || e.message}`);
  } finally {
    if (!keep) fs.rmSync(out, { recursive: true, force: true });
  }
});
