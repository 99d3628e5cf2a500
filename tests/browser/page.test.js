// The page shows the panel's picture at its real size and zoomed with crisp
// pixels, each gauge's own picture at its place; a click on the picture
// reaches the gauge, and its timeline line, light and picture follow within
// the expected ticks; a line that grows in place grows on the page; the
// timeline filters by module; a gauge is killed and reinstalled from its row;
// a reload starts the panel and its timeline over.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('./harness');

const pixelAt = (canvas, [x, y]) => `Array.from(document.getElementById('${canvas}').getContext('2d').getImageData(${x}, ${y}, 1, 1).data.slice(0, 3))`;

// How many pixels of a region of the page's canvas differ from a picture.
async function differing(s, canvas, [, x, y, picture]) {
  const rgba = await s.eval(`Array.from(document.getElementById('${canvas}').getContext('2d')
    .getImageData(${x}, ${y}, ${picture.width}, ${picture.height}).data)`);
  let count = 0;
  for (let i = 0; i < picture.width * picture.height; i++) {
    if (rgba[4 * i] !== picture.rgb[3 * i] || rgba[4 * i + 1] !== picture.rgb[3 * i + 1] || rgba[4 * i + 2] !== picture.rgb[3 * i + 2]) count++;
  }
  return count;
}

const line = (pattern) => `document.getElementById('timeline').innerText.split('\\n').find((l) => ${pattern}.test(l))`;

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

  const [bx, by, grey] = p.background;
  assert.deepEqual(await s.eval(pixelAt('panel', [bx, by])), grey, 'the panel around the gauges');
  for (const region of p.idlePictures) {
    for (const canvas of ['panel', 'panel-zoom']) {
      assert.equal(await differing(s, canvas, region), 0, `${region[0]}: its picture at (${region[1]}, ${region[2]}) on #${canvas}`);
    }
  }

  // A line sent at every update grows in place: the fuel pump's key event,
  // unpowered. While the panel runs the line goes out again once a second.
  const pumpKey = /pump\s+key event 0x101D2, at every update until tick (\d+)/;
  const grown = async () => Number(pumpKey.exec(await s.eval(`${line(pumpKey)} || ''`))?.[1] ?? -1);
  const before = await s.waitFor(`(${line(pumpKey)} || '').length > 0 && liveStats.tick`, 'the pump\'s key line');
  await s.waitFor(`liveStats.tick > ${before + 18}`, 'a second of ticks');
  assert.ok(await grown() > before, 'the key line grew on the page');
  assert.equal(await s.eval(`document.getElementById('timeline').innerText.split('\\n').filter((l) => /key event 0x101D2/.test(l)).length`), 1,
    'one line, not one a tick');

  // Paused, the click and the ticks after it go one at a time: the line must come within the expected ticks.
  await s.switchVariable(p.power, true);
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent === 'paused'`, 'the run to pause');
  const clickedAt = await s.eval('liveStats.tick');
  await s.clickPanel(...p.click);
  const hasLine = `!!${line(p.startLine)}`;
  let steps = 0;
  while (!(await s.eval(hasLine)) && steps <= p.withinTicks) {
    await s.click('#step');
    steps++;
    await s.waitFor(`liveStats.tick === ${clickedAt + steps}`, `tick ${clickedAt + steps}`);
  }
  const started = await s.eval(`${line(p.startLine)} || ''`);
  assert.ok(started, `no line matching ${p.startLine} within ${p.withinTicks} ticks of the click`);
  const lineTick = Number(started.trim().split(/\s+/)[0]);
  assert.ok(lineTick > clickedAt && lineTick <= clickedAt + p.withinTicks, `"${started}" came at tick ${lineTick}, clicked at ${clickedAt}`);
  assert.equal(await s.eval('liveStats.tick'), lineTick, 'the paused run moved only by the ticks asked for');
  assert.equal(await s.eval(`document.querySelector('#variables tr[data-key="${p.light}"] .var-value').value`), '1', `${p.light} at 1`);
  assert.equal(await differing(s, 'panel', p.startedPicture), 0, `${p.startedPicture[0]}: its picture on the page`);
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent.startsWith('running')`, 'the run to go on');

  // The filter keeps one module's lines and hides the others'.
  const visible = async () => s.eval(`Array.from(document.querySelectorAll('#timeline > div')).filter((d) => d.offsetParent !== null).map((d) => d.dataset.module)`);
  assert.ok((await visible()).includes(p.otherModule));
  await s.eval(`(() => { const f = document.getElementById('module-filter'); f.value = '${p.module}'; f.dispatchEvent(new Event('change')); })()`);
  const kept = await visible();
  assert.ok(kept.length > 0 && kept.every((m) => m === p.module), `after filtering: ${kept}`);

  // Kill a gauge and reinstall it from its row: its picture leaves the panel and comes back.
  const row = `#gauges tr[data-key="${p.killed.alias}"]`;
  const idle = p.idlePictures.find(([, x, y, pic]) => p.killed.pixel[0] >= x && p.killed.pixel[0] < x + pic.width && p.killed.pixel[1] >= y);
  await s.click(`${row} button`);
  await s.waitFor(`document.querySelector('${row} .gauge-state').textContent === 'killed'`, 'the gauge to be killed');
  await s.waitFor(`JSON.stringify(${pixelAt('panel', p.killed.pixel)}) === '${JSON.stringify(grey)}'`, 'the gauge to leave the picture');
  await s.click(`${row} button`);
  await s.waitFor(`document.querySelector('${row} .gauge-state').textContent === 'installed'`, 'the gauge to be back');
  await s.waitFor(`JSON.stringify(${pixelAt('panel', p.killed.pixel)}) !== '${JSON.stringify(grey)}'`, 'its picture to be back');
  assert.equal(await differing(s, 'panel', idle), 0, `${idle[0]}: its picture back in place`);

  // A reload sets the panel up afresh: the timeline starts over from its loading lines.
  await s.eval(`(() => { const f = document.getElementById('module-filter'); f.value = ''; f.dispatchEvent(new Event('change')); })()`);
  const ticksBefore = await s.eval('liveStats.tick');
  await s.click('#reload');
  await s.waitFor(`liveStats.tick < ${ticksBefore}`, 'the ticks to start over');
  const lines = (await s.timelineText()).split('\n').filter(Boolean);
  assert.match(lines[0], /^\s+0\s+0\.000\s+starter\s+loaded engine4\/crankswitch/);
  assert.ok(!lines.some((l) => p.startLine.test(l) || /killed/.test(l)), `the old run's lines are gone: ${lines.join('\n')}`);
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
  assert.deepEqual(await s.close(), { code: 0, signal: null }, 'the server quits cleanly on SIGTERM');
});
