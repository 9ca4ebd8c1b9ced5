'use strict';
// Every overlay type once: its module functions and valid options without the points (and,
// for ground, without its image and place), which a test completes with its own points and
// overrides only where its case is about a value. KINDS adds one small, valid, visible overlay
// of every type: the rows that the whole-library tests (soak, lifecycles) run over. A new
// overlay type adds one entry to BASE and one row to KINDS.

function heatBase() {
  return {
    colors: ['#000000ff', '#ff0000ff', '#ffff0000'], colorPoints: [0, 0.5, 1], colorMapSize: 64,
    radius: 24, sample: 4, level: 1, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 20,
    maxHeight: 0, maxIntensity: 10, minIntensity: 0, intensityFlag: true, draw3D: false,
    mAnimate: false, mAnimateDuration: 1000,
  };
}

function trailBase() {
  return {
    colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 64,
    type: 0, level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 20, mWidth: 40,
    mAnimate: true, mHighLightDuration: 500, mAnimateStartTime: 0, mAnimateEndTime: 1000, mPlayRatio: 1,
  };
}

function arclineBase() {
  return {
    colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 64, level: 2, zIndex: 0,
    mWidth: 30, opacity: 1, visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: false,
    mAnimateDuration: 1000, mHighlightDuration: 500, mAnimateColor: '#ff00ff00',
  };
}

function aggregationBase() {
  return {
    type: 0, size: 3000, gap: 200, opacity: 1, visibility: true, minZoom: 3, maxZoom: 20, displayLevel: 1, zIndex: 0,
    colors: ['#ffffcc00', '#fffd8d3c', '#ffbd0026'], colorPoints: [0, 0.3, 0.7], draw3D: true, minHeight: 0,
    maxHeight: 120, minIntensity: 0, maxIntensity: 0, rangeFlag: false, mAnimate: false, mAnimateDuration: 0,
  };
}

// The bitmap style takes its images ("mBitmaps") from the test, like its points.
const SCATTER_STYLES = {
  dot: () => ({ mType: 0, radius: 6, colors: ['#ffff0000', '#ff00ff00', '#ff0000ff'], mAnimate: false }),
  bitmap: () => ({ mType: 1, mBitmapWidth: 12, mBitmapHeight: 12 }),
};

function scatterBase(style = 'dot') {
  return {
    ...SCATTER_STYLES[style](), level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 20, draw3D: false,
  };
}

function groundBase() {
  return { alpha: 1, zIndex: 0, level: 1, visible: true };
}

const BASE = {
  heat: heatBase, trail: trailBase, arcline: arclineBase, aggregation: aggregationBase, scatter: scatterBase,
  ground: groundBase,
};

// A fresh object each call: tests change what they are given.
function baseOptions(name, style) {
  return BASE[name](style);
}

// Script-side add, update and remove of one type, as (vis, map, …) functions; a type without
// a load listener is added without one.
function overlayCalls(name) {
  const k = KINDS.find((row) => row.name === name);
  return {
    listener: k.listener,
    add: k.listener ? (vis, map, options, listener) => vis[k.add](map, options, listener)
      : (vis, map, options) => vis[k.add](map, options),
    update: (vis, map, id, options) => vis[k.update](map, id, options),
    remove: (vis, map, id) => vis[k.remove](map, id),
  };
}

const NOTES = [
  { lat: 0.01, lng: 0.01, intensity: 5 }, { lat: -0.02, lng: 0.015, intensity: 8 },
  { lat: 0.015, lng: -0.02, intensity: 3 },
];

// Sizes here are chosen for the soak's 64-pixel map; the type, the pulse and the animation
// keep those paths in the cycles.
function groundOptions(engine) {
  const data = new Uint8Array(8 * 8 * 4).fill(200);
  return {
    icon: { type: 2, uri: engine.createPixelMap({ width: 8, height: 8, data }) },
    bounds: { left: -0.03, top: 0.03, right: 0.03, bottom: -0.03 }, ...groundBase(),
  };
}

function trailOptions() {
  const notes = [-0.01, 0.01].map((dLat) => ({
    trailData: Array.from({ length: 12 }, (_, i) => ({ lat: dLat, lng: -0.03 + 0.005 * i, time: 100 * i })),
  }));
  return { notes, ...trailBase(), type: 1, mPulseInterval: 300, mWidth: 8 };
}

const arcNotes = () => [-0.01, 0, 0.01].map((d) => ({ startLat: d, startLng: -0.03, endLat: d, endLng: 0.03, arc: 30 }));

const KINDS = [
  {
    name: 'heat', add: 'addHeatOverlay', update: 'updateHeatOverlay', remove: 'removeHeatOverlay', listener: true,
    options: () => ({ notes: NOTES, ...heatBase(), radius: 20 }),
  },
  {
    name: 'ground', add: 'addGroundOverlay', update: 'updateGroundOverlay', remove: 'removeGroundOverlay', listener: false,
    options: groundOptions,
  },
  {
    name: 'aggregation', add: 'addAggregationOverlay', update: 'updateAggregationOverlay', remove: 'removeAggregationOverlay',
    listener: true, options: () => ({ nodes: NOTES, ...aggregationBase(), size: 400, gap: 20 }),
  },
  {
    name: 'arcline', add: 'addArcLineOverlay', update: 'updateArcLineOverlay', remove: 'removeArcLineOverlay', listener: true,
    options: () => ({ notes: arcNotes(), ...arclineBase(), mWidth: 8, mAnimate: true }),
  },
  {
    name: 'trail', add: 'addTrailOverlay', update: 'updateTrailOverlay', remove: 'removeTrailOverlay', listener: true,
    options: trailOptions,
  },
  {
    name: 'scatter', add: 'addScatterOverlay', update: 'updateScatterOverlay', remove: 'removeScatterOverlay', listener: true,
    options: () => ({ notes: NOTES.map((n, i) => ({ ...n, type: i })), ...scatterBase('dot'), radius: 8 }),
  },
];

// The rows whose functions this build of the module has.
function availableKinds(vis) {
  return KINDS.filter((k) => typeof vis[k.add] === 'function');
}

module.exports = { KINDS, availableKinds, baseOptions, overlayCalls };
