// The package's script helpers: colour texts and the basemap land.
import * as vis from '../..';
import * as engine from '../../mapengine';
import * as basemap from '../../basemap';

const red: vis.ColorString | undefined = vis.color(255, 0, 0);
const glass: string | undefined = vis.color(255, 255, 255, 128);
const fromArray = vis.color([37, 99, 235, 255]);
const fromWeb = vis.color('#2563eb80');
const map = engine.createMap({ width: 200, height: 100, lat: 50, lng: 5, zoom: 4 });
const rings: Float64Array[] = basemap.landRings('110m');
const near: Float64Array[] = basemap.landRingsIn(basemap.resolutionFor(4), -10, 40, 20, 60);
engine.setBasemap(map, basemap.forZoom(4, { graticule: false }));
engine.setBasemap(map, { ...basemap.style, lines: rings });
vis.addArcLineOverlay(map, { notes: [], mWidth: 4, opacity: 1, visible: true, maxZoom: 22 });
void red, glass, fromArray, fromWeb, near;
