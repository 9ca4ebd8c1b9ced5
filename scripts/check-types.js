'use strict';
// The declarations checked by the TypeScript compiler: a sample that uses every function and
// key must compile, and a sample of deliberate mistakes must be refused line by line.
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..');
const dir = path.join(root, 'tests', 'types');
const tsc = require.resolve('typescript/bin/tsc', { paths: [root] });

function compile(project) {
  const r = spawnSync(process.execPath, [tsc, '-p', path.join(dir, project), '--pretty', 'false'], { encoding: 'utf8' });
  return { status: r.status, out: (r.stdout || '') + (r.stderr || '') };
}

// Lines that must be refused: those ending in "// error: …", and those after "// error (next line)".
function markedLines(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const marked = new Set();
  lines.forEach((l, i) => {
    if (/\/\/ error \(next line\)/.test(l)) marked.add(i + 2);
    else if (/\S.*\/\/ error:/.test(l)) marked.add(i + 1);
  });
  return marked;
}

function main() {
  let failed = 0;
  const good = compile('tsconfig.json');
  if (good.status !== 0) {
    console.error('types: the sample that uses every function and key does not compile:\n' + good.out);
    failed++;
  } else {
    console.log('types: the full sample compiles');
  }

  const bad = compile('tsconfig.bad.json');
  const expected = markedLines(path.join(dir, 'bad.ts'));
  const got = new Map();
  for (const m of bad.out.matchAll(/bad\.ts\((\d+),\d+\): error (TS\d+): ([^\n]*)/g)) {
    const line = Number(m[1]);
    if (!got.has(line)) got.set(line, `${m[2]} ${m[3]}`);
  }
  if (bad.status === 0) {
    console.error('types: the sample with deliberate mistakes compiled');
    failed++;
  }
  for (const line of expected) {
    if (!got.has(line)) {
      console.error(`types: bad.ts line ${line} should be refused and was not`);
      failed++;
    }
  }
  for (const [line, text] of got) {
    if (!expected.has(line)) {
      console.error(`types: bad.ts line ${line} refused without being marked: ${text}`);
      failed++;
    }
  }
  if (!failed) console.log(`types: all ${expected.size} deliberate mistakes refused`);
  return failed;
}

if (require.main === module) process.exit(main() ? 1 : 0);
module.exports = { main };
