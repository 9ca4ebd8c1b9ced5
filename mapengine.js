'use strict';
// The host module over the engine stand-in (types: mapengine.d.ts).
const path = require('path');

const dir = process.env.VZ_BUILD_DIR ? path.resolve(process.env.VZ_BUILD_DIR) : path.join(__dirname, 'build');
module.exports = require(path.join(dir, 'mapengine.node'));
