// Type declarations of the package's basemap land (vazeruvizori/basemap): Natural Earth land
// outlines from the world-atlas package, as the rings `setBasemap` of the host module takes.

import type { Basemap } from './mapengine';

/** Natural Earth's scales: coarse to fine. */
export type LandResolution = '110m' | '50m' | '10m';

/** The gallery's basemap colours, "#RRGGBB" (opaque; the engine's colours are "#AARRGGBB" or "#RRGGBB"). */
export declare const style: Readonly<{ background: string; landColor: string; lineColor: string }>;

/**
 * Land outlines as closed rings of flat [lng, lat, lng, lat, …] degrees, one Float64Array per
 * ring (cached: the same arrays on every call). Default '50m'; an unknown resolution gives
 * the '50m' rings with a console warning.
 */
export function landRings(resolution?: LandResolution): Float64Array[];

/** The rings whose bounding box meets the given box, degrees. */
export function landRingsIn(resolution: LandResolution, west: number, south: number,
                            east: number, north: number): Float64Array[];

/** The resolution for a map at this zoom: '110m' below 3, '50m' below 5, '10m' from 5 on. */
export function resolutionFor(zoom: number): LandResolution;

/**
 * Options for `engine.setBasemap`: the style's colours and the land for this zoom, with
 * `extra` keys (colours, graticule) over them.
 */
export function forZoom(zoom: number, extra?: Basemap): Basemap & { lines: Float64Array[] };
