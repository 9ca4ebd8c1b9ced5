'use strict';
// Loads the two native modules from build/.
const path = require('path');

const root = path.resolve(__dirname, '..', '..');

function loadNative() {
  const engine = require(path.join(root, 'build', 'mapengine.node'));
  const vis = require(path.join(root, 'build', 'vazeruvizori.node'));
  return { engine, vis };
}

module.exports = { root, loadNative };
