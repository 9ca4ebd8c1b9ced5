'use strict';
// One small, valid, visible overlay of every type, with its module functions: the rows that
// the whole-library tests (soak, lifecycles) run over. A new overlay type adds one row.
const NOTES = [
  { lat: 0.01, lng: 0.01, intensity: 5 }, { lat: -0.02, lng: 0.015, intensity: 8 },
  { lat: 0.015, lng: -0.02, intensity: 3 },
];

function heatOptions() {
  return {
    notes: NOTES, colors: ['#ff0000ff', '#ffffff00'], colorPoints: [0, 1], colorMapSize: 64,
    radius: 20, sample: 2, level: 1, zIndex: 0, opacity: 0.9, visible: true, minZoom: 1, maxZoom: 20,
    maxHeight: 0, maxIntensity: 10, minIntensity: 0, intensityFlag: true, draw3D: false,
    mAnimate: false, mAnimateDuration: 1000,
  };
}

function groundOptions(engine) {
  const data = new Uint8Array(8 * 8 * 4).fill(200);
  return {
    icon: { type: 2, uri: engine.createPixelMap({ width: 8, height: 8, data }) },
    bounds: { left: -0.03, top: 0.03, right: 0.03, bottom: -0.03 }, alpha: 0.8, visible: true,
  };
}

function aggregationOptions() {
  return {
    nodes: NOTES, type: 0, size: 400, gap: 20, opacity: 1, visibility: true, minZoom: 1, maxZoom: 20,
    displayLevel: 1, colors: ['#ffffcc00', '#ffe31a1c'], colorPoints: [0, 0.5], draw3D: true, maxHeight: 100,
    mAnimate: false, mAnimateDuration: 0,
  };
}

function arcOptions() {
  return {
    notes: [-0.01, 0, 0.01].map((d) => ({ startLat: d, startLng: -0.03, endLat: d, endLng: 0.03, arc: 30 })),
    colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 64, level: 2, zIndex: 0,
    mWidth: 8, opacity: 1, visible: true, minZoom: 0, maxZoom: 22, draw3D: false, mAnimate: true,
    mAnimateDuration: 1000, mHighlightDuration: 500, mAnimateColor: '#ff00ff00',
  };
}

function trailOptions() {
  const notes = [-0.01, 0.01].map((dLat) => ({
    trailData: Array.from({ length: 12 }, (_, i) => ({ lat: dLat, lng: -0.03 + 0.005 * i, time: 100 * i })),
  }));
  return {
    notes, colors: ['#ffff0000', '#ff0000ff'], colorPoints: [0, 1], colorMapSize: 64, type: 1, mPulseInterval: 300,
    level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 3, maxZoom: 20, mWidth: 8, mAnimate: true,
    mHighLightDuration: 400, mAnimateStartTime: 0, mAnimateEndTime: 1100, mPlayRatio: 1,
  };
}

function scatterOptions() {
  return {
    notes: NOTES.map((n, i) => ({ ...n, type: i })), mType: 0, radius: 8, colors: ['#ffff0000', '#ff00ff00', '#ff0000ff'],
    level: 2, zIndex: 0, opacity: 1, visible: true, minZoom: 1, maxZoom: 20, draw3D: false, mAnimate: false,
  };
}

const KINDS = [
  { name: 'heat', add: 'addHeatOverlay', update: 'updateHeatOverlay', remove: 'removeHeatOverlay', options: heatOptions },
  { name: 'ground', add: 'addGroundOverlay', update: 'updateGroundOverlay', remove: 'removeGroundOverlay', options: groundOptions },
  {
    name: 'aggregation', add: 'addAggregationOverlay', update: 'updateAggregationOverlay', remove: 'removeAggregationOverlay',
    options: aggregationOptions,
  },
  { name: 'arcline', add: 'addArcLineOverlay', update: 'updateArcLineOverlay', remove: 'removeArcLineOverlay', options: arcOptions },
  { name: 'trail', add: 'addTrailOverlay', update: 'updateTrailOverlay', remove: 'removeTrailOverlay', options: trailOptions },
  { name: 'scatter', add: 'addScatterOverlay', update: 'updateScatterOverlay', remove: 'removeScatterOverlay', options: scatterOptions },
];

// The rows whose functions this build of the module has.
function availableKinds(vis) {
  return KINDS.filter((k) => typeof vis[k.add] === 'function');
}

module.exports = { KINDS, availableKinds };
