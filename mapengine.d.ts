// Type declarations of the host module (build/mapengine.node): script plays the device's map
// component over the engine stand-in. Zoom is a zoom level (one pixel is 2^(20 − zoom) /
// density world units), rotation degrees clockwise, tilt degrees from straight down (0..70).

import type { MapContextId, PixelMap } from './index';

export type { MapContextId, PixelMap } from './index';

/** Options of `createMap`; every key has a default. */
export interface MapOptions {
    /** Framebuffer width, pixels (clamped to GL's largest renderbuffer). Default 800. */
    width?: number;
    /** Framebuffer height, pixels. Default 600. */
    height?: number;
    /** Screen density: pixels per density-independent pixel. Default 1. */
    density?: number;
    /** Camera centre latitude, degrees. Default 0. */
    lat?: number;
    /** Camera centre longitude, degrees. Default 0. */
    lng?: number;
    /** Zoom level. Default 3. */
    zoom?: number;
    /** Heading, degrees clockwise from north. Default 0. */
    rotate?: number;
    /** Tilt, degrees from straight down, clamped to 0..70. Default 0. */
    tilt?: number;
}

/** A camera change: any subset; a value that is not a number leaves that part as it was. */
export interface CameraUpdate {
    lat?: number;
    lng?: number;
    zoom?: number;
    rotate?: number;
    tilt?: number;
    /** Centre in world units (x east from longitude −180, 0..2^28). */
    centerX?: number;
    /** Centre in world units (y south from the northern edge, 0..2^28). */
    centerY?: number;
}

export interface Camera {
    lat: number;
    lng: number;
    zoom: number;
    rotate: number;
    tilt: number;
    centerX: number;
    centerY: number;
    /** World units per screen pixel at the centre. */
    unitsPerPixel: number;
}

/** What the stand-in draws under and between the overlays. Colours as in the library. */
export interface Basemap {
    /** Sea and clear colour, "#AARRGGBB" or "#RRGGBB" (`vis.color(r, g, b)` builds one). Default "#dfe6ee". */
    background?: string;
    /** Coastline colour, "#AARRGGBB" or "#RRGGBB" (drawn before phase 8). */
    lineColor?: string;
    /** Land fill colour, "#AARRGGBB" or "#RRGGBB" (drawn before phase 4). Default: land is not filled. */
    landColor?: string;
    /** Graticule colour, "#AARRGGBB" or "#RRGGBB" (drawn before phase 10). Default: derived from the line colour. */
    graticuleColor?: string;
    /** Draw the graticule. Default true. */
    graticule?: boolean;
    /** Closed rings as flat [lng, lat, lng, lat, …] lists. */
    lines?: Array<ArrayLike<number>>;
}

export interface FrameResult {
    /** Some render callback of the frame returned true. */
    drawn: boolean;
    /** A further frame was asked for during this one (an animation is running). */
    needsDisplay: boolean;
}

export interface Pixels {
    width: number;
    height: number;
    /** RGBA, top row first. */
    data: Uint8Array;
}

export interface Point {
    x: number;
    y: number;
}

export interface Matrices {
    projection: Float32Array;
    /** Column-major, works on (x, −y, z) world units and includes the camera translation. */
    view: Float64Array;
    unitsPerPixel: number;
}

export interface PixelMapOptions {
    width: number;
    height: number;
    /** Pixel bytes; shorter data is padded with zeros. */
    data?: Uint8Array | Uint8ClampedArray | Int8Array;
    /** Bytes per row. Default 4 · width. */
    rowStride?: number;
    /** Pixel format name. Default "RGBA_8888". */
    format?: 'RGBA_8888' | 'BGRA_8888' | 'RGB_565';
}

export interface LogLine {
    level: 'debug' | 'info';
    tag: string;
    text: string;
}

/** Creates a map with its own framebuffer; throws a TypeError when there is no GL context. */
export function createMap(options?: MapOptions): MapContextId;
/** Returns whether the map existed. */
export function destroyMap(map: MapContextId): boolean;
/** The engine forgets the map (the library's look-ups of it fail); rendering still works. */
export function loseMap(map: MapContextId): boolean;
export function setCamera(map: MapContextId, camera: CameraUpdate): boolean;
/** undefined for an unknown map. */
export function getCamera(map: MapContextId): Camera | undefined;
export function setBasemap(map: MapContextId, basemap: Basemap): boolean;
/** Basemap, then the library's draw phases 4, 8, 10 and 12 with basemap content between them. */
export function renderFrame(map: MapContextId): FrameResult;
export interface GLErrorReport {
    /** The draw phase (4, 8, 10 or 12) after which GL reported the error. */
    phase: number;
    /** The GL error code (GL_INVALID_OPERATION is 1282, …). */
    error: number;
}

/** The GL errors raised inside the library's draw phases of every frame since the last call. */
export function takeGLErrors(): GLErrorReport[];
/** Live GL object names in the process, kind by kind. */
export interface GLObjectCounts {
  buffers: number;
  textures: number;
  framebuffers: number;
  renderbuffers: number;
  vertexArrays: number;
  programs: number;
  shaders: number;
}
/** Counted only when the counter library (build/libvzglcount.so) is preloaded; null otherwise. */
export function glObjectCounts(): GLObjectCounts | null;
/** Whether a frame was asked for since the last one. */
export function isDisplayRequested(map: MapContextId): boolean;
/** undefined for an unknown map. */
export function readPixels(map: MapContextId): Pixels | undefined;
export function writePNG(map: MapContextId, path: string): boolean;
/** Writes RGBA bytes as a PNG file; throws a TypeError when the bytes are too few. */
export function writePNGData(path: string, width: number, height: number,
                             rgba: Uint8Array | Uint8ClampedArray | Int8Array): boolean;
export function worldToScreen(map: MapContextId, x: number, y: number): Point;
/** A point above the horizon maps to the foot of its far point. */
export function screenToWorld(map: MapContextId, x: number, y: number): Point;
/** undefined for an unknown map. */
export function getMatrices(map: MapContextId): Matrices | undefined;
export function createPixelMap(options: PixelMapOptions): PixelMap;
export function setLogLevel(level: 'debug' | 'info' | 'off'): undefined;
/** Also print every log line to standard error. */
export function setLogEcho(echo: boolean): undefined;
/** Every line written since the last call. */
export function takeLogs(): LogLine[];
