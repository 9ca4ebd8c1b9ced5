// Type declarations of the vazeruvizori module (build/vazeruvizori.node).
//
// A note on missing keys: most options are read without a default, so a key that is left out
// reads as 0, false, "" or an empty list, not as the record's documented initial value. Keys
// whose absence hides the overlay ("visible", "maxZoom", "opacity", …) are required below;
// the others are optional and their comments say what leaving them out means.

/** The map engine's 64-bit map-context identifier, as a BigInt (what `createMap` returns). */
export type MapContextId = bigint;

/**
 * An overlay identifier as an add call returns it: the context's seed × 100000 + a running
 * count shared by every overlay type of the context (100001, 100002, … in the first context).
 */
export type OverlayId = number;

/**
 * A colour text in the engine's order, **alpha first**: "#AARRGGBB" (or "#RRGGBB" opaque,
 * "#ARGB", "#RGB" with each digit doubled), upper or lower case, "#" optional. A web colour
 * "#RRGGBBAA" is read the engine's way (its red as alpha), and names, "rgba(…)" and arrays
 * read as transparent black: build the text with `color(r, g, b, a)` or `color('#RRGGBBAA')`.
 */
export type ColorString = string;

/**
 * A colour text as the engine reads it ("#AARRGGBB", lower case), from channels of 0..255
 * (rounded, clamped into 0..255; alpha defaults to 255, opaque), or from the same as an array.
 * undefined when a channel is not a finite number.
 */
export function color(r: number, g: number, b: number, a?: number): ColorString | undefined;
export function color(rgba: [number, number, number] | [number, number, number, number]): ColorString | undefined;
/**
 * The engine's colour text for a web colour "#RRGGBB", "#RRGGBBAA" (alpha last, as in CSS),
 * "#RGB" or "#RGBA": color('#2563eb80') is '#802563eb'. undefined for any other text.
 */
export function color(web: string): ColorString | undefined;

/**
 * The draw phase of an overlay: 0 → phase 4 (under the coastlines), 1 → phase 8 (over the
 * coastlines, under the graticule), 2 → phase 12 (on top; ground overlays: phase 10). The
 * module maps any other number to phase 8.
 */
export type DrawLevel = 0 | 1 | 2;

/** A script pixel map, as the host's `createPixelMap` makes it (RGBA bytes, rows top first). */
export interface PixelMap {
    readonly width: number;
    readonly height: number;
}

/** The object passed as the listener of an add call. */
export interface OverlayLoadListener {
    /**
     * Called from inside the first frame that draws the overlay after its add, and again after
     * each update: `(identifier, true)`. Looked up at call time, so it may be set later; a
     * listener without it is never called. Exceptions it throws are ignored.
     */
    onVisOverlayLoaded?(overlayId: OverlayId, loaded: boolean): void;
}

/** Options shared by the overlays that report loading: zoom range, phase and order. */
interface LayeredOptions {
    /**
     * Lowest zoom level at which the overlay draws (integer, zoom levels). Missing: 0.
     * A range with minZoom > maxZoom is ignored (the previous range stays).
     */
    minZoom?: number;
    /**
     * Highest zoom level at which the overlay draws (integer, zoom levels). Required:
     * missing reads as 0, which hides the overlay at every zoom above 0.
     */
    maxZoom: number;
    /** Order among the overlays of the same draw phase, ascending (integer). Missing: 0. */
    zIndex?: number;
}

// ─── Heat maps ────────────────────────────────────────────────────────────────────────────

/** One weighted point of a heat map. */
export interface HeatPoint {
    /** Latitude, degrees; clamped to ±85.05 (not a number → −85.05). Missing: 0. */
    lat: number;
    /** Longitude, degrees; clamped to ±180 (not a number → −180). Missing: 0. */
    lng: number;
    /** Weight of the point (no unit). Missing: 1. */
    intensity?: number;
}

/** Options of `addHeatOverlay` / `updateHeatOverlay`. Every key is read at every call. */
export interface HeatOverlayOptions extends LayeredOptions {
    /**
     * The points, or a Float64Array / Float32Array of flat lat, lng, intensity triples (the same
     * overlay). Missing or empty: an empty heat map (nothing drawn, the call still succeeds).
     */
    notes: HeatPoint[] | Float64Array | Float32Array;
    /** Group lengths over "notes", in order; parsed and logged, not used for drawing. Missing: []. */
    nodeIndexes?: number[];
    /** Parsed and logged, not used for drawing (integer). Missing: 0. */
    activeIndex?: number;
    /**
     * Gradient colours from low to high intensity, "#AARRGGBB" (alpha first; `color()` builds
     * them). Missing or empty: the default gradient (transparent blue, blue, cyan, green,
     * yellow, red).
     */
    colors?: ColorString[];
    /**
     * Where each colour starts on the 0..1 intensity scale, one per colour, ascending. Needs
     * at least as many entries as "colors": only as many colours as both lists hold are used,
     * so with colours given and this missing the colour table is transparent and nothing shows.
     */
    colorPoints?: number[];
    /** Entries of the colour table built from the gradient (integer, at most 2048). Missing or below 2: 200. */
    colorMapSize?: number;
    /**
     * Radius of every point's disc, screen pixels (integer, 0..19909). Required: missing reads
     * as 0, which draws nothing.
     */
    radius: number;
    /**
     * Size of the screen grid cell the points are summed into, pixels (integer). Missing or
     * below 1: 2. Larger cells are faster and coarser.
     */
    sample?: number;
    /** Draw phase. Missing: 0 (phase 4, under the coastlines). */
    level?: DrawLevel;
    /** Opacity multiplier, 0..1. Required: missing reads as 0, which draws nothing. */
    opacity: number;
    /** Whether the overlay draws. Required: missing reads as false (hidden). */
    visible: boolean;
    /** Raise the surface into relief by intensity. Missing: false (flat). */
    draw3D?: boolean;
    /** Height of the highest intensity when "draw3D", screen pixels (it keeps its size on screen as the map zooms). Missing: 0 (flat). */
    maxHeight?: number;
    /**
     * Intensity that puts 1 at a point's disc centre. The top colour is where the blurred sum of
     * the discs reaches 1: a lone point of this weight peaks at a share of the gradient (about
     * 0.09 at radius 10, 0.28 at 20, 0.50 at 40, 0.66 at 80), so several close points (or
     * "autoIntensity") are needed for the top colour. Missing: 0 (then, unless "intensityFlag",
     * the data's maximum).
     */
    maxIntensity?: number;
    /** Intensity that takes the bottom colour (used only with "intensityFlag"). Missing: 0. */
    minIntensity?: number;
    /**
     * true: minIntensity..maxIntensity are used as given. false: the range is 0 up to the larger
     * of maxIntensity and the data's largest weight. Missing: false.
     */
    intensityFlag?: boolean;
    /**
     * Scale the colours to the data in view (beyond the engine's options): the densest spot of
     * the view takes the top colour, whatever "maxIntensity" says. The scale is fitted when the
     * weights are computed (a zoom, new data, or a pan out of their margin) and held in between,
     * so panning does not flicker. Missing: false.
     */
    autoIntensity?: boolean;
    /** Grow the heat map in after each add and update. Missing: false. */
    mAnimate?: boolean;
    /** Length of that growth, milliseconds (truncated to an integer); every drawn frame advances it by 20 ms. Missing: 0 (no growth). */
    mAnimateDuration?: number;
}

// ─── Aggregation ──────────────────────────────────────────────────────────────────────────

/** One weighted point of an aggregation overlay. */
export interface AggregationPoint {
    /** Latitude, degrees; clamped to ±85.05 (not a number: −85.05). Missing: 0. */
    lat: number;
    /** Longitude, degrees; clamped to ±180 (not a number: −180). Missing: 0. */
    lng: number;
    /**
     * Weight added to the point's cell (no unit). Missing: 0. A weight that is negative or not a
     * finite number adds nothing (the point still belongs to its cell).
     */
    intensity: number;
}

/**
 * Options of `addAggregationOverlay` / `updateAggregationOverlay`. The record starts all
 * zero, so every missing key means 0 or false. An update may change every option, the cell
 * shape included.
 */
export interface AggregationOverlayOptions {
    /** Cell shape: 0 hexagons, 1 squares (other numbers give hexagons). Missing: 0. */
    type?: 0 | 1;
    /**
     * The points (elements that are no objects are left out), or a Float64Array / Float32Array
     * of flat lat, lng, intensity triples (the same cells). Missing or empty: nothing drawn.
     */
    nodes: AggregationPoint[] | Float64Array | Float32Array;
    /**
     * Inner radius of a cell (centre to edge midpoint), metres at the reference latitude.
     * Required: missing reads as 0. A size (with "gap") that gives no usable grid spacing (0,
     * negative, not a number, or far below a millimetre) builds no cells, with a log line.
     */
    size: number;
    /** Metres added to the radius for the grid spacing (neighbours end 2·gap apart). Missing: 0. */
    gap?: number;
    /** Opacity, 0..1 (values outside are clamped, not a number draws nothing). Required: missing reads as 0. */
    opacity: number;
    /** Whether the overlay draws. Required: missing reads as false (hidden). */
    visibility: boolean;
    /** Lowest zoom level at which the overlay draws (integer). Missing: 0. */
    minZoom?: number;
    /** Highest zoom level at which the overlay draws (integer). Required: missing reads as 0 (hidden above zoom 0). */
    maxZoom: number;
    /** Draw phase (this type's key for what the others call "level"). Missing: 0 (phase 4). */
    displayLevel?: DrawLevel;
    /** Order within the draw phase (integer). Missing: 0. */
    zIndex?: number;
    /**
     * One colour per class of the cells' height ratio (0..1), "#AARRGGBB" (alpha first;
     * `color()` builds them). Required: without colours every cell is transparent.
     */
    colors: ColorString[];
    /**
     * Class boundaries on the height ratio 0..1, ascending. Starting at 0 they are the classes'
     * lower ends, otherwise their upper ends. Missing: []: one class, the first colour.
     */
    colorPoints?: number[];
    /** Extruded, lit columns instead of flat tiles. Missing: false. */
    draw3D?: boolean;
    /** Lower end of the shown range of summed weight (with "rangeFlag"). Missing: 0. */
    minIntensity?: number;
    /**
     * Upper end of the shown range of summed weight (with "rangeFlag"). Missing: 0. A range
     * with equal, swapped or non-finite ends is a step: cells at or above "maxIntensity" get
     * ratio 1, the others 0.
     */
    maxIntensity?: number;
    /** Column height at ratio 0 (only with "draw3D"); 50 is one cell radius. Missing: 0. */
    minHeight?: number;
    /** Column height at ratio 1 (only with "draw3D"); 50 is one cell radius. Missing: 0 (flat columns). */
    maxHeight?: number;
    /**
     * How a cell's intensity ratio (which picks its class and its height) is made: true,
     * (sum − minIntensity) / (maxIntensity − minIntensity) clamped to 0..1; false, the cell's
     * sum over the fullest cell's sum. Missing: false.
     */
    rangeFlag?: boolean;
    /** Columns grow when they appear, after each add and update. Missing: false. */
    mAnimate?: boolean;
    /** Length of that growth in counter units: 20 per drawn frame (integer). Missing: 0 (at once). */
    mAnimateDuration?: number;
    /**
     * Latitude at which metres become world units, clamped to ±85.05. Missing or null: the
     * middle of the points' box. Its "lng" is read and logged only.
     */
    geoReferencePoint?: { lat: number; lng: number } | null;
}

// ─── Arc lines ────────────────────────────────────────────────────────────────────────────

/** One origin–destination pair. */
export interface ArcLineNote {
    /** Start latitude, degrees; clamped to ±85.05. Missing: 0. */
    startLat: number;
    /** Start longitude, degrees; clamped to ±180. Missing: 0. */
    startLng: number;
    /** End latitude, degrees. Missing: 0. */
    endLat: number;
    /** End longitude, degrees. Missing: 0. */
    endLng: number;
    /**
     * Angle between the chord and the arc at its ends, degrees (half the arc's central angle).
     * From −1 to 1 (0 and missing included) the arc is not drawn: there is no straight line
     * (use 2 or more for a nearly straight one); a negative angle draws as its absolute value.
     * Missing: 0.
     */
    arc?: number;
}

/** Options of `addArcLineOverlay` / `updateArcLineOverlay`. Every key is read at every call. */
export interface ArcLineOverlayOptions extends LayeredOptions {
    /**
     * The arcs, or a Float64Array / Float32Array of flat startLat, startLng, endLat, endLng, arc
     * records (the same arcs). Missing or empty: nothing drawn.
     */
    notes: ArcLineNote[] | Float64Array | Float32Array;
    /** Group lengths over "notes"; parsed and logged only. Missing: []. */
    nodeIndexes?: number[];
    /**
     * Colours along each arc, from start to end, "#AARRGGBB" (alpha first; `color()` builds
     * them). Missing or empty: every arc is opaque blue.
     */
    colors?: ColorString[];
    /**
     * Start of each colour on the 0..1 arc length, one per colour, at least as many as
     * "colors": colours without these draw nothing. Missing: [] (fine without colours).
     */
    colorPoints?: number[];
    /** Entries of the colour table (integer). Missing or below 2: 200. */
    colorMapSize?: number;
    /** Draw phase. Missing: 0 (phase 4). */
    level?: DrawLevel;
    /**
     * Line width in 2048ths of the map's height: map height in pixels × mWidth / 2048, the same on
     * screen at every zoom and angle, at least one pixel. Required: missing reads as 0, which draws nothing.
     */
    mWidth: number;
    /** Opacity multiplier, 0..1. Required: missing reads as 0, which draws nothing. */
    opacity: number;
    /** Whether the overlay draws. Required: missing reads as false (hidden). */
    visible: boolean;
    /** Arcs stand up out of the map instead of lying on it. Missing: false. */
    draw3D?: boolean;
    /** A highlight travels along every arc. Missing: false. */
    mAnimate?: boolean;
    /**
     * Time for the highlight to run along an arc, milliseconds (integer): 58 steps per second,
     * one per drawn frame. Missing, 0 or less: no highlight.
     */
    mAnimateDuration?: number;
    /** Length in time of the highlight's tail, milliseconds (integer); at most the whole arc. Missing: 0. */
    mHighlightDuration?: number;
    /** Colour of the highlight, "#AARRGGBB" (alpha first). Missing: "" (transparent black). */
    mAnimateColor?: ColorString;
}

// ─── Scatter plots ────────────────────────────────────────────────────────────────────────

/** One point of a scatter plot. */
export interface ScatterPoint {
    /** Latitude, degrees; clamped to ±85.05. Missing: 0. */
    lat: number;
    /** Longitude, degrees; clamped to ±180. Missing: 0. */
    lng: number;
    /** Colour index (dot style) or image index (bitmap style), integer. Missing: 0. */
    type?: number;
    /** Weight of the point (circle and heat styles). Missing: 0. */
    intensity?: number;
}

/** One image of a bitmap-style scatter plot. */
export interface ScatterImage {
    /** Image kind: 2 is a pixel map; with any other kind on the first image no image is read. */
    type: 2;
    /** The pixel map. */
    uri: PixelMap;
}

/** Options of every scatter style. */
interface ScatterCommonOptions extends LayeredOptions {
    /**
     * The points, or a Float64Array / Float32Array of flat lat, lng, type, intensity records (the
     * same plot; "type" made an integer as `| 0` makes it). Missing or empty: nothing drawn.
     */
    notes: ScatterPoint[] | Float64Array | Float32Array;
    /** Group lengths over "notes"; parsed and logged only. Missing: []. */
    nodeIndexes?: number[];
    /** Draw phase. Missing: 0 (phase 4). */
    level?: DrawLevel;
    /** Parsed and logged, not used for drawing. Missing: 0. */
    activeIndex?: number;
    /** Opacity multiplier, 0..1. Required: missing reads as 0, which draws nothing. */
    opacity: number;
    /** Whether the overlay draws. Required: missing reads as false (hidden). */
    visible: boolean;
    /** Marks stand in 3-D. Missing: false. */
    draw3D?: boolean;
}

/** Dots (style 0), coloured by each point's "type". */
export interface ScatterDotOptions extends ScatterCommonOptions {
    /** Style: 0 dots. Missing: 0. */
    mType?: 0;
    /** Dot radius, screen pixels (integer). Required: missing reads as 0, dots of no size. */
    radius: number;
    /**
     * Dot colours by point "type", at most 32 used, "#AARRGGBB" (alpha first; `color()` builds
     * them). Required: missing reads as [], and a dot without a colour is not drawn.
     */
    colors: ColorString[];
    /** Dots pulse, growing to 6.9 times their radius while they fade, a 60-frame cycle. Missing: false. */
    mAnimate?: boolean;
}

/** Bitmaps (style 1), an image chosen by each point's "type". */
export interface ScatterBitmapOptions extends ScatterCommonOptions {
    /** Style: 1 bitmaps. */
    mType: 1;
    /** Images by point "type", at most 64 used, each up to 1024 pixels a side.
     *  An element that is no readable pixel map keeps its place and its points are not drawn.
     *  Missing: [] (nothing drawn). */
    mBitmaps: ScatterImage[];
    /** Drawn width of every image, screen pixels (integer); images of another size are
     *  stretched to it. Missing: 0. */
    mBitmapWidth?: number;
    /** Drawn height of every image, screen pixels (integer). Missing: 0. */
    mBitmapHeight?: number;
    /** Dot keys, ignored by this style. */
    radius?: number;
    colors?: ColorString[];
    mAnimate?: boolean;
}

/**
 * Circles (style 2) and the heat surface (3), on built-in settings: circles sized by
 * "intensity" (radii 0–30 pixels over 0–2000 or up to the data's largest) in one colour with a
 * light outline; the heat style a diamond of radius 20 pixels per point through the heat map's
 * default gradient.
 */
export interface ScatterIntensityOptions extends ScatterCommonOptions {
    /** Style: 2 circles, 3 heat surface. */
    mType: 2 | 3;
    /** Circles grow in over 60 frames (style 2). Missing: false. */
    mAnimate?: boolean;
    /** Dot keys, ignored by these styles. */
    radius?: number;
    colors?: ColorString[];
}

/** Options of `addScatterOverlay` / `updateScatterOverlay`, by style ("mType"). */
export type ScatterOverlayOptions = ScatterDotOptions | ScatterBitmapOptions | ScatterIntensityOptions;

// ─── Trails ───────────────────────────────────────────────────────────────────────────────

/** One time-stamped point of a track. */
export interface TrailPoint {
    /** Latitude, degrees; clamped to ±85.05. Missing: 0. */
    lat: number;
    /** Longitude, degrees; clamped to ±180. Missing: 0. */
    lng: number;
    /** Time stamp in the overlay's time units, truncated to a 32-bit integer (values beyond ±2^31, such as
     *  milliseconds since 1970, are clamped with a log line: pass times relative to a start of your own).
     *  A track out of order is sorted by time. Missing: 1. */
    time?: number;
}

/** One track. */
export interface TrailNote {
    /**
     * The track's points in any time order (sorted by time when parsed, equal times keeping
     * their order), or a Float64Array / Float32Array of flat lat, lng, time triples (the same track). Missing: no points (the track is skipped).
     */
    trailData: TrailPoint[] | Float64Array | Float32Array;
}

/**
 * Options of `addTrailOverlay` / `updateTrailOverlay`. Several keys have real defaults here
 * (a key of the wrong type takes its default too); the zoom range still has to be given.
 */
export interface TrailOverlayOptions extends LayeredOptions {
    /** The tracks. Missing or empty: nothing drawn. */
    notes: TrailNote[];
    /** Group lengths over "notes"; parsed only. Missing: []. */
    nodeIndexes?: number[];
    /** 0: one moving stretch per track; 1: pulses "mPulseInterval" apart. Other values draw nothing. Missing: 0. */
    type?: 0 | 1;
    /** Draw phase. Missing: 0 (phase 4). */
    level?: DrawLevel;
    /** Time between pulses, time units (integer, read only for type 1). Missing: 200. */
    mPulseInterval?: number;
    /** Opacity multiplier, 0..1. Missing: 1. */
    opacity?: number;
    /** Whether the overlay draws. Missing: true. */
    visible?: boolean;
    /** Ribbon width in 2048ths of the map's height: on a map 1024 px high, 4 gives 2 px; at least 1 px. Missing: 4. */
    mWidth?: number;
    /** Whether the animation clock runs. Missing: true. */
    mAnimate?: boolean;
    /** Time between the head and the tail of a stretch, time units (integer; capital L). Missing: 1000. */
    mHighLightDuration?: number;
    /** Start of the animated time window, time units (integer). Missing: 0. */
    mAnimateStartTime?: number;
    /** End of the animated time window, time units (integer). Missing: 2000. */
    mAnimateEndTime?: number;
    /** Speed: the clock advances by trunc(6 · mPlayRatio) time units per drawn frame. Missing: 1. */
    mPlayRatio?: number;
    /** Colours along a stretch, from head (0) to tail (1), "#AARRGGBB" (alpha first; `color()` builds them).
     *  Missing or empty: an amber head fading out towards the tail. */
    colors?: ColorString[];
    /**
     * Start of each colour on the 0..1 stretch, one per colour: only as many colours as both
     * lists hold are used, so colours without these draw nothing. Missing: [].
     */
    colorPoints?: number[];
    /** Entries of the colour table (integer). Missing or below 2: 200. */
    colorMapSize?: number;
}

// ─── Ground overlays ──────────────────────────────────────────────────────────────────────

/** The image of a ground overlay. */
export interface GroundIcon {
    /** Image kind: 2 is a pixel map in "uri"; any other kind gives no image. */
    type: 2;
    /** The pixel map (rows top first, RGBA with premultiplied colours blend best). */
    uri: PixelMap;
}

/** Edges of the image on the map (boundsType 0), degrees. Each is clamped like a point. */
export interface GroundEdgeBounds {
    /** Western edge, longitude in degrees. Missing: 0. */
    left: number;
    /** Northern edge, latitude in degrees. Missing: 0. */
    top: number;
    /** Eastern edge, longitude in degrees. Missing: 0. */
    right: number;
    /** Southern edge, latitude in degrees. Missing: 0. */
    bottom: number;
}

/** Position, scale and anchor of the image (boundsType 1). */
export interface GroundPositionBounds {
    /** The point the anchor sits on, degrees. */
    position: { lat: number; lng: number };
    /**
     * Zoom level at which one image pixel covers one screen pixel (at density 1; the map's
     * density divides the size). Missing: 0 (an image the size of a continent per pixel).
     */
    scaleLevel: number;
    /** Fraction of the image's width, from its left edge, that sits on the position. Missing: 0.5. */
    anchorX?: number;
    /** Fraction of the image's height, from its top edge, that sits on the position. Missing: 0.5. */
    anchorY?: number;
}

interface GroundCommonOptions {
    /** The image. Missing on add: the overlay has no image and draws nothing; missing on update: the image is kept. */
    icon?: GroundIcon;
    /** Whether the overlay draws. Missing: true. */
    visible?: boolean;
    /** Opacity multiplier: above 1 draws opaque, negative or not a number draws nothing. Missing: 1. */
    alpha?: number;
    /** Order among the overlays of the same draw phase (integer). Missing: 0. */
    zIndex?: number;
    /** Draw phase: 0 → 4, 1 → 8, 2 → 10. Missing: 1 (phase 8). */
    level?: DrawLevel;
}

/** Ground overlay pinned by its edges. */
export interface GroundEdgeOptions extends GroundCommonOptions {
    /** 0: "bounds" are edges. Missing: 0. */
    boundsType?: 0;
    bounds: GroundEdgeBounds;
}

/** Ground overlay pinned by a position with scale and anchor; needs an image to be sized. */
export interface GroundPositionOptions extends GroundCommonOptions {
    /** 1: "bounds" are a position with a scale. */
    boundsType: 1;
    bounds: GroundPositionBounds;
}

/** Options of `addGroundOverlay` / `updateGroundOverlay`. */
export type GroundOverlayOptions = GroundEdgeOptions | GroundPositionOptions;

// ─── Module functions ─────────────────────────────────────────────────────────────────────
// An add returns the new identifier, −1 when the overlay could not be added, and undefined
// when the map or its visualisation context is missing. An update returns the identifier,
// −1 for an identifier the map does not know, undefined when the map or context is missing.
// Nothing throws; failures are logged.

/** Creates the map's visualisation context and registers its frame callback. A second init keeps the first context. */
export function init(mapContextId: MapContextId): undefined;
/** Clears the frame callback and drops the context with every overlay in it. */
export function destroy(mapContextId: MapContextId): undefined;
/**
 * Draws one draw phase of the map's overlays into the bound framebuffer, as the engine's
 * callback would: 16 column-major values in each matrix (more are ignored). Returns whether
 * something was drawn; false without a context. Asks for no further frame.
 */
export function render(mapContextId: MapContextId, callbackType: number, projection: ArrayLike<number>,
                       view: ArrayLike<number>, width: number, height: number, unitsPerPixel: number): boolean;

export function addHeatOverlay(mapContextId: MapContextId, options: HeatOverlayOptions,
                               listener?: OverlayLoadListener): OverlayId | undefined;
export function updateHeatOverlay(mapContextId: MapContextId, overlayId: OverlayId,
                                  options: HeatOverlayOptions): OverlayId | undefined;
export function removeHeatOverlay(mapContextId: MapContextId, overlayId: OverlayId): undefined;

export function addTrailOverlay(mapContextId: MapContextId, options: TrailOverlayOptions,
                                listener?: OverlayLoadListener): OverlayId | undefined;
export function updateTrailOverlay(mapContextId: MapContextId, overlayId: OverlayId,
                                   options: TrailOverlayOptions): OverlayId | undefined;
export function removeTrailOverlay(mapContextId: MapContextId, overlayId: OverlayId): undefined;

/** Adds a ground overlay; ground overlays have no listener. */
export function addGroundOverlay(mapContextId: MapContextId, options: GroundOverlayOptions): OverlayId | undefined;
/** Moves, restyles or replaces the image of a ground overlay; returns nothing in every case. */
export function updateGroundOverlay(mapContextId: MapContextId, overlayId: OverlayId,
                                    options: GroundOverlayOptions): undefined;
export function removeGroundOverlay(mapContextId: MapContextId, overlayId: OverlayId): undefined;

export function addAggregationOverlay(mapContextId: MapContextId, options: AggregationOverlayOptions,
                                      listener?: OverlayLoadListener): OverlayId | undefined;
export function updateAggregationOverlay(mapContextId: MapContextId, overlayId: OverlayId,
                                         options: AggregationOverlayOptions): OverlayId | undefined;
export function removeAggregationOverlay(mapContextId: MapContextId, overlayId: OverlayId): undefined;

export function addArcLineOverlay(mapContextId: MapContextId, options: ArcLineOverlayOptions,
                                  listener?: OverlayLoadListener): OverlayId | undefined;
export function updateArcLineOverlay(mapContextId: MapContextId, overlayId: OverlayId,
                                     options: ArcLineOverlayOptions): OverlayId | undefined;
export function removeArcLineOverlay(mapContextId: MapContextId, overlayId: OverlayId): undefined;

export function addScatterOverlay(mapContextId: MapContextId, options: ScatterOverlayOptions,
                                  listener?: OverlayLoadListener): OverlayId | undefined;
export function updateScatterOverlay(mapContextId: MapContextId, overlayId: OverlayId,
                                     options: ScatterOverlayOptions): OverlayId | undefined;
export function removeScatterOverlay(mapContextId: MapContextId, overlayId: OverlayId): undefined;

// ─── Picking ──────────────────────────────────────────────────────────────────────────────

interface PickBase {
    /** The overlay identifier its add returned. */
    id: OverlayId;
    /** Pixels from the point to the object's drawn shape; 0 under the point. */
    distance: number;
}
export interface AggregationPick extends PickBase {
    type: 'aggregation';
    /** The cell's column and row in the overlay's grid. */
    column: number;
    row: number;
    /** The cell's centre. */
    lat: number;
    lng: number;
    /** Points in the cell and their summed "intensity". */
    count: number;
    weight: number;
    /** Index into "colorPoints" of the class the cell is coloured by; −1 for none. */
    colorClass: number;
}
export interface ScatterPick extends PickBase {
    type: 'scatter';
    /** The point's position among the notes read (holes in a sparse array are not counted). */
    index: number;
    lat: number;
    lng: number;
    intensity: number;
}
export interface ArcLinePick extends PickBase {
    type: 'arcLine';
    /** The arc's position in "notes". */
    index: number;
    /** Along the arc: 0 at its start, 1 at its end. */
    position: number;
}
export interface TrailPick extends PickBase {
    type: 'trail';
    /** The track's position in "notes". */
    index: number;
    /** The track's time at the picked place, in the units of its "time" values. */
    time: number;
}
export interface HeatPick extends PickBase {
    type: 'heat';
    /** 0..1: the blurred intensity the surface is coloured by at that pixel. */
    intensity: number;
}
export interface GroundPick extends PickBase {
    type: 'ground';
    /** The image pixel under the point, from its top-left corner. */
    pixelX: number;
    pixelY: number;
}
export type PickResult = AggregationPick | ScatterPick | ArcLinePick | TrailPick | HeatPick | GroundPick;

/**
 * What the last frame drew at screen point (x, y), pixels from the top-left corner: the object
 * on top (by draw phase, then zIndex, then the order drawn), or null where nothing was drawn.
 * Hidden overlays, overlays outside their zoom range and objects off the screen are never
 * answered. undefined without map or context; null (and a log line) for coordinates that are
 * not finite numbers, off the screen, before the first frame, or inside a frame (from a load
 * listener).
 */
export function pickOverlay(mapContextId: MapContextId, x: number, y: number): PickResult | null | undefined;
/**
 * With a radius (pixels, 0..4096): every object drawn within it, nearest first (ties: the one
 * on top first), at most 256.
 */
export function pickOverlay(mapContextId: MapContextId, x: number, y: number, radius: number): PickResult[] | null | undefined;
