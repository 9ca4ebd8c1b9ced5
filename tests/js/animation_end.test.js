'use strict';
// Frames are asked for only while an animation changes the picture: a heat or aggregation
// growth stops asking on the frame it completes, an update that starts it again asks again,
// and the looping animations (arc highlight, trail clock, scatter pulse) keep asking.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNative } = require('../../scripts/lib/native');
const { KINDS, baseOptions } = require('./support/overlay_kinds');

const { engine, vis } = loadNative();
const { closeMap } = require('./support/map_helpers')(engine, vis);

const NOTES = [
  { lat: 0.01, lng: 0.01, intensity: 5 }, { lat: -0.02, lng: 0.015, intensity: 8 },
  { lat: 0.015, lng: -0.02, intensity: 3 },
];

function newMap(camera = {}) {
  const map = engine.createMap({ width: 200, height: 150, lat: 0, lng: 0, zoom: 12, tilt: 45, ...camera });
  engine.setBasemap(map, { background: '#dfe6ee', lineColor: '#8899aa', lines: [] });
  vis.init(map);
  return map;
}

// Raised growths, so that every frame of the growth changes the picture.
const GROWTHS = {
  heat: {
    add: (map, extra) => vis.addHeatOverlay(map, heatOptions(extra), {}),
    update: (map, id, extra) => vis.updateHeatOverlay(map, id, heatOptions(extra)),
  },
  aggregation: {
    add: (map, extra) => vis.addAggregationOverlay(map, aggregationOptions(extra), {}),
    update: (map, id, extra) => vis.updateAggregationOverlay(map, id, aggregationOptions(extra)),
  },
};

function heatOptions(extra) {
  return { notes: NOTES, ...baseOptions('heat'), radius: 30, draw3D: true, maxHeight: 60, mAnimate: true,
           mAnimateDuration: 600, ...extra };
}

function aggregationOptions(extra) {
  return { nodes: NOTES, ...baseOptions('aggregation'), size: 800, gap: 20, maxHeight: 150, mAnimate: true,
           mAnimateDuration: 600, ...extra };
}

// Frames until one no longer asks for the next (at most limit); the pictures along the way.
function renderUntilStill(map, limit = 1000) {
  const pictures = [];
  for (let f = 0; f < limit; f++) {
    const r = engine.renderFrame(map);
    pictures.push(Buffer.from(engine.readPixels(map).data));
    if (!r.needsDisplay) return pictures;
  }
  return pictures;
}

function sameAsLast(map, pictures) {
  return Buffer.from(engine.readPixels(map).data).equals(pictures[pictures.length - 1]);
}

for (const [name, growth] of Object.entries(GROWTHS)) {
  test(`${name}: the growth asks for frames until it completes, then the picture holds; an update grows it again`, () => {
    const map = newMap();
    try {
      const id = growth.add(map, {});
      assert.ok(id > 0);
      // 600 at 20 a frame: 30 frames, the last of them at full height asks for none.
      let pictures = renderUntilStill(map);
      assert.equal(pictures.length, 30, `${pictures.length} frames`);
      const changing = pictures.slice(1).filter((p, i) => !p.equals(pictures[i])).length;
      assert.ok(changing >= 25, `the picture changed in ${changing} of 29 frames`);
      for (let f = 0; f < 5; f++) {
        assert.equal(engine.renderFrame(map).needsDisplay, false, `frame ${f} after the end`);
        assert.ok(sameAsLast(map, pictures), `frame ${f} after the end looks the same`);
      }

      assert.equal(growth.update(map, id, {}), id);
      pictures = renderUntilStill(map);
      assert.equal(pictures.length, 30, `after the update: ${pictures.length} frames`);
      assert.ok(!pictures[0].equals(pictures[29]), 'it grew again');
      assert.equal(engine.renderFrame(map).needsDisplay, false);

      // Not animated, hidden, or off screen: nothing moves, nothing asks.
      for (const extra of [{ mAnimate: false }, { visible: false, visibility: false }]) {
        growth.update(map, id, extra);
        engine.renderFrame(map);
        assert.equal(engine.renderFrame(map).needsDisplay, false, JSON.stringify(extra));
      }
    } finally {
      closeMap(map);
    }
  });
}

test('a growth out of view does not advance and asks for nothing; back in view it carries on', () => {
  const map = newMap({ lng: 40 });
  try {
    GROWTHS.aggregation.add(map, {});
    for (let f = 0; f < 3; f++) assert.equal(engine.renderFrame(map).needsDisplay, false, `frame ${f}`);
    engine.setCamera(map, { lng: 0 });
    assert.equal(renderUntilStill(map).length, 30);
  } finally {
    closeMap(map);
  }
});

test('with two growths the map asks until the longer one completes', () => {
  const map = newMap();
  try {
    GROWTHS.heat.add(map, { mAnimateDuration: 200 });
    GROWTHS.aggregation.add(map, { mAnimateDuration: 800 });
    assert.equal(renderUntilStill(map).length, 40);
  } finally {
    closeMap(map);
  }
});

test('the loop of docs/engine.md breaks once the columns have grown', () => {
  const map = newMap();
  try {
    GROWTHS.aggregation.add(map, { mAnimateDuration: 1000 });
    const frames = [];
    for (let f = 0; f < 60; f++) {
      const r = engine.renderFrame(map);
      frames.push(engine.readPixels(map).data);
      if (!r.needsDisplay) break;
    }
    assert.equal(frames.length, 50);
  } finally {
    closeMap(map);
  }
});

// The animations that loop by design ask for as long as they are visible and animated.
test('arc highlights, trails and scatter pulses keep asking', () => {
  const scatterPulse = () => ({ ...KINDS.find((k) => k.name === 'scatter').options(), mAnimate: true });
  const rows = [
    ['arcline', KINDS.find((k) => k.name === 'arcline').options],
    ['trail', KINDS.find((k) => k.name === 'trail').options],
    ['scatter', scatterPulse],
  ];
  for (const [name, options] of rows) {
    const k = KINDS.find((row) => row.name === name);
    const map = newMap({ tilt: 0 });
    try {
      const id = vis[k.add](map, options(), {});
      assert.ok(id > 0, name);
      const frames = renderUntilStill(map, 400);
      assert.equal(frames.length, 400, `${name} stopped after ${frames.length} frames`);
      assert.ok(!frames[398].equals(frames[399]) || !frames[397].equals(frames[399]), `${name} still moves`);
      vis[k.update](map, id, { ...options(), mAnimate: false });
      engine.renderFrame(map);
      assert.equal(engine.renderFrame(map).needsDisplay, false, `${name} without mAnimate`);
    } finally {
      closeMap(map);
    }
  }
});
