'use strict';
// Sums what a glibc malloc trace (mtrace) left allocated, by the library of the caller.
// Lines: "@ caller + 0xptr 0xsize", "@ caller - 0xptr", "@ caller < 0xold" then "> 0xnew 0xsize".
const fs = require('fs');
const path = require('path');

function main(file) {
  // A dictionary object: a Map slows to tens of µs an operation under this many deletions.
  const live = Object.create(null);
  const take = (line) => {
    if (!line.startsWith('@ ')) return;
    const [, who, op, ptr, size] = line.split(' ');
    if (op === '+' || op === '>') live[ptr] = [path.basename(who.split(':')[0]), parseInt(size, 16)];
    else if (op === '-' || op === '<') delete live[ptr];
  };
  const fd = fs.openSync(file, 'r');
  const chunk = Buffer.alloc(1 << 24);
  let rest = '';
  for (let n; (n = fs.readSync(fd, chunk, 0, chunk.length, null)) > 0;) {
    const lines = (rest + chunk.toString('latin1', 0, n)).split('\n');
    rest = lines.pop();
    for (const line of lines) take(line);
  }
  take(rest);
  fs.closeSync(fd);
  const byLib = new Map();
  for (const [lib, size] of Object.values(live)) {
    const e = byLib.get(lib) || [0, 0];
    byLib.set(lib, [e[0] + size, e[1] + 1]);
  }
  console.log("still allocated, of what was allocated in the trace, by the caller's library:");
  for (const [lib, [size, count]] of [...byLib].sort((a, b) => b[1][0] - a[1][0]).slice(0, 8))
    console.log(`  ${lib}: ${(size / 1048576).toFixed(1)} MiB in ${count} blocks`);
}

main(process.argv[2]);
