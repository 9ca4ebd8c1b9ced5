// Every heat-map function and key.
import * as vis from '../..';

declare const map: vis.MapContextId;

const options: vis.HeatOverlayOptions = {
  notes: [{ lat: 48.85, lng: 2.35, intensity: 5 }, { lat: 48.9, lng: 2.4 }],
  nodeIndexes: [1, 1],
  activeIndex: 0,
  colors: ['#002b6cff', '#a000b4ff', '#ffe8200c'],
  colorPoints: [0, 0.5, 1],
  colorMapSize: 256,
  radius: 18,
  sample: 2,
  level: 1,
  zIndex: 0,
  opacity: 0.9,
  visible: true,
  minZoom: 3,
  maxZoom: 20,
  draw3D: true,
  maxHeight: 100,
  maxIntensity: 40,
  minIntensity: 0,
  intensityFlag: true,
  mAnimate: true,
  mAnimateDuration: 1200,
};
const id: vis.OverlayId | undefined = vis.addHeatOverlay(map, options, {
  onVisOverlayLoaded(overlayId, loaded) { if (loaded && overlayId === id) return; },
});
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: true, maxZoom: 22 });
if (id !== undefined && id !== -1) {
  const same: number | undefined = vis.updateHeatOverlay(map, id, { ...options, radius: 30, level: 2 });
  const none: undefined = vis.removeHeatOverlay(map, id);
  void same, none;
}

// Notes as flat typed-array triples.
vis.addHeatOverlay(map, { ...options, notes: new Float64Array([48.85, 2.35, 5]) }, {});
vis.addHeatOverlay(map, { ...options, notes: new Float32Array([48.85, 2.35, 5]) }, {});
