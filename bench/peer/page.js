'use strict';
// The peer's side of bench/peer.bench.js: one deck.gl Deck on a canvas of the bench's size with
// antialiasing off and its animation loop stopped, so that only the frames the bench asks for are
// drawn. Scene data arrives as Float64Arrays from the bench's loopback server, the same numbers
// the library is given; layers read them by index, so no objects are made for the points.
(() => {
  let deck = null, gl = null, current = null;
  const pixel = new Uint8Array(4);

  // '#AARRGGBB', as the library's options write colours, to deck's [r, g, b, a].
  const rgba = (hex) => {
    const v = parseInt(hex.slice(1), 16) >>> 0;
    return [(v >>> 16) & 255, (v >>> 8) & 255, v & 255, (v >>> 24) & 255];
  };

  // Our camera to deck's: deck's world is 512 px at zoom 0, ours 256, so one level lower.
  const viewState = (c) => ({ longitude: c.lng, latitude: c.lat, zoom: c.zoom - 1, pitch: c.tilt || 0, bearing: 0 });

  function init({ width, height }) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    document.body.appendChild(canvas);
    return new Promise((resolve, reject) => {
      deck = new window.deck.Deck({
        canvas, width, height, useDevicePixels: false, controller: false,
        viewState: viewState({ lat: 0, lng: 0, zoom: 2 }), layers: [],
        deviceProps: { type: 'webgl', webgl: { antialias: false, preserveDrawingBuffer: true } },
        onError: (e) => reject(e),
        onLoad: () => {
          deck.animationLoop.stop();
          gl = canvas.getContext('webgl2');
          const info = gl.getExtension('WEBGL_debug_renderer_info');
          resolve({
            renderer: info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER),
            vendor: info ? gl.getParameter(info.UNMASKED_VENDOR_WEBGL) : gl.getParameter(gl.VENDOR),
            version: gl.getParameter(gl.VERSION), deck: window.deck.VERSION,
            antialias: gl.getContextAttributes().antialias, width: gl.drawingBufferWidth, height: gl.drawingBufferHeight,
          });
        },
      });
    });
  }

  // One layer per scene kind, with the library's options translated to deck's props.
  const MAKERS = {
    heat(a, o) {
      return new window.deck.HeatmapLayer({
        id: 'heat', data: { length: a.length / 3 },
        getPosition: (_, { index }) => [a[3 * index], a[3 * index + 1]],
        getWeight: (_, { index }) => a[3 * index + 2],
        radiusPixels: o.radius, colorRange: o.colors.map(rgba), aggregation: 'SUM',
        // Recompute at once on a zoom, so the zoom frame holds the recompute.
        debounceTimeout: 0,
      });
    },
    hexagon(a, o) {
      const weight = (_, { index }) => a[3 * index + 2];
      return new window.deck.HexagonLayer({
        id: 'hexagon', data: { length: a.length / 3 },
        getPosition: (_, { index }) => [a[3 * index], a[3 * index + 1]],
        getColorWeight: weight, colorAggregation: 'SUM', getElevationWeight: weight, elevationAggregation: 'SUM',
        radius: o.radius, coverage: o.coverage, extruded: true, elevationRange: [0, o.maxHeight], elevationScale: 1,
        colorDomain: [o.minIntensity, o.maxIntensity], elevationDomain: [o.minIntensity, o.maxIntensity],
        colorRange: o.colors.map(rgba), gpuAggregation: false,
      });
    },
    dots(a, o) {
      const colours = o.colors.map(rgba);
      return new window.deck.ScatterplotLayer({
        id: 'dots', data: { length: a.length / 3 },
        getPosition: (_, { index }) => [a[3 * index], a[3 * index + 1]],
        getFillColor: (_, { index }) => colours[a[3 * index + 2] % colours.length],
        getRadius: o.radius, radiusUnits: 'pixels', stroked: false, filled: true,
      });
    },
    arcs(a, o) {
      const [from, to] = o.colors.map(rgba);
      return new window.deck.ArcLayer({
        id: 'arcs', data: { length: a.length / 4 },
        getSourcePosition: (_, { index }) => [a[4 * index], a[4 * index + 1]],
        getTargetPosition: (_, { index }) => [a[4 * index + 2], a[4 * index + 3]],
        getSourceColor: from, getTargetColor: to, getWidth: o.width, widthUnits: 'pixels', numSegments: o.segments,
      });
    },
    trails(a, o, time) {
      if (!current || current.a !== a) {
        const n = o.tracks, m = o.samples;
        const paths = new Array(n), times = new Array(n);
        for (let t = 0; t < n; t++) {
          const p = new Array(m), s = new Array(m);
          for (let i = 0; i < m; i++) {
            const k = 3 * (t * m + i);
            p[i] = [a[k], a[k + 1]];
            s[i] = a[k + 2];
          }
          paths[t] = p;
          times[t] = s;
        }
        o.paths = paths;
        o.times = times;
      }
      // Data and accessors kept from frame to frame, so a new clock changes only currentTime.
      if (!o.props) {
        o.props = {
          id: 'trails', data: { length: o.tracks },
          getPath: (_, { index }) => o.paths[index], getTimestamps: (_, { index }) => o.times[index],
          getColor: rgba(o.color), getWidth: o.width, widthUnits: 'pixels', trailLength: o.trailLength, fadeTrail: true,
        };
      }
      return new window.deck.TripsLayer({ ...o.props, currentTime: time });
    },
  };

  // What the stopped loop would do for a frame: update the layers, then draw, here always.
  function draw() {
    deck.layerManager.updateLayers();
    deck.redraw('bench');
    gl.finish();
    const read = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING);
    if (read) gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    if (read) gl.bindFramebuffer(gl.READ_FRAMEBUFFER, read);
  }

  async function load({ kind, url, options, camera, time }) {
    const a = new Float64Array(await (await fetch(url)).arrayBuffer());
    current = null;
    deck.setProps({ layers: [] });
    draw();
    const t0 = performance.now();
    const layer = MAKERS[kind](a, options, time);
    current = { kind, a, options };
    deck.setProps({ viewState: viewState(camera), layers: [layer] });
    draw();
    return { ms: performance.now() - t0, values: a.length };
  }

  // One timed frame: the camera (and the trails' clock) set, layers updated, drawn, finished and
  // one pixel read back. settle: the heat map recomputes its weights only on a timer after a zoom
  // (however short its debounce), so the frame after that timer is timed too and added; the wait
  // for the timer itself is not counted.
  async function frame({ camera, time, settle }) {
    let t0 = performance.now();
    const props = { viewState: viewState(camera) };
    if (current.kind === 'trails') props.layers = [MAKERS.trails(current.a, current.options, time)];
    deck.setProps(props);
    draw();
    let spent = performance.now() - t0;
    if (settle) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      t0 = performance.now();
      draw();
      spent += performance.now() - t0;
    }
    return spent;
  }

  // Screen positions of [lng, lat] pairs under the current camera, top-left origin.
  const project = (points) => points.map((p) => deck.getViewports()[0].project(p));

  // Cells of the peer's hexagon layer (its aggregator's bins), to set beside ours.
  const cells = () => {
    const layer = deck.layerManager.getLayers().find((l) => l.state && l.state.aggregator);
    return layer ? layer.state.aggregator.binCount : null;
  };

  const image = () => deck.getCanvas ? deck.getCanvas().toDataURL('image/png') : document.querySelector('canvas').toDataURL('image/png');

  window.peer = { init, load, frame, project, cells, image, ready: true };
})();
