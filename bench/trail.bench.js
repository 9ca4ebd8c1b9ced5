'use strict';
// Trails at phone size (1080 x 1920): 10,000 tracks of 100 samples over Europe, one stretch
// and 5 pulses per track. Per frame: the whole renderFrame (geometry rebuilt on the processor,
// uploaded and drawn by Mesa's software renderer, glFinish at the end) against the basemap
// alone, so the difference is the trail's.
const { loadNative } = require('../scripts/lib/native');
const maps = require('../scripts/lib/maps');
const { randomTracks } = require('./lib/data');

const { engine, vis } = loadNative();
const W = 1080, H = 1920;
const FRAMES = Number(process.env.TRAIL_BENCH_FRAMES || 30);

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

function perFrame(map) {
  for (let f = 0; f < 3; f++) engine.renderFrame(map);
  const t0 = process.hrtime.bigint();
  for (let f = 0; f < FRAMES; f++) engine.renderFrame(map);
  return ms(t0) / FRAMES;
}

const notes = randomTracks(10000, 100, 4242);
const map = maps.createBasemapMap({ width: W, height: H, lat: 52, lng: 15, zoom: 4, resolution: '110m' });
vis.init(map);
const basemap = perFrame(map);
const rows = [];
for (const [name, extra] of [['single', { type: 0 }], ['5 pulses', { type: 1, mPulseInterval: 400 }]]) {
  const t0 = process.hrtime.bigint();
  const id = vis.addTrailOverlay(map, {
    notes, colors: ['#ffffe066', '#ddff7a00', '#00d01010'], colorPoints: [0, 0.35, 1], colorMapSize: 128,
    level: 2, visible: true, minZoom: 0, maxZoom: 22, mWidth: 4, mAnimate: true, mHighLightDuration: 200,
    mAnimateStartTime: 0, mAnimateEndTime: 2000, mPlayRatio: 1, ...extra,
  }, {});
  const tAdd = ms(t0);
  const frame = perFrame(map);
  rows.push({ mode: name, 'add (ms)': tAdd.toFixed(0), 'frame (ms)': frame.toFixed(2), 'trail share (ms)': (frame - basemap).toFixed(2) });
  vis.removeTrailOverlay(map, id);
}
console.log(`basemap alone: ${basemap.toFixed(2)} ms a frame`);
console.table(rows);
vis.destroy(map);
engine.destroyMap(map);
