'use strict';
// The package's script helpers: colour texts in the engine's order, and the basemap land.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');

const root = path.resolve(__dirname, '..', '..');
const vis = require(root);
const engine = require(path.join(root, 'mapengine'));
const basemap = require(path.join(root, 'basemap'));
const helpers = require('./support/map_helpers')(engine, vis);

test('color() builds "#AARRGGBB" from channels and web colours, and undefined from anything else', () => {
  const cases = [
    [[255, 0, 0], '#ffff0000'],
    [[37, 99, 235], '#ff2563eb'],
    [[37, 99, 235, 128], '#802563eb'],
    [[0, 0, 0, 0], '#00000000'],
    [[12.4, 12.6, 300, -5], '#000c0dff'],        // rounded, clamped into 0..255
    [[[37, 99, 235]], '#ff2563eb'],
    [[[37, 99, 235, 64]], '#402563eb'],
    [['#2563eb'], '#ff2563eb'],
    [['#2563EB80'], '#802563eb'],                // web order: alpha last
    [['#f00'], '#ffff0000'],
    [['#f008'], '#88ff0000'],
    [[' #00ff00 '], '#ff00ff00'],
    // Bad input: undefined, never a throw.
    [['red'], undefined],
    [['rgba(255,0,0,1)'], undefined],
    [['2563eb'], undefined],
    [['#2563e'], undefined],
    [['#2563eb8'], undefined],
    [['#gg0000'], undefined],
    [[''], undefined],
    [[], undefined],
    [[undefined], undefined],
    [[null], undefined],
    [[{}], undefined],
    [[[255, 0]], undefined],
    [[[255, 0, 0, 0, 0]], undefined],
    [[255, 0], undefined],
    [[255, '0', 0], undefined],
    [[NaN, 0, 0], undefined],
    [[255, 0, 0, Infinity], undefined],
    [[255n, 0, 0], undefined],
  ];
  for (const [args, want] of cases) {
    let got;
    const name = `color(${args.map((a) => (Array.isArray(a) ? `[${a}]` : typeof a === 'string' ? `'${a}'` : String(a))).join(', ')})`;
    assert.doesNotThrow(() => { got = vis.color(...args); }, name);
    assert.equal(got, want, name);
  }
});

test('color() sits beside the native functions without being one of them', () => {
  assert.deepEqual(Object.keys(vis), []);
  assert.equal(typeof vis.addHeatOverlay, 'function');
  assert.equal(require('../../scripts/lib/native').loadNative().vis.color, undefined);
});

test('a colour from color() draws as that colour: an opaque flat aggregation cell', () => {
  const map = engine.createMap({ width: 200, height: 150, lat: 50, lng: 5, zoom: 9 });
  vis.init(map);
  engine.setBasemap(map, { graticule: false });
  vis.addAggregationOverlay(map, {
    nodes: [{ lat: 50, lng: 5, intensity: 1 }], type: 1, size: 20000, colors: [vis.color('#2563eb')],
    colorPoints: [0], opacity: 1, visibility: true, maxZoom: 22,
  }, {});
  engine.renderFrame(map);
  const { data, width } = engine.readPixels(map);
  const s = helpers.screenOf(map, 50, 5);
  const i = (Math.round(s.y) * width + Math.round(s.x)) * 4;
  // Flat cells are lit a little above their colour.
  assert.ok(helpers.near([...data.slice(i, i + 3)], [0x25, 0x63, 0xeb], 12), `centre pixel ${[...data.slice(i, i + 4)]}`);
  helpers.closeMap(map);
});

test('basemap land: rings of Natural Earth that draw coastlines', () => {
  const coarse = basemap.landRings('110m');
  assert.ok(coarse.length > 100 && coarse.every((r) => r instanceof Float64Array && r.length >= 8));
  assert.equal(basemap.landRings('110m'), coarse, 'cached');
  assert.ok(basemap.landRings('10m').length > basemap.landRings('50m').length);
  const europe = basemap.landRingsIn('50m', -10, 35, 30, 60);
  assert.ok(europe.length > 0 && europe.length < basemap.landRings('50m').length);
  assert.deepEqual([0, 2.9, 3, 4.9, 5, 12].map(basemap.resolutionFor), ['110m', '110m', '50m', '50m', '10m', '10m']);
  // Land and sea both show on a map over the Channel.
  const map = engine.createMap({ width: 200, height: 150, lat: 50.5, lng: 0, zoom: 5 });
  engine.setBasemap(map, basemap.forZoom(5, { graticule: false }));
  engine.renderFrame(map);
  const { data } = engine.readPixels(map);
  const land = [0xf4, 0xf1, 0xea], sea = [0xcf, 0xe0, 0xee];
  let nLand = 0, nSea = 0;
  for (let i = 0; i < data.length; i += 4) {
    const p = [data[i], data[i + 1], data[i + 2]];
    if (helpers.near(p, land)) nLand++; else if (helpers.near(p, sea)) nSea++;
  }
  assert.ok(nLand > 3000 && nSea > 3000, `land ${nLand}, sea ${nSea} of ${data.length / 4}`);
  engine.destroyMap(map);
});
