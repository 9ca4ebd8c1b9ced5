// Every aggregation function and key.
import * as vis from '../..';

declare const map: vis.MapContextId;

const options: vis.AggregationOverlayOptions = {
  type: 1,
  nodes: [{ lat: 48.85, lng: 2.35, intensity: 2e6 }, { lat: 48.9, lng: 2.3, intensity: 1e5 }],
  size: 20000,
  gap: 1500,
  opacity: 0.9,
  visibility: true,
  minZoom: 0,
  maxZoom: 22,
  displayLevel: 1,
  zIndex: 0,
  colors: ['#fffff3b0', '#ffa50f15'],
  colorPoints: [0, 0.5],
  draw3D: true,
  minIntensity: 0,
  maxIntensity: 5e6,
  minHeight: 0,
  maxHeight: 500,
  rangeFlag: true,
  mAnimate: true,
  mAnimateDuration: 1000,
  geoReferencePoint: { lat: 48.85, lng: 2.35 },
};
const id = vis.addAggregationOverlay(map, options, { onVisOverlayLoaded(overlayId) { void overlayId; } });
vis.addAggregationOverlay(map, { ...options, geoReferencePoint: null });
if (id !== undefined) {
  const same: number | undefined = vis.updateAggregationOverlay(map, id, { ...options, type: 0 });
  const none: undefined = vis.removeAggregationOverlay(map, id);
  void same, none;
}

// Nodes as flat typed-array triples: lat, lng, intensity.
vis.addAggregationOverlay(map, { ...options, nodes: new Float64Array([48.85, 2.35, 2e6]) });
vis.addAggregationOverlay(map, { ...options, nodes: new Float32Array([48.85, 2.35, 2e6]) }, {});
