// Every ground-overlay function and key, in both ways of placing the image.
import * as vis from '../..';
import * as engine from '../../mapengine';

declare const map: vis.MapContextId;

const image = engine.createPixelMap({ width: 256, height: 128, data: new Uint8Array(256 * 128 * 4) });
const byEdges: vis.GroundOverlayOptions = {
  icon: { type: 2, uri: image },
  boundsType: 0,
  bounds: { left: 12.0, top: 56.0, right: 13.2, bottom: 55.4 },
  visible: true,
  alpha: 0.85,
  zIndex: 1,
  level: 2,
};
const byPosition: vis.GroundPositionOptions = {
  icon: { type: 2, uri: image },
  boundsType: 1,
  bounds: { position: { lat: 41.9, lng: 12.5 }, scaleLevel: 7, anchorX: 0.5, anchorY: 1 },
};
const g: vis.OverlayId | undefined = vis.addGroundOverlay(map, byEdges);
vis.addGroundOverlay(map, byPosition);
vis.addGroundOverlay(map, { icon: { type: 2, uri: image }, bounds: { left: 0, top: 1, right: 1, bottom: 0 } });
if (g !== undefined) {
  // Without an icon the update keeps the image and only moves or restyles it.
  const nothing: undefined = vis.updateGroundOverlay(map, g, { bounds: { left: 12.1, top: 56, right: 13.3, bottom: 55.4 }, alpha: 0.5 });
  vis.removeGroundOverlay(map, g);
  void nothing;
}
