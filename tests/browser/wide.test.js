// A panel about twice the default one's width (wide-panel.txt: the engine-2
// starter and its light far to the right of the default panel): the page does
// not scroll sideways, every control stays in the window, the zoomed panel
// scrolls in its own view, and a click anywhere on the panel, once scrolled
// into view, reaches its gauge. What the test helper cannot reach it names.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Session } = require('./harness');

const WIDE = path.join(__dirname, 'wide-panel.txt');
// Each gauge's alias and x, as the panel's module lines give them.
const places = new Map([...fs.readFileSync(WIDE, 'utf8').matchAll(/^module (\S+)\s+\S+\s+at (\d+) \d+$/gm)]
  .map(([, alias, x]) => [alias, Number(x)]));

// The page's width against the window's, the controls that are not in the window, the two
// pictures' widths together, where the zoomed one is and how the box that clips it overflows.
const LAYOUT = `(() => {
  const root = document.documentElement, canvas = document.getElementById('panel-zoom');
  let clip = canvas.parentElement;
  while (clip !== document.body && clip.scrollWidth <= clip.clientWidth) clip = clip.parentElement;
  const outside = Array.from(document.querySelectorAll('#controls button, #controls input, #controls select, #zoom'))
    .filter((el) => { const r = el.getBoundingClientRect(); return r.left < 0 || r.right > root.clientWidth; })
    .map((el) => el.id || el.getAttribute('aria-label') || el.textContent);
  const real = document.getElementById('panel').getBoundingClientRect(), zoomed = canvas.getBoundingClientRect();
  return { page: root.scrollWidth, window: root.clientWidth, outside, pictures: real.width + zoomed.width, left: zoomed.left,
           clip: getComputedStyle(clip).overflowX };
})()`;

const hasLine = (pattern) => `document.getElementById('timeline').innerText.split('\\n').some((l) => ${pattern}.test(l))`;

async function setZoom(s, zoom) {
  await s.eval(`(() => { const z = document.getElementById('zoom'); z.value = '${zoom}'; z.dispatchEvent(new Event('change')); })()`);
}

test('a panel twice the default width', async (t) => {
  const s = await Session.start(null, [WIDE]);
  t.after(() => s.close());
  const p = s.panel;
  await s.open();
  await s.waitFor(`document.querySelectorAll('#gauges tbody tr').length === ${places.size}`, `the ${places.size} gauges' rows`);

  for (const zoom of [3, 6]) {
    await setZoom(s, zoom);
    const layout = await s.eval(LAYOUT);
    assert.ok(layout.pictures > layout.window, `at zoom ${zoom} the two pictures are wider than the window: ${JSON.stringify(layout)}`);
    assert.ok(layout.page <= layout.window, `at zoom ${zoom} the page does not scroll sideways: ${JSON.stringify(layout)}`);
    assert.deepEqual(layout.outside, [], `at zoom ${zoom} every control is in the window`);
    assert.ok(['auto', 'scroll'].includes(layout.clip), `at zoom ${zoom} a user can scroll the zoomed picture: ${JSON.stringify(layout)}`);
  }

  // The far starter, and then the near one (both at the top): each click scrolls the panel to it.
  const [cx, cy] = p.click;  // the near one's centre
  const far = places.get('starter2') - places.get('starter');
  for (const [alias, power, x] of [['starter2', 'startvolts2_on', far + cx], ['starter', p.power, cx]]) {
    await s.switchVariable(power, true);
    const before = (await s.eval(LAYOUT)).left;
    await s.clickPanel(x, cy);
    await s.waitFor(hasLine(new RegExp(`^\\s*\\d+\\s+\\S+\\s+${alias}\\s+sound SPOOL starts$`)), `${alias}'s start`);
    const after = (await s.eval(LAYOUT)).left;
    assert.ok(alias === 'starter2' ? after < before : after > before, `${alias}: the zoomed picture moved from x = ${before} to ${after}`);
  }

  // The controls take clicks with the panel scrolled.
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent === 'paused'`, 'the run to pause');
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');

  // What the helper cannot click it says, naming the element, instead of leaving a wait to time out.
  const unreachable = [
    ['#no-such-control', null, null, /^cannot click #no-such-control: the page has no such element$/],
    ['#build-output', null, null, /^cannot click #build-output: it cannot be scrolled into view/],  // hidden without --watch
    ['#panel-zoom', 100000, 0, /^cannot click #panel-zoom at \(100000, 0\): \(\d+, \d+\) is outside the \d+ x \d+ window$/],
  ];
  for (const [selector, dx, dy, message] of unreachable) await assert.rejects(s.click(selector, dx, dy), { message });
});
