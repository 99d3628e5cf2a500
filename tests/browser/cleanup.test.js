// A browser test that fails stops its server and its browser at once and says
// why. page.test.js is run against a page that throws, and with a browser that
// never starts: each run must end by itself, failed, naming the fault, long
// before the test's timeout, and leave no process of its own behind.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Far below the ctest timeout (120 s): a run that needs longer hangs on its server or browser.
const BOUND_MS = 60000;

// The processes whose environment carries `marker`: the run and all it started.
function processesMarked(marker) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const environ = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (environ.includes(marker)) found.push(`${pid} ${fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').replace(/\0/g, ' ')}`);
    } catch { /* gone, or not ours */ }
  }
  return found;
}

function run(script, env, marker) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(process.execPath, [script], { env: { ...process.env, ...env, VXR_CLEANUP_RUN: marker },
                                                      stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), BOUND_MS);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output, ms: Date.now() - started });
    });
  });
}

const cases = [
  { what: 'a page that throws', env: { VXR_LIVE_PANEL: path.join(__dirname, 'broken-panel.js') },
    says: /the page threw: .*a deliberately broken page/ },
  { what: 'a browser that never starts', env: { VXR_CHROMIUM: '/bin/false' },
    says: /the live session did not start: chromium: exited \(code 1\)/ },
];

test('the process scan sees a marked process', async () => {
  const marker = `VXR_CLEANUP_RUN=${crypto.randomUUID()}`;
  const child = spawn('sleep', ['30'], { env: { ...process.env, VXR_CLEANUP_RUN: marker.split('=')[1] } });
  await new Promise((r) => child.once('spawn', r));
  assert.equal(processesMarked(marker).length, 1);
  child.kill('SIGKILL');
});

for (const c of cases) {
  test(`a failed browser test cleans up: ${c.what}`, async (t) => {
    const id = crypto.randomUUID();
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vxr-cleanup-'));
    t.after(() => fs.rmSync(tmp, { recursive: true, force: true }));
    const r = await run(path.join(__dirname, 'page.test.js'), { ...c.env, TMPDIR: tmp }, id);
    t.diagnostic(`${c.what}: ended after ${r.ms} ms`);
    assert.equal(r.signal, null, `it did not end by itself within ${BOUND_MS} ms:\n${r.output}`);
    assert.notEqual(r.code, 0, `it passed:\n${r.output}`);
    assert.match(r.output, c.says, 'the failure names the fault');
    assert.deepEqual(processesMarked(`VXR_CLEANUP_RUN=${id}`), [], 'no process of the run is left');
    assert.deepEqual(fs.readdirSync(tmp), [], 'its scratch folder is gone');
  });
}
