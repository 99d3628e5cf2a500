// "Save as scenario" downloads what the user did as a scenario file, and
// replaying that file with the command-line bench gives the same timeline.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Session } = require('./harness');

test('save a live run as a scenario', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.open();
  await s.switchVariable(p.power, true);
  await s.clickPanel(...p.click);
  await s.waitFor(`document.getElementById('timeline').innerText.split('\\n').some((l) => ${p.startLine}.test(l))`, 'the start line');
  await s.waitFor(`/starter\\s+sound ROAR starts/.test(document.getElementById('timeline').innerText)`, 'the roar', 20000);
  // A reading set from its field, a gauge killed and reinstalled mid-start, the engine model off.
  await s.eval(`(() => { const f = document.querySelector('#readings tr[data-key="${p.reading.token}"] .reading-value');
    f.value = '250'; f.dispatchEvent(new Event('change')); })()`);
  await s.waitFor(`document.getElementById('timeline').innerText.includes('host ${p.reading.token} = 250')`, 'the reading');
  const row = `#gauges tr[data-key="${p.killed.alias}"]`;
  await s.click(`${row} button`);
  await s.waitFor(`document.querySelector('${row} .gauge-state').textContent === 'killed'`, 'the kill');
  await s.click(`${row} button`);
  await s.waitFor(`document.querySelector('${row} .gauge-state').textContent === 'installed'`, 'the reinstall');
  await s.click('#engine');
  await s.waitFor(`document.getElementById('timeline').innerText.includes('engine model off')`, 'the engine model off');
  await s.switchVariable(p.power, false);
  // Paused, the page's timeline stands at the tick the save is made at.
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent === 'paused'`, 'the run to pause');
  await s.click('#save');
  const file = path.join(s.downloads, 'live-scenario.txt');
  const until = Date.now() + 10000;
  while (!fs.existsSync(file) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  const text = fs.readFileSync(file, 'utf8');
  assert.ok(!text.includes('\r'), 'the save has LF line ends, whichever bench ran the panel');
  for (const line of p.saved) assert.match(text, line);
  for (const line of [/^at \d+ host 241 250$/m, /^at \d+ kill pump$/m, /^at \d+ install pump$/m, /^at \d+ engine off$/m]) {
    assert.match(text, line);
  }

  // The replay runs to the tick the save was made at; the live lines up to there must be its lines.
  const replayed = p.replay(file, s.tmp);
  const lastTick = Number(/^run (\d+)$/m.exec(text)[1]) - 1;
  const live = (await s.timelineText()).split('\n').filter((l) => l && Number(l.trim().split(/\s+/)[0]) <= lastTick);
  assert.ok(live.length >= 4, `the live run has lines: ${live}`);
  assert.deepEqual(replayed.filter((l) => Number(l.trim().split(/\s+/)[0]) <= lastTick), live);
  t.diagnostic(`${live.length} timeline lines over ${lastTick + 1} ticks, the same in the replay`);
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
  assert.deepEqual(await s.close('SIGINT'), { code: 0, signal: null }, 'the server quits cleanly on SIGINT');
});
