// Starts a live server and Debian's Chromium (headless, its own profile) and
// drives the page over the DevTools protocol. What the tests expect of the
// panel behind the server comes from a panel file (see real-panel.js), so the
// same tests run against another server by changing the program and that file.
//
// Everything talks to 127.0.0.1, where the server and the browser listen (the
// shared panel's test, to an address of a network namespace of its own); no
// name is looked up. A test that fails fails at once: a start that goes
// wrong, a page that throws, a server that quits, each stops the server and
// the browser before it reports why (tests/browser/cleanup.test.js).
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

const LOOPBACK = '127.0.0.1';

// Resolves with the first match of `pattern` in what `child` prints on
// `stream`; rejects after `ms`, or at once when the child exits first.
function waitForLine(child, stream, pattern, ms, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const done = () => {
      clearTimeout(timer);
      child.off('exit', onExit);
      child.off('error', onError);
    };
    const fail = (why) => {
      done();
      reject(new Error(`${what}: ${why}; it printed:\n${seen}`));
    };
    const onExit = (code, signal) => fail(`exited (${signal || `code ${code}`}) before printing ${pattern}`);
    const onError = (e) => fail(`could not run: ${e.message}`);
    const timer = setTimeout(() => fail(`nothing matching ${pattern} in ${ms} ms`), ms);
    child.once('exit', onExit);
    child.once('error', onError);
    stream.on('data', (chunk) => {
      seen += chunk.toString();
      const m = pattern.exec(seen);
      if (m) {
        done();
        resolve(m);
      }
    });
  });
}

// How a child ended; a program that could not be started has ended too.
function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else if (child.pid === undefined) resolve({ code: null, signal: null });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

class Session {
  // Starts the server on a port the system chooses and a browser on a fresh
  // profile. If any step fails, what was started is stopped before it throws.
  // `panel`: a panel file's exports in place of VXR_LIVE_PANEL's; `args`: more of the server's options.
  static async start(panel = null, args = []) {
    const s = new Session();
    s.panel = panel;
    s.args = args;
    try {
      await s.begin();
    } catch (e) {
      await s.close();
      throw new Error(`the live session did not start: ${e.message}\nthe server printed:\n${s.serverOutput || ''}`);
    }
    return s;
  }

  async begin() {
    const s = this;
    s.panel = s.panel || panelConfig();
    s.tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vxr-live-'));
    const [program, ...args] = s.panel.command();
    s.server = spawn(program, [...args, ...s.args, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    s.serverOutput = '';
    s.server.stdout.on('data', (d) => { s.serverOutput += d; });
    s.server.stderr.on('data', (d) => { s.serverOutput += d; });
    s.serverExit = null;
    s.server.once('exit', (code, signal) => { s.serverExit = { code, signal }; });
    s.server.on('error', (e) => { s.serverOutput += `\n${e.message}`; });
    const m = await waitForLine(s.server, s.server.stdout, /live: serving (http:\/\/([^\s/]+):(\d+)\/)/, 60000, program);
    s.url = m[1];
    s.port = Number(m[3]);

    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                   '--disable-component-update', '--disable-sync',
                   `--user-data-dir=${path.join(s.tmp, 'profile')}`, '--remote-debugging-port=0',
                   '--window-size=1400,1000', 'about:blank'];
    // Chromium's sandbox cannot start as root; nowhere else is it given up.
    if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
    // Its own process group, so that its helpers (renderers, the crash handler) stop with it.
    s.browser = spawn(findChromium(), flags, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    s.browser.on('error', () => { /* reported by waitForLine */ });
    const devtools = await waitForLine(s.browser, s.browser.stderr, /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//, 30000, 'chromium');
    s.devtoolsPort = Number(devtools[1]);
    const target = await CDP.New({ host: LOOPBACK, port: s.devtoolsPort, url: 'about:blank' });
    s.cdp = await CDP({ host: LOOPBACK, port: s.devtoolsPort, target });
    // Whatever the page throws and does not catch, for the tests to check.
    s.pageErrors = [];
    s.cdp.Runtime.exceptionThrown(({ exceptionDetails: d }) => s.pageErrors.push(d.exception?.description || d.text));
    await Promise.all([s.cdp.Page.enable(), s.cdp.Runtime.enable()]);
    s.downloads = path.join(s.tmp, 'downloads');
    fs.mkdirSync(s.downloads);
    await s.cdp.Browser.setDownloadBehavior({ behavior: 'allow', downloadPath: s.downloads });
  }

  // Another page, in a browser context of its own (its own cookies), as
  // another person's browser would be; its server is this session's.
  async otherPage() {
    // Contexts are the browser's to make, not a page's.
    const { webSocketDebuggerUrl } = await CDP.Version({ host: LOOPBACK, port: this.devtoolsPort });
    const browser = await CDP({ target: webSocketDebuggerUrl });
    const { browserContextId } = await browser.Target.createBrowserContext();
    const { targetId } = await browser.Target.createTarget({ url: 'about:blank', browserContextId });
    await browser.close();
    const page = Object.create(this);
    page.cdp = await CDP({ host: LOOPBACK, port: this.devtoolsPort, target: targetId });
    page.pageErrors = [];
    page.cdp.Runtime.exceptionThrown(({ exceptionDetails: d }) => page.pageErrors.push(d.exception?.description || d.text));
    await Promise.all([page.cdp.Page.enable(), page.cdp.Runtime.enable()]);
    return page;
  }

  // Opens the page (or `url`) and waits until it has the panel's picture and state.
  async open(url = this.url) {
    await this.cdp.Page.navigate({ url });
    await this.waitFor('window.liveStats && liveStats.pictures > 0 && liveStats.tick >= 0', 'the page to have the panel');
  }

  // The value of a page expression (JSON-serialisable).
  async eval(expression) {
    const r = await this.cdp.Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Polls `expression` until it is truthy; fails at once when the page has
  // thrown or the server has quit, as nothing would come true after that.
  async waitFor(expression, what, ms = 10000) {
    const until = Date.now() + ms;
    let last;
    while (Date.now() < until) {
      if (this.pageErrors.length) throw new Error(`waiting for ${what}, the page threw: ${this.pageErrors.join('; ')}`);
      if (this.serverExit) {
        throw new Error(`waiting for ${what}, the server quit (${JSON.stringify(this.serverExit)}); it printed:\n${this.serverOutput}`);
      }
      last = await this.eval(expression);
      if (last) return last;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out waiting for ${what} (${expression} was ${JSON.stringify(last)})`);
  }

  // A real mouse click at the centre of `selector`'s element, or at (dx, dy) inside it: a user gesture.
  // The point is scrolled into view first, as a user would scroll to it; a
  // point still not on the element (hidden, covered, outside the window) fails
  // here, naming it, rather than as a wait for what the click should have done.
  async click(selector, dx = null, dy = null) {
    const cannot = (why) => new Error(`cannot click ${selector}${dx === null ? '' : ` at (${dx}, ${dy})`}: ${why}`);
    const { result } = await this.cdp.Runtime.evaluate({ expression: `document.querySelector(${JSON.stringify(selector)})` });
    if (!result.objectId) throw cannot('the page has no such element');
    try {
      const rect = dx === null ? undefined : { x: dx, y: dy, width: 1, height: 1 };
      await this.cdp.DOM.scrollIntoViewIfNeeded({ objectId: result.objectId, rect });
    } catch (e) {
      throw cannot(`it cannot be scrolled into view (${e.message})`);
    } finally {
      await this.cdp.Runtime.releaseObject({ objectId: result.objectId });
    }
    const box = await this.eval(`(() => { const el = document.querySelector(${JSON.stringify(selector)}), r = el.getBoundingClientRect();
      const x = r.left + (${dx} ?? r.width / 2), y = r.top + (${dy} ?? r.height / 2), hit = document.elementFromPoint(x, y);
      const name = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className ? '.' + String(e.className).split(' ').join('.') : '');
      return { x, y, reached: !!hit && el.contains(hit), there: hit ? name(hit) : null, window: [innerWidth, innerHeight] }; })()`);
    if (!box.reached) {
      const at = `(${Math.round(box.x)}, ${Math.round(box.y)})`;
      throw cannot(box.there ? `${box.there} is over it at ${at}` : `${at} is outside the ${box.window.join(' x ')} window`);
    }
    const { x, y } = box;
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

  // Stops the browser and the server (with `signal`); the server must quit
  // cleanly. Whatever has not gone 10 s after it was asked to is killed.
  async close(signal = 'SIGTERM') {
    if (this.closed) return this.closed;
    this.closed = {};
    if (this.browser && this.browser.pid !== undefined) {
      // Closed through DevTools, Chromium shuts its helpers down and lets go of the profile.
      const gone = exited(this.browser);
      const timer = setTimeout(() => this.browser.kill('SIGKILL'), 10000);
      try { await Promise.race([this.cdp.Browser.close(), gone]); } catch { this.browser.kill('SIGTERM'); }
      await gone;
      clearTimeout(timer);
      try { process.kill(-this.browser.pid, 'SIGKILL'); } catch { /* the group is gone */ }
    }
    try { if (this.cdp) await this.cdp.close(); } catch { /* the browser is gone */ }
    let server = null;
    if (this.server) {
      const gone = exited(this.server);
      this.server.kill(signal);
      const timer = setTimeout(() => this.server.kill('SIGKILL'), 10000);
      server = await gone;
      clearTimeout(timer);
    }
    if (this.tmp) fs.rmSync(this.tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    this.closed = server;
    return server;
  }
}

module.exports = { Session, panelConfig };
