'use strict';
// Loads the two native modules from build/.
const path = require('path');

const root = path.resolve(__dirname, '..', '..');

// VZ_BUILD_DIR names another folder holding both modules (a private or sanitizer build).
const buildDir = process.env.VZ_BUILD_DIR ? path.resolve(process.env.VZ_BUILD_DIR) : path.join(root, 'build');

function loadNative() {
  const engine = require(path.join(buildDir, 'mapengine.node'));
  const vis = require(path.join(buildDir, 'vazeruvizori.node'));
  return { engine, vis };
}

module.exports = { root, buildDir, loadNative };
