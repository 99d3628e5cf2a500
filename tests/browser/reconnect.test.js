// A page whose server stops says so at once, offers nothing that cannot
// work, and takes the panel up again by itself when a server is back on
// its address.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { Session } = require('./harness');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls a page expression without the harness's watch on the server, which is meant to be gone here.
async function until(s, expression, what, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await s.eval(expression)) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (${expression})`);
}

const enabledControls = `Array.from(document.querySelectorAll('#controls button, #controls input'))
  .filter((e) => !['sound-start', 'mute'].includes(e.id) && !e.disabled).length`;

test('the page after its server stops, and when it is back', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  await s.open();
  assert.ok(await s.eval(enabledControls) > 0);

  const first = s.server;
  const gone = new Promise((r) => first.once('exit', r));
  first.kill('SIGTERM');
  await gone;
  // Gone, and then (its first tries to connect again refused) not reached.
  await until(s, `/^(the server is gone|no connection to the server): trying again$/.test(document.getElementById('connection').textContent)`,
    'the page to say so');
  assert.equal(await s.eval(`document.getElementById('mode').textContent`), 'not running');
  assert.equal(await s.eval(enabledControls), 0, 'nothing that sends a command is offered');

  // Another server on the same address: the page finds it by itself.
  const [program, ...args] = s.panel.command();
  s.server = spawn(program, [...args, '--port', String(s.port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  s.serverExit = null;
  s.server.once('exit', (code, signal) => { s.serverExit = { code, signal }; });
  s.server.stdout.on('data', (d) => { s.serverOutput += d; });
  s.server.stderr.on('data', (d) => { s.serverOutput += d; });
  await s.waitFor(`document.getElementById('connection').textContent === 'connected'`, 'the page to reconnect', 20000);
  const tick = await s.eval('liveStats.tick');
  await s.waitFor(`liveStats.tick > ${tick + 3}`, 'the new run\'s ticks');
  assert.match(await s.eval(`document.getElementById('mode').textContent`), /^running at/);
  assert.ok(await s.eval(enabledControls) > 0, 'the controls are back');
  await s.switchVariable(s.panel.power, true);  // and they drive the new panel
  assert.deepEqual(await s.close(), { code: 0, signal: null });
});
