'use strict';
// The library as a package entry: the native module built into build/ (types: index.d.ts).
const path = require('path');

const dir = process.env.VZ_BUILD_DIR ? path.resolve(process.env.VZ_BUILD_DIR) : path.join(__dirname, 'build');
module.exports = require(path.join(dir, 'vazeruvizori.node'));
