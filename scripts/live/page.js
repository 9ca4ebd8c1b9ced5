'use strict';
// The live page: one frame request in flight; input that arrives meanwhile is merged into
// the next request. window.live exposes the state to the browser test.
(function () {
  const canvas = document.getElementById('map');
  const ctx = canvas.getContext('2d');
  const stage = document.getElementById('stage');
  const live = window.live = { frames: 0, lastMs: NaN, camera: null, status: null, glErrors: 0, inFlight: false };
  let pending = { pan: [0, 0], zoom: 0, zoomAt: null, rotate: 0, tilt: 0, camera: null, overlays: [], tap: null };
  let dirty = true;
  let animating = false;
  const waiters = [];

  function size() {
    return { width: Math.max(64, Math.floor(stage.clientWidth)), height: Math.max(64, Math.floor(stage.clientHeight)) };
  }

  function request() {
    if (live.inFlight || !(dirty || animating)) return;
    const body = { ...size(), ...pending };
    pending = { pan: [0, 0], zoom: 0, zoomAt: null, rotate: 0, tilt: 0, camera: null, overlays: [], tap: null };
    dirty = false;
    live.inFlight = true;
    fetch('/api/frame', { method: 'POST', body: JSON.stringify(body) }).then(async (res) => {
      if (!res.ok) throw new Error(await res.text());
      const w = Number(res.headers.get('x-width')), h = Number(res.headers.get('x-height'));
      const bytes = new Uint8ClampedArray(await res.arrayBuffer());
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      ctx.putImageData(new ImageData(bytes, w, h), 0, 0);
      live.lastMs = Number(res.headers.get('x-frame-ms'));
      live.camera = JSON.parse(res.headers.get('x-camera'));
      live.status = JSON.parse(res.headers.get('x-status'));
      live.glErrors += Number(res.headers.get('x-gl-errors'));
      animating = res.headers.get('x-needs-display') === '1';
      live.frames++;
      document.getElementById('frame-ms').textContent = live.lastMs.toFixed(1);
      const c = live.camera;
      document.getElementById('camera').textContent =
        `${c.lat.toFixed(3)}, ${c.lng.toFixed(3)} · zoom ${c.zoom.toFixed(2)} · rotate ${c.rotate.toFixed(0)}° · tilt ${c.tilt.toFixed(0)}°`;
    }).catch((e) => {
      document.getElementById('frame-ms').textContent = 'error: ' + e.message;
    }).finally(() => {
      live.inFlight = false;
      for (const w of waiters.splice(0)) w();
      request();
    });
  }

  function change(fn) {
    fn(pending);
    dirty = true;
    request();
  }

  // Resolves after a frame that was requested after this call has arrived.
  live.nextFrame = () => new Promise((resolve) => {
    const target = live.frames + (live.inFlight ? 2 : 1);
    const check = () => (live.frames >= target && !live.inFlight ? resolve() : waiters.push(check));
    dirty = true;
    check();
    request();
  });
  // Resolves when no input is pending and no request is in flight (an animation may go on).
  live.idle = () => new Promise((resolve) => {
    const check = () => (!live.inFlight && !dirty ? resolve() : waiters.push(check));
    check();
  });
  live.animating = () => animating;
  // Resolves once n more frames have arrived (an animation keeps them coming).
  live.frameCount = (n) => new Promise((resolve) => {
    const target = live.frames + n;
    const check = () => (live.frames >= target ? resolve() : waiters.push(check));
    check();
    request();
  });

  // Hover: what the library drew under the pointer in the frame shown, in a tooltip. One pick
  // in flight; a move meanwhile is asked for when it returns.
  const tip = document.getElementById('tip');
  let hoverAt = null, picking = false;
  const FIELDS = {
    aggregation: ['column', 'row', 'count', 'weight', 'colorClass', 'lat', 'lng'],
    scatter: ['index', 'intensity', 'lat', 'lng'],
    arcLine: ['index', 'position'],
    trail: ['index', 'time'],
    heat: ['intensity'],
    ground: ['pixelX', 'pixelY'],
  };
  const shown = (v) => (Number.isInteger(v) ? String(v) : Number(v).toFixed(Math.abs(v) < 10 ? 4 : 1));
  function showTip(hit, x, y) {
    live.hover = hit;
    if (!hit) { tip.style.display = 'none'; return; }
    const rows = [['overlay', `${hit.overlay || '?'} #${hit.id}`], ['type', hit.type],
      ...(FIELDS[hit.type] || []).map((k) => [k, shown(hit[k])])];
    tip.innerHTML = rows.map(([k, v]) => `<div><b>${k}</b> ${v}</div>`).join('');
    tip.dataset.type = hit.type;
    const r = stage.getBoundingClientRect();
    tip.style.display = 'block';
    tip.style.left = `${Math.min(x + 14, r.width - tip.offsetWidth - 4)}px`;
    tip.style.top = `${Math.min(y + 14, r.height - tip.offsetHeight - 4)}px`;
  }
  function hover() {
    if (picking || !hoverAt) return;
    const [x, y] = hoverAt;
    hoverAt = null;
    picking = true;
    fetch('/api/pick', { method: 'POST', body: JSON.stringify({ x, y }) }).then((r) => r.json())
      .then((hit) => showTip(hit, x, y)).catch(() => showTip(null))
      .finally(() => { picking = false; live.picks = (live.picks || 0) + 1; hover(); });
  }
  live.hoverAt = (x, y) => { hoverAt = [x, y]; hover(); };

  // Pointer: drag pans; shift-drag or the right button rotates and tilts; a press that does
  // not move is a tap, which marks the object under it.
  let drag = null;
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointerdown', (e) => {
    drag = { x: e.clientX, y: e.clientY, x0: e.clientX, y0: e.clientY, turn: e.shiftKey || e.button === 2 };
    canvas.setPointerCapture(e.pointerId);
    canvas.classList.add('dragging');
  });
  canvas.addEventListener('pointermove', (e) => {
    const r = canvas.getBoundingClientRect();
    if (!drag) {
      live.hoverAt(e.clientX - r.left, e.clientY - r.top);
      return;
    }
    showTip(null);
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    drag.x = e.clientX;
    drag.y = e.clientY;
    change((p) => {
      if (drag.turn) { p.rotate += dx * 0.3; p.tilt -= dy * 0.25; } else { p.pan[0] += dx; p.pan[1] += dy; }
    });
  });
  const end = (e) => {
    if (drag && e && e.type === 'pointerup' && Math.hypot(e.clientX - drag.x0, e.clientY - drag.y0) < 4) {
      const r = canvas.getBoundingClientRect();
      const at = [e.clientX - r.left, e.clientY - r.top];
      change((p) => { p.tap = at; });
    }
    drag = null;
    canvas.classList.remove('dragging');
  };
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);
  canvas.addEventListener('pointerleave', () => { if (!drag) showTip(null); });
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = canvas.getBoundingClientRect();
    const unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1;
    change((p) => {
      p.zoom += Math.max(-2, Math.min(2, -e.deltaY * unit / 400));
      p.zoomAt = [e.clientX - r.left, e.clientY - r.top];
    });
  }, { passive: false });

  const button = (id, fn) => document.getElementById(id).addEventListener('click', () => change(fn));
  button('rotate-left', (p) => { p.rotate -= 15; });
  button('rotate-right', (p) => { p.rotate += 15; });
  button('tilt-up', (p) => { p.tilt += 10; });
  button('tilt-down', (p) => { p.tilt -= 10; });
  button('zoom-in', (p) => { p.zoom += 1; });
  button('zoom-out', (p) => { p.zoom -= 1; });
  button('reset', (p) => { p.camera = { rotate: 0, tilt: 0 }; });

  // The side panel, built from the server's list of overlay types and their controls.
  function overlayChange(type, patch) {
    change((p) => {
      const o = p.overlays.find((x) => x.type === type) || (p.overlays.push({ type, values: {} }), p.overlays[p.overlays.length - 1]);
      if ('on' in patch) o.on = patch.on;
      Object.assign(o.values, patch.values || {});
    });
  }

  function control(type, c, value) {
    const id = `${type}-${c.key}`;
    const label = document.createElement('label');
    if (c.kind === 'checkbox') {
      label.innerHTML = `<input type="checkbox" id="${id}"> ${c.label}`;
      const input = label.querySelector('input');
      input.checked = Boolean(value);
      input.addEventListener('change', () => overlayChange(type, { values: { [c.key]: input.checked } }));
    } else if (c.kind === 'select') {
      label.innerHTML = `${c.label}<br><select id="${id}"></select>`;
      const select = label.querySelector('select');
      for (const [v, text] of c.choices) select.add(new Option(text, String(v)));
      select.value = String(value);
      select.addEventListener('change', () => overlayChange(type, { values: { [c.key]: Number(select.value) } }));
    } else {
      label.innerHTML = `${c.label} <span class="value"></span><input type="range" id="${id}" min="${c.min}" max="${c.max}" step="${c.step}">`;
      const input = label.querySelector('input');
      const shown = label.querySelector('.value');
      input.value = String(value);
      shown.textContent = input.value;
      input.addEventListener('input', () => {
        shown.textContent = input.value;
        overlayChange(type, { values: { [c.key]: Number(input.value) } });
      });
    }
    return label;
  }

  fetch('/api/types').then((r) => r.json()).then(({ types, status }) => {
    const box = document.getElementById('overlays');
    for (const t of types) {
      const s = status.overlays[t.type];
      const set = document.createElement('fieldset');
      set.innerHTML = `<legend><label class="toggle"><input type="checkbox" id="toggle-${t.type}"> ${t.label}</label></legend>
        <div class="about">${t.about}</div>`;
      const toggle = set.querySelector('input');
      toggle.checked = s.on;
      toggle.addEventListener('change', () => overlayChange(t.type, { on: toggle.checked }));
      for (const c of t.controls) set.appendChild(control(t.type, c, s.values[c.key]));
      box.appendChild(set);
    }
    live.types = types.map((t) => t.type);
    live.ready = true;
    request();
  });
  window.addEventListener('resize', () => change(() => {}));
})();
