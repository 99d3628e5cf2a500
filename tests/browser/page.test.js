// The page shows the panel's picture at its real size and zoomed with crisp
// pixels; a click on the picture reaches the gauge and its timeline line and
// light follow within the expected ticks; the timeline filters by module.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('./harness');

const pixelAt = (canvas, [x, y]) => `Array.from(document.getElementById('${canvas}').getContext('2d').getImageData(${x}, ${y}, 1, 1).data.slice(0, 3))`;

test('the panel, a click on it, and the timeline', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.open();

  const real = await s.eval(`(() => { const c = document.getElementById('panel'); const r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: r.width, cssH: r.height }; })()`);
  assert.deepEqual(real, { w: p.panelSize.width, h: p.panelSize.height, cssW: p.panelSize.width, cssH: p.panelSize.height });
  const zoomed = await s.eval(`(() => { const c = document.getElementById('panel-zoom'); const r = c.getBoundingClientRect();
    return { rendering: getComputedStyle(c).imageRendering, zoom: Number(document.getElementById('zoom').value), w: r.width }; })()`);
  assert.equal(zoomed.rendering, 'pixelated');
  assert.equal(zoomed.w, p.panelSize.width * zoomed.zoom);

  for (const [x, y, rgb] of [p.background, p.idle]) {
    assert.deepEqual(await s.eval(pixelAt('panel', [x, y])), rgb, `panel pixel ${x},${y}`);
    assert.deepEqual(await s.eval(pixelAt('panel-zoom', [x, y])), rgb, `zoomed panel pixel ${x},${y}`);
  }

  // Paused, the click and the ticks after it go one at a time: the line must come within the expected ticks.
  await s.switchVariable(p.power, true);
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent === 'paused'`, 'the run to pause');
  const clickedAt = await s.eval('liveStats.tick');
  await s.clickPanel(...p.click);
  const hasLine = `document.getElementById('timeline').innerText.split('\\n').some((l) => ${p.startLine}.test(l))`;
  let steps = 0;
  while (!(await s.eval(hasLine)) && steps <= p.withinTicks) {
    await s.click('#step');
    steps++;
    await s.waitFor(`liveStats.tick === ${clickedAt + steps}`, `tick ${clickedAt + steps}`);
  }
  const line = (await s.timelineText()).split('\n').find((l) => p.startLine.test(l));
  assert.ok(line, `no line matching ${p.startLine} within ${p.withinTicks} ticks of the click`);
  const lineTick = Number(line.trim().split(/\s+/)[0]);
  assert.ok(lineTick > clickedAt && lineTick <= clickedAt + p.withinTicks, `"${line}" came at tick ${lineTick}, clicked at ${clickedAt}`);
  assert.equal(await s.eval('liveStats.tick'), lineTick, 'the paused run moved only by the ticks asked for');
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent.startsWith('running')`, 'the run to go on');
  await s.waitFor(`document.querySelector('#variables tr[data-key="${p.light}"] .var-value').value === '1'`, `${p.light} to be 1`);
  const [x, y, rgb] = p.started;
  await s.waitFor(`JSON.stringify(${pixelAt('panel', [x, y])}) === '${JSON.stringify(rgb)}'`, 'the gauge picture to change');

  // The filter keeps one module's lines and hides the others'.
  const visible = async () => s.eval(`Array.from(document.querySelectorAll('#timeline > div')).filter((d) => d.offsetParent !== null).map((d) => d.dataset.module)`);
  assert.ok((await visible()).includes(p.otherModule));
  await s.eval(`(() => { const f = document.getElementById('module-filter'); f.value = '${p.module}'; f.dispatchEvent(new Event('change')); })()`);
  const kept = await visible();
  assert.ok(kept.length > 0 && kept.every((m) => m === p.module), `after filtering: ${kept}`);

  // Kill the gauge and reinstall it from its row.
  const row = `#gauges tr[data-key="${p.module}"]`;
  await s.click(`${row} button`);
  await s.waitFor(`document.querySelector('${row} .gauge-state').textContent === 'killed'`, 'the gauge to be killed');
  await s.waitFor(`JSON.stringify(${pixelAt('panel', [x, y])}) === '${JSON.stringify(p.background[2])}'`, 'the gauge to leave the picture');
  await s.click(`${row} button`);
  await s.waitFor(`document.querySelector('${row} .gauge-state').textContent === 'installed'`, 'the gauge to be back');
  await s.waitFor(`JSON.stringify(${pixelAt('panel', p.idle)}) === '${JSON.stringify(p.idle[2])}'`, 'its picture to be back');
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
  assert.deepEqual(await s.close(), { code: 0, signal: null }, 'the server quits cleanly on SIGTERM');
});
