// Every arc-line function and key.
import * as vis from '../..';

declare const map: vis.MapContextId;

const options: vis.ArcLineOverlayOptions = {
  notes: [{ startLat: 51.47, startLng: -0.45, endLat: 40.64, endLng: -73.78, arc: 30 }, { startLat: 0, startLng: 0, endLat: 1, endLng: 1 }],
  nodeIndexes: [2],
  colors: ['#ff3b82f6', '#ffef4444'],
  colorPoints: [0, 1],
  colorMapSize: 200,
  level: 2,
  mWidth: 2.5,
  opacity: 1,
  visible: true,
  minZoom: 0,
  maxZoom: 22,
  zIndex: 1,
  draw3D: true,
  mAnimate: true,
  mAnimateDuration: 2000,
  mHighlightDuration: 500,
  mAnimateColor: '#ffffffff',
};
const listener: vis.OverlayLoadListener = { onVisOverlayLoaded(id, loaded) { void id, loaded; } };
const id = vis.addArcLineOverlay(map, options, listener);
if (typeof id === 'number') {
  const same: vis.OverlayId | undefined = vis.updateArcLineOverlay(map, id, { ...options, draw3D: false });
  const none: undefined = vis.removeArcLineOverlay(map, id);
  void same, none;
}
