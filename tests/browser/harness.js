// Starts a live server and Debian's Chromium (headless, its own profile) and
// drives the page over the DevTools protocol. What the tests expect of the
// panel behind the server comes from a panel file (see real-panel.js), so the
// same tests run against another server by changing the program and that file.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
let CDP;
try {
  CDP = require('chrome-remote-interface');
} catch {
  throw new Error('the DevTools client is not installed: run tools/install-deps.sh (npm ci in tests/browser)');
}

// The program to start (VXR_LIVE_SERVER) and what to expect of its panel (VXR_LIVE_PANEL).
function panelConfig() {
  const file = process.env.VXR_LIVE_PANEL || path.join(__dirname, 'real-panel.js');
  return require(path.resolve(file));
}

function findChromium() {
  if (process.env.VXR_CHROMIUM) return process.env.VXR_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or set VXR_CHROMIUM)');
}

// Resolves with the first match of `pattern` in what `stream` prints, or rejects after `ms`.
function waitForLine(stream, pattern, ms, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${what}: nothing matching ${pattern} in ${ms} ms; it printed:\n${seen}`)), ms);
    stream.on('data', (chunk) => {
      seen += chunk.toString();
      const m = pattern.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

class Session {
  // Starts the server on a port the system chooses and a browser on a fresh profile.
  static async start() {
    const s = new Session();
    s.panel = panelConfig();
    s.tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vxr-live-'));
    const [program, ...args] = s.panel.command();
    s.server = spawn(program, [...args, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    s.serverOutput = '';
    s.server.stdout.on('data', (d) => { s.serverOutput += d; });
    s.server.stderr.on('data', (d) => { s.serverOutput += d; });
    const m = await waitForLine(s.server.stdout, /live: serving (http:\/\/127\.0\.0\.1:(\d+)\/)/, 60000, program);
    s.url = m[1];
    s.port = Number(m[2]);

    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                   '--disable-component-update', '--disable-sync',
                   `--user-data-dir=${path.join(s.tmp, 'profile')}`, '--remote-debugging-port=0',
                   '--window-size=1400,1000', 'about:blank'];
    // Chromium's sandbox cannot start as root; nowhere else is it given up.
    if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
    // Its own process group, so that its helpers (renderers, the crash handler) stop with it.
    s.browser = spawn(findChromium(), flags, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    const devtools = await waitForLine(s.browser.stderr, /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//, 30000, 'chromium');
    s.devtoolsPort = Number(devtools[1]);
    const target = await CDP.New({ port: s.devtoolsPort, url: 'about:blank' });
    s.cdp = await CDP({ port: s.devtoolsPort, target });
    // Whatever the page throws and does not catch, for the tests to check.
    s.pageErrors = [];
    s.cdp.Runtime.exceptionThrown(({ exceptionDetails: d }) => s.pageErrors.push(d.exception?.description || d.text));
    await Promise.all([s.cdp.Page.enable(), s.cdp.Runtime.enable()]);
    s.downloads = path.join(s.tmp, 'downloads');
    fs.mkdirSync(s.downloads);
    await s.cdp.Browser.setDownloadBehavior({ behavior: 'allow', downloadPath: s.downloads });
    return s;
  }

  // Opens the page and waits until it has the panel's picture and state.
  async open() {
    await this.cdp.Page.navigate({ url: this.url });
    await this.waitFor('window.liveStats && liveStats.pictures > 0 && liveStats.tick >= 0', 'the page to have the panel');
  }

  // The value of a page expression (JSON-serialisable).
  async eval(expression) {
    const r = await this.cdp.Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  async waitFor(expression, what, ms = 10000) {
    const until = Date.now() + ms;
    let last;
    while (Date.now() < until) {
      last = await this.eval(expression);
      if (last) return last;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out waiting for ${what} (${expression} was ${JSON.stringify(last)})`);
  }

  // A real mouse click at the centre of `selector`'s element, or at (dx, dy) inside it: a user gesture.
  async click(selector, dx = null, dy = null) {
    const box = await this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height }; })()`);
    const x = box.x + (dx === null ? box.w / 2 : dx), y = box.y + (dy === null ? box.h / 2 : dy);
    const { Input } = this.cdp;
    await Input.dispatchMouseEvent({ type: 'mouseMoved', x, y });
    await Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
    await Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
  }

  async timelineText() { return this.eval(`document.getElementById('timeline').innerText`); }

  // Sets a named variable through its on/off box, as a user would.
  async switchVariable(name, on) {
    const selector = `#variables tr[data-key="${name}"] .var-on`;
    const checked = await this.eval(`document.querySelector(${JSON.stringify(selector)}).checked`);
    if (checked !== on) await this.click(selector);
    await this.waitFor(`(liveStats.tick, document.querySelector(${JSON.stringify(selector)}).checked === ${on}) &&
      document.querySelector('#variables tr[data-key="${name}"] .var-value').value === '${on ? 1 : 0}'`, `${name} to read ${on}`);
  }

  // Clicks the panel's zoomed picture at a panel pixel.
  async clickPanel(x, y) {
    const zoom = await this.eval(`Number(document.getElementById('zoom').value)`);
    await this.click('#panel-zoom', (x + 0.5) * zoom, (y + 0.5) * zoom);
  }

  // Stops the browser and the server (with `signal`); the server must quit cleanly.
  async close(signal = 'SIGTERM') {
    if (this.closed) return this.closed;
    this.closed = {};
    if (this.browser) {
      // Closed through DevTools, Chromium shuts its helpers down and lets go of the profile.
      const gone = exited(this.browser);
      try { await this.cdp.Browser.close(); } catch { this.browser.kill('SIGTERM'); }
      const timer = setTimeout(() => this.browser.kill('SIGKILL'), 10000);
      await gone;
      clearTimeout(timer);
      try { process.kill(-this.browser.pid, 'SIGKILL'); } catch { /* the group is gone */ }
    }
    try { if (this.cdp) await this.cdp.close(); } catch { /* the browser is gone */ }
    let server = null;
    if (this.server) {
      this.server.kill(signal);
      server = await exited(this.server);
    }
    fs.rmSync(this.tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    this.closed = server;
    return server;
  }
}

module.exports = { Session, panelConfig };
