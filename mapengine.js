'use strict';
// The host module over the engine stand-in (types: mapengine.d.ts).
module.exports = require('./lib/load').loadBuilt('mapengine.node');
