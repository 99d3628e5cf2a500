// The controls and their labels say what is true of the panel: each reading
// is named by what it is (the roster's table) in its row, its slider and the
// strip chart; a reading the engine model drives cannot be set while it does;
// a name no gauge of the panel registers is not shown as the scenario's; a
// killed gauge's names leave the table with it; a reload while paused shows
// that nothing has run; and a click that only focuses the real-size picture
// does not click the panel.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('./harness');

// What the page writes on the strip chart, kept from the page's first script on.
const CHART_TEXTS = `window.chartTexts = new Set();
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    if (this.canvas.id === 'chart') window.chartTexts.add(String(text));
    return fillText.call(this, text, ...rest);
  };`;

const q = (selector) => `document.querySelector(${JSON.stringify(selector)})`;
const readingRow = (token) => `#readings tr[data-key="${token}"]`;
const variableRows = `Array.from(document.querySelectorAll('#variables tbody tr')).map((r) => r.dataset.key)`;
const timelineLines = `document.getElementById('timeline').innerText.split('\\n')`;

test('labels, what can be set, and who owns a name', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.cdp.Page.addScriptToEvaluateOnNewDocument({ source: CHART_TEXTS });
  await s.open();

  // Each reading by its label from the roster, in the table, on its controls and on the chart.
  await s.waitFor(`document.querySelectorAll('#readings tbody tr').length >= 2`, 'the readings');
  const rows = await s.eval(`Array.from(document.querySelectorAll('#readings tbody tr')).map((r) => ({
    token: r.dataset.key, label: r.querySelector('.reading-label').textContent,
    slider: r.querySelector('.reading-slider').getAttribute('aria-label'),
    field: r.querySelector('.reading-value').getAttribute('aria-label') }))`);
  assert.deepEqual(rows.map((r) => r.token).sort(), [String(p.engineReading), String(p.reading.token)].sort());
  for (const r of rows) {
    const label = p.readingLabels[r.token];
    assert.ok(label && !/^host /.test(label), `the roster labels host ${r.token}`);
    assert.deepEqual([r.label, r.slider, r.field], [label, label, `${label} value`], `host ${r.token}`);
  }
  await s.waitFor(`${JSON.stringify(rows.map((r) => p.readingLabels[r.token]))}.every((l) => chartTexts.has(l))`, 'the chart\'s labels');
  assert.ok(!(await s.eval(`Array.from(chartTexts).some((l) => /^host \\d+$/.test(l))`)), 'no reading named by its number on the chart');

  // Who owns a name: the gauge that registers it, or, for an own line's, another gauge; never "scenario".
  const owner = (name) => s.eval(`${q(`#variables tr[data-key="${name}"] td:nth-child(2)`)}.textContent`);
  assert.equal(await owner(p.heldName), 'another gauge');
  assert.equal(await owner(p.registeredName[0]), p.registeredName[1]);

  // The engine model's reading cannot be set while the model drives it; the others can.
  const offered = (token) => s.eval(`(() => { const r = ${q(readingRow(token))};
    const slider = r.querySelector('.reading-slider'), field = r.querySelector('.reading-value');
    return { slider: !slider.disabled, field: !field.disabled, title: slider.title }; })()`);
  for (const on of [true, false, true]) {
    if ((await s.eval(`${q('#engine')}.checked`)) !== on) await s.click('#engine');
    await s.waitFor(`${q(readingRow(p.engineReading))}.querySelector('.reading-slider').disabled === ${on}`,
      `the engine reading ${on ? 'locked' : 'free'} with the model ${on ? 'on' : 'off'}`);
    const engine = await offered(p.engineReading);
    assert.deepEqual([engine.slider, engine.field], [!on, !on], `the model ${on ? 'on' : 'off'}`);
    assert.equal(/engine model drives/.test(engine.title), on, `its title: "${engine.title}"`);
    const other = await offered(p.reading.token);
    assert.deepEqual([other.slider, other.field, other.title], [true, true, ''], `host ${p.reading.token}, the model ${on ? 'on' : 'off'}`);
  }

  // A value the panel would refuse is not left in its field.
  const field = `${q(readingRow(p.reading.token))}.querySelector('.reading-value')`;
  const reading = await s.eval(`${field}.value`);
  await s.eval(`(() => { const f = ${field}; f.focus(); f.value = '${p.reading.tooLarge}'; f.dispatchEvent(new Event('change')); })()`);
  await s.waitFor(`Array.from(document.querySelectorAll('#errors li')).some((li) => /a value from/.test(li.textContent))`, 'the refusal');
  assert.equal(await s.eval(`${field}.value`), reading, 'the field shows the reading it still has');
  await s.click('#timeline');

  // A killed gauge's names leave the table, checked or not, and come back with it.
  const { alias, names } = p.killedWithNames;
  await s.switchVariable(names[0], true);
  const before = await s.eval(variableRows);
  const row = `#gauges tr[data-key="${alias}"]`;
  await s.click(`${row} button`);
  await s.waitFor(`${q(`${row} .gauge-state`)}.textContent === 'killed'`, 'the kill');
  await s.waitFor(`${JSON.stringify(names)}.every((n) => !document.querySelector('#variables tr[data-key="' + n + '"]'))`, 'its names to go');
  assert.deepEqual((await s.eval(variableRows)).sort(), before.filter((n) => !names.includes(n)).sort(), 'only its names went');
  assert.equal(await s.eval(`document.querySelectorAll('#variables input').length`), 2 * (before.length - names.length),
    'no control left for a name the panel no longer has');
  await s.click(`${row} button`);
  await s.waitFor(`${q(`${row} .gauge-state`)}.textContent === 'installed'`, 'the reinstall');
  await s.waitFor(`${JSON.stringify(names)}.every((n) => !!document.querySelector('#variables tr[data-key="' + n + '"]'))`, 'its names back');
  for (const name of names) {
    const shown = await s.eval(`(() => { const r = ${q(`#variables tr[data-key="${name}"]`)};
      return [r.querySelector('td:nth-child(2)').textContent, r.querySelector('.var-on').checked, r.querySelector('.var-value').value]; })()`);
    assert.equal(shown[0], alias, `${name}: registered by the reinstalled gauge`);
    assert.equal(shown[1], shown[2] !== '0', `${name}: its box and its value agree (${shown})`);
  }
  await s.switchVariable(names[0], false);
  await s.switchVariable(names[0], true);  // it takes writes again
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
});

test('a reload while paused, and a click that only focuses the picture', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.cdp.Page.addScriptToEvaluateOnNewDocument({ source: CHART_TEXTS });
  await s.open();
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent === 'paused'`, 'the run to pause');

  // Nothing has run after a reload: no tick -1, no negative time, on the header or the chart.
  await s.eval('chartTexts.clear()');
  await s.click('#reload');
  await s.waitFor('liveStats.tick === -1', 'the reloaded panel');
  const clock = await s.eval(`document.getElementById('clock').textContent`);
  assert.match(clock, /nothing run yet/);
  assert.doesNotMatch(clock, /-/, 'no negative tick or time');
  assert.ok(!(await s.eval(`Array.from(chartTexts).some((l) => /-\\d/.test(l))`)), 'no negative time on the chart');
  await s.click('#step');
  await s.waitFor('liveStats.tick === 0', 'tick 0');
  assert.equal(await s.eval(`document.getElementById('clock').textContent`), 'tick 0 (0.00 s)');

  // The real-size picture: a click while it is not focused only focuses it; once it is, clicks reach the panel.
  const [cx, cy] = p.click;
  const clicks = async () => s.eval(`${timelineLines}.filter((l) => /starter\\s+clicked at/.test(l)).length`);
  const rows = [
    { what: 'a first click', focusFirst: false, reaches: false },
    { what: 'a click on the focused picture', focusFirst: null, reaches: true },
    { what: 'a click after the focus went elsewhere', focusFirst: false, reaches: false },
    { what: 'a click once the keyboard focused it', focusFirst: true, reaches: true },
  ];
  for (const row of rows) {
    if (row.focusFirst === false) await s.click('#timeline');
    if (row.focusFirst === true) await s.eval(`document.getElementById('panel').focus()`);
    const before = await clicks();
    const tick = await s.eval('liveStats.tick');
    await s.click('#panel', cx + 0.5, cy + 0.5);
    assert.equal(await s.eval(`document.activeElement.id`), 'panel', `${row.what}: the picture has the focus`);
    await s.eval(`liveSend({ type: 'step' })`);  // the Step button would take the focus
    await s.waitFor(`liveStats.tick === ${tick + 1}`, `tick ${tick + 1}`);
    assert.equal(await clicks(), before + (row.reaches ? 1 : 0), `${row.what}: ${row.reaches ? 'reaches' : 'does not reach'} the panel`);
  }
  // The zoomed picture takes every click.
  const before = await clicks();
  const tick = await s.eval('liveStats.tick');
  await s.click('#timeline');
  await s.clickPanel(cx, cy);
  await s.click('#step');
  await s.waitFor(`liveStats.tick === ${tick + 1}`, `tick ${tick + 1}`);
  assert.equal(await clicks(), before + 1, 'a click on the zoomed picture reaches the panel');
  // The hover names the pixel as the timeline and a save do: the panel's, without the picture's margin.
  const [px, py] = s.panel.click;
  const zoom = await s.eval(`Number(document.getElementById('zoom').value)`);
  const box = await s.eval(`(() => { const r = document.getElementById('panel-zoom').getBoundingClientRect(); return [r.left, r.top]; })()`);
  await s.cdp.Input.dispatchMouseEvent({ type: 'mouseMoved', x: box[0] + (px + 0.5) * zoom, y: box[1] + (py + 0.5) * zoom });
  const clickLine = (await s.timelineText()).split('\n').reverse().find((l) => /clicked at/.test(l));
  const [, local, panelPixel] = /clicked at \((\d+, \d+)\), panel pixel \((\d+, \d+)\)/.exec(clickLine);
  await s.waitFor(`document.getElementById('hover').textContent === ${JSON.stringify(`panel ${panelPixel} ${s.panel.module} (${local})`)}`,
    `the hover to name the click's pixel as "${clickLine.trim()}" does`);
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
});
