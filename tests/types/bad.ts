// Deliberate mistakes: every line marked "error" must be refused by the compiler, and no other.
import * as vis from '../..';
import * as engine from '../../mapengine';

const map = engine.createMap({ width: 100 });
const image = engine.createPixelMap({ width: 1, height: 1 });

vis.init(1);  // error: a map identifier is a BigInt
vis.init('map');  // error: not a BigInt
engine.setCamera(map, { zoom: '12' });  // error: zoom is a number
// error (next line): a heat map without "visible" would draw nothing
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, maxZoom: 20 });
// error (next line): without "maxZoom" it would draw nothing
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: true });
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: true, maxZoom: 20, level: 3 });  // error: level is 0, 1 or 2
vis.addHeatOverlay(map, { notes: [{ lat: '1', lng: 2 }], radius: 10, opacity: 1, visible: true, maxZoom: 20 });  // error: lat is a number
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: true, maxZoom: 20, animate: true });  // error: the key is "mAnimate"
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: 'yes', maxZoom: 20 });  // error: visible is a boolean
vis.updateHeatOverlay(map, '100001', { notes: [], radius: 10, opacity: 1, visible: true, maxZoom: 20 });  // error: an identifier is a number
const id: number = vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: true, maxZoom: 20 });  // error: may be undefined
vis.addHeatOverlay(map, { notes: [], radius: 10, opacity: 1, visible: true, maxZoom: 20 }, { onVisOverlayLoaded: 5 });  // error: a method
vis.addGroundOverlay(map, { icon: { type: 2, uri: image }, boundsType: 1, bounds: { left: 0, top: 1, right: 1, bottom: 0 } });  // error: type 1 takes a position
vis.addGroundOverlay(map, { icon: { type: 1, uri: image }, bounds: { left: 0, top: 1, right: 1, bottom: 0 } });  // error: only pixel maps (type 2)
vis.addGroundOverlay(map, { icon: { type: 2, uri: image } });  // error: bounds are needed
vis.addGroundOverlay(map, { bounds: { left: 0, top: 1, right: 1, bottom: 0 } }, {});  // error: ground overlays take no listener
const ground: number = vis.updateGroundOverlay(map, 1, { bounds: { left: 0, top: 1, right: 1, bottom: 0 } });  // error: returns nothing
engine.createPixelMap({ width: 1, height: 1, format: 'ARGB' });  // error: unknown format
const arc = { notes: [], colors: ['#fff'], colorPoints: [0], mWidth: 2, opacity: 1, visible: true, maxZoom: 20 };
vis.addArcLineOverlay(map, { ...arc, mHighLightDuration: 500 });  // error: the arc's key has a small l
vis.addArcLineOverlay(map, { ...arc, mWidth: undefined });  // error: without a width nothing is drawn
vis.addArcLineOverlay(map, { ...arc, notes: [{ startLat: 0, startLng: 0, endLat: 1 }] });  // error: an end longitude is needed
vis.addTrailOverlay(map, { notes: [], colors: ['#fff'], colorPoints: [0], maxZoom: 20, mHighlightDuration: 500 });  // error: the trail's key has a capital L
vis.addTrailOverlay(map, { notes: [{ trailData: [{ lat: 0, lng: 0, time: '0' }] }], colors: ['#fff'], colorPoints: [0], maxZoom: 20 });  // error: time is a number
vis.addTrailOverlay(map, { notes: [], colors: ['#fff'], colorPoints: [0], maxZoom: 20, type: 2 });  // error: type is 0 or 1
const dots = { notes: [], opacity: 1, visible: true, maxZoom: 20 };
vis.addScatterOverlay(map, { ...dots, mType: 4 });  // error: the styles are 0 to 3
vis.addScatterOverlay(map, { ...dots, mBitmaps: [image] });  // error: an image entry is { type: 2, uri }
vis.addScatterOverlay(map, { ...dots, type: 1 });  // error: the style key is "mType"
vis.addScatterOverlay(map, { ...dots, notes: new Int32Array([0, 0, 1, 1]) });  // error: records are doubles or floats
vis.addScatterOverlay(map, { ...dots, colors: ['#ffff0000'] });  // error: dots without a radius have no size
vis.addScatterOverlay(map, { ...dots, radius: 6 });  // error: dots without colours are not drawn
vis.addScatterOverlay(map, { ...dots, mType: 1 });  // error: bitmaps need their images
vis.color('#ff0000', 1);  // error: a web colour takes no second argument
vis.color([255, 0]);  // error: three or four channels
const cells = { nodes: [], size: 20000, opacity: 1, visibility: true, maxZoom: 20, colors: ['#fff'] };
vis.addAggregationOverlay(map, { ...cells, visible: true });  // error: this type's key is "visibility"
vis.addAggregationOverlay(map, { ...cells, level: 1 });  // error: this type's key is "displayLevel"
vis.addAggregationOverlay(map, { ...cells, nodes: new Uint8Array(3) });  // error: records are doubles or floats
vis.addAggregationOverlay(map, { nodes: [], opacity: 1, visibility: true, maxZoom: 20, colors: ['#fff'] });  // error: without a size there are no cells
void id, ground;
