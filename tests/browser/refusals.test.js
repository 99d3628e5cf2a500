// A bad message is answered with an error the page shows while the run goes
// on; a request from another site's page, or naming another host, is refused.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { Session } = require('./harness');

// The status of a plain request, or of a WebSocket upgrade, with the given headers.
function status(port, pathName, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: pathName, headers });
    request.on('response', (response) => { response.resume(); resolve(response.statusCode); });
    request.on('upgrade', (response, socket) => { socket.destroy(); resolve(response.statusCode); });
    request.on('error', reject);
    request.end();
  });
}

const upgrade = { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };

test('bad messages and foreign requests', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  await s.open();

  const { power, reading, engineReading } = s.panel;
  const bad = [
    ['{"type":"write","name":"nobody","value":1}', 'no named variable "nobody"'],
    [`{"type":"write","name":"${power}","value":4294967296}`, '32-bit integer'],
    [`{"type":"host","token":${reading.token},"value":${reading.tooLarge}}`, 'takes values from'],
    [`{"type":"host","token":${reading.token},"value":1e308}`, 'takes values from'],
    [`{"type":"host","token":${engineReading},"value":5000}`, 'engine model drives'],
    ['{"type":"click","x":100000,"y":0}', 'pixel of the'],
    ['{"type":"launch"}', 'unknown message type'],
    ['not json at all', 'not JSON'],
  ];
  for (const [text, reason] of bad) {
    const tick = await s.eval('liveStats.tick');
    await s.eval(`socket.send(${JSON.stringify(text)})`);
    await s.waitFor(`Array.from(document.querySelectorAll('#errors li')).some((li) => li.textContent.includes(${JSON.stringify(reason)}))`,
      `the error for ${text}`);
    await s.waitFor(`liveStats.tick > ${tick + 2}`, 'the ticks to go on');
  }
  assert.equal(await s.eval(`document.getElementById('connection').textContent`), 'connected');

  // Outside the browser: a foreign Origin or Host is refused, ours is served.
  const own = `127.0.0.1:${s.port}`;
  assert.equal(await status(s.port, '/', { Host: own }), 200);
  assert.equal(await status(s.port, '/', { Host: own, Origin: 'http://evil.example' }), 403);
  assert.equal(await status(s.port, '/', { Host: `evil.example:${s.port}` }), 403);
  assert.equal(await status(s.port, '/ws', { ...upgrade, Host: own, Origin: `http://${own}` }), 101);
  assert.equal(await status(s.port, '/ws', { ...upgrade, Host: own, Origin: 'http://evil.example' }), 403);
  assert.equal(await status(s.port, '/ws', { ...upgrade, Host: `evil.example:${s.port}`, Origin: `http://${own}` }), 403);

  // Inside the browser: a page of another origin (another port) cannot open the WebSocket.
  const other = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end(`<script>const w = new WebSocket('ws://${own}/ws'); window.result = 'pending';
      w.onopen = () => { window.result = 'open'; }; w.onerror = () => { window.result = 'refused'; };</script>`);
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  t.after(() => other.close());
  await s.cdp.Page.navigate({ url: `http://127.0.0.1:${other.address().port}/` });
  assert.equal(await s.waitFor(`window.result !== undefined && window.result !== 'pending' && window.result`, 'the foreign page\'s socket'), 'refused');
  assert.deepEqual(await s.close(), { code: 0, signal: null });
});
