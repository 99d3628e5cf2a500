// The strip chart draws from the timeline entries' fields: a sound's bar
// starts at its start and ends where it ends, "silenced" too (the starter
// killed during its roar releases the sound while it plays). An entry of a
// kind the page does not know shows its text in the timeline and draws
// nothing.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('./harness');

const BAR = [201, 128, 58];  // the sound bars' colour

test('a sound silenced by a kill ends its bar on the chart', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  const id = `${p.roar.alias} ${p.roar.sound}`;
  const bar = `liveChart.bars.find((b) => b.id === ${JSON.stringify(id)})`;
  await s.open();

  // With the engine model off the engine never comes up to speed, so the
  // roar loops on until the kill, and its bar is long enough to see whole
  // however long the page takes to pause.
  await s.click('#engine');
  await s.waitFor(`!document.getElementById('engine').checked`, 'the engine model off');
  await s.switchVariable(p.power, true);
  await s.click('button.speed[data-speed="4"]');
  await s.clickPanel(...p.click);
  await s.waitFor(`${bar} && ${bar}.end === null`, 'the roar\'s bar, still open', 20000);
  assert.equal(await s.eval(`${bar}.looping`), true, 'the roar loops');
  // The chart is as tall as its rows: every bar, and the time labels below the last.
  assert.ok(await s.eval(`liveChart.bars.every((b) => b.y + b.height + 12 <= document.getElementById('chart').height)`),
    await s.eval(`JSON.stringify([document.getElementById('chart').height, liveChart.bars.map((b) => [b.id, b.y])])`));
  await s.waitFor(`liveStats.tick >= ${bar}.start + 36`, 'two seconds of the roar');

  // Paused, the kill applies at the one tick stepped.
  await s.click('#pause');
  await s.waitFor(`document.getElementById('mode').textContent === 'paused'`, 'the run to pause');
  const before = await s.eval('liveStats.tick');
  assert.equal(await s.eval(`${bar}.end`), null, 'the roar plays on until the kill');
  await s.click(`#gauges tr[data-key="${p.roar.alias}"] button`);
  await s.click('#step');
  await s.waitFor(`liveStats.tick === ${before + 1}`, 'the tick of the kill');
  await s.waitFor(`${bar}.end !== null`, 'the roar\'s bar to end');
  const silenced = await s.eval(`document.getElementById('timeline').innerText.split('\\n')
    .find((l) => /${p.roar.alias}\\s+sound ${p.roar.sound} silenced/.test(l)) || ''`);
  assert.ok(silenced, 'the timeline shows the sound silenced');
  assert.equal(Number(silenced.trim().split(/\s+/)[0]), before + 1, `"${silenced}" at the tick of the kill`);
  assert.equal(await s.eval(`${bar}.end`), before + 1, 'the bar ends at the tick it was silenced');

  // Ticks on, the bar stays where it ended: after its end the chart's row is empty.
  for (let step = 2; step <= 12; step++) {
    await s.click('#step');
    await s.waitFor(`liveStats.tick === ${before + step}`, `tick ${before + step}`);
  }
  const drawn = await s.eval(`(() => {
    const b = ${bar}, g = document.getElementById('chart').getContext('2d');
    const row = Array.from(g.getImageData(0, b.y + 4, g.canvas.width, 1).data);
    const at = (x) => row.slice(4 * x, 4 * x + 3);
    const isBar = (x) => at(x).join() === '${BAR.join()}';
    const inside = [], after = [];
    for (let x = Math.ceil(b.x0); x < Math.floor(b.x1); x++) if (isBar(x)) inside.push(x);
    for (let x = Math.ceil(b.x1) + 1; x < g.canvas.width; x++) if (isBar(x)) after.push(x);
    return { now: liveChart.now, end: b.end, x1: b.x1, inside: inside.length, after };
  })()`);
  assert.equal(drawn.now, before + 12);
  assert.equal(drawn.end, before + 1, 'the bar did not move on with the ticks');
  assert.ok(drawn.inside > 0, 'the bar is drawn up to its end');
  assert.deepEqual(drawn.after, [], `nothing of the bar after its end at x ${drawn.x1}`);

  // Kinds the page does not know, with fields that look like a sound's and a
  // key's: shown as their text, and nothing drawn from them.
  const drawnBefore = await s.eval('JSON.stringify({ bars: liveChart.bars, keys: liveChart.keys })');
  const tick = before + 12;
  const unknown = [
    { kind: 'sound-paused', tick, module: p.roar.alias, sound: p.roar.sound, looping: true, text: `${tick} a sound paused` },
    { kind: 'sound-resumed', tick, module: p.roar.alias, sound: 'SPOOL', text: `${tick} a sound resumed` },
    { kind: 'key-held', tick, module: p.roar.alias, key: 0x1019a, text: `${tick} a key held` },
  ];
  const lines = await s.eval(`(() => {
    const box = document.getElementById('timeline');
    socket.onmessage({ data: JSON.stringify({ type: 'timeline', from: box.children.length, events: ${JSON.stringify(unknown)} }) });
    drawChart();
    return Array.from(box.children).slice(-3).map((d) => [d.textContent, d.dataset.module]);
  })()`);
  assert.deepEqual(lines, unknown.map((e) => [e.text, e.module]), 'their texts in the timeline');
  assert.equal(await s.eval('JSON.stringify({ bars: liveChart.bars, keys: liveChart.keys })'), drawnBefore, 'the chart drew nothing from them');
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
});
