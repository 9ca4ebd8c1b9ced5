'use strict';
// 10,000 add / update / remove cycles over every overlay type, with frames in between, in a
// child process with the GL counter library preloaded: resident memory after warm-up stays
// within a bound, and after every removal the live GL names are what they were before any
// overlay existed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { buildDir } = require('../../scripts/lib/native');

const CYCLES = 10000;
const WARMUP = 1000;
// Heap fragments and driver caches settle within the warm-up; a leak of even 2 kB a cycle
// would exceed this over the 9,000 cycles after it.
const RSS_BOUND = 24 << 20;

const counter = path.join(buildDir, 'libvzglcount.so');
// Under the sanitizers a cycle costs ten times as much and the allocator holds freed memory
// in quarantine, so resident size says nothing there; the plain build runs it.
const skip = process.env.VZ_BUILD_DIR ? 'resident size is not meaningful under the sanitizers'
  : !fs.existsSync(counter) ? 'GL counter library not built' : false;

test(`${CYCLES} overlay cycles leave memory and GL objects flat`, { skip, timeout: 30 * 60 * 1000 }, (t) => {
  const out = execFileSync(process.execPath, ['--expose-gc', path.join(__dirname, 'support', 'soak_child.js'), String(CYCLES), String(WARMUP)], {
    env: { ...process.env, LD_PRELOAD: counter }, encoding: 'utf8', maxBuffer: 16 << 20,
  });
  const r = JSON.parse(out.trim().split('\n').pop());
  assert.ok(r.kinds.length >= 2, `overlay types cycled: ${r.kinds}`);
  assert.ok(r.start.gl, 'the GL counter is active');
  for (const gl of [...r.glAfterRemove, r.end.gl]) assert.deepEqual(gl, r.start.gl);
  const growth = r.end.rss - r.warm.rss;
  const mb = (b) => (b / 1048576).toFixed(1);
  t.diagnostic(`rss start ${mb(r.start.rss)} MB, after warm-up ${mb(r.warm.rss)} MB, end ${mb(r.end.rss)} MB`);
  assert.ok(growth < RSS_BOUND, `resident memory grew ${mb(growth)} MB after warm-up (bound ${mb(RSS_BOUND)} MB)`);
});
