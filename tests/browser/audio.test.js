// The cockpit sound reaches the page and Web Audio plays it: no frames while
// the panel is quiet, frames that are not silent while its sound plays, the analyser
// after the mute hears it within the latency bound, and the mute silences it
// and says so. At another speed than 1x the sound is held, and the page says so.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('./harness');

test('the sound, from a tick to the speaker', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.open();

  // Silence before anything sounds, and silence is not sent: the page plays it by itself.
  const tick = await s.eval('liveStats.tick');
  await s.waitFor(`liveStats.tick > ${tick + 5}`, 'ticks');
  assert.equal(await s.eval('liveStats.audioFrames'), 0);
  assert.equal(await s.eval('liveStats.audioPeak'), 0);

  await s.click('#sound-start');  // a real gesture: browsers start audio only after one
  await s.waitFor(`document.getElementById('sound-status').textContent === 'sound running'`, 'the audio context to run');
  await s.switchVariable(p.power, true);
  await s.clickPanel(...p.click);
  await s.waitFor(`document.getElementById('timeline').innerText.split('\\n').some((l) => ${p.startLine}.test(l))`, 'the start line');
  await s.waitFor('liveStats.audioPeak > 1000', 'frames that are not silent');
  await s.waitFor('liveStats.outputPeak > 0.05', 'the sound at the output');
  const { audioLatency, outputLatency, scheduled } = await s.eval('liveStats');
  assert.ok(scheduled > 0 && audioLatency > 0 && audioLatency <= 0.2,
    `from the tick to the speaker: ${audioLatency} s (the output's own ${outputLatency} s)`);
  t.diagnostic(`tick to speaker ${(audioLatency * 1000).toFixed(0)} ms, of which the output ${(outputLatency * 1000).toFixed(0)} ms`);

  await s.click('#mute');
  await s.waitFor(`document.getElementById('sound-status').textContent === 'sound muted'`, 'the status to say muted');
  await new Promise((r) => setTimeout(r, 300));
  await s.waitFor('liveStats.outputPeak < 0.001', 'the mute to silence the output');
  // The mix's chunks are not all as loud: wait for a loud one behind the mute.
  const frames = await s.eval('liveStats.audioFrames');
  await s.waitFor(`liveStats.audioFrames > ${frames} && liveStats.audioPeak > 1000`, 'the sound still playing behind the mute');
  assert.ok(await s.eval('liveStats.outputPeak < 0.001'), 'the output still silent');
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
  assert.deepEqual(await s.close(), { code: 0, signal: null });
});

test('the sound plays at 1x only, and the page says so', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.open();
  const status = `document.getElementById('sound-status').textContent`;
  await s.click('#sound-start');
  await s.waitFor(`${status} === 'sound running'`, 'the audio context to run');
  // With the engine model off the engine never comes up to speed, so the
  // roar loops on however long the speeds below take: sound to hold at each.
  await s.click('#engine');
  await s.waitFor(`!document.getElementById('engine').checked`, 'the engine model off');
  await s.switchVariable(p.power, true);
  await s.clickPanel(...p.click);
  await s.click('button.speed[data-speed="4"]');
  await s.waitFor(`/starter\\s+sound ROAR starts/.test(document.getElementById('timeline').innerText)`, 'the roar', 20000);
  for (const [speed, shown] of [['4', '4×'], ['0.25', '¼×']]) {
    await s.click(`button.speed[data-speed="${speed}"]`);
    await s.waitFor(`document.getElementById('mode').textContent === 'running at ${shown}'`, `the run at ${shown}`);
    assert.equal(await s.eval(status), `sound held at ${shown}: it plays at 1× only`);
    const { scheduled, audioHeld } = await s.eval('liveStats');
    await s.waitFor(`liveStats.audioHeld >= ${audioHeld + 6}`, `sound frames at ${shown}`);
    assert.equal(await s.eval('liveStats.scheduled'), scheduled, `nothing played at ${shown}`);
  }
  await s.click('button.speed[data-speed="1"]');
  await s.waitFor(`${status} === 'sound running'`, 'the status at 1×');
  const { scheduled, audioHeld } = await s.eval('liveStats');
  await s.waitFor(`liveStats.scheduled >= ${scheduled + 3}`, 'the sound to play again at 1×');
  assert.equal(await s.eval('liveStats.audioHeld'), audioHeld, 'nothing held at 1×');
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
  assert.deepEqual(await s.close(), { code: 0, signal: null });
});
