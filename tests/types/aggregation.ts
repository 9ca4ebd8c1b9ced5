// Every aggregation function and key.
import * as vis from '../..';

declare const map: vis.MapContextId;

const options: vis.AggregationOverlayOptions = {
  nodes: [{ lat: 48.85, lng: 2.35, intensity: 2200000 }, { lat: 48.9, lng: 2.4, intensity: 30000 }],
  type: 0,
  size: 2000,
  gap: 150,
  opacity: 1,
  visibility: true,
  minZoom: 3,
  maxZoom: 20,
  displayLevel: 1,
  zIndex: 0,
  colors: ['#fffff3b0', '#fffe9929', '#ff67000d'],
  colorPoints: [0, 0.1, 0.5],
  draw3D: true,
  minHeight: 0,
  maxHeight: 300,
  minIntensity: 0,
  maxIntensity: 3000000,
  rangeFlag: true,
  mAnimate: true,
  mAnimateDuration: 1000,
  geoReferencePoint: { lat: 48.85, lng: 2.35 },
};
const id: vis.OverlayId | undefined = vis.addAggregationOverlay(map, options, {
  onVisOverlayLoaded(overlayId, loaded) { if (loaded && overlayId === id) return; },
});
vis.addAggregationOverlay(map, { nodes: [], size: 500, opacity: 1, visibility: true, maxZoom: 22, colors: [] });
if (id !== undefined && id !== -1) {
  const same: number | undefined = vis.updateAggregationOverlay(map, id, { ...options, type: 1, geoReferencePoint: null });
  const none: undefined = vis.removeAggregationOverlay(map, id);
  void same, none;
}
