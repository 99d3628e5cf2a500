// bench --live --watch on a scratch copy of the tree: a changed picture is
// rebuilt and reloaded, and the page's panel shows it, with the named
// variable set before it still set; a source that does not compile shows the
// compiler's lines on the page while the old module runs on, and mending it
// clears them. A light reloaded while the fuel pump writes its name follows
// the pump, and the bench runs on.
//   VXR_HOT_RELOAD_WORK  the scratch folder (in the build tree), made afresh
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Session } = require('./harness');
const { watchedLamp, watchedPumpAndLight, differingPixels } = require('./watched-lamp');

const work = process.env.VXR_HOT_RELOAD_WORK || path.join(__dirname, '..', '..', 'build', 'native', 'tests', 'browser', 'hot_reload');
const build = (field) => `(document.getElementById('build-${field}') || {}).textContent`;
const buildState = `document.getElementById('build-status').dataset.state`;

test('a changed picture reaches the page; a build error shows and the old module runs on', async (t) => {
  const lamp = watchedLamp(work);
  const s = await Session.start(lamp);
  t.after(() => s.close());
  await s.open();
  const unlit = lamp.readBmp(lamp.unlitFile), lit = lamp.readBmp(lamp.litFile);
  await s.waitFor(`!document.getElementById('build').hidden && ${buildState} === 'watching'`, 'the watch on the page');
  await s.waitFor(`${differingPixels(unlit, lamp.at)} === 0`, 'the lamp out, as its picture is');
  await s.switchVariable('gen4_on', true);

  // The picture the lamp shows when out, saved over with the lit one.
  fs.copyFileSync(lamp.litFile, lamp.unlitFile);
  await s.waitFor(`${differingPixels(lit, lamp.at)} === 0`, 'the new picture on the page', 60000);
  assert.equal(await s.eval(buildState), 'reloaded', await s.eval(build('status')));
  assert.match(await s.timelineText(), /lamp\s+reloaded: a new build of warnlamp/);
  assert.equal(await s.eval(`document.querySelector('#variables tr[data-key="gen4_on"] .var-value').value`), '1',
    'gen4_on kept through the reload');

  // A source that does not compile.
  const good = fs.readFileSync(lamp.source, 'utf8');
  fs.writeFileSync(lamp.source, `${good}\nint broken_on_purpose = ;\n`);
  await s.waitFor(`${buildState} === 'failed'`, 'the failed build on the page', 120000);
  const output = await s.eval(build('output'));
  assert.match(output, /warnlamp\.cpp:\d+:\d+: error:/, output);
  assert.equal(await s.eval(`document.getElementById('build-output').children.length`), 0, 'shown as text');
  const tick = await s.eval('liveStats.tick');
  await s.waitFor(`liveStats.tick > ${tick + 5}`, 'the panel running on');
  assert.equal(await s.eval(differingPixels(lit, lamp.at)), 0, 'the old module\'s picture');

  fs.writeFileSync(lamp.source, good);
  await s.waitFor(`${buildState} === 'reloaded'`, 'the mended build', 120000);
  assert.equal(await s.eval(`document.getElementById('build-output').hidden`), true, 'the error cleared');
  assert.deepEqual(s.pageErrors, []);
  assert.deepEqual(await s.close(), { code: 0, signal: null }, 'the server quit cleanly');
  fs.rmSync(work, { recursive: true, force: true });
});

test('a light reloaded while the fuel pump writes its name follows the pump', async (t) => {
  const panel = watchedPumpAndLight(path.join(work, 'pump'));
  const s = await Session.start(panel);
  t.after(() => s.close());
  await s.open();
  const value = (name) => `document.querySelector('#variables tr[data-key="${name}"] .var-value').value`;
  await s.waitFor(`!document.getElementById('build').hidden && ${buildState} === 'watching'`, 'the watch on the page');
  await s.switchVariable('volts4_on', true);
  await s.clickPanel(...panel.pumpCentre);
  await s.waitFor(`${value('pump4_light')} === '1'`, 'the pump running and lighting its light');

  fs.copyFileSync(panel.litFile, panel.unlitFile);
  await s.waitFor(`${buildState} === 'reloaded'`, 'the light rebuilt and reloaded', 120000);
  assert.match(await s.timelineText(), /pumplight\s+reloaded: a new build of pumplight/);
  await s.clickPanel(...panel.pumpCentre);
  await s.waitFor(`${value('pump4_light')} === '0'`, 'the pump\'s 0 in the new light');
  await s.clickPanel(...panel.pumpCentre);
  await s.waitFor(`${value('pump4_light')} === '1'`, 'and its 1');
  assert.deepEqual(s.pageErrors, []);
  assert.deepEqual(await s.close(), { code: 0, signal: null }, 'the server quit cleanly');
  fs.rmSync(path.join(work, 'pump'), { recursive: true, force: true });
});
