// The panel shared over a network: served on an address beyond loopback, a
// page needs one of the two links the server prints. One person drives with
// the first, another watches with the second; no token, a wrong one, or a
// command from the watching page is refused.
//
// The server and the browser run in a network namespace of their own (made
// with iproute2's `ip netns` and a veth pair, removed at the end), so that
// the address is a real interface's, not loopback, and nothing outside the
// namespace can reach it. That needs root (CI runs as root); without it the
// test says so and is reported as not run.
'use strict';

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const SKIPPED = 77;  // ctest's SKIP_RETURN_CODE for this test
const ADDRESS = '10.213.0.1';

function ip(...args) {
  const r = spawnSync('ip', args, { encoding: 'utf8' });
  if (r.error || r.status !== 0) throw new Error(`ip ${args.join(' ')}: ${r.error ? r.error.message : r.stderr.trim()}`);
}

// Outside the namespace: make it, run this file again inside it, remove it.
if (!process.env.VXR_SHARED_NETNS) {
  if (process.getuid() !== 0) {
    console.log('browser_shared: not run: it needs root, for a network namespace of its own (ip netns); CI runs it as root');
    process.exit(SKIPPED);
  }
  const ns = `vxr-shared-${process.pid}`;
  let status = 1;
  try {
    ip('netns', 'add', ns);
    ip('-n', ns, 'link', 'set', 'lo', 'up');
    ip('-n', ns, 'link', 'add', 'vxr0', 'type', 'veth', 'peer', 'name', 'vxr1');
    ip('-n', ns, 'addr', 'add', `${ADDRESS}/24`, 'dev', 'vxr0');
    ip('-n', ns, 'link', 'set', 'vxr0', 'up');
    ip('-n', ns, 'link', 'set', 'vxr1', 'up');
    const r = spawnSync('ip', ['netns', 'exec', ns, process.execPath, path.resolve(__filename)],
      { stdio: 'inherit', env: { ...process.env, VXR_SHARED_NETNS: ns } });
    status = r.status === null ? 1 : r.status;
  } finally {
    spawnSync('ip', ['netns', 'del', ns]);
  }
  process.exit(status);
}

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { Session } = require('./harness');

// A plain request's (or an upgrade's) status and body.
function request(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const r = http.request(url, { headers });
    r.on('response', (response) => {
      let body = '';
      response.on('data', (d) => { body += d; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    r.on('upgrade', (response, socket) => { socket.destroy(); resolve({ status: response.statusCode, body: '' }); });
    r.on('error', reject);
    r.end();
  });
}

const upgrade = { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
const lines = (page) => page.eval(`document.getElementById('timeline').innerText.split('\\n')`);

test('one page drives, another watches, over a namespace\'s own address', async (t) => {
  const s = await Session.start(null, ['--address', ADDRESS]);
  t.after(() => s.close());
  const p = s.panel;
  assert.equal(s.url, `http://${ADDRESS}:${s.port}/`);
  // The two links come right after the address.
  const until = Date.now() + 10000;
  let m;
  while (!(m = /live: drive the panel: (\S+)\nlive: watch the panel: (\S+)\n/.exec(s.serverOutput)) && Date.now() < until) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(m, `no links printed:\n${s.serverOutput}`);
  const [, drive, watch] = m;
  const token = (link) => new URL(link).searchParams.get('token');
  for (const link of [drive, watch]) {
    assert.equal(new URL(link).host, `${ADDRESS}:${s.port}`);
    assert.match(token(link), /^[0-9a-f]{32}$/);
  }
  assert.notEqual(token(drive), token(watch));

  // Without its token, or with a wrong one, nothing but the refusal.
  const wrong = token(drive).replace(/.$/, (c) => (c === '0' ? '1' : '0'));
  for (const url of [s.url, `${s.url}?token=${wrong}`, `${s.url}live.js`]) {
    const r = await request(url);
    assert.equal(r.status, 403, url);
    assert.match(r.body, /shared by link/, url);
  }
  const origin = `http://${ADDRESS}:${s.port}`;
  assert.equal((await request(`${s.url}ws?token=${wrong}`, { ...upgrade, Origin: origin })).status, 403);
  assert.equal((await request(`${s.url}ws?token=${token(watch)}`, { ...upgrade, Origin: origin })).status, 101);
  // A browser without the link is shown the refusal page.
  await s.cdp.Page.navigate({ url: s.url });
  await s.waitFor(`document.body && document.body.innerText.includes('shared by link')`, 'the refusal page');

  // The pilot drives with the first link; the watcher, in a browser of its own, watches with the second.
  await s.open(drive);
  const watcher = await s.otherPage();
  await watcher.open(watch);
  assert.equal(await s.eval(`document.getElementById('connection').textContent`), 'connected');
  assert.equal(await watcher.eval(`document.getElementById('connection').textContent`), 'connected, watching');
  const enabled = `Array.from(document.querySelectorAll('#controls button, #controls input'))
    .filter((e) => !['sound-start', 'mute'].includes(e.id) && !e.disabled).map((e) => e.id || e.className)`;
  assert.deepEqual(await watcher.eval(enabled), [], 'a watching page offers no command');
  assert.ok((await s.eval(enabled)).includes('pause'));

  await s.switchVariable(p.power, true);
  await s.clickPanel(...p.click);
  const started = `document.getElementById('timeline').innerText.split('\\n').some((l) => ${p.startLine}.test(l))`;
  await s.waitFor(started, 'the start on the driving page');
  await watcher.waitFor(started, 'the start on the watching page');

  // A watcher's click on the panel goes nowhere; a command it forces is refused, and the run goes on.
  const before = (await lines(watcher)).length;
  await watcher.clickPanel(...p.click);
  await watcher.eval(`socket.send(JSON.stringify({ type: 'pause', on: true }))`);
  await watcher.waitFor(`Array.from(document.querySelectorAll('#errors li')).some((li) => li.textContent.includes('only watches the panel'))`,
    'the refusal of the watcher\'s command');
  const tick = await s.eval('liveStats.tick');
  await s.waitFor(`liveStats.tick > ${tick + 5}`, 'the ticks to go on');
  assert.equal(await s.eval(`document.getElementById('mode').textContent`), 'running at 1×');
  const clicks = (await lines(watcher)).slice(before).filter((l) => /click/.test(l));
  assert.deepEqual(clicks, [], 'no click from the watching page');

  assert.deepEqual(await s.close(), { code: 0, signal: null });
  // The tokens are written in the two links' lines and nowhere else.
  for (const secret of [token(drive), token(watch)]) assert.equal(s.serverOutput.split(secret).length - 1, 1);
});
