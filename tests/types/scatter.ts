// Every scatter-plot function and key, in the dot and the bitmap style.
import * as vis from '../..';
import * as engine from '../../mapengine';

declare const map: vis.MapContextId;

const pin = engine.createPixelMap({ width: 16, height: 16, data: new Uint8Array(16 * 16 * 4) });
const dots: vis.ScatterOverlayOptions = {
  notes: [{ lat: 48.85, lng: 2.35, type: 1, intensity: 20 }, { lat: 52.5, lng: 13.4 }],
  nodeIndexes: [2],
  mType: 0,
  level: 2,
  mAnimate: true,
  radius: 6,
  activeIndex: 0,
  colors: ['#ff2563eb', '#ffdc2626'],
  opacity: 1,
  visible: true,
  minZoom: 0,
  maxZoom: 22,
  zIndex: 0,
  draw3D: false,
};
const bitmaps: vis.ScatterOverlayOptions = {
  ...dots, mType: 1, mBitmaps: [{ type: 2, uri: pin }], mBitmapWidth: 24, mBitmapHeight: 32,
};
const id = vis.addScatterOverlay(map, dots, { onVisOverlayLoaded() {} });
vis.addScatterOverlay(map, { ...dots, mType: 2 });
vis.addScatterOverlay(map, { ...dots, mType: 3 });
if (id !== undefined) {
  const same: number | undefined = vis.updateScatterOverlay(map, id, bitmaps);
  const none: undefined = vis.removeScatterOverlay(map, id);
  void same, none;
}

// Points as flat typed-array records: lat, lng, type, intensity.
vis.addScatterOverlay(map, { ...dots, notes: new Float64Array([48.85, 2.35, 1, 20]) });
vis.addScatterOverlay(map, { ...bitmaps, notes: new Float32Array([48.85, 2.35, 0, 0]) }, {});
