// Module entry, frames and the load listener, with the host module that drives them.
import * as vis from '../..';
import * as engine from '../../mapengine';

const map: vis.MapContextId = engine.createMap({ width: 320, height: 240, density: 2, lat: 48.85, lng: 2.35,
                                                 zoom: 11, rotate: 10, tilt: 30 });
const none: undefined = vis.init(map);
engine.setCamera(map, { lat: 1, lng: 2, zoom: 12, rotate: 0, tilt: 40, centerX: 1e8, centerY: 1e8 });
const cam: engine.Camera | undefined = engine.getCamera(map);
const upp: number = cam ? cam.unitsPerPixel + cam.centerX + cam.centerY + cam.zoom + cam.lat + cam.lng + cam.rotate + cam.tilt : 0;
engine.setBasemap(map, { background: '#dfe6ee', lineColor: '#8899aa', landColor: '#f4f1ea', graticuleColor: '#ccd',
                         graticule: false, lines: [[0, 0, 1, 0, 1, 1], new Float64Array([2, 2, 3, 3])] });
const frame: engine.FrameResult = engine.renderFrame(map);
const errors: engine.GLErrorReport[] = engine.takeGLErrors();
const glCounts: engine.GLObjectCounts | null = engine.glObjectCounts();
void glCounts;
const asked: boolean = frame.drawn && frame.needsDisplay && engine.isDisplayRequested(map);
const pixels = engine.readPixels(map);
const firstByte: number = pixels ? pixels.data[0] + pixels.width + pixels.height : 0;
engine.writePNG(map, '/tmp/out.png');
engine.writePNGData('/tmp/data.png', 1, 1, new Uint8Array(4));
const s: engine.Point = engine.worldToScreen(map, 1e8, 1e8);
const w: engine.Point = engine.screenToWorld(map, s.x, s.y);
const m = engine.getMatrices(map);
if (m) {
  const drew: boolean = vis.render(map, 8, m.projection, m.view, 320, 240, m.unitsPerPixel);
  vis.render(map, 12, Array.from(m.projection), [1, 0, 0, 0], 320, 240, upp);
  console.log(drew);
}
const image: vis.PixelMap = engine.createPixelMap({ width: 2, height: 1, data: new Uint8Array(8), rowStride: 8, format: 'BGRA_8888' });
engine.setLogLevel('debug');
engine.setLogEcho(false);
const lines: engine.LogLine[] = engine.takeLogs();
const listener: vis.OverlayLoadListener = {
  onVisOverlayLoaded(id: vis.OverlayId, loaded: boolean) { console.log(id, loaded); },
};
const later: vis.OverlayLoadListener = {};
later.onVisOverlayLoaded = (id) => console.log(id);
engine.loseMap(map);
vis.destroy(map);
const gone: boolean = engine.destroyMap(map);
console.log(none, errors.map((e) => e.phase + e.error), asked, firstByte, w, image.width + image.height, lines.map((l) => l.level + l.tag + l.text), listener, gone);

declare const console: { log(...args: unknown[]): void };
