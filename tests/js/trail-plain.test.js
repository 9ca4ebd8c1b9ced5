'use strict';
// Plain trail notes are gathered by one script call before they are read; anything else is read
// note by note. Both must give the very same trails and the same per-sample log lines.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { closeMap, withDebugLogs } = require('./support/map_helpers')(engine, vis);

function track(lat, west, east, n) {
  const out = [];
  for (let i = 0; i <= n; i++) out.push({ lat, lng: west + (east - west) * i / n, time: 100 * i });
  return out;
}

function draw(notes) {
  const map = engine.createMap({ width: 256, height: 256, lat: 40, lng: 10, zoom: 8 });
  engine.setBasemap(map, { background: '#dfe6ee', lineColor: '#8899aa', lines: [] });
  vis.init(map);
  const options = {
    notes, ...baseOptions('trail'), colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 64,
    mWidth: 48, mAnimateStartTime: 0, mAnimateEndTime: 1000, mHighLightDuration: 500,
  };
  let id;
  const logs = withDebugLogs(() => { id = vis.addTrailOverlay(map, options, {}); });
  assert.ok(id > 0);
  for (let f = 0; f < 4; f++) engine.renderFrame(map);
  const pixels = engine.readPixels(map).data;
  closeMap(map);
  const points = logs.filter((l) => l.tag === 'MapBridgeTrail' && / point \d+ /.test(l.text)).map((l) => l.text);
  return { points, pixels };
}

test('plain notes and notes read one by one give the same trails and log lines', () => {
  const tracks = [track(40, 9.5, 10.5, 12), track(40.1, 9.7, 10.3, 7), track(39.9, 9.6, 10.4, 1)];
  const plain = draw(tracks.map((t) => ({ trailData: t })));
  assert.equal(plain.points.length, 13 + 8 + 2);
  // The same three tracks: after a hole, read note by note; with a getter, gathered in script.
  const withHole = tracks.map((t) => ({ trailData: t }));
  withHole.length = 4;
  const sampleWithGetter = tracks.map((t) => ({ trailData: t.map((p) => ({ ...p })) }));
  Object.defineProperty(sampleWithGetter[1].trailData[2], 'time', { get: () => 200, enumerable: true });
  for (const [what, notes] of [['a hole after the last note', withHole], ['a getter', sampleWithGetter]]) {
    const other = draw(notes);
    assert.deepEqual(other.points, plain.points, what);
    assert.ok(other.pixels.every((v, i) => v === plain.pixels[i]), what);
  }
});
