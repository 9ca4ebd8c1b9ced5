'use strict';
// Every ```js block of README.md and docs/*.md runs on its own, as a user would paste it: in a
// scratch folder whose node_modules holds this package, in a child process. It must end
// without an error and write at least one picture, each with land under it and with pixels
// its overlays changed (against the same map's basemap alone).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFile } = require('child_process');

const root = path.resolve(__dirname, '..', '..');
const hook = path.join(root, 'tests', 'examples', 'picture_hook.js');
// Fewer pixels than this means the overlays drew next to nothing.
const MIN_CHANGED = 300;

function blocks() {
  const files = ['README.md', ...fs.readdirSync(path.join(root, 'docs')).filter((f) => f.endsWith('.md')).sort().map((f) => `docs/${f}`)];
  const out = [];
  for (const file of files) {
    const lines = fs.readFileSync(path.join(root, file), 'utf8').split('\n');
    for (let i = 0; i < lines.length; i++) {
      if (lines[i].trim() !== '```js') continue;
      const start = i + 1;
      let end = start;
      while (end < lines.length && lines[end].trim() !== '```') end++;
      out.push({ name: `${file}:${start}`, code: lines.slice(start, end).join('\n') + '\n' });
      i = end;
    }
  }
  return out;
}

function scratch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vz-example-'));
  fs.mkdirSync(path.join(dir, 'node_modules'));
  fs.symlinkSync(root, path.join(dir, 'node_modules', 'vazeruvizori'), 'dir');
  return dir;
}

function runBlock(block) {
  const dir = scratch();
  const file = path.join(dir, 'example.js');
  const reportFile = path.join(dir, 'pictures.jsonl');
  fs.writeFileSync(file, block.code);
  return new Promise((resolve) => {
    execFile(process.execPath, ['-r', hook, file], { cwd: dir, env: { ...process.env, VZ_EXAMPLE_REPORT: reportFile }, timeout: 120000 },
      (error, stdout, stderr) => {
        const pictures = fs.existsSync(reportFile)
          ? fs.readFileSync(reportFile, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
        for (const p of pictures) p.bytes = fs.existsSync(path.resolve(dir, p.file)) ? fs.statSync(path.resolve(dir, p.file)).size : 0;
        fs.rmSync(dir, { recursive: true, force: true });
        resolve({ error, stderr, pictures });
      });
  });
}

const all = blocks();

test('the documentation has its examples', () => {
  assert.ok(all.length >= 12, `${all.length} js blocks found`);
});

test('every js block of the README and docs runs and draws', async (t) => {
  // Four children at a time: each renders with the software GL driver.
  const results = new Map();
  const queue = [...all];
  await Promise.all([0, 1, 2, 3].map(async () => {
    while (queue.length) {
      const b = queue.shift();
      results.set(b.name, await runBlock(b));
    }
  }));
  for (const b of all) {
    await t.test(b.name, () => {
      const r = results.get(b.name);
      assert.equal(r.error, null, `${b.name} failed:\n${r.stderr}`);
      assert.ok(r.pictures.length > 0, `${b.name} writes no picture`);
      for (const p of r.pictures) {
        assert.ok(p.ok && p.bytes > 0, `${b.name}: ${p.file} was not written`);
        assert.ok(p.land, `${b.name}: ${p.file} has no basemap land`);
        assert.ok(p.changed >= MIN_CHANGED, `${b.name}: ${p.file} shows ${p.changed} pixels of overlay`);
      }
    });
  }
});
