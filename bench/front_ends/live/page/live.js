// The live panel's page: draws what the server pushes (the panel picture, the
// timeline, the variables and readings, the sound) and sends the user's
// commands back. Everything comes from the server that served this page.
'use strict';

const $ = (id) => document.getElementById(id);
const CHART_SECONDS = 30;
const MAX_LATENCY = 0.2;       // seconds from a tick to the speaker at most: later chunks are dropped
const AUDIO_START_LEAD = 0.06; // a little slack for the tick pacing's jitter

// What the tests and the benchmark read; the page itself does not depend on it.
const stats = { tick: -1, pictures: 0, audioFrames: 0, audioPeak: 0, audioDropped: 0, audioHeld: 0, scheduled: 0,
                outputPeak: 0, audioLatency: 0, outputLatency: 0, errors: [], bytes: 0 };
window.liveStats = stats;

let socket = null;
let role = null;                 // 'drive' or 'watch', as the server says; null while not connected
let tickRate = 18;
let margin = 0;                  // the picture's margin around the panel, as the server says
let state = null;
const timeline = [];             // entries as sent: {kind, tick, module, text, and the kind's fields}
const modules = new Set();
const history = [];              // per state: {tick, readings: {token: value}, variables: {name: value}}

// ---- connection ----------------------------------------------------------

// A shared panel's link carries its token; the WebSocket brings the same one
// (the cookie would do, but two pages of one browser may hold two roles).
const token = new URLSearchParams(location.search).get('token');
const RETRY_MS = [500, 1000, 2000, 4000];
let retries = 0;

function connect() {
  socket = new WebSocket(`ws://${location.host}/ws` + (token ? `?token=${encodeURIComponent(token)}` : ''));
  socket.binaryType = 'arraybuffer';
  let opened = false;
  socket.onopen = () => { opened = true; retries = 0; };
  socket.onclose = () => {
    // Whatever it showed is stale now: nothing here can work until the server is back.
    role = null;
    stats.connected = false;
    // Never opened: no server, or one that turned this page away (it has its pages already).
    setConnection('closed', opened ? 'the server is gone: trying again' : 'no connection to the server: trying again');
    $('mode').textContent = 'not running';
    applyRole();
    setTimeout(connect, RETRY_MS[Math.min(retries++, RETRY_MS.length - 1)]);
  };
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      stats.bytes += event.data.length;
      onMessage(JSON.parse(event.data));
    } else {
      stats.bytes += event.data.byteLength;
      onFrame(event.data);
    }
  };
}

function setConnection(cls, text) {
  const el = $('connection');
  el.className = 'status ' + cls;
  el.textContent = text;
}

function send(message) {
  if (role === 'drive' && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}
window.liveSend = send;  // lets a test send what the controls never would

function onMessage(m) {
  switch (m.type) {
    case 'hello':
      tickRate = m.tickRate;
      margin = m.margin || 0;
      role = m.role;
      stats.connected = true;
      setConnection('open', role === 'watch' ? 'connected, watching' : 'connected');
      break;
    case 'timeline': addTimeline(m.from, m.events); break;
    case 'changed': changeTimeline(m.events); break;
    case 'state': onState(m); break;
    case 'error': showError(m.message); break;
    case 'scenario': download('live-scenario.txt', m.text); break;
  }
}

function onFrame(buffer) {
  const view = new DataView(buffer);
  const kind = String.fromCharCode(view.getUint8(0));
  if (kind === 'P') drawPicture(view.getUint32(4, true), view.getUint32(8, true), new Uint8Array(buffer, 12));
  else if (kind === 'A') playAudio(view.getUint32(4, true), view.getUint32(8, true), buffer.slice(12));
}

function showError(text) {
  stats.errors.push(text);
  const li = document.createElement('li');
  li.textContent = text;
  const list = $('errors');
  list.prepend(li);
  while (list.children.length > 5) list.lastChild.remove();
  setTimeout(() => li.remove(), 15000);
}

// ---- panel picture --------------------------------------------------------

let picture = null;  // ImageData of the last picture

function drawPicture(width, height, rgb) {
  stats.pictures++;
  const image = new ImageData(width, height);
  for (let i = 0, j = 0; i < width * height; i++, j += 3) {
    image.data[4 * i] = rgb[j];
    image.data[4 * i + 1] = rgb[j + 1];
    image.data[4 * i + 2] = rgb[j + 2];
    image.data[4 * i + 3] = 255;
  }
  picture = image;
  const real = $('panel');
  if (real.width !== width || real.height !== height) {
    real.width = width;
    real.height = height;
  }
  real.getContext('2d').putImageData(image, 0, 0);
  drawZoom();
}

function drawZoom() {
  if (!picture) return;
  const zoom = Number($('zoom').value);
  const canvas = $('panel-zoom');
  // The canvas has the panel's pixels; CSS enlarges it without smoothing.
  canvas.width = picture.width;
  canvas.height = picture.height;
  canvas.style.width = `${picture.width * zoom}px`;
  canvas.style.height = `${picture.height * zoom}px`;
  canvas.getContext('2d').putImageData(picture, 0, 0);
}

function panelPixel(canvas, event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  return [Math.min(Math.max(x, 0), canvas.width - 1), Math.min(Math.max(y, 0), canvas.height - 1)];
}

// The real-size picture is small: a click meant only to focus it would land
// on a gauge. While it is not focused, a click on it focuses it and goes no
// further; once it is, clicks reach the panel. The zoomed picture is where
// one works, and every click there goes through.
const REAL_TITLE = { focused: 'real size: a click goes to the panel', unfocused: 'real size: click to focus, then click the panel' };
let realFocusedAtPress = false;
$('panel').addEventListener('pointerdown', () => { realFocusedAtPress = document.activeElement === $('panel'); });
$('panel').addEventListener('focus', () => { $('panel').title = REAL_TITLE.focused; });
$('panel').addEventListener('blur', () => { $('panel').title = REAL_TITLE.unfocused; });
$('panel').title = REAL_TITLE.unfocused;

for (const id of ['panel', 'panel-zoom']) {
  const canvas = $(id);
  canvas.addEventListener('click', (event) => {
    if (id === 'panel' && !realFocusedAtPress) return;
    if (role !== 'drive') return;
    const [x, y] = panelPixel(canvas, event);
    send({ type: 'click', x, y });
  });
  canvas.addEventListener('mousemove', (event) => {
    const [x, y] = panelPixel(canvas, event);
    const gauge = state && state.gauges.find((g) => x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height);
    // The pixel as a scenario's `click panel` and the timeline name it: the panel's, without the margin.
    $('hover').textContent = `panel ${x - margin}, ${y - margin}` + (gauge ? ` ${gauge.alias} (${x - gauge.x}, ${y - gauge.y})` : '');
  });
}
$('zoom').addEventListener('change', drawZoom);

// ---- state: controls -----------------------------------------------------

// The server sends the whole state once, then what changed: fields, each
// list's entries new or changed, and the keys of those gone ("<list>Gone").
const LISTS = [['gauges', 'alias', 'gauges'], ['variables', 'name', 'variables'], ['readings', 'token', 'readings']];

function mergeState(m) {
  if (m.full || !state) state = { gauges: [], variables: [], readings: [] };
  for (const [field, value] of Object.entries(m)) {
    if (!LISTS.some(([list]) => field === list || field === `${list}Gone`)) state[field] = value;
  }
  for (const [list, key, table] of LISTS) {
    const entries = state[list];
    for (const entry of m[list] || []) {
      const at = entries.findIndex((e) => e[key] === entry[key]);
      if (at >= 0) entries[at] = entry; else entries.push(entry);
    }
    for (const gone of m[`${list}Gone`] || []) {
      const at = entries.findIndex((e) => e[key] === gone);
      if (at >= 0) entries.splice(at, 1);
      const row = $(table).tBodies[0].querySelector(`tr[data-key="${CSS.escape(String(gone))}"]`);
      if (row) row.remove();
    }
  }
  return state;
}

function onState(message) {
  const m = mergeState(message);
  stats.tick = m.tick;
  // Silence is not sent: a tick with no sound is a quiet one.
  if (lastAudioTick < m.tick) stats.audioPeak = 0;
  // The tick is the last one run: none yet after a reload while paused.
  $('clock').textContent = m.tick < 0 ? 'nothing run yet: tick 0 is next' : `tick ${m.tick} (${(m.tick / tickRate).toFixed(2)} s)`;
  $('mode').textContent = m.paused ? 'paused' : `running at ${speedText(m.speed)}`;
  $('pause').textContent = m.paused ? 'Run' : 'Pause';
  for (const b of document.querySelectorAll('button.speed')) b.classList.toggle('active', Number(b.dataset.speed) === m.speed);
  if (document.activeElement !== $('engine')) $('engine').checked = m.engine;
  renderGauges(m.gauges);
  renderVariables(m.variables);
  renderReadings(m.readings);
  renderBuild(m.build);
  applyRole();
  showSoundStatus();
  if (m.tick >= 0) record(m);
  else { history.length = 0; drawChart(); }
}

// With --watch: the last rebuild, and a failed one's first lines (as text).
function renderBuild(build) {
  $('build').hidden = !build;
  if (!build) return;
  $('build-status').textContent = build.text;
  $('build-status').dataset.state = build.state;
  $('build-output').hidden = !build.output;
  $('build-output').textContent = build.output;
}

// What sends a command works only while connected, and never on a page
// that watches; the sound, the zoom and the filter are the page's own.
const OWN_CONTROLS = new Set(['sound-start', 'mute', 'zoom', 'module-filter']);

function applyRole() {
  const drives = role === 'drive';
  document.body.classList.toggle('watching', role === 'watch');
  for (const el of document.querySelectorAll('#controls button, #controls input, #controls select')) {
    if (OWN_CONTROLS.has(el.id)) continue;
    // A reading the engine model drives stays locked however the page may drive.
    if (!drives) el.disabled = true;
    else if (!el.closest('#readings')) el.disabled = false;
    else el.disabled = !!state?.readings.find((r) => el.closest('tr').dataset.key === String(r.token))?.driven;
  }
}

const speedText = (speed) => `${speed === 0.25 ? '¼' : speed}×`;

function rowFor(tbody, key, build) {
  let row = tbody.querySelector(`tr[data-key="${CSS.escape(key)}"]`);
  if (!row) {
    row = document.createElement('tr');
    row.dataset.key = key;
    build(row);
    tbody.append(row);
  }
  return row;
}

function cell(row, content) {
  const td = document.createElement('td');
  if (typeof content === 'string') td.textContent = content;
  else if (content) td.append(content);
  row.append(td);
  return td;
}

function button(text, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.addEventListener('click', onClick);
  return b;
}

function renderGauges(gauges) {
  const tbody = $('gauges').tBodies[0];
  for (const g of gauges) {
    const row = rowFor(tbody, g.alias, (r) => {
      cell(r, g.alias).title = g.name;
      cell(r, g.module);
      cell(r, '').className = 'gauge-state';
      cell(r, button('', () => {
        const installed = r.dataset.installed === '1';
        send({ type: installed ? 'kill' : 'install', alias: g.alias });
      })).className = 'gauge-action';
    });
    row.dataset.installed = g.installed ? '1' : '0';
    const stateCell = row.querySelector('.gauge-state');
    stateCell.textContent = g.installed ? 'installed' : 'killed';
    stateCell.classList.toggle('killed', !g.installed);
    row.querySelector('.gauge-action button').textContent = g.installed ? 'Kill' : 'Reinstall';
  }
}

const INT32_MIN = -2147483648, INT32_MAX = 2147483647;

function renderVariables(variables) {
  const tbody = $('variables').tBodies[0];
  for (const v of variables) {
    const row = rowFor(tbody, v.name, (r) => {
      cell(r, v.name);
      // "": an own line holds it for a gauge elsewhere on the panel.
      const owner = cell(r, v.owner || 'another gauge');
      if (!v.owner) owner.title = 'no gauge of this panel registers it: the session holds it for one elsewhere on the panel';
      const toggle = document.createElement('input');
      toggle.type = 'checkbox';
      toggle.className = 'var-on';
      toggle.setAttribute('aria-label', `${v.name} on`);
      toggle.addEventListener('change', () => send({ type: 'write', name: v.name, value: toggle.checked ? 1 : 0 }));
      cell(r, toggle);
      const field = document.createElement('input');
      field.type = 'number';
      field.className = 'var-value';
      field.min = INT32_MIN;
      field.max = INT32_MAX;
      field.step = 1;
      field.setAttribute('aria-label', `${v.name} value`);
      const write = () => {
        const value = Number(field.value);
        if (!Number.isInteger(value) || value < INT32_MIN || value > INT32_MAX) {
          showError(`${v.name}: a value is a 32-bit integer`);
          field.value = state.variables.find((e) => e.name === v.name)?.value ?? field.value;  // the value it still has
          return;
        }
        send({ type: 'write', name: v.name, value });
      };
      field.addEventListener('change', write);
      cell(r, field);
    });
    const toggle = row.querySelector('.var-on');
    const field = row.querySelector('.var-value');
    if (document.activeElement !== toggle) toggle.checked = v.value !== 0;
    if (document.activeElement !== field) field.value = v.value;
  }
}

function renderReadings(readings) {
  const tbody = $('readings').tBodies[0];
  for (const r of readings) {
    const row = rowFor(tbody, String(r.token), (tr) => {
      const name = cell(tr, r.label);
      name.className = 'reading-label';
      name.title = `host variable ${r.token}`;
      const slider = document.createElement('input');
      slider.type = 'range';
      slider.className = 'reading-slider';
      // The slider covers what a pilot would try; the field takes anything the panel accepts.
      slider.min = r.sliderLow;
      slider.max = r.sliderHigh;
      slider.step = (r.sliderHigh - r.sliderLow) > 100 ? 1 : 'any';
      slider.setAttribute('aria-label', r.label);
      const field = document.createElement('input');
      field.type = 'number';
      field.className = 'reading-value';
      field.min = r.low;
      field.max = r.high;
      field.step = 'any';
      field.setAttribute('aria-label', `${r.label} value`);
      const set = (value) => {
        if (!Number.isFinite(value) || value < r.low || value > r.high) {
          showError(`${r.label} (host ${r.token}): a value from ${r.low} to ${r.high}`);
          field.value = state.readings.find((e) => e.token === r.token)?.value ?? field.value;  // the reading it still has
          return;
        }
        send({ type: 'host', token: r.token, value });
      };
      // A drag sends a value a tick at most, and the last one always.
      let pending = null;
      slider.addEventListener('input', () => {
        if (pending === null) setTimeout(() => { set(pending); pending = null; }, 1000 / tickRate);
        pending = Number(slider.value);
      });
      field.addEventListener('change', () => set(Number(field.value)));
      cell(tr, slider);
      cell(tr, field);
      cell(tr, `${r.sliderLow} to ${r.sliderHigh}`).title = `a field takes ${r.low} to ${r.high}`;
    });
    const slider = row.querySelector('.reading-slider');
    const field = row.querySelector('.reading-value');
    // The core refuses a reading the engine model moves: not offered while it does.
    for (const input of [slider, field]) {
      input.disabled = !!r.driven;
      input.title = r.driven ? 'the engine model drives this reading: turn the model off to set it' : '';
    }
    if (document.activeElement !== slider) slider.value = r.value;
    if (document.activeElement !== field) field.value = r.value;
  }
}

$('pause').addEventListener('click', () => send({ type: 'pause', on: !(state && state.paused) }));
$('step').addEventListener('click', () => send({ type: 'step' }));
for (const b of document.querySelectorAll('button.speed')) {
  b.addEventListener('click', () => send({ type: 'speed', value: Number(b.dataset.speed) }));
}
$('engine').addEventListener('change', () => send({ type: 'engine', on: $('engine').checked }));
$('reload').addEventListener('click', () => send({ type: 'reload' }));
$('save').addEventListener('click', () => send({ type: 'save' }));

function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// ---- timeline --------------------------------------------------------------

// Each entry's text is its timeline.txt line, made by the server; the page
// only shows it, and draws from the entry's fields.

// Entries that grew in place (a key event sent at every update): [index, entry].
function changeTimeline(events) {
  const box = $('timeline');
  for (const [index, entry] of events) {
    if (index >= timeline.length) continue;
    timeline[index] = entry;
    box.children[index].textContent = entry.text;
  }
}

function addTimeline(from, events) {
  const box = $('timeline');
  if (from < timeline.length) {  // the panel started afresh
    timeline.length = from;
    while (box.children.length > from) box.lastChild.remove();
  }
  const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  const filter = $('module-filter').value;
  for (const entry of events) {
    timeline.push(entry);
    const div = document.createElement('div');
    div.textContent = entry.text;
    div.dataset.module = entry.module;
    if (filter && entry.module !== filter) div.classList.add('hidden');
    box.append(div);
    if (entry.module && !modules.has(entry.module)) {
      modules.add(entry.module);
      const option = document.createElement('option');
      option.value = option.textContent = entry.module;
      $('module-filter').append(option);
    }
  }
  if (atEnd) box.scrollTop = box.scrollHeight;
}

$('module-filter').addEventListener('change', () => {
  const filter = $('module-filter').value;
  for (const div of $('timeline').children) div.classList.toggle('hidden', !!filter && div.dataset.module !== filter);
});

// ---- strip chart -------------------------------------------------------------

const readingLabel = (token) => state?.readings.find((r) => String(r.token) === String(token))?.label ?? `host ${token}`;

function record(m) {
  if (history.length && history[history.length - 1].tick >= m.tick) {
    if (history[history.length - 1].tick === m.tick) history.pop();
    else history.length = 0;  // reloaded or went back
  }
  const readings = {}, variables = {};
  for (const r of m.readings) {
    const scale = (r.value - r.sliderLow) / ((r.sliderHigh - r.sliderLow) || 1);
    readings[r.token] = Math.min(1, Math.max(0, scale));
  }
  for (const v of m.variables) variables[v.name] = v.value;
  history.push({ tick: m.tick, readings, variables });
  const keep = CHART_SECONDS * tickRate + 2;
  if (history.length > keep) history.splice(0, history.length - keep);
  drawChart();
}

// The kinds the chart draws; an entry of any other kind is only shown in the timeline.
const SOUND_ENDS = new Set(['sound-stopped', 'sound-ended', 'sound-lost', 'sound-silenced']);

// Sounds as [start, end] tick spans and key events as ticks, from the entries' fields.
function soundsAndKeys(fromTick) {
  const sounds = [], keys = [], open = new Map();
  for (const e of timeline) {
    if (e.kind === 'sound-starts') {
      const id = `${e.module} ${e.sound}`;
      const s = { id, start: e.tick, end: null, looping: e.looping };
      open.set(id, s);
      sounds.push(s);
    } else if (SOUND_ENDS.has(e.kind)) {
      const s = open.get(`${e.module} ${e.sound}`);
      if (s) { s.end = e.tick; open.delete(s.id); }
    } else if (e.kind === 'key-event' && e.tick >= fromTick) {
      keys.push({ tick: e.tick, key: e.key });
    }
  }
  return { sounds: sounds.filter((s) => s.end === null || s.end >= fromTick), keys };
}

// What the chart last drew, for the tests: its ticks, each sound's bar and the key marks.
const chart = { from: 0, now: 0, bars: [], keys: [] };
window.liveChart = chart;

const COLOURS = ['#5ab0f0', '#f0b45a', '#8fd16a', '#e06a8c', '#b48cf0', '#6ad1c8'];

function drawChart() {
  const canvas = $('chart');
  if (!history.length) {
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    return;
  }
  const now = history[history.length - 1].tick;
  const span = CHART_SECONDS * tickRate;
  const from = now - span;
  const left = 110, right = canvas.width - 8;
  const X = (tick) => left + (right - left) * (tick - from) / span;

  const variableNames = Object.keys(history[history.length - 1].variables);
  const { sounds, keys } = soundsAndKeys(from);
  const soundIds = [...new Set(sounds.map((s) => s.id))];
  const readingTop = 8, readingHeight = 100;
  const bandHeight = 12, labelsHeight = 18;
  // As tall as its rows: every band and bar, and the time labels under them.
  const rowsTop = readingTop + readingHeight + 10;
  const height = rowsTop + bandHeight * (variableNames.length + soundIds.length) + labelsHeight;
  if (canvas.height !== height) canvas.height = height;
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  g.clearRect(0, 0, w, h);
  g.font = '11px sans-serif';
  let y = rowsTop;

  // Readings, each against its own bounds.
  const tokens = Object.keys(history[history.length - 1].readings);
  tokens.forEach((token, i) => {
    g.strokeStyle = COLOURS[i % COLOURS.length];
    g.fillStyle = g.strokeStyle;
    g.fillText(readingLabel(token), 4, readingTop + 12 + 13 * i);
    g.beginPath();
    history.forEach((p, j) => {
      const py = readingTop + readingHeight * (1 - (p.readings[token] ?? 0));
      if (j) g.lineTo(X(p.tick), py); else g.moveTo(X(p.tick), py);
    });
    g.stroke();
  });

  // Named variables as bands: filled while not 0.
  for (const name of variableNames) {
    g.fillStyle = '#8d979f';
    g.fillText(name, 4, y + 10);
    g.fillStyle = '#3f8f4f';
    for (let j = 0; j < history.length; j++) {
      if (!history[j].variables[name]) continue;
      let k = j;  // one bar for each run of ticks where it is not 0
      while (k + 1 < history.length && history[k + 1].variables[name]) k++;
      const end = k + 1 < history.length ? history[k + 1].tick : history[k].tick + 1;
      g.fillRect(X(history[j].tick), y, Math.max(1, X(end) - X(history[j].tick)), bandHeight - 2);
      j = k;
    }
    y += bandHeight;
  }
  // Sounds as bars, hatched while looping.
  const bars = [];
  for (const id of soundIds) {
    g.fillStyle = '#8d979f';
    g.fillText(id, 4, y + 10);
    for (const s of sounds.filter((s) => s.id === id)) {
      const x0 = X(Math.max(s.start, from)), x1 = X(s.end === null ? now : s.end);
      bars.push({ ...s, x0, x1, y, height: bandHeight - 2 });
      g.fillStyle = '#c9803a';
      g.fillRect(x0, y, Math.max(1, x1 - x0), bandHeight - 2);
      if (s.looping) {
        g.strokeStyle = '#1d2024';
        g.beginPath();
        for (let x = x0; x < x1; x += 6) { g.moveTo(x, y + bandHeight - 2); g.lineTo(Math.min(x + 5, x1), y); }
        g.stroke();
      }
    }
    y += bandHeight;
  }
  // Key events as marks across the chart.
  g.strokeStyle = '#e0d05a';
  for (const k of keys) {
    g.beginPath();
    g.moveTo(X(k.tick), readingTop);
    g.lineTo(X(k.tick), y);
    g.stroke();
  }
  Object.assign(chart, { from, now, bars, keys });
  g.fillStyle = '#8d979f';
  // A window that starts before tick 0 is labelled where tick 0 is.
  g.fillText(`${(Math.max(0, from) / tickRate).toFixed(0)} s`, X(Math.max(0, from)), h - 4);
  g.textAlign = 'right';
  g.fillText(`${(now / tickRate).toFixed(1)} s`, right, h - 4);
  g.textAlign = 'left';
}

// ---- sound -------------------------------------------------------------------

let audio = null;  // {context, gain, analyser, playhead}

$('sound-start').addEventListener('click', async () => {
  if (!audio) {
    const context = new AudioContext();
    const gain = context.createGain();
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    gain.connect(analyser);
    analyser.connect(context.destination);
    gain.gain.value = $('mute').checked ? 0 : 1;
    audio = { context, gain, analyser, playhead: 0 };
    setInterval(measureOutput, 50);
  }
  await audio.context.resume();
  audio.context.onstatechange = showSoundStatus;
  showSoundStatus();
});

$('mute').addEventListener('change', () => {
  if (audio) audio.gain.gain.value = $('mute').checked ? 0 : 1;
  showSoundStatus();
});

// The mix is the panel's sound in panel time: at another speed it could
// only be cut (4x) or broken by gaps (1/4x), which would sound like a fault
// of the gauges. It is held instead, and the status says so.
const soundHeld = () => !!state && state.speed !== 1;

function showSoundStatus() {
  let text = 'sound off';
  if (audio && audio.context.state !== 'running') text = `sound ${audio.context.state}`;
  else if (audio && soundHeld()) text = `sound held at ${speedText(state.speed)}: it plays at 1× only`;
  else if (audio && $('mute').checked) text = 'sound muted';
  else if (audio) text = 'sound running';
  if ($('sound-status').textContent !== text) $('sound-status').textContent = text;  // called every state
}

let lastAudioTick = -1;

function playAudio(rate, tick, bytes) {
  const samples = new Int16Array(bytes);
  stats.audioFrames++;
  lastAudioTick = tick;
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  stats.audioPeak = peak;
  if (!audio || audio.context.state !== 'running' || !samples.length) return;
  if (soundHeld()) {
    stats.audioHeld++;
    return;
  }
  const context = audio.context;
  const buffer = context.createBuffer(1, samples.length, rate);
  const channel = buffer.getChannelData(0);
  for (let i = 0; i < samples.length; i++) channel[i] = samples[i] / 32768;
  const now = context.currentTime;
  const output = (context.baseLatency || 0) + (context.outputLatency || 0);
  if (audio.playhead < now) audio.playhead = now + AUDIO_START_LEAD;
  // From this tick to the speaker: the wait for the queue ahead, then the output's own delay.
  const queued = audio.playhead - now;
  const latency = queued + output;
  // More queued than the jitter needs (a burst at the start, faster than real
  // time, a stall caught up): drop a chunk rather than stay behind.
  if (queued > AUDIO_START_LEAD + buffer.duration || latency > MAX_LATENCY) {
    stats.audioDropped++;
    return;
  }
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.gain);
  source.start(audio.playhead);
  audio.playhead += buffer.duration;
  stats.scheduled++;
  stats.audioLatency = latency;
  stats.outputLatency = output;
}

function measureOutput() {
  const data = new Float32Array(audio.analyser.fftSize);
  audio.analyser.getFloatTimeDomainData(data);
  let peak = 0;
  for (const v of data) peak = Math.max(peak, Math.abs(v));
  stats.outputPeak = peak;
}

connect();
