// Every trail function and key.
import * as vis from '../..';

declare const map: vis.MapContextId;

const options: vis.TrailOverlayOptions = {
  notes: [{ trailData: [{ lat: 55.6, lng: 12.6, time: 0 }, { lat: 55.7, lng: 12.9, time: 1000 }, { lat: 55.9, lng: 13 }] }],
  nodeIndexes: [1],
  type: 1,
  level: 2,
  mPulseInterval: 300,
  zIndex: 0,
  opacity: 0.9,
  visible: true,
  minZoom: 0,
  maxZoom: 22,
  mWidth: 6,
  mAnimate: true,
  mHighLightDuration: 800,
  mAnimateStartTime: 0,
  mAnimateEndTime: 2000,
  mPlayRatio: 1.5,
  colors: ['#fffacc15', '#00ef4444'],
  colorPoints: [0, 1],
  colorMapSize: 256,
};
// The display keys have real defaults: tracks and the zoom range are enough.
const id = vis.addTrailOverlay(map, { notes: options.notes, maxZoom: 22 }, {});
if (id !== undefined) {
  const same: number | undefined = vis.updateTrailOverlay(map, id, options);
  const none: undefined = vis.removeTrailOverlay(map, id);
  void same, none;
}
