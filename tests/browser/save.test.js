// "Save as scenario" downloads what the user did as a scenario file.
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
  await s.click('#save');
  const file = path.join(s.downloads, 'live-scenario.txt');
  const until = Date.now() + 10000;
  while (!fs.existsSync(file) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  const text = fs.readFileSync(file, 'utf8');
  for (const line of p.saved) assert.match(text, line);
  assert.deepEqual(await s.close('SIGINT'), { code: 0, signal: null }, 'the server quits cleanly on SIGINT');
});
